#include "packs/xlsx_reader.h"

#include <QDateTime>
#include <QHash>
#include <QXmlStreamReader>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>

#include "base/logging.h"
#include "packs/cell_text.h"
#include "packs/text_blocks.h"
#include "packs/xml_scanner.h"
#include "packs/zip_archive.h"
#include "text/text_rules.h"

namespace trivora {

namespace {

constexpr int MAX_ROW = 1'048'576;
constexpr int MAX_COLUMN = 16'384;

[[noreturn]] void fail(const QString& description) { throw std::runtime_error(description.toStdString()); }

// Whether name is the literal, compared inline: names are short and
// compared several times per cell.
template <std::size_t N>
bool named(QStringView name, const char16_t (&literal)[N]) {
  return name.size() == qsizetype(N - 1) && std::equal(name.utf16(), name.utf16() + N - 1, literal);
}

// QXmlStreamReader as a token source. It hands out a fresh copy of the
// attributes on every call, so they are fetched once per element.
class QtTokens {
 public:
  explicit QtTokens(const QByteArray& bytes) : xml_(bytes) {}

  QXmlStreamReader::TokenType readNext() { return xml_.readNext(); }
  QStringView name() const { return xml_.name(); }
  QStringView text() const { return xml_.text(); }
  std::optional<QStringView> attribute(QStringView local) {
    if (attributes_at_ != xml_.characterOffset()) {
      attributes_ = xml_.attributes();
      attributes_at_ = xml_.characterOffset();
    }
    for (const auto& a : attributes_)
      if (a.name() == local && a.prefix().isEmpty()) return a.value();
    return std::nullopt;
  }
  // A relationship id attribute (r:id), whatever its namespace prefix.
  QString relationship_id() const {
    for (const auto& a : xml_.attributes())
      if (a.name() == u"id" && !a.namespaceUri().isEmpty()) return a.value().toString();
    return {};
  }
  QString errorString() const { return xml_.errorString(); }
  qint64 lineNumber() const { return xml_.lineNumber(); }
  // The text of a token lasts only until the next one.
  bool text_is_kept() const { return false; }

 private:
  QXmlStreamReader xml_;
  QXmlStreamAttributes attributes_;
  qint64 attributes_at_ = -1;
};

// The text of one element as a part reader hands it out: a view of text
// that the token source keeps for as long as the reader lives
// (XmlScanner::text_is_kept), or of text gathered in this object's own
// buffer. The view and the buffer it may lie in change together, and only
// through the reader's calls that fill this object, so the text is valid for
// as long as this object is left alone: hold the ElementText, not a view
// taken from it. One object is refilled element after element, so its buffer
// keeps its room.
class ElementText {
 public:
  ElementText() = default;
  ElementText(const ElementText&) = delete;
  ElementText& operator=(const ElementText&) = delete;

  QStringView view() const { return view_; }
  bool isEmpty() const { return view_.isEmpty(); }

  // Text that the token source keeps: nothing is copied.
  void lend(QStringView kept) {
    view_ = kept;
    in_buffer_ = false;
  }
  // Text gathered in the buffer: first, then what add(buffer) appends.
  template <typename Add>
  void gather(QStringView first, Add add) {
    buffer_.resize(0);
    buffer_ += first;
    add(buffer_);
    view_ = buffer_;
    in_buffer_ = true;
  }
  // The text so far followed by more, in the buffer.
  void append(QStringView more) {
    if (!in_buffer_) {
      buffer_.resize(0);
      buffer_ += view_;
      in_buffer_ = true;
    }
    buffer_ += more;
    view_ = buffer_;
  }

 private:
  QString buffer_;
  QStringView view_;
  bool in_buffer_ = false;
};

// One part read through a token source (QtTokens, or XmlScanner for the
// large parts) that refuses DTDs and entity references: a workbook never
// needs them, and they are how XML bombs are built.
template <typename Tokens>
class PartReader {
 public:
  PartReader(const QByteArray& bytes, QString part) : xml_(bytes), part_(std::move(part)) {}

