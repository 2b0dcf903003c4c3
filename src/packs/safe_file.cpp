#include "packs/safe_file.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <utility>

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace trivora {

namespace {

// The test seam's faults. Saves may run on any thread: the faults are read
// and counted down under the lock, which a program that never set any does
// not take.
std::atomic<bool> write_faults_set{false};
std::mutex write_faults_mutex;
WriteFaults write_faults;

// Plain descriptors rather than QSaveFile: its buffered bytes are flushed
// inside commit(), and a flush that fails there can still rename an empty
// file over the target. Here every write's result and errno are seen.
#ifdef Q_OS_WIN
using NativeStat = struct _stat64;
int native_open_new(const QString& path, FileAccess /*access*/) {
  // Windows has no owner-only mode bits: the file gets its folder's access
  // rules.
  return _wopen(reinterpret_cast<const wchar_t*>(path.utf16()), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY,
                _S_IREAD | _S_IWRITE);
}
long long native_write(int fd, const char* data, long long size) {
  return _write(fd, data, static_cast<unsigned>(qMin<long long>(size, 1 << 30)));
}
int native_sync(int fd) { return _commit(fd); }
int native_size(int fd, long long& size) {
  NativeStat st;
  if (_fstat64(fd, &st) != 0) return -1;
  size = st.st_size;
  return 0;
}
int native_close(int fd) { return _close(fd); }
void native_remove(const QString& path) { _wunlink(reinterpret_cast<const wchar_t*>(path.utf16())); }
#else
int native_open_new(const QString& path, FileAccess access) {
  const mode_t mode = access == FileAccess::OwnerOnly ? 0600 : 0666;  // less the umask
  return ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
}
long long native_write(int fd, const char* data, long long size) { return ::write(fd, data, size_t(size)); }
int native_sync(int fd) { return ::fsync(fd); }
int native_size(int fd, long long& size) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return -1;
  size = st.st_size;
  return 0;
}
int native_close(int fd) { return ::close(fd); }
void native_remove(const QString& path) { ::unlink(QFile::encodeName(path).constData()); }
#endif

QString system_message(int code) { return QString::fromStdString(std::generic_category().message(code)); }

[[noreturn]] void fail_write(const QString& path, const QString& reason) {
  throw std::runtime_error(QStringLiteral("Cannot write %1: %2").arg(path, reason).toStdString());
}

// How many bytes of a write of size bytes may reach the file before the
// injected full disk stops it, or -1 when no fault is due. A due fault
// always strikes, at the last byte at the latest; `on_fault` is then what
// to call as it strikes.
qint64 injected_limit(qint64 size, std::function<void(const QString&)>& on_fault) {
  if (!write_faults_set.load(std::memory_order_acquire)) return -1;
  const std::lock_guard lock(write_faults_mutex);
  if (write_faults.pass_first > 0) {
    --write_faults.pass_first;
    return -1;
  }
  if (write_faults.fail_count <= 0) return -1;
  --write_faults.fail_count;
  on_fault = write_faults.on_fault;
  return qBound<qint64>(0, write_faults.at_byte, qMax<qint64>(0, size - 1));
}

// Writes everything or gives the errno that stopped it.
int write_all(int fd, const QByteArray& bytes, qint64 limit) {
  const char* data = bytes.constData();
  const qint64 size = bytes.size();
  qint64 done = 0;
  if (limit == 0) return ENOSPC;
  while (done < size) {
    qint64 chunk = qMin<qint64>(size - done, qint64(1) << 20);
    if (limit >= 0) {
      if (done >= limit) return ENOSPC;
      chunk = qMin(chunk, limit - done);
    }
    const long long n = native_write(fd, data + done, chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return ENOSPC;  // no progress: the device took nothing
    done += n;
  }
  return 0;
}

// The file that a save replaces: a symbolic link is followed, so the link
// stays and its target gets the new content.
QString save_target(const QString& path) {
  const QFileInfo info(path);
  return info.isSymLink() ? info.symLinkTarget() : path;
}

// Writes the temporary file completely and durably, or throws.
void write_temporary(const QString& path, const QString& temporary, const QByteArray& bytes, FileAccess access) {
  native_remove(temporary);  // a leftover of an interrupted save
  const int fd = native_open_new(temporary, access);
  if (fd < 0) fail_write(path, system_message(errno));
  const auto give_up = [&](const QString& reason) {
    native_close(fd);
    native_remove(temporary);
    fail_write(path, reason);
  };
  std::function<void(const QString&)> on_fault;
  const qint64 limit = injected_limit(bytes.size(), on_fault);
  if (const int code = write_all(fd, bytes, limit)) {
    if (limit >= 0 && on_fault) on_fault(temporary);
    give_up(system_message(code));
  }
  if (native_sync(fd) != 0) give_up(system_message(errno));
  long long size = -1;
  if (native_size(fd, size) != 0) give_up(system_message(errno));
  if (size != bytes.size()) give_up(QStringLiteral("only %1 of %2 bytes reached the disk").arg(size).arg(bytes.size()));
  if (native_close(fd) != 0) {
    const int code = errno;
    native_remove(temporary);
    fail_write(path, system_message(code));
  }
}

}  // namespace

void write_whole_file(const QString& path, const QByteArray& bytes, FileAccess access) {
  const QString target = save_target(path);
  const QString temporary = target + QStringLiteral(".saving");
  write_temporary(path, temporary, bytes, access);
  // The folder is not synced after the rename: a power cut may then bring
  // back the old file, never a partial one, and a save costs one sync.
  std::error_code error;
  std::filesystem::rename(std::filesystem::path(temporary.toStdU16String()),
                          std::filesystem::path(target.toStdU16String()), error);
  if (error) {
    native_remove(temporary);
    fail_write(path, system_message(error.value()));
  }
}

QByteArray read_at_most(QFile& file, qint64 limit) {
  QByteArray bytes(qsizetype(std::min(file.size() + 1, limit)), Qt::Uninitialized);
  qsizetype got = 0;
  for (;;) {
    if (got == bytes.size()) {
      if (got >= limit) break;
      bytes.resize(qsizetype(std::min(qint64(got) * 2 + 1, limit)));
    }
    const qint64 read = file.read(bytes.data() + got, bytes.size() - got);
    if (read <= 0) break;
    got += qsizetype(read);
  }
  bytes.resize(got);
  return bytes;
}

std::optional<QByteArray> read_whole_file(const QString& path, qint64 max_bytes) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  if (file.size() > max_bytes) return std::nullopt;
  QByteArray bytes = read_at_most(file, max_bytes + 1);
  if (file.error() != QFileDevice::NoError || bytes.size() > max_bytes) return std::nullopt;
  return bytes;
}

std::optional<QString> keep_aside(const QString& path) {
  const QFileInfo info(path);
  if (!info.isFile() || info.size() == 0) return std::nullopt;
  const QString stamp = info.lastModified().toString(QStringLiteral("yyyyMMdd-HHmmss"));
  const QString base = path + QStringLiteral(".unreadable-") + stamp;
  // A rename needs no free space and cannot leave a partial copy; it never
  // replaces an existing file, so earlier kept files all stay.
  for (int n = 1; n <= 100; ++n) {
    const QString aside = n == 1 ? base : base + QStringLiteral("-%1").arg(n);
    if (QFileInfo::exists(aside)) continue;
    if (QFile::rename(path, aside)) return aside;
  }
  return std::nullopt;
}

void set_write_faults_for_testing(WriteFaults faults) {
  const std::lock_guard lock(write_faults_mutex);
  write_faults = std::move(faults);
  write_faults_set.store(write_faults.pass_first > 0 || write_faults.fail_count > 0, std::memory_order_release);
}

}  // namespace trivora
