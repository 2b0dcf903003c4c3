#include "packs/csv_reader.h"

#include <QFile>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "packs/csv_scan.h"
#include "packs/safe_file.h"
#include "packs/text_blocks.h"
#include "packs/utf8_text.h"
#include "text/text_rules.h"

namespace trivora {

namespace {

[[noreturn]] void fail(const QString& description) { throw std::runtime_error(description.toStdString()); }

[[noreturn]] void fail_field_limit() {
  fail(QStringLiteral("CSV field larger than the field limit (%1 characters)").arg(CSV_FIELD_LIMIT));
}

[[noreturn]] void fail_utf8() { fail(QStringLiteral("The file is not valid UTF-8 text.")); }

// Builds one field of UTF-8 text, checking each stretch as strict UTF-8 as it
// arrives and counting characters (not bytes) against the limit. A field
// that is one stretch is decoded straight from the file's bytes; only a
// field with doubled quotes or text after its closing quote is joined first,
// in a buffer kept from field to field.
class Utf8FieldBuffer {
 public:
  // A field over the limit; the reader still owes the file's UTF-8 check.
  struct TooLong {
    qsizetype resume_at;
  };

  explicit Utf8FieldBuffer(const char* text) : text_(text) {}

  void add(qsizetype from, qsizetype to) {
    if (all_ascii(text_ + from, to - from)) {
      length_ += to - from;
    } else {
      const Utf8Scan scan = scan_utf8(text_ + from, to - from);
      if (!scan.valid) fail_utf8();
      ascii_ = ascii_ && scan.ascii;
      length_ += scan.characters;
    }
    if (length_ > CSV_FIELD_LIMIT) throw TooLong{to};
    if (joined_) {
      joined_bytes_.append(text_ + from, std::size_t(to - from));
    } else if (from_ < 0) {
      from_ = from;
      to_ = to;
    } else if (from == to_) {
      to_ = to;
    } else {
      joined_ = true;
      joined_bytes_.assign(text_ + from_, std::size_t(to_ - from_));
      joined_bytes_.append(text_ + from, std::size_t(to - from));
    }
  }
  // The field as text, trimmed (trim_text); the buffer is cleared after.
  QString take_trimmed(TextBlocks& blocks) {
    const char* begin = joined_ ? joined_bytes_.data() : text_ + from_;
    const char* end = joined_ ? begin + joined_bytes_.size() : text_ + to_;
    if (!joined_ && from_ < 0) begin = end = text_;
    if (ascii_) {
      while (begin < end && ascii_space(*begin)) ++begin;
      while (end > begin && ascii_space(end[-1])) --end;
      return blocks.latin1(begin, end - begin);
    }
    while (begin < end && space_at(begin, end - begin)) begin += character_length(begin);
    while (end > begin) {
      const char* last = end - 1;
      while (last > begin && (static_cast<unsigned char>(*last) & 0xC0) == 0x80) --last;
      if (!space_at(last, end - last)) break;
      end = last;
    }
    char16_t* const out = blocks.reserve(end - begin);
    return blocks.finish(write_utf16_from_valid_utf8(begin, end - begin, out) - out);
  }
  void clear() {
    from_ = -1;
    joined_ = false;
    ascii_ = true;
    length_ = 0;
  }

 private:
  static int character_length(const char* at) {
    int length = 0;
    valid_utf8_character(at, length);
    return length;
  }
  // is_show_space's ASCII part.
  static bool ascii_space(char b) { return (b >= 0x09 && b <= 0x0D) || (b >= 0x1C && b <= 0x20); }
  static bool space_at(const char* at, qsizetype left) {
    const auto b = static_cast<unsigned char>(*at);
    if (b < 0x80) return ascii_space(char(b));
    int length = 0;
    const char32_t c = valid_utf8_character(at, length);
    return length <= left && is_show_space(c);
  }

  const char* text_;
  qsizetype from_ = -1, to_ = 0;
  bool joined_ = false;
  std::string joined_bytes_;
  bool ascii_ = true;
  qsizetype length_ = 0;
};

// After this many records, the pack's size is estimated from the bytes they
// took, so that a large file's pack is not copied each time it doubles.
constexpr qsizetype RECORDS_BEFORE_ESTIMATE = 1024;

// A file whose first records are short and the rest long is not given
// more room than twice its own size.
void reserve_for_the_rest(Pack& pack, qsizetype bytes_read, qsizetype total_bytes) {
  if (bytes_read <= 0 || pack.isEmpty()) return;
  const double per_question = double(bytes_read) / double(pack.size());
  const qsizetype estimate = qsizetype(double(total_bytes) / per_question * 1.05) + 16;
  pack.reserve(std::min(estimate, 2 * total_bytes / qsizetype(sizeof(QuestionRecord))));
}

}  // namespace

Pack csv_pack_from_bytes(const QByteArray& bytes) {
  // The bytes are split and checked as UTF-8 in one pass, and records are
  // turned into questions as they are read: the first is the heading, and
  // only the first four fields of a record are kept.
  QByteArrayView text(bytes);
  if (text.startsWith("\xEF\xBB\xBF")) text = text.sliced(3);
  Pack pack;
  QString fields[4];
  qsizetype field_count = 0;
  qsizetype record = 0;
  Utf8FieldBuffer buffer(text.data());
  // UTF-8 never takes fewer bytes than UTF-16 units, so the file's size
  // bounds its text.
  TextBlocks blocks(text.size());
  try {
    scan_csv_records(
        text.data(), text.size(), buffer,
        [&](Utf8FieldBuffer& field) {
          if (record > 0 && field_count < 4) fields[field_count] = field.take_trimmed(blocks);
          ++field_count;
        },
        [&](qsizetype at) {
          if (record > 0 && field_count >= 2)
            pack.append({std::move(fields[0]), std::move(fields[1]), field_count > 2 ? std::move(fields[2]) : QString(),
                         field_count > 3 ? std::move(fields[3]) : QString()});
          ++record;
          field_count = 0;
          if (record == RECORDS_BEFORE_ESTIMATE) reserve_for_the_rest(pack, at, text.size());
        });
  } catch (const Utf8FieldBuffer::TooLong& too_long) {
    // Text that is not UTF-8 is the first thing to say about a file.
    const QByteArrayView rest = text.sliced(too_long.resume_at);
    if (!scan_utf8(rest.data(), rest.size()).valid) fail_utf8();
    fail_field_limit();
  }
  return pack;
}

Pack read_csv_pack(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) fail(QStringLiteral("Cannot open %1: %2").arg(path, file.errorString()));
  if (file.size() > MAX_CSV_BYTES) fail(QStringLiteral("The file %1 is too large for a question pack.").arg(path));
  const QByteArray bytes = read_at_most(file, MAX_CSV_BYTES + 1);
  if (file.error() != QFileDevice::NoError) fail(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
  if (bytes.size() > MAX_CSV_BYTES) fail(QStringLiteral("The file %1 is too large for a question pack.").arg(path));
  return csv_pack_from_bytes(bytes);
}

}  // namespace trivora
