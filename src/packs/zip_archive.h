#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

struct zip;

namespace trivora {

// Limits that keep a hostile archive from exhausting memory. They are far
// above what a question pack needs.
struct ZipLimits {
  std::int64_t max_entries = 10'000;
  std::int64_t max_entry_bytes = std::int64_t(128) << 20;
  std::int64_t max_total_bytes = std::int64_t(1) << 30;   // declared, over all entries
  std::int64_t max_read_bytes = std::int64_t(256) << 20;  // actually inflated, over all reads
  // Entries above this size may not be compressed more tightly than
  // max_ratio; real spreadsheet parts stay well below it.
  std::int64_t ratio_floor_bytes = std::int64_t(1) << 20;
  std::int64_t max_ratio = 250;
};

// A read-only zip archive (RAII over libzip). Every failure throws
// std::runtime_error with a description for the host.
class ZipArchive {
 public:
  // Opens path, or in-memory bytes (kept alive by the archive).
  static ZipArchive open_file(const QString& path, ZipLimits limits = {});
  static ZipArchive open_bytes(const QByteArray& bytes, ZipLimits limits = {});
  ZipArchive(ZipArchive&& other) noexcept;
  ZipArchive& operator=(ZipArchive&&) = delete;
  ~ZipArchive();

  // The stored name of an entry, matched exactly and then ignoring case.
  std::optional<QString> find(const QString& name) const;
  // The entry's bytes, inflated with a running cap: an entry that inflates
  // beyond its declared size is refused, whatever the directory says.
  QByteArray read(const QString& name);

 private:
  ZipArchive(zip* archive, QByteArray bytes, ZipLimits limits);
  void check_directory() const;

  zip* archive_ = nullptr;
  QByteArray bytes_;
  ZipLimits limits_;
  std::int64_t read_so_far_ = 0;
};

}  // namespace trivora