  // Advances to the next start element, or returns false at the end.
  bool next_start() {
    while (true) {
      switch (next()) {
        case QXmlStreamReader::StartElement: return true;
        case QXmlStreamReader::EndDocument: return false;
        default: break;
      }
    }
  }

  QXmlStreamReader::TokenType next() {
    const auto token = xml_.readNext();
    if (token == QXmlStreamReader::DTD || token == QXmlStreamReader::EntityReference)
      fail(QStringLiteral("The workbook part %1 holds a document type declaration, which a workbook never needs.")
               .arg(part_));
    if (token == QXmlStreamReader::Invalid)
      fail(QStringLiteral("The workbook part %1 is not well-formed XML: %2 (line %3)")
               .arg(part_, xml_.errorString())
               .arg(xml_.lineNumber()));
    return token;
  }

  // Reads the text content of the current element, its descendants' text
  // included, into out. Text alone up to the end tag, the usual case, is
  // lent when the token source keeps it for good; anything else is gathered
  // in out's buffer.
  void element_text(ElementText& out) {
    auto token = next();
    QStringView first;
    if (token == QXmlStreamReader::Characters && xml_.text_is_kept()) {
      first = xml_.text();
      token = next();
    }
    if (token == QXmlStreamReader::EndElement) {
      out.lend(first);
      return;
    }
    out.gather(first, [&](QString& text) { add_text_until_end(token, text); });
  }

  // Reads rich text into out: the t elements directly inside or inside runs,
  // without the phonetic hints (rPh). A lone t is read as element_text reads
  // it; the text of more is joined in out's buffer.
  void rich_text(ElementText& out) {
    out.lend({});
    int depth = 1;
    int phonetic_depth = 0;
    while (depth > 0) {
      const auto token = next();
      if (token == QXmlStreamReader::StartElement) {
        const auto name = xml_.name();
        if (named(name, u"rPh")) {
          phonetic_depth = depth + 1;
        } else if (named(name, u"t") && phonetic_depth == 0) {
          if (out.isEmpty()) {
            element_text(out);
          } else {
            element_text(part_text_);
            out.append(part_text_.view());
          }
          continue;
        }
        ++depth;
      } else if (token == QXmlStreamReader::EndElement) {
        if (depth == phonetic_depth) phonetic_depth = 0;
        --depth;
      } else if (token == QXmlStreamReader::EndDocument) {
        fail_early_end();
      }
    }
  }

  QStringView name() const { return xml_.name(); }
  QStringView attribute(QStringView local) { return xml_.attribute(local).value_or(QStringView()); }
  std::optional<QStringView> find_attribute(QStringView local) { return xml_.attribute(local); }
  QString relationship_id() const { return xml_.relationship_id(); }
  const QString& part() const { return part_; }

 private:
  // Adds the text from token on to the current element's end to text.
  void add_text_until_end(QXmlStreamReader::TokenType token, QString& text) {
    int depth = 1;
    while (true) {
      switch (token) {
        case QXmlStreamReader::StartElement: ++depth; break;
        case QXmlStreamReader::EndElement:
          if (--depth == 0) return;
          break;
        case QXmlStreamReader::Characters: text += xml_.text(); break;
        case QXmlStreamReader::EndDocument: fail_early_end();
        default: break;
      }
      token = next();
    }
  }

  [[noreturn]] void fail_early_end() const { fail(QStringLiteral("The workbook part %1 ends early.").arg(part_)); }

