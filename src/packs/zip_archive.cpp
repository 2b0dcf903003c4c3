/*
 * Reads a workbook zip from a file path or an in-memory buffer through libzip, and turns every
 * libzip failure into std::runtime_error. Both open functions build the archive and then run
 * check_directory, which refuses too many entries or too large a sum of declared sizes before any
 * entry is read. find maps a name to the spelling stored in the archive. read inflates one entry
 * under a per-entry cap, a running cap and a compression-ratio cap, and read_so_far_ carries the
 * running total across reads of one archive.
 */
#include "packs/zip_archive.h"

#include <zip.h>

#include <algorithm>

#include <stdexcept>

#include "base/file_names.h"

namespace trivora {

namespace {

[[noreturn]] void fail(const QString& description) { throw std::runtime_error(description.toStdString()); }

// Turns a zip_open error code into text; the zip_error_t is local, so it is set up and finalised
// here.
QString libzip_error(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  const QString text = QString::fromUtf8(zip_error_strerror(&error));
  zip_error_fini(&error);
  return text;
}

// For error objects that libzip owns (an archive's or a file's): they are not finalised here.
QString libzip_error(zip_error_t* error) { return QString::fromUtf8(zip_error_strerror(error)); }

}  // namespace

ZipArchive::ZipArchive(zip* archive, QByteArray bytes, ZipLimits limits)
    : archive_(archive), bytes_(std::move(bytes)), limits_(limits) {}

// The source's archive_ is nulled so its destructor does not discard the archive, and bytes_ moves
// along so a buffer source keeps its data.
ZipArchive::ZipArchive(ZipArchive&& other) noexcept
    : archive_(std::exchange(other.archive_, nullptr)),
      bytes_(std::move(other.bytes_)),
      limits_(other.limits_),
      read_so_far_(other.read_so_far_) {}

ZipArchive::~ZipArchive() {
  if (archive_) zip_discard(archive_);
}

ZipArchive ZipArchive::open_file(const QString& path, ZipLimits limits) {
  int code = 0;
  zip* archive = zip_open(c_library_file_name(path).constData(), ZIP_RDONLY, &code);
  if (!archive) fail(QStringLiteral("Cannot open the workbook: %1").arg(libzip_error(code)));
  ZipArchive result(archive, {}, limits);
  result.check_directory();
  return result;
}

ZipArchive ZipArchive::open_bytes(const QByteArray& bytes, ZipLimits limits) {
  zip_error_t error;
  zip_error_init(&error);
  // A freep of 0 means libzip never frees the buffer; the archive keeps the bytes in bytes_ so
  // they outlive the source.
  zip_source_t* source = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
  if (!source) {
    const QString text = libzip_error(&error);
    zip_error_fini(&error);
    fail(QStringLiteral("Cannot open the workbook: %1").arg(text));
  }
  zip* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
  if (!archive) {
    // On failure zip_open_from_source leaves the source with the caller, so it is freed here; on
    // success the archive owns it.
    zip_source_free(source);
    const QString text = libzip_error(&error);
    zip_error_fini(&error);
    fail(QStringLiteral("Cannot open the workbook: %1").arg(text));
  }
  zip_error_fini(&error);
  ZipArchive result(archive, bytes, limits);
  result.check_directory();
  return result;
}

void ZipArchive::check_directory() const {
  const zip_int64_t count = zip_get_num_entries(archive_, 0);
  if (count < 0 || count > limits_.max_entries)
    fail(QStringLiteral("The workbook has too many parts (%1).").arg(count));
  std::int64_t total = 0;
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    // Entries without a stat or a size are skipped here; read refuses them itself.
    if (zip_stat_index(archive_, zip_uint64_t(i), 0, &st) != 0) continue;
    if (!(st.valid & ZIP_STAT_SIZE)) continue;
    // Each size is checked before it is added, so total never exceeds twice max_total_bytes before
    // the next check and cannot overflow.
    if (st.size > zip_uint64_t(limits_.max_total_bytes))
      fail(QStringLiteral("The workbook is too large when unpacked."));
    total += std::int64_t(st.size);
    if (total > limits_.max_total_bytes) fail(QStringLiteral("The workbook is too large when unpacked."));
  }
}

