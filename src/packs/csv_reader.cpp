#include "packs/csv_reader.h"

#include <QFile>
#include <QStringDecoder>

#include <optional>
#include <stdexcept>

#include "text/text_rules.h"

namespace trivora {

namespace {

[[noreturn]] void fail(const QString& description) { throw std::runtime_error(description.toStdString()); }

// trim_text on a view, without copying first.
QStringView trimmed_view(QStringView text) {
  qsizetype begin = 0;
  qsizetype end = text.size();
  while (begin < end && is_show_space(text[begin].unicode())) ++begin;
  while (end > begin && is_show_space(text[end - 1].unicode())) --end;
  return text.sliced(begin, end - begin);
}

// Builds one field while counting characters (not UTF-16 units) against the
// limit. Nearly every field is one stretch of the text and stays a view into
// it; only a field with doubled quotes or text after its closing quote is
// copied together.
class FieldBuffer {
 public:
  explicit FieldBuffer(QStringView text) : text_(text) {}

  // Adds text[from, to).
  void add(qsizetype from, qsizetype to) {
    for (qsizetype i = from; i < to; ++i)
      if (!text_[i].isLowSurrogate()) ++length_;
    if (length_ > CSV_FIELD_LIMIT)
      fail(QStringLiteral("CSV field larger than the field limit (%1 characters)").arg(CSV_FIELD_LIMIT));
    if (joined_) {
      joined_->append(text_.sliced(from, to - from));
    } else if (from_ < 0) {
      from_ = from;
      to_ = to;
    } else if (from == to_) {
      to_ = to;
    } else {
      joined_.emplace();
      // Room for the rest of a typical quoted field, so the next few adds
      // do not each grow the copy.
      joined_->reserve(2 * (to_ - from_ + to - from) + 16);
      joined_->append(text_.sliced(from_, to_ - from_));
      joined_->append(text_.sliced(from, to - from));
    }
  }
  // The field so far; valid until the next add or clear.
  QStringView view() const {
    if (joined_) return *joined_;
    return from_ < 0 ? QStringView() : text_.sliced(from_, to_ - from_);
  }
  // The field as a string, trimmed (trim_text) when asked, then cleared.
  QString take(bool trim) {
    const QStringView whole = view();
    const QStringView kept = trim ? trimmed_view(whole) : whole;
    QString out = joined_ && kept.size() == whole.size() ? std::move(*joined_) : kept.toString();
    clear();
    return out;
  }
  void clear() {
    from_ = -1;
    joined_.reset();
    length_ = 0;
  }

 private:
  QStringView text_;
  qsizetype from_ = -1, to_ = 0;
  std::optional<QString> joined_;
  qsizetype length_ = 0;
};

// Walks the records of text: on_field(FieldBuffer&) for each field, which
// takes the field or leaves it, on_record_end() after each record.
template <typename OnField, typename OnRecordEnd>
void scan_csv_records(QStringView text, OnField on_field, OnRecordEnd on_record_end) {
  enum class State { RecordStart, FieldStart, Unquoted, Quoted, QuoteInQuoted };
  FieldBuffer field(text);
  State state = State::RecordStart;

  const auto end_field = [&] {
    on_field(field);
    field.clear();
  };

  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = text[i];
    const bool line_end = c == u'\r' || c == u'\n';
    // CR LF is one line end.
    const auto skip_lf = [&] {
      if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n') ++i;
    };
    // A comma ends the field; a line end ends the field and the record.
    const auto close_field = [&] {
      end_field();
      if (c == u',') {
        state = State::FieldStart;
        return;
      }
      skip_lf();
      on_record_end();
      state = State::RecordStart;
    };
    switch (state) {
      case State::RecordStart:
        if (line_end) {
          skip_lf();
          on_record_end();  // a blank line: no fields
          break;
        }
        [[fallthrough]];
      case State::FieldStart:
        if (c == u'"') {
          state = State::Quoted;
        } else if (c == u',' || line_end) {
          close_field();
        } else {
          field.add(i, i + 1);
          state = State::Unquoted;
        }
        break;
      case State::Unquoted:
        if (c != u',' && !line_end) {
          qsizetype stop = i + 1;
          while (stop < n && text[stop] != u',' && text[stop] != u'\r' && text[stop] != u'\n') ++stop;
          field.add(i, stop);
          i = stop - 1;
          break;
        }
        close_field();
        break;
      case State::Quoted: {
        if (c == u'"') {
          state = State::QuoteInQuoted;
          break;
        }
        qsizetype stop = i + 1;
        while (stop < n && text[stop] != u'"') ++stop;
        field.add(i, stop);
        i = stop - 1;
        break;
      }
      case State::QuoteInQuoted:
        if (c == u'"') {
          field.add(i, i + 1);
          state = State::Quoted;
        } else if (c == u',' || line_end) {
          close_field();
        } else {
          field.add(i, i + 1);
          state = State::Unquoted;
        }
        break;
    }
  }
  if (state != State::RecordStart) {
    end_field();
    on_record_end();
  }
}

}  // namespace

QList<QStringList> split_csv_records(QStringView text) {
  QList<QStringList> records;
  QStringList fields;
  scan_csv_records(
      text, [&](FieldBuffer& field) { fields.append(field.take(false)); },
      [&] {
        records.append(std::move(fields));
        fields = QStringList();
      });
  return records;
}

QString decode_utf8_strict(const QByteArray& bytes) {
  QByteArrayView view(bytes);
  if (view.startsWith("\xEF\xBB\xBF")) view = view.sliced(3);
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom | QStringDecoder::Flag::Stateless);
  QString text = decoder.decode(view);
  if (decoder.hasError()) fail(QStringLiteral("The file is not valid UTF-8 text."));
  return text;
}

Pack csv_pack_from_bytes(const QByteArray& bytes) {
  // Records are turned into questions as they are read: the first is the
  // heading, and only the first four fields of a record are kept.
  Pack pack;
  QString fields[4];
  qsizetype field_count = 0;
  qsizetype record = 0;
  scan_csv_records(
      decode_utf8_strict(bytes),
      [&](FieldBuffer& field) {
        if (record > 0 && field_count < 4) fields[field_count] = field.take(true);
        ++field_count;
      },
      [&] {
        if (record > 0 && field_count >= 2)
          pack.append({std::move(fields[0]), std::move(fields[1]), field_count > 2 ? std::move(fields[2]) : QString(),
                       field_count > 3 ? std::move(fields[3]) : QString()});
        ++record;
        field_count = 0;
      });
  return pack;
}

Pack read_csv_pack(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) fail(QStringLiteral("Cannot open %1: %2").arg(path, file.errorString()));
  if (file.size() > MAX_CSV_BYTES) fail(QStringLiteral("The file %1 is too large for a question pack.").arg(path));
  const QByteArray bytes = file.read(MAX_CSV_BYTES + 1);
  if (file.error() != QFileDevice::NoError) fail(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
  if (bytes.size() > MAX_CSV_BYTES) fail(QStringLiteral("The file %1 is too large for a question pack.").arg(path));
  return csv_pack_from_bytes(bytes);
}

}  // namespace trivora
