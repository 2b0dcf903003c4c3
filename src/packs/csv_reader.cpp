#include "packs/csv_reader.h"

#include <QFile>
#include <QStringDecoder>

#include <stdexcept>

#include "text/text_rules.h"

namespace trivora {

namespace {

[[noreturn]] void fail(const QString& description) { throw std::runtime_error(description.toStdString()); }

// Builds one field while counting characters (not UTF-16 units) against the
// limit.
class FieldBuffer {
 public:
  void add(QChar c) {
    if (!c.isLowSurrogate() && ++length_ > CSV_FIELD_LIMIT)
      fail(QStringLiteral("CSV field larger than the field limit (%1 characters)").arg(CSV_FIELD_LIMIT));
    text_.append(c);
  }
  // A run of characters with no special meaning, added at once.
  void add_run(QStringView run) {
    for (const QChar c : run)
      if (!c.isLowSurrogate()) ++length_;
    if (length_ > CSV_FIELD_LIMIT)
      fail(QStringLiteral("CSV field larger than the field limit (%1 characters)").arg(CSV_FIELD_LIMIT));
    text_.append(run);
  }
  QString take() {
    QString out = std::move(text_);
    text_ = QString();
    length_ = 0;
    return out;
  }

 private:
  QString text_;
  qsizetype length_ = 0;
};

}  // namespace

QList<QStringList> split_csv_records(QStringView text) {
  enum class State { RecordStart, FieldStart, Unquoted, Quoted, QuoteInQuoted };
  QList<QStringList> records;
  QStringList fields;
  FieldBuffer field;
  State state = State::RecordStart;

  const auto end_field = [&] { fields.append(field.take()); };
  const auto end_record = [&] {
    records.append(std::move(fields));
    fields = QStringList();
  };

  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = text[i];
    const bool line_end = c == u'\r' || c == u'\n';
    // CR LF is one line end.
    const auto skip_lf = [&] {
      if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n') ++i;
    };
    switch (state) {
      case State::RecordStart:
        if (line_end) {
          skip_lf();
          end_record();  // a blank line: no fields
          break;
        }
        [[fallthrough]];
      case State::FieldStart:
        if (c == u'"') {
          state = State::Quoted;
        } else if (c == u',') {
          end_field();
          state = State::FieldStart;
        } else if (line_end) {
          end_field();
          skip_lf();
          end_record();
          state = State::RecordStart;
        } else {
          field.add(c);
          state = State::Unquoted;
        }
        break;
      case State::Unquoted:
        if (c != u',' && !line_end) {
          qsizetype stop = i + 1;
          while (stop < n && text[stop] != u',' && text[stop] != u'\r' && text[stop] != u'\n') ++stop;
          field.add_run(text.sliced(i, stop - i));
          i = stop - 1;
          break;
        }
        if (c == u',') {
          end_field();
          state = State::FieldStart;
        } else if (line_end) {
          end_field();
          skip_lf();
          end_record();
          state = State::RecordStart;
        } else {
          field.add(c);
        }
        break;
      case State::Quoted: {
        if (c == u'"') {
          state = State::QuoteInQuoted;
          break;
        }
        qsizetype stop = i + 1;
        while (stop < n && text[stop] != u'"') ++stop;
        field.add_run(text.sliced(i, stop - i));
        i = stop - 1;
        break;
      }
      case State::QuoteInQuoted:
        if (c == u'"') {
          field.add(c);
          state = State::Quoted;
        } else if (c == u',') {
          end_field();
          state = State::FieldStart;
        } else if (line_end) {
          end_field();
          skip_lf();
          end_record();
          state = State::RecordStart;
        } else {
          field.add(c);
          state = State::Unquoted;
        }
        break;
    }
  }
  if (state != State::RecordStart) {
    end_field();
    end_record();
  }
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
  const QList<QStringList> records = split_csv_records(decode_utf8_strict(bytes));
  Pack pack;
  pack.reserve(records.size());
  for (qsizetype r = 1; r < records.size(); ++r) {
    const QStringList& f = records[r];
    if (f.size() < 2) continue;
    pack.append({trim_text(f[0]), trim_text(f[1]), f.size() > 2 ? trim_text(f[2]) : QString(),
                 f.size() > 3 ? trim_text(f[3]) : QString()});
  }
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
