#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace trivora {

// Writes bytes through a temporary file that replaces the target only when
// complete, so a full disk or a crash never leaves half a file. Throws
// std::runtime_error carrying the file system's description on failure.
void write_whole_file(const QString& path, const QByteArray& bytes);

// Reads a whole file of at most max_bytes. Gives nothing when it cannot be
// opened or read, or is larger.
std::optional<QByteArray> read_whole_file(const QString& path, qint64 max_bytes);

// Copies a data file that could not be used beside itself under a name
// dated by its last change ("quiz_library.json.unreadable-20240501-213005"),
// so the next save cannot destroy what the host had. Copying again for the
// same unchanged file is a no-op. Gives the copy's path, or nothing when no
// copy could be made.
std::optional<QString> keep_aside(const QString& path);

}  // namespace trivora
