// The document writes its page operators without going through libharu's
// page functions one call at a time. These tests draw the same pages through
// libharu's public page API and through PdfDocument and require the same
// file, byte for byte, over values and texts chosen to be awkward.
#include <QByteArray>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <hpdf.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "cards/card_layout.h"
#include "cards/pdf_document.h"

namespace trivora::testing {
namespace {

using cards::FontEncoding;
using cards::FontFace;

// What both writers can be asked to draw.
class Canvas {
 public:
  virtual ~Canvas() = default;
  virtual void stroke_rgb(double r, double g, double b) = 0;
  virtual void fill_rgb(double r, double g, double b) = 0;
  virtual void line_width(double width) = 0;
  virtual void stroke_rect(double x, double y, double w, double h) = 0;
  virtual void fill_stroke_rect(double x, double y, double w, double h) = 0;
  virtual void centred_lines(FontFace face, FontEncoding encoding, double size,
                             const std::vector<PdfDocument::CentredLine>& lines) = 0;
  virtual void end_page() = 0;
};

// What a PdfDocument draws, and the errors it throws on the way (each
// ends its call, as it ends a print run).
class DocumentCanvas : public Canvas {
 public:
  // The document under test; bytes() saves it to a file, so every drawing call must come before
  // that.
  PdfDocument doc;
  // The message of each PdfError, in the order thrown, for comparison with LibharuCanvas::errors.
  QStringList errors;

  void stroke_rgb(double r, double g, double b) override {
    attempt([&] { doc.set_stroke_rgb(r, g, b); });
  }
  void fill_rgb(double r, double g, double b) override {
    attempt([&] { doc.set_fill_rgb(r, g, b); });
  }
  void line_width(double width) override {
    attempt([&] { doc.set_line_width(width); });
  }
  void stroke_rect(double x, double y, double w, double h) override {
    attempt([&] { doc.stroke_rect(x, y, w, h); });
  }
  void fill_stroke_rect(double x, double y, double w, double h) override {
    attempt([&] { doc.fill_stroke_rect(x, y, w, h); });
  }
  void centred_lines(FontFace face, FontEncoding encoding, double size,
                     const std::vector<PdfDocument::CentredLine>& lines) override {
    attempt([&] { doc.draw_centred_lines(face, encoding, size, lines); });
  }
  void end_page() override {
    attempt([&] { doc.end_page(); });
  }
  // Saves and reads the file back whole; a file that cannot be opened gives an empty array, which
  // the byte comparison then reports as a difference.
  QByteArray bytes(const QString& path) {
    doc.save(path);
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

 private:
  // Only PdfError is caught: an error ends the one drawing call that threw, and later calls still
  // run. Any other exception leaves the test.
  void attempt(const std::function<void()>& draw) {
    try {
      draw();
    } catch (const PdfError& error) {
      errors << QString::fromUtf8(error.what());
    }
  }
};

// The same drawing one libharu page function per operator, as the document
// did it before it wrote its operators itself: each call checked, the
// first error ending the drawing call and then cleared.
class LibharuCanvas : public Canvas {
 public:
  QStringList errors;

  // The error handler gets this canvas as its user data, so libharu's errors land in error_no_ and
  // detail_no_. Compression is off so the page content is written uncompressed.
  LibharuCanvas() : doc_(HPDF_New(&LibharuCanvas::on_error, this)) { HPDF_SetCompressionMode(doc_, HPDF_COMP_NONE); }
  ~LibharuCanvas() override { HPDF_Free(doc_); }
  // The destructor frees doc_, so a copy would free the same document twice.
  LibharuCanvas(const LibharuCanvas&) = delete;
  LibharuCanvas& operator=(const LibharuCanvas&) = delete;