  Tokens xml_;
  QString part_;
  ElementText part_text_;  // a t after the first, before it is joined
};

using FullReader = PartReader<QtTokens>;

// Reads a large part with the scanner while it stays within the plain subset
// of XML, else from the start with QXmlStreamReader, which then refuses or
// reads it as it always has. read takes either PartReader.
template <typename Read>
auto read_plain_or_full(const QByteArray& bytes, const QString& part, XmlReading reading, Read read) {
  if (reading == XmlReading::PlainFirst) {
    try {
      PartReader<XmlScanner> plain(bytes, part);
      return read(plain);
    } catch (const XmlScanner::Unsupported&) {
      qCDebug(log_packs) << "The workbook part" << part
                         << "is outside the plain XML subset; it is read again with QXmlStreamReader";
    }
  }
  FullReader full(bytes, part);
  return read(full);
}

struct Relationship {
  QString type;
  QString target;  // resolved part name
};

QString folder_of(const QString& part) {
  const qsizetype slash = part.lastIndexOf(u'/');
  return slash < 0 ? QString() : part.left(slash + 1);
}

// Resolves a relationship target against the folder of its source part;
// absolute targets start at the package root.
QString resolve_target(const QString& source_folder, const QString& target) {
  const QString joined = target.startsWith(u'/') ? target.mid(1) : source_folder + target;
  QStringList parts;
  for (const QString& piece : joined.split(u'/', Qt::SkipEmptyParts)) {
    if (piece == u".") continue;
    if (piece == u"..") {
      if (parts.isEmpty()) fail(QStringLiteral("The workbook refers to a part outside itself: %1").arg(target));
      parts.removeLast();
    } else {
      parts.append(piece);
    }
  }
  return parts.join(u'/');
}

QString rels_part_of(const QString& part) {
  const qsizetype slash = part.lastIndexOf(u'/');
  return folder_of(part) + QStringLiteral("_rels/") + part.mid(slash + 1) + QStringLiteral(".rels");
}

QHash<QString, Relationship> read_relationships(ZipArchive& zip, const QString& rels_part,
                                                const QString& source_folder) {
  QHash<QString, Relationship> rels;
  const auto stored = zip.find(rels_part);
  if (!stored) return rels;
  FullReader xml(zip.read(*stored), rels_part);
  while (xml.next_start()) {
    if (xml.name() != u"Relationship") continue;
    if (xml.attribute(u"TargetMode").compare(u"External", Qt::CaseInsensitive) == 0) continue;
    rels.insert(xml.attribute(u"Id").toString(), {xml.attribute(u"Type").toString(),
                                                  resolve_target(source_folder, xml.attribute(u"Target").toString())});
  }
  return rels;
}

std::optional<QString> find_by_type(const QHash<QString, Relationship>& rels, QStringView type_suffix) {
  for (const auto& rel : rels)
    if (rel.type.endsWith(type_suffix)) return rel.target;
  return std::nullopt;
}

QByteArray read_part(ZipArchive& zip, const QString& part, const QString& what) {
  const auto stored = zip.find(part);
  if (!stored) fail(QStringLiteral("The workbook has no %1 (%2).").arg(what, part));
  return zip.read(*stored);
}

struct WorkbookInfo {
  bool date1904 = false;
  QString sheet_part;
  QString shared_strings_part;
  QString styles_part;
};

WorkbookInfo read_workbook(ZipArchive& zip) {
  QString workbook_part = QStringLiteral("xl/workbook.xml");
  const auto package_rels = read_relationships(zip, QStringLiteral("_rels/.rels"), QString());
  if (const auto office = find_by_type(package_rels, u"/officeDocument")) workbook_part = *office;
  if (!zip.find(workbook_part)) fail(QStringLiteral("The file holds no workbook."));

  WorkbookInfo info;
  QStringList sheet_ids;
  int active_tab = -1;
  FullReader xml(read_part(zip, workbook_part, QStringLiteral("workbook")), workbook_part);
  bool saw_root = false;
  while (xml.next_start()) {
    const auto name = xml.name();
    if (!saw_root) {
      if (name != u"workbook") fail(QStringLiteral("The workbook part %1 is not a workbook.").arg(workbook_part));
      saw_root = true;
    } else if (name == u"workbookPr") {
      const auto flag = xml.attribute(u"date1904");
      info.date1904 = flag == u"1" || flag.compare(u"true", Qt::CaseInsensitive) == 0;
    } else if (name == u"workbookView" && active_tab < 0) {
      bool ok = false;
      const int tab = xml.attribute(u"activeTab").toInt(&ok);
      active_tab = ok ? tab : 0;
    } else if (name == u"sheet") {
      sheet_ids.append(xml.relationship_id());
    }
  }
  if (sheet_ids.isEmpty()) fail(QStringLiteral("The workbook has no sheets."));
  if (active_tab < 0 || active_tab >= sheet_ids.size()) active_tab = 0;

  const auto rels = read_relationships(zip, rels_part_of(workbook_part), folder_of(workbook_part));
  const auto sheet = rels.constFind(sheet_ids[active_tab]);
  if (sheet == rels.constEnd()) fail(QStringLiteral("The workbook's active sheet has no part."));
  info.sheet_part = sheet->target;
  info.shared_strings_part = find_by_type(rels, u"/sharedStrings").value_or(QString());
  info.styles_part = find_by_type(rels, u"/styles").value_or(QString());
  return info;
}

QStringList read_shared_strings(ZipArchive& zip, const QString& part, XmlReading reading) {
  if (part.isEmpty() || !zip.find(part)) return {};
  const QByteArray bytes = read_part(zip, part, QStringLiteral("shared strings"));
  return read_plain_or_full(bytes, part, reading, [&](auto& xml) {
    QStringList strings;
    // The texts are a fraction of the part's bytes: one block or two hold
    // them all, instead of one allocation per string.
    TextBlocks blocks(bytes.size() / 4);
    ElementText text;
    while (xml.next_start()) {
      if (!named(xml.name(), u"si")) continue;
      // An empty si has no characters to point at: it stays a null string,
      // as it always was, and nothing is copied from nowhere.
      xml.rich_text(text);
      strings.append(text.isEmpty() ? QString() : blocks.utf16(text.view().utf16(), text.view().size()));
    }
    return strings;
  });
}

// For each cell style index (cellXfs only), how its numbers are shown.
QList<NumberKind> read_cell_styles(ZipArchive& zip, const QString& part) {
  QList<NumberKind> kinds;
  if (part.isEmpty() || !zip.find(part)) return kinds;
  FullReader xml(read_part(zip, part, QStringLiteral("styles")), part);
  QHash<int, QString> codes;
  QList<int> format_ids;
  int in_cell_xfs = 0;  // depth marker: cellXfs' xf children only
  int depth = 0;
  while (true) {
    const auto token = xml.next();
    if (token == QXmlStreamReader::EndDocument) break;
    if (token == QXmlStreamReader::EndElement) {
      if (depth == in_cell_xfs) in_cell_xfs = 0;
      --depth;
      continue;
    }
    if (token != QXmlStreamReader::StartElement) continue;
    ++depth;
    const auto name = xml.name();
    if (name == u"numFmt") {
      codes.insert(xml.attribute(u"numFmtId").toInt(), xml.attribute(u"formatCode").toString());
    } else if (name == u"cellXfs") {
      in_cell_xfs = depth;
    } else if (name == u"xf" && in_cell_xfs && depth == in_cell_xfs + 1) {
      format_ids.append(xml.attribute(u"numFmtId").toInt());
    }
  }
  kinds.reserve(format_ids.size());
  for (const int id : format_ids) {
    const auto code = codes.constFind(id);
    kinds.append(classify_number_format(id, code == codes.constEnd() ? std::nullopt : std::optional<QString>(*code)));
  }
  return kinds;
}

// The value of text when it is one to nine decimal digits, the form
// producers write, without the locale-aware conversion; anything else is
// for the callers' own conversion, which gives the same value for digits.
std::optional<int> plain_digits(QStringView text) {
  if (text.isEmpty() || text.size() > 9) return std::nullopt;
  int value = 0;
  for (const QChar c : text) {
    if (c < u'0' || c > u'9') return std::nullopt;
    value = value * 10 + (c.unicode() - u'0');
  }
  return value;
}

// "AB12" -> column 28, row 12. Fails on anything else or out of range.
std::pair<int, int> parse_reference(QStringView ref, const QString& part) {
  qsizetype i = 0;
  long long column = 0;
  // ASCII letters only, either case.
  const auto letter = [&](qsizetype at) { return char16_t((ref[at].unicode() | 0x20) - u'a'); };
  while (i < ref.size() && i < 4 && letter(i) < 26) {
    column = column * 26 + letter(i) + 1;
    ++i;
  }
  long long row = 0;
  const qsizetype digits_from = i;
  while (i < ref.size() && i - digits_from < 8 && ref[i] >= u'0' && ref[i] <= u'9')
    row = row * 10 + (ref[i++].unicode() - u'0');
  if (i != ref.size() || digits_from == 0 || i == digits_from || column > MAX_COLUMN || row < 1 || row > MAX_ROW)
    fail(QStringLiteral("The sheet %1 has a cell reference out of range: %2").arg(part, ref.toString()));
  return {int(column), int(row)};
}

int parse_row_number(QStringView text, const QString& part) {
  bool ok = true;
  const auto digits = plain_digits(text);
  const int row = digits ? *digits : text.toInt(&ok);
  if (!ok || row < 1 || row > MAX_ROW)
    fail(QStringLiteral("The sheet %1 has a row number out of range: %2").arg(part, text.toString()));
  return row;
}

bool parse_double(QStringView text, double& out) {
  const QByteArray latin = text.toLatin1().trimmed();
  const char* begin = latin.constData();
  const char* end = begin + latin.size();
  if (begin != end && *begin == '+') ++begin;
  const auto result = std::from_chars(begin, end, out);
  return result.ec == std::errc() && result.ptr == end && begin != end;
}

// The value of integer_text's digits. Up to 15 digits the integer is exact
// in a double, so it needs no decimal conversion.
double integer_value(const QString& whole) {
  const bool negative = whole.startsWith(u'-');
  const qsizetype digits = whole.size() - (negative ? 1 : 0);
  if (digits > 15) return whole.toDouble();
  long long value = 0;
  for (qsizetype i = negative ? 1 : 0; i < whole.size(); ++i) value = value * 10 + (whole[i].unicode() - u'0');
  return double(negative ? -value : value);
}

// The sheet's rows in row order. Rows nearly always come in order, so a
// row is looked up from the end.
class RowsInOrder {
 public:
  SheetRow& at(int row) {
    // The row is compared without detaching first: most cells ask for the
    // last row, which is then the one place that is written.
    const int last = rows_.isEmpty() ? 0 : std::as_const(rows_).last().row;
    if (last == row) return rows_.last();
    if (last < row) {
      rows_.append(SheetRow{row, {}});
      return rows_.last();
    }
    const auto place =
        std::lower_bound(rows_.begin(), rows_.end(), row, [](const SheetRow& r, int wanted) { return r.row < wanted; });
    if (place != rows_.end() && place->row == row) return *place;
    return *rows_.insert(place, SheetRow{row, {}});
  }
  QList<SheetRow> take() { return std::move(rows_); }

