/*
 * Checks XmlScanner against QXmlStreamReader. Both readers turn the same bytes into token lists of
 * one shape: "S:" plus the name and asked attributes, "E:" plus the name, and "T:" plus the joined
 * text. agrees_with_qt accepts a refusal by the scanner but requires Qt to accept, with identical
 * tokens, anything the scanner accepts. Hand-written documents, systematically damaged copies of a
 * sample, and parts of the fixture workbooks all go through that check.
 */
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <optional>

#include "packs/xml_scanner.h"
#include "packs/zip_archive.h"

namespace trivora {
namespace {

QString fixture(const QString& name) { return QStringLiteral(TRIVORA_FIXTURES_DIR "/packs/") + name; }

// The attributes the workbook reader asks for, plus a few the cases use.
const QStringView ASKED[] = {u"r", u"t", u"s", u"a", u"b", u"id", u"xmlns", u"space"};

// A document's tokens as the workbook reader sees them: start and end
// elements by local name with the asked attributes, and the text between
// them (adjacent text tokens joined). Nothing when the source refuses it.
using Tokens = QStringList;

std::optional<Tokens> qt_tokens(const QByteArray& bytes) {
  QXmlStreamReader xml(bytes);
  Tokens out;
  QString text;
  const auto flush = [&] {
    if (!text.isEmpty()) out.append(QStringLiteral("T:") + text);
    text.clear();
  };
  while (true) {
    switch (xml.readNext()) {
      case QXmlStreamReader::Invalid:
      case QXmlStreamReader::DTD:
      // A DTD or an entity reference Qt leaves unresolved also gives nullopt, so such a document
      // counts as refused here even when it is well-formed.
      case QXmlStreamReader::EntityReference: return std::nullopt;
      case QXmlStreamReader::EndDocument: flush(); return out;
      // Text, whitespace included, gathers until the next element boundary, where flush turns it
      // into a single token.
      case QXmlStreamReader::Characters: text += xml.text(); break;
      case QXmlStreamReader::StartElement: {
        flush();
        QString token = QStringLiteral("S:") + xml.name().toString();
        const QXmlStreamAttributes attributes = xml.attributes();
        // Only attributes without a prefix match, so p:a never counts as a.
        for (const QStringView local : ASKED)
          for (const auto& a : attributes)
            if (a.name() == local && a.prefix().isEmpty())
              token += u' ' + local.toString() + u'=' + a.value().toString();
        out.append(token);
        break;
      }
      case QXmlStreamReader::EndElement:
        flush();
        out.append(QStringLiteral("E:") + xml.name().toString());
        break;
      default: break;
    }
  }
}

// The scanner reports a refusal by throwing Unsupported at any point in the read. Exceptions of
// any other type propagate and fail the test.
std::optional<Tokens> scanner_tokens(const QByteArray& bytes) {
  try {
    XmlScanner xml(bytes);
    Tokens out;
    QString text;
    const auto flush = [&] {
      if (!text.isEmpty()) out.append(QStringLiteral("T:") + text);
      text.clear();
    };
    while (true) {
      // There is no Invalid case, because the scanner refuses by throwing rather than through a
      // token; other token kinds fall to default.
      switch (xml.readNext()) {
        case QXmlStreamReader::EndDocument: flush(); return out;
        case QXmlStreamReader::Characters: text += xml.text(); break;
        case QXmlStreamReader::StartElement: {
          flush();
          QString token = QStringLiteral("S:") + xml.name().toString();
          for (const QStringView local : ASKED)
            if (const auto value = xml.attribute(local)) token += u' ' + local.toString() + u'=' + value->toString();
          out.append(token);
          break;
        }
        case QXmlStreamReader::EndElement:
          flush();
          out.append(QStringLiteral("E:") + xml.name().toString());
          break;
        default: break;
      }
    }
  } catch (const XmlScanner::Unsupported&) {
    return std::nullopt;
  }
}

// The scanner may give up on anything; what it accepts, QXmlStreamReader
// must accept too, with the same tokens. Returns whether it accepted.
bool agrees_with_qt(const QByteArray& bytes) {
  const auto scanned = scanner_tokens(bytes);
  if (!scanned) return false;
  const auto reference = qt_tokens(bytes);
  // When Qt refuses what the scanner accepted, the token comparison is skipped and only this
  // failure is reported.
  EXPECT_TRUE(reference.has_value()) << "scanner accepted what Qt refuses: " << bytes.toStdString();
  if (reference)
    EXPECT_EQ(scanned->join(u" | ").toStdString(), reference->join(u" | ").toStdString()) << bytes.toStdString();
  return true;
}

TEST(XmlScanner, ReadsWhatProducersWriteLikeQt) {
  const QByteArray accepted[] = {
      R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
      "\r\n<worksheet xmlns=\"urn:main\" xmlns:x14ac=\"urn:x\"><sheetData>"
      R"(<row r="1" x14ac:dyDescent="0.25"><c r="A1" t="s"><v>0</v></c><c r='B1' s="3"/></row>)"
      "</sheetData></worksheet>\n",
      "<sst><si><t xml:space=\"preserve\"> a &amp; b &lt;&gt;&quot;&apos; </t></si>"
      "<si><r><t>x&#233;&#x1F3B2;</t></r><rPh><t>ignored</t></rPh></si></sst>",
      "<a:root xmlns:a=\"urn:a\"><a:c a=\"1 &amp; 2\" b=\"&#60;\"/><c>\tline\nbreak ]] > </c></a:root>",
      "<root>caf\xc3\xa9 \xf0\x9f\x8e\xb2</root>",
      "<?xml version='1.0'?><r/>",
      "<r >  <c\n r=\"A1\"\t>x</c >  </r >",
  };
  for (const QByteArray& doc : accepted) EXPECT_TRUE(agrees_with_qt(doc)) << doc.toStdString();

  // Every one of these is either malformed or needs more than the plain
  // subset; the scanner leaves them all to QXmlStreamReader.
  const QByteArray refused[] = {
      "",
      "   ",
      "<!DOCTYPE r [<!ENTITY e \"x\">]><r>&e;</r>",
      "<r>&e;</r>",
      "<r><!-- note --></r>",
      "<r><![CDATA[x]]></r>",
      "<r><?pi x?></r>",
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r/>",
      "<?xml version=\"1.1\"?><r/>",
      "\xEF\xBB\xBF<r/>",
      "<r>\xC3</r>",
      "<r>a\r\nb</r>",
      "<r a=\"x\ny\"/>",
      "<r>]]></r>",
      "<r>&#1;</r>",
      "<r>&#xD800;</r>",
      "<r>&amp</r>",
      "<r a=\"<\"/>",
      "<r a=\"1\" a=\"2\"/>",
      "<r xmlns:p=\"urn:p\" p:a=\"1\" a=\"2\"/>",
      "<p:r/>",
      "<r q:a=\"1\"/>",
      "<r><a></b></r>",
      "<r><a>",
      "<r/><r/>",
      "<r/>text",
      "text<r/>",
      "<r a=\"1\"b=\"2\"/>",
      "<r a=1/>",
      "<r>\xef\xbf\xbe</r>",
      "<\xc3\xa9/>",
  };
  // Only the scanner's answer is checked here, since some of these documents, such as the comment
  // or the CDATA section, are well-formed XML that Qt reads.
  for (const QByteArray& doc : refused) EXPECT_FALSE(scanner_tokens(doc).has_value()) << doc.toStdString();
}

TEST(XmlScanner, EveryDamagedDocumentIsRefusedOrReadLikeQt) {
  const QByteArray sample =
      R"(<?xml version="1.0" encoding="UTF-8"?><w:s xmlns:w="urn:w" xmlns="urn:d"><row r="2">)"
      R"(<c r="A2" t="s"><v>12</v></c><c r="B2" t="inlineStr"><is><t>a&amp;b&#x41;</t></is></c></row></w:s>)";
  // The sample must be accepted first; otherwise every damaged variant below could simply be
  // refused and the loop would test nothing.
  ASSERT_TRUE(agrees_with_qt(sample));
  // Eighteen replacement bytes: markup characters, line ends, NUL, an unfinished UTF-8 lead byte
  // \xC3 and \xFF.
  const char replacements[] = {'<',  '>', '&', '"', '\'', '/', ':',  ' ',    '\r',
                               '\n', 'x', ']', ';', '#',  '=', '\0', '\xC3', '\xFF'};
  // Each position yields 20 documents: the prefix before it, the sample without that byte, and the
  // 18 replacements. Only the EXPECTs inside agrees_with_qt judge them.
  for (qsizetype at = 0; at < sample.size(); ++at) {
    agrees_with_qt(sample.left(at));
    QByteArray removed = sample;
    // remove changes removed in place and returns it, so the shortened copy is what gets checked.
    agrees_with_qt(removed.remove(at, 1));
    for (const char c : replacements) {
      QByteArray damaged = sample;
      damaged[at] = c;
      agrees_with_qt(damaged);
    }
  }
}

TEST(XmlScanner, ReadsTheFixtureWorkbooksLikeQt) {
  const char* books[] = {"openpyxl_table.xlsx", "xlsxwriter_table.xlsx", "xlsxwriter_1904.xlsx", "handmade_suite.xlsx"};
  for (const char* book : books) {
    ZipArchive zip = ZipArchive::open_file(fixture(book));
    for (const char* name :
         {"xl/worksheets/sheet1.xml", "xl/sharedStrings.xml", "xl/styles.xml", "xl/workbook.xml", "_rels/.rels"}) {
      const QString part = QString::fromLatin1(name);
      const auto stored = zip.find(part);
      // A workbook without one of these parts skips it.
      if (!stored) continue;
      const QByteArray bytes = zip.read(*stored);
      // Every part goes through the comparison, but only worksheet parts are required to be
      // accepted; the others may be refused.
      const bool accepted = agrees_with_qt(bytes);
      // The large parts of real workbooks must take the fast path.
      if (part.startsWith(u"xl/worksheets/")) EXPECT_TRUE(accepted) << book;
    }
  }
}

}  // namespace
}  // namespace trivora
