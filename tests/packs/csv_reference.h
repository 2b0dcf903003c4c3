#pragma once

// The CSV reader's reference, for the tests and the csv_reader fuzz target:
// the whole file decoded first (Qt's strict UTF-8 decoder), then split into
// records over UTF-16 code units by the same record rules
// (scan_csv_records), then turned into a pack. The program reads the bytes
// straight (csv_pack_from_bytes); both must give the same pack, or the same
// refusal.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringDecoder>
#include <QStringList>
#include <QStringView>

#include <stdexcept>
#include <utility>

#include "packs/csv_reader.h"
#include "packs/csv_scan.h"
#include "text/text_rules.h"

namespace trivora {

template <>
struct CsvSearch<char16_t> {
  static qsizetype quote(const char16_t* text, qsizetype i, qsizetype n) {
    while (i < n && text[i] != u'"') ++i;
    return i;
  }
  static qsizetype field_end(const char16_t* text, qsizetype i, qsizetype n) {
    while (i < n && text[i] != u',' && text[i] != u'\r' && text[i] != u'\n') ++i;
    return i;
  }
};

namespace testing {

// The reader's refusals, word for word.
[[noreturn]] inline void fail_csv_field_limit() {
  throw std::runtime_error(
      QStringLiteral("CSV field larger than the field limit (%1 characters)").arg(CSV_FIELD_LIMIT).toStdString());
}
[[noreturn]] inline void fail_csv_utf8() { throw std::runtime_error("The file is not valid UTF-8 text."); }

// Builds one field of decoded text while counting characters (not UTF-16
// units) against the limit.
class Utf16FieldBuffer {
 public:
  explicit Utf16FieldBuffer(QStringView text) : text_(text) {}

  // Adds text[from, to).
  void add(qsizetype from, qsizetype to) {
    for (qsizetype i = from; i < to; ++i)
      if (!text_[i].isLowSurrogate()) ++length_;
    if (length_ > CSV_FIELD_LIMIT) fail_csv_field_limit();
    field_.append(text_.sliced(from, to - from));
  }
  // The field as a string; clear() follows.
  QString take() { return std::move(field_); }
  void clear() {
    field_.clear();
    length_ = 0;
  }

 private:
  QStringView text_;
  QString field_;
  qsizetype length_ = 0;
};

// Decoded text split into records of fields (untrimmed); a blank line is a
// record without fields. Throws std::runtime_error for a field over
// CSV_FIELD_LIMIT characters.
inline QList<QStringList> split_csv_records(QStringView text) {
  QList<QStringList> records;
  QStringList fields;
  Utf16FieldBuffer buffer(text);
  scan_csv_records(
      text.utf16(), text.size(), buffer, [&](Utf16FieldBuffer& field) { fields.append(field.take()); },
      [&](qsizetype) {
        records.append(std::move(fields));
        fields = QStringList();
      });
  return records;
}

// Decodes UTF-8 (an optional byte-order mark skipped), refusing anything
// else with std::runtime_error.
inline QString decode_utf8_strict(const QByteArray& bytes) {
  QByteArrayView view(bytes);
  if (view.startsWith("\xEF\xBB\xBF")) view = view.sliced(3);
  QStringDecoder decoder(QStringDecoder::Utf8,
                         QStringDecoder::Flag::ConvertInitialBom | QStringDecoder::Flag::Stateless);
  QString text = decoder.decode(view);
  if (decoder.hasError()) fail_csv_utf8();
  return text;
}

// The pack the records of text give: the first record is the heading,
// records with fewer than two fields are skipped, the first four fields are
// trimmed (trim_text).
inline Pack pack_of_csv_records(QStringView text) {
  const QList<QStringList> records = split_csv_records(text);
  Pack pack;
  for (qsizetype r = 1; r < records.size(); ++r) {
    const QStringList& f = records[r];
    if (f.size() < 2) continue;
    pack.append({trim_text(f[0]), trim_text(f[1]), f.size() > 2 ? trim_text(f[2]) : QString(),
                 f.size() > 3 ? trim_text(f[3]) : QString()});
  }
  return pack;
}

// What csv_pack_from_bytes must give for bytes.
inline Pack csv_reference_pack(const QByteArray& bytes) { return pack_of_csv_records(decode_utf8_strict(bytes)); }

}  // namespace testing
}  // namespace trivora
