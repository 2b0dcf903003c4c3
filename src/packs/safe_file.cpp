#include "packs/safe_file.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <stdexcept>

namespace trivora {

void write_whole_file(const QString& path, const QByteArray& bytes) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly))
    throw std::runtime_error(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()).toStdString());
  if (file.write(bytes) != bytes.size() || !file.commit())
    throw std::runtime_error(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()).toStdString());
}

std::optional<QByteArray> read_whole_file(const QString& path, qint64 max_bytes) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  if (file.size() > max_bytes) return std::nullopt;
  QByteArray bytes = file.read(max_bytes + 1);
  if (file.error() != QFileDevice::NoError || bytes.size() > max_bytes) return std::nullopt;
  return bytes;
}

std::optional<QString> keep_aside(const QString& path) {
  const QFileInfo info(path);
  if (!info.exists()) return std::nullopt;
  const QString stamp = info.lastModified().toString(QStringLiteral("yyyyMMdd-HHmmss"));
  const QString aside = path + QStringLiteral(".unreadable-") + stamp;
  if (QFileInfo::exists(aside)) return aside;
  if (!QFile::copy(path, aside)) return std::nullopt;
  return aside;
}

}  // namespace trivora
