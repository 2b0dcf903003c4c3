#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>
#include <QXmlStreamReader>

#include <optional>
#include <vector>

namespace trivora {

// A fast, strict tokenizer for the plain XML that spreadsheet producers write
// in their large parts (sheets, shared strings): UTF-8 without a byte-order
// mark, an optional XML declaration, elements with attributes and namespace
// prefixes, and text using the five predefined entities and character
// references. It hands out tokens the way QXmlStreamReader does for those
// documents.
//
// Anything outside that subset, well-formed or not (a DTD, comments,
// processing instructions, CDATA, carriage returns, other entities, bad
// UTF-8, mismatched tags, an undeclared prefix, a repeated attribute, a
// truncated document, ...), makes it throw Unsupported. The caller then reads
// the part again with QXmlStreamReader, which refuses or handles it exactly
// as it always has; the scanner itself never judges a document bad.
class XmlScanner {
 public:
  struct Unsupported {};

  explicit XmlScanner(const QByteArray& utf8);

  QXmlStreamReader::TokenType readNext();
  // The local name of the current start or end element.
  QStringView name() const { return name_; }
  // The current Characters token, references resolved.
  QStringView text() const { return text_; }
  // Whether text() lies in the document itself and so stays valid as long
  // as the scanner does; text with references is resolved into a buffer
  // that the next such token reuses.
  bool text_is_kept() const { return !text_resolved_; }
  // The value of the current start element's attribute local without a
  // namespace prefix.
  std::optional<QStringView> attribute(QStringView local) const;
  // The scanner never reports a token as Invalid (it gives up instead); these
  // complete the interface the workbook reader shares with QXmlStreamReader.
  QString errorString() const { return {}; }
  qint64 lineNumber() const { return 0; }

 private:
  struct Attribute {
    QStringView prefix;
    QStringView local;
    QStringView value;
    QString decoded;  // holds the value when it had references
  };
  struct Namespace {
    QStringView prefix;
    qsizetype depth;
  };

  // XML's white space.
  static bool is_space(QChar c) { return c == u' ' || c == u'\n' || c == u'\t' || c == u'\r'; }
  bool at_end() const { return pos_ >= size_; }
  QChar peek(qsizetype ahead = 0) const { return pos_ + ahead < size_ ? data_[pos_ + ahead] : QChar(); }
  // Called between every two parts of a tag, nearly always with nothing to
  // skip: kept inline.
  bool skip_space() {
    const qsizetype from = pos_;
    while (pos_ < size_ && is_space(data_[pos_])) ++pos_;
    return pos_ != from;
  }
  QStringView qualified_name(QStringView& prefix, QStringView& local);
  QStringView quoted_value(bool& has_references);
  void xml_declaration();
  QXmlStreamReader::TokenType start_element();
  QXmlStreamReader::TokenType end_element();
  QXmlStreamReader::TokenType characters();
  bool prefix_declared(QStringView prefix) const;
  void close_element();

  QString doc_;
  const QChar* data_ = nullptr;
  qsizetype size_ = 0;
  qsizetype pos_ = 0;
  enum class Stage { Start, Prolog, Content, Epilog, Done } stage_ = Stage::Start;
  bool pending_end_ = false;
  struct OpenElement {
    QStringView qualified;
    QStringView local;
  };
  std::vector<OpenElement> open_;
  QList<Namespace> namespaces_;
  QList<Attribute> attributes_;
  qsizetype attribute_count_ = 0;
  QStringView name_;
  QStringView text_;
  QString text_buffer_;
  bool text_resolved_ = false;
};

}  // namespace trivora