  void stroke_rgb(double r, double g, double b) override {
    // page() adds the page on first use; when no page can be had, the call draws nothing.
    if (HPDF_Page p = page()) ok(HPDF_Page_SetRGBStroke(p, r, g, b));
  }
  void fill_rgb(double r, double g, double b) override {
    if (HPDF_Page p = page()) ok(HPDF_Page_SetRGBFill(p, r, g, b));
  }
  void line_width(double width) override {
    if (HPDF_Page p = page()) ok(HPDF_Page_SetLineWidth(p, width));
  }
  void stroke_rect(double x, double y, double w, double h) override {
    // The && stops at the first failed step: a refused rectangle is never stroked, so the call
    // records at most one error.
    if (HPDF_Page p = page()) ok(HPDF_Page_Rectangle(p, x, y, w, h)) && ok(HPDF_Page_Stroke(p));
  }
  void fill_stroke_rect(double x, double y, double w, double h) override {
    if (HPDF_Page p = page()) ok(HPDF_Page_Rectangle(p, x, y, w, h)) && ok(HPDF_Page_FillStroke(p));
  }
  void centred_lines(FontFace face, FontEncoding encoding, double size,
                     const std::vector<PdfDocument::CentredLine>& lines) override {
    // An empty list writes no text object at all, not even an empty BeginText/EndText pair.
    if (lines.empty()) return;
    const HPDF_Page p = page();
    // On a refused BeginText or font size, the call returns without EndText, so the text object
    // stays open for whatever is drawn next.
    if (!p || !ok(HPDF_Page_BeginText(p)) || !ok(HPDF_Page_SetFontAndSize(p, font(face, encoding), size))) return;
    // MoveTextPos is relative, so start_x and start_y hold the position already reached. Lines at
    // (306, 667) and then (306, 655) move by (306, 667) and then by (0, -12).
    double start_x = 0, start_y = 0;
    for (const auto& line : lines) {
      const QByteArray& bytes = *line.bytes;
      // Empty texts and baselines beyond HPDF_LIMIT_MAX_REAL are skipped without moving. A NaN
      // baseline compares false here and is not skipped.
      if (bytes.isEmpty() || std::abs(line.baseline) > HPDF_LIMIT_MAX_REAL) continue;
      // The left edge is the centre less half the width: a 40-point-wide text centred at 306
      // starts at 286.
      double x = line.centre_x - cards::text_width(face, encoding, bytes, size) / 2.0;
      // The text goes out in pieces of at most 1024 bytes: 3000 bytes make pieces of 1024, 1024
      // and 952.
      for (qsizetype at = 0; at < bytes.size(); at += 1024) {
        const QByteArray piece = bytes.mid(at, 1024);
        // A text of at most 1024 bytes is always shown. A piece of a longer text is shown only
        // when its x, and the move to it, stay within libharu's limit; otherwise it is left out.
        if (bytes.size() <= 1024 ||
            (std::abs(x) <= HPDF_LIMIT_MAX_REAL && std::abs(x - start_x) <= HPDF_LIMIT_MAX_REAL)) {
          if (!ok(HPDF_Page_MoveTextPos(p, x - start_x, line.baseline - start_y))) return;
          start_x = x;
          start_y = line.baseline;
          // The piece is passed as a C string, so its text stops at the first zero byte, and
          // "BEFORE\0AFTER" shows as BEFORE.
          if (!ok(HPDF_Page_ShowText(p, piece.constData()))) return;
        }
        // x advances by each piece's width whether or not the piece was shown, so the pieces after
        // a skipped one keep their places.
        x += cards::text_width(face, encoding, piece, size);
      }
    }
    ok(HPDF_Page_EndText(p));
  }
  // Only forgets the page; the next drawing call adds a new one through page().
  void end_page() override { page_ = nullptr; }