 private:
  QList<SheetRow> rows_;
};

struct CellContext {
  const QStringList& shared_strings;
  const QList<NumberKind>& styles;
  bool date1904;
  const QString& part;
};

// The types a cell can declare (its t attribute). Unknown ones fail only
// when the cell's value is wanted.
enum class CellType { Number, Shared, InlineText, FormulaText, Logical, Error, IsoDate, Unknown };

CellType cell_type(QStringView t) {
  if (t.isEmpty() || named(t, u"n")) return CellType::Number;
  if (named(t, u"s")) return CellType::Shared;
  if (named(t, u"inlineStr")) return CellType::InlineText;
  if (named(t, u"str")) return CellType::FormulaText;
  if (named(t, u"b")) return CellType::Logical;
  if (named(t, u"e")) return CellType::Error;
  if (named(t, u"d")) return CellType::IsoDate;
  return CellType::Unknown;
}

// A cell's own attributes: its place, type and style.
struct CellHead {
  int row = 0;
  int column = 0;
  // The reference as written (at most 4 letters and 8 digits once
  // checked), kept for messages without building a string per cell.
  char16_t written[12] = {};
  qsizetype written_size = 0;
  CellType type = CellType::Number;
  QString unknown_type;
  int style = 0;

  // The cell's reference as written, or in R1C1 form when it has none.
  QString ref() const {
    if (written_size > 0) return QString::fromUtf16(written, written_size);
    return QStringLiteral("R%1C%2").arg(row).arg(column);
  }
};

SheetCell number_cell(QStringView stored, const CellHead& cell, const CellContext& ctx) {
  const int style = cell.style;
  const NumberKind kind = style >= 0 && style < ctx.styles.size() ? ctx.styles[style] : NumberKind::Plain;
  const auto whole = integer_text(stored);
  double value = 0;
  if (whole) {
    value = integer_value(*whole);
  } else if (!parse_double(stored, value)) {
    fail(QStringLiteral("The sheet %1 holds an invalid number in cell %2: %3")
             .arg(ctx.part, cell.ref(), stored.toString()));
  }
  if (kind == NumberKind::DateTime) {
    if (const auto text = serial_date_text(value, ctx.date1904)) return {true, *text};
    return {true, QStringLiteral("#VALUE!")};
  }
  if (kind == NumberKind::Duration) {
    if (const auto text = duration_text(value)) return {value != 0, *text};
    return {true, QStringLiteral("#VALUE!")};
  }
  if (whole) return {*whole != u"0", *whole};
  return {value != 0, shortest_double_text(value)};
}

// A cell's children as read: the stored value (v) and the inline text (is),
// each absent when the cell has none. The sheet reader refills one for every
// cell, so the texts' buffers keep their room.
struct CellContent {
  bool has_stored = false;
  bool has_inline_text = false;
  ElementText stored;
  ElementText inline_text;
};

SheetCell make_cell(const CellHead& cell, const CellContent& content, const CellContext& ctx) {
  const CellType type = cell.type;
  if (type == CellType::InlineText) {
    if (!content.has_inline_text) return {};
    return {!content.inline_text.isEmpty(), content.inline_text.view().toString()};
  }
  if (!content.has_stored || content.stored.isEmpty()) return {};  // a formula without a cached result
  const QStringView stored = content.stored.view();
  if (type == CellType::Shared) {
    bool ok = true;
    const auto digits = plain_digits(stored);
    const qsizetype index = digits ? *digits : stored.trimmed().toLongLong(&ok);
    if (!ok || index < 0 || index >= ctx.shared_strings.size())
      fail(QStringLiteral("The sheet %1 refers to a missing shared string in cell %2.").arg(ctx.part, cell.ref()));
    const QString& text = ctx.shared_strings[index];
    return {!text.isEmpty(), text};
  }
  if (type == CellType::FormulaText) return {true, stored.toString()};
  if (type == CellType::Logical) {
    const auto whole = integer_text(stored.trimmed());
    if (!whole)
      fail(QStringLiteral("The sheet %1 holds an invalid logical value in cell %2.").arg(ctx.part, cell.ref()));
    if (*whole == u"0") return {false, QStringLiteral("False")};
    return {true, QStringLiteral("True")};
  }
  if (type == CellType::Error) return {true, stored.toString()};
  if (type == CellType::IsoDate) {
    // An ISO 8601 date-time stored as text.
    QDateTime when = QDateTime::fromString(stored.toString(), Qt::ISODateWithMs);
    if (!when.isValid())
      fail(QStringLiteral("The sheet %1 holds an invalid date in cell %2.").arg(ctx.part, cell.ref()));
    QString text = when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (const int ms = when.time().msec()) text += u'.' + QString::number(ms * 1000).rightJustified(6, u'0');
    return {true, text};
  }
  if (type == CellType::Number) return number_cell(stored, cell, ctx);
  fail(QStringLiteral("The sheet %1 holds a cell of unknown type %2 in cell %3.")
           .arg(ctx.part, cell.unknown_type, cell.ref()));
}

// The attributes of a c element; row and column follow on from the cell
// before when it has no reference.
template <typename Reader>
void read_cell_head(Reader& xml, CellHead& cell, int row, int column, const QString& part) {
  cell.row = row;
  cell.column = column;
  cell.written_size = 0;
  if (const auto reference = xml.find_attribute(u"r")) {
    std::tie(cell.column, cell.row) = parse_reference(*reference, part);
    cell.written_size = std::min<qsizetype>(reference->size(), std::size(cell.written));
    std::copy_n(reference->utf16(), cell.written_size, cell.written);
  } else if (column > MAX_COLUMN || row < 1) {
    fail(QStringLiteral("The sheet %1 has a cell out of range.").arg(part));
  }
  const QStringView type = xml.attribute(u"t");
  cell.type = cell_type(type);
  if (cell.type == CellType::Unknown) cell.unknown_type = type.toString();
  const QStringView style_text = xml.attribute(u"s");
  const auto style_digits = plain_digits(style_text);
  cell.style = style_digits ? *style_digits : style_text.isEmpty() ? 0 : style_text.toInt();
}

template <typename Reader>
QList<SheetRow> read_sheet_rows(Reader& xml, const QString& part, const CellContext& ctx) {
  RowsInOrder rows;
  CellHead cell;
  CellContent content;
  int row_counter = 0;
  int column_counter = 0;
  bool saw_root = false;
  bool in_sheet_data = false;
  while (true) {
    const auto token = xml.next();
    if (token == QXmlStreamReader::EndDocument) break;
    if (token == QXmlStreamReader::EndElement) {
      if (named(xml.name(), u"sheetData")) in_sheet_data = false;
      continue;
    }
    if (token != QXmlStreamReader::StartElement) continue;
    const auto name = xml.name();
    if (!saw_root) {
      if (!named(name, u"worksheet")) fail(QStringLiteral("The active sheet %1 is not a worksheet.").arg(part));
      saw_root = true;
      continue;
    }
    if (named(name, u"sheetData")) {
      in_sheet_data = true;
    } else if (in_sheet_data && named(name, u"row")) {
      const auto number = xml.find_attribute(u"r");
      row_counter = number ? parse_row_number(*number, part) : row_counter + 1;
      if (row_counter > MAX_ROW) fail(QStringLiteral("The sheet %1 has more rows than a sheet can hold.").arg(part));
      column_counter = 0;
    } else if (in_sheet_data && named(name, u"c")) {
      read_cell_head(xml, cell, row_counter, column_counter + 1, part);
      column_counter = cell.column;
      // Read the cell's children even when its column is not wanted, so the
      // stream stays in step.
      content.has_stored = content.has_inline_text = false;
      int depth = 1;
      while (depth > 0) {
        const auto t = xml.next();
        if (t == QXmlStreamReader::StartElement) {
          // A later v or is replaces an earlier one, as it always has.
          if (named(xml.name(), u"v")) {
            xml.element_text(content.stored);
            content.has_stored = true;
          } else if (named(xml.name(), u"is")) {
            xml.rich_text(content.inline_text);
            content.has_inline_text = true;
          } else {
            ++depth;
          }
        } else if (t == QXmlStreamReader::EndElement) {
          --depth;
        } else if (t == QXmlStreamReader::EndDocument) {
          fail(QStringLiteral("The sheet %1 ends early.").arg(part));
        }
      }
      if (cell.column > 4) continue;
      rows.at(cell.row).cells[cell.column - 1] = make_cell(cell, content, ctx);
    }
  }
  if (!saw_root) fail(QStringLiteral("The sheet part %1 is empty.").arg(part));
  return rows.take();
}

QList<SheetRow> read_sheet(ZipArchive& zip, const QString& part, const CellContext& ctx, XmlReading reading) {
  return read_plain_or_full(read_part(zip, part, QStringLiteral("sheet part")), part, reading,
                            [&](auto& xml) { return read_sheet_rows(xml, part, ctx); });
}

}  // namespace

QList<SheetRow> read_active_sheet(ZipArchive& zip, XmlReading reading) {
  const WorkbookInfo info = read_workbook(zip);
  const QStringList shared = read_shared_strings(zip, info.shared_strings_part, reading);
  const QList<NumberKind> styles = read_cell_styles(zip, info.styles_part);
  return read_sheet(zip, info.sheet_part, CellContext{shared, styles, info.date1904, info.sheet_part}, reading);
}

Pack xlsx_pack_from_rows(const QList<SheetRow>& rows) {
  Pack pack;
  for (const SheetRow& row : rows) {
    if (row.row < 2 || !row.cells[0].present || !row.cells[1].present) continue;
    const auto clue = [](const SheetCell& cell) { return cell.present ? trim_text(cell.text) : QString(); };
    pack.append({trim_text(row.cells[0].text), trim_text(row.cells[1].text), clue(row.cells[2]), clue(row.cells[3])});
  }
  return pack;
}

}  // namespace trivora