std::optional<QString> ZipArchive::find(const QString& name) const {
  const QByteArray utf8 = name.toUtf8();
  zip_int64_t index = zip_name_locate(archive_, utf8.constData(), ZIP_FL_ENC_GUESS);
  // The exact match is tried first, so an exact name wins over one that differs only in case.
  if (index < 0) index = zip_name_locate(archive_, utf8.constData(), ZIP_FL_NOCASE | ZIP_FL_ENC_GUESS);
  if (index < 0) return std::nullopt;
  const char* stored = zip_get_name(archive_, zip_uint64_t(index), ZIP_FL_ENC_GUESS);
  // The stored spelling is returned because read matches names exactly only.
  return stored ? std::optional<QString>(QString::fromUtf8(stored)) : std::nullopt;
}

QByteArray ZipArchive::read(const QString& name) {
  const QByteArray utf8 = name.toUtf8();
  const zip_int64_t index = zip_name_locate(archive_, utf8.constData(), ZIP_FL_ENC_GUESS);
  if (index < 0) fail(QStringLiteral("The workbook has no part %1.").arg(name));
  zip_stat_t st;
  if (zip_stat_index(archive_, zip_uint64_t(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
    fail(QStringLiteral("The workbook part %1 cannot be read.").arg(name));
  const std::int64_t declared = std::int64_t(st.size);
  // Declared sizes are checked before any memory is allocated; read_so_far_ counts only earlier
  // reads that completed.
  if (declared > limits_.max_entry_bytes || read_so_far_ + declared > limits_.max_read_bytes)
    fail(QStringLiteral("The workbook part %1 is too large when unpacked.").arg(name));
  // With the default limits, an entry declaring 2 MiB in 4 KiB compressed has a ratio of 512,
  // above 250, and is refused. A compressed size of 0 is divided as 1.
  if ((st.valid & ZIP_STAT_COMP_SIZE) && declared > limits_.ratio_floor_bytes &&
      declared / std::max<std::int64_t>(1, std::int64_t(st.comp_size)) > limits_.max_ratio)
    fail(QStringLiteral("The workbook part %1 is compressed suspiciously tightly.").arg(name));

  zip_file_t* file = zip_fopen_index(archive_, zip_uint64_t(index), 0);
  if (!file)
    fail(QStringLiteral("The workbook part %1 cannot be read: %2").arg(name, libzip_error(zip_get_error(archive_))));
  QByteArray out;
  out.resize(qsizetype(declared));
  // Ask for one byte more than declared: getting it means the directory lied.
  std::int64_t got = 0;
  char probe = 0;
  while (true) {
    // Once the declared bytes are in, each further read asks for one byte into probe. An entry
    // declaring 0 bytes starts with the probe.
    char* target = got < declared ? out.data() + got : &probe;
    const zip_uint64_t want = got < declared ? zip_uint64_t(declared - got) : 1;
    const zip_int64_t n = zip_fread(file, target, want);
    if (n < 0) {
      const QString text = libzip_error(zip_file_get_error(file));
      zip_fclose(file);
      fail(QStringLiteral("The workbook part %1 cannot be read: %2").arg(name, text));
    }
    // Zero bytes read means the entry's data has ended.
    if (n == 0) break;
    if (got >= declared) {
      zip_fclose(file);
      fail(QStringLiteral("The workbook part %1 is larger than its directory entry says.").arg(name));
    }
    got += n;
  }
  zip_fclose(file);
  if (got != declared) fail(QStringLiteral("The workbook part %1 is shorter than its directory entry says.").arg(name));
  // Only a complete read adds to the running total.
  read_so_far_ += got;
  return out;
}

}  // namespace trivora