  QByteArray bytes(const QString& path) {
    // With nothing drawn, one blank page is added before saving, so an empty drawing still gives a
    // file with a page.
    if (!page_ && HPDF_GetCurrentPage(doc_) == nullptr) page();
    HPDF_SaveToFile(doc_, QFile::encodeName(path).constData());
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

 private:
  // Keeps only the first error until ok() clears it, since libharu may report more than one during
  // a single failing call.
  static void on_error(HPDF_STATUS error_no, HPDF_STATUS detail_no, void* self) {
    auto* canvas = static_cast<LibharuCanvas*>(self);
    if (canvas->error_no_ == 0) {
      canvas->error_no_ = error_no;
      canvas->detail_no_ = detail_no;
    }
  }
  // Success needs both an HPDF_OK status and no pending error. Otherwise the stored error (or,
  // failing that, the status) is recorded with its detail. The error is then cleared in both this
  // canvas and libharu, so the following calls run.
  bool ok(HPDF_STATUS status) {
    if (status == HPDF_OK && error_no_ == 0) return true;
    errors << describe_pdf_error(error_no_ != 0 ? error_no_ : status, detail_no_);
    error_no_ = detail_no_ = 0;
    HPDF_ResetError(doc_);
    return false;
  }
  // Adds a Letter portrait page on first use. If setting the size is refused, page_ stays null and
  // the next call tries again.
  HPDF_Page page() {
    if (!page_) {
      page_ = HPDF_AddPage(doc_);
      if (page_ && !ok(HPDF_Page_SetSize(page_, HPDF_PAGE_SIZE_LETTER, HPDF_PAGE_PORTRAIT))) page_ = nullptr;
    }
    return page_;
  }
  // Any face but HelveticaBold gives Helvetica, and any encoding but WinAnsi gives CP1250.
  HPDF_Font font(FontFace face, FontEncoding encoding) {
    return HPDF_GetFont(doc_, face == FontFace::HelveticaBold ? "Helvetica-Bold" : "Helvetica",
                        encoding == FontEncoding::WinAnsi ? "WinAnsiEncoding" : "CP1250");
  }
  HPDF_Doc doc_;
  HPDF_Page page_ = nullptr;
  // Zero means no error is pending.
  HPDF_STATUS error_no_ = 0;
  HPDF_STATUS detail_no_ = 0;
};

using Drawing = std::function<void(Canvas&)>;

// Draws the same pages both ways and compares the files and the errors;
// returns the errors.
QStringList expect_same_bytes(const Drawing& draw) {
  // The temporary folder and both files are removed when this function returns.
  QTemporaryDir dir;
  DocumentCanvas ours;
  LibharuCanvas theirs;
  // Both canvases run the same drawing function, so any difference comes from the writers alone.
  draw(ours);
  draw(theirs);
  // The errors are compared before saving, so an error raised by saving would not be counted here.
  EXPECT_EQ(ours.errors, theirs.errors);
  const QByteArray expected = theirs.bytes(dir.filePath("libharu.pdf"));
  const QByteArray actual = ours.bytes(dir.filePath("document.pdf"));
  EXPECT_FALSE(expected.isEmpty());
  // libharu's errors are returned so a test can also check them against a list of its own.
  if (actual == expected) return theirs.errors;
  // at ends at the first differing byte, or at the shorter length when one file is a prefix of the
  // other. The report shows up to 40 bytes before that point.
  qsizetype at = 0;
  while (at < qMin(actual.size(), expected.size()) && actual[at] == expected[at]) ++at;
  ADD_FAILURE() << "first difference at byte " << at << "\nlibharu:  " << expected.mid(at - 40, 120).toStdString()
                << "\ndocument: " << actual.mid(at - 40, 120).toStdString();
  return theirs.errors;
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Numbers where formatting can go wrong: signs, rounding at the fifth
// decimal, values below what five decimals show, values beyond the 32767
// that libharu clamps to, and values a float cannot hold exactly.
const double kAwkwardNumbers[] = {0,
                                  -0.0,
                                  1,
                                  -1,
                                  0.5,
                                  101.2,
                                  527.6,
                                  -527.6,
                                  0.1,
                                  0.123456789,
                                  1e-5,
                                  4.9e-6,
                                  5e-6,
                                  5.1e-6,
                                  -4.9e-6,
                                  1e-30,
                                  1e-45,
                                  0.999995,
                                  0.9999949,
                                  1.999996,
                                  9.999995,
                                  99999.5,
                                  32766.99999,
                                  32767,
                                  32767.0001,
                                  32768,
                                  -32768,
                                  40000,
                                  1e9,
                                  -1e9,
                                  1e38,
                                  3e38,
                                  kInf,
                                  -kInf,
                                  kNaN,
                                  2147483647.0,
                                  -2147483648.0,
                                  4294967296.0,
                                  16777217.0,
                                  0.30000001,
                                  12345.678901,
                                  -0.00001};

// Each awkward value is used as x, as y, as the width, and in all four places with alternating
// signs.
TEST(PdfSameBytes, RectanglesAtAwkwardNumbersMatchLibharusOwnOperators) {
  expect_same_bytes([](Canvas& c) {
    for (const double v : kAwkwardNumbers) {
      c.stroke_rect(v, 1, 2, 3);
      c.stroke_rect(4, v, 5, 6);
      c.fill_stroke_rect(7, 8, v, 9);
      c.fill_stroke_rect(v, -v, v, -v);
    }
  });
}

TEST(PdfSameBytes, ColoursAndLineWidthsMatchLibharusOwnOperators) {
  // libharu takes floats: the last two are 1 and -0 by then, so in range.
  const double in_range[] = {0, -0.0, 1, 0.5, 1e-6, 4.9e-6, 0.999995, 0.1234567, 1e-45, 0.99999999, 1.00000001, -1e-50};
  expect_same_bytes([&](Canvas& c) {
    for (const double v : in_range) {
      c.stroke_rgb(v, 0, 1);
      c.fill_rgb(1, v, 0);
      c.stroke_rgb(v, v, v);
      c.fill_rgb(v, 0.25, v);
    }
    // The widths include zero, negative zero, values past 32767 and infinity.
    for (const double width : {0.0, -0.0, 1.0, 0.25, 1e-7, 3.14159265, 32767.5, 1e9, kInf}) c.line_width(width);
  });
}

// Seven errors are expected, in call order: three out-of-range values for the two colours and the
// line width, the refused font size, two graphics-mode refusals while the text object is still
// open, and a zero font size on the next page. The first rectangle draws without error.
TEST(PdfSameBytes, WhatLibharuRefusesIsRefusedWithItsErrorAndTheDocumentGoesOn) {
  const QByteArray text = "PARIS";
  const QStringList errors = expect_same_bytes([&](Canvas& c) {
    c.stroke_rect(1, 2, 3, 4);
    c.fill_rgb(1.5, 0, 0);
    c.stroke_rgb(0, -0.1, 0);
    c.line_width(-1);
    c.stroke_rect(5, 6, 7, 8);
    c.centred_lines(FontFace::Helvetica, FontEncoding::WinAnsi, 600.5, {{306, 600, &text}});
    // The refused size leaves a text object open: what follows is refused
    // or written as libharu does it, and the file still gets its end.
    c.stroke_rect(9, 10, 11, 12);
    c.fill_rgb(0, 0, 1);
    c.line_width(2);
    c.centred_lines(FontFace::Helvetica, FontEncoding::WinAnsi, 10, {{306, 500, &text}});
    c.end_page();
    c.centred_lines(FontFace::Helvetica, FontEncoding::WinAnsi, 0, {{306, 600, &text}});
  });
  EXPECT_EQ(errors,
            QStringList({describe_pdf_error(HPDF_PAGE_OUT_OF_RANGE, 0), describe_pdf_error(HPDF_PAGE_OUT_OF_RANGE, 0),
                         describe_pdf_error(HPDF_PAGE_OUT_OF_RANGE, 0),
                         describe_pdf_error(HPDF_PAGE_INVALID_FONT_SIZE, 600),
                         describe_pdf_error(HPDF_PAGE_INVALID_GMODE, 0), describe_pdf_error(HPDF_PAGE_INVALID_GMODE, 0),
                         describe_pdf_error(HPDF_PAGE_INVALID_FONT_SIZE, 0)}));
}

// Texts that need escapes (parentheses, backslash, the PDF delimiters,
// bytes above 0x7E and below 0x20), a text cut short by a zero byte, texts
// of no width, and texts far longer than one piece.
std::vector<QByteArray> awkward_texts() {
  std::vector<QByteArray> texts = {"PARIS",
                                   "(PARENS) AND \\BACKSLASH\\",
                                   ")(",
                                   "\\",
                                   "%#/<>[]{}",
                                   "CR\xC8ME BR\xDBL\xC9\x45",
                                   "\x7F\x80\x81\x9F\xA0\xFF",
                                   QByteArray("BEFORE\0AFTER", 12),
                                   QByteArray("\0", 1),
                                   "\x01\x02\x1F",
                                   " ",
                                   "?????"};
  QByteArray all_bytes;
  // Bytes 1 to 255 only; a zero byte would end the text early.
  for (int b = 1; b < 256; ++b) all_bytes.append(char(b));
  texts.push_back(all_bytes);
  // 3000 bytes span three pieces; 2500 parentheses each need an escape; 70000 bytes make 69
  // pieces, the last one 368 bytes long.
  texts.emplace_back(3000, 'M');
  texts.emplace_back(2500, '(');
  texts.emplace_back(70000, 'W');
  return texts;
}

TEST(PdfSameBytes, TextLinesMatchLibharusOwnOperators) {
  const std::vector<QByteArray> texts = awkward_texts();
  expect_same_bytes([&](Canvas& c) {
    // Every text is drawn in both encodings, once as a single line and once as two lines in one
    // call.
    for (const auto encoding : {FontEncoding::WinAnsi, FontEncoding::Cp1250}) {
      for (const QByteArray& text : texts) {
        c.centred_lines(FontFace::HelveticaBold, encoding, 10, {{101.2, 584.8, &text}});
        // The second line repeats the first 12 points lower, which exercises a relative move of
        // (0, -12) inside one text object.
        c.centred_lines(FontFace::Helvetica, encoding, 11, {{306, 667, &text}, {306, 655, &text}});
      }
    }
  });
}

TEST(PdfSameBytes, TextAtAwkwardPositionsAndSizesMatchesLibharusOwnOperators) {
  const QByteArray word = "THE PHANTOM OF";
  const QByteArray other = "OPERA";
  expect_same_bytes([&](Canvas& c) {
    for (const double v : kAwkwardNumbers) {
      if (std::isnan(v)) continue;  // a NaN baseline passes the far-off check
      c.centred_lines(FontFace::HelveticaBold, FontEncoding::WinAnsi, 10, {{v, 590.8, &word}, {306, v, &other}});
      // Negated values put the lines at mirrored positions, including negative baselines and
      // centres.
      c.centred_lines(FontFace::Helvetica, FontEncoding::Cp1250, 11, {{-v, v, &word}, {v, -v, &other}});
    }
    // At the smallest float size a short text's width underflows to zero,
    // and libharu leaves it out.
    const QByteArray narrow = "I";
    // The sizes run from the smallest float up to 600.
    for (const double size : {1e-45, 0.001, 1e-6, 0.5, 9.999995, 32.0, 599.99999, 600.0}) {
      c.centred_lines(FontFace::HelveticaBold, FontEncoding::WinAnsi, size, {{306, 692, &word}});
      c.centred_lines(FontFace::Helvetica, FontEncoding::WinAnsi, size, {{306, 692, &narrow}});
    }
  });
}

// Three pages laid out as cards: a filled header, a title, a card line and a five by five grid,
// each square holding two lines.
TEST(PdfSameBytes, PagesOfCardsMatchLibharusOwnOperators) {
  const QByteArray title = "TRIVORA BINGO";
  const QByteArray line = "Card #7 | Pack: Pub Night.xlsx";
  const QByteArray square = "GEORGE";
  expect_same_bytes([&](Canvas& c) {
    for (int page = 0; page < 3; ++page) {
      c.stroke_rgb(0, 0, 0);
      c.line_width(1);
      c.fill_rgb(1, 1, 1);
      c.fill_stroke_rect(cards::HEADER_X, cards::HEADER_Y, cards::HEADER_W, cards::HEADER_H);
      c.fill_rgb(0, 0, 0);
      c.centred_lines(FontFace::HelveticaBold, FontEncoding::WinAnsi, cards::TITLE_SIZE,
                      {{cards::CENTRE_X, cards::TITLE_BASELINE, &title}});
      c.centred_lines(FontFace::Helvetica, FontEncoding::WinAnsi, cards::CARD_LINE_SIZE,
                      {{cards::CENTRE_X, cards::CARD_LINE_BASELINE, &line}});
      for (int k = 0; k < 25; ++k) {
        // For k from 0 to 24, k / 5 and k % 5 cover each of the 25 grid positions once.
        const cards::Rect cell = cards::cell_rect(k / 5, k % 5);
        c.stroke_rect(cell.x, cell.y, cell.w, cell.h);
        c.centred_lines(FontFace::HelveticaBold, FontEncoding::WinAnsi, cards::SQUARE_SIZE,
                        {{cell.x + cell.w / 2, cell.y + cell.h / 2 + 6, &square},
                         {cell.x + cell.w / 2, cell.y + cell.h / 2 - 6, &title}});
      }
      c.end_page();
    }
  });
}

// Nothing is drawn, so the comparison covers the blank page that bytes() adds.
TEST(PdfSameBytes, ADocumentWithoutPagesMatchesOneBlankLibharuPage) {
  expect_same_bytes([](Canvas&) {});
}

}  // namespace
}  // namespace trivora::testing
