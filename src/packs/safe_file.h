#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <functional>
#include <optional>

namespace trivora {

// Who may read a file write_whole_file makes. Usual: whom the process's
// umask allows (the data files). OwnerOnly: its owner alone (mode 0600),
// from the moment the temporary file is created, before its first byte, for
// a file others must not read (the join code); the rename keeps that mode.
enum class FileAccess { Usual, OwnerOnly };

// Writes bytes to a temporary file beside the target, checks every write,
// syncs it to disk, checks its size and only then renames it over the
// target, so the target holds either its old bytes or all of the new ones.
// Throws std::runtime_error naming the path and the file system's own
// description of the failure ("No space left on device").
void write_whole_file(const QString& path, const QByteArray& bytes, FileAccess access = FileAccess::Usual);

// Reads up to limit bytes of an open file into a buffer the size of the
// file (QIODevice's read(limit) sets the whole limit aside first), growing
// it only if the file grows while it is read.
QByteArray read_at_most(QFile& file, qint64 limit);

// Reads a whole file of at most max_bytes. Gives nothing when it cannot be
// opened or read, or is larger.
std::optional<QByteArray> read_whole_file(const QString& path, qint64 max_bytes);

// Moves a data file that could not be used out of the way, beside itself,
// under a name dated by its last change
// ("quiz_library.json.unreadable-20240501-213005", with "-2", "-3" ... added
// when that name is taken), so the next save cannot destroy what the host
// had. An empty file holds nothing to keep and stays where it is. Gives the
// kept file's path, or nothing when nothing was kept.
std::optional<QString> keep_aside(const QString& path);

// A test seam for the failure paths of write_whole_file: after pass_first
// more writes succeed, the next fail_count writes fail as on a full disk
// once at_byte bytes of their content (at most all but the last) have
// reached the file. `on_fault`, when set, is called with the temporary
// file's path as each fault strikes, while that file still exists. Saves on
// any thread count against the same faults.
struct WriteFaults {
  int pass_first = 0;
  int fail_count = 0;
  qint64 at_byte = 0;
  std::function<void(const QString& temporary)> on_fault;
};
void set_write_faults_for_testing(WriteFaults faults);

}  // namespace trivora
