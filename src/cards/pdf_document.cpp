#include "cards/pdf_document.h"

#include <QByteArray>

#include <hpdf.h>
#include <hpdf_pages.h>
#include <hpdf_streams.h>
#include <hpdf_utils.h>

#include <cmath>
#include <cstring>
#include <stdexcept>

#include "packs/safe_file.h"

namespace trivora {
namespace {

// PDF readers need not handle numbers beyond this; libharu clamps them.
constexpr double kMaxCoordinate = HPDF_LIMIT_MAX_REAL;
// Long texts go out in pieces, each well within libharu's string limit and
// narrow enough that a piece starting off the page ends off it too.
constexpr qsizetype kTextPiece = 1024;

const char* font_name(cards::FontFace face) {
  return face == cards::FontFace::HelveticaBold ? "Helvetica-Bold" : "Helvetica";
}

const char* encoding_name(cards::FontEncoding encoding) {
  return encoding == cards::FontEncoding::WinAnsi ? "WinAnsiEncoding" : "CP1250";
}

HPDF_Page as_page(void* handle) { return static_cast<HPDF_Page>(handle); }

// A number as libharu's page functions write it: they take floats and
// format them with HPDF_FToA (at most five decimals, clamped to +-32767).
// The end pointer lies far beyond any number, as in those functions.
void append_real(std::string& out, HPDF_REAL value) {
  char text[32];
  const char* end = HPDF_FToA(text, value, text + sizeof text - 1);
  out.append(text, size_t(end - text));
}

// A literal string as libharu's text functions write a C string.
void append_literal(std::string& out, const char* text) {
  out += '(';
  for (const char* at = text; *at; ++at) {
    const auto c = static_cast<HPDF_BYTE>(*at);
    if (HPDF_NEEDS_ESCAPE(c)) {
      out += '\\';
      out += char('0' + (c >> 6));
      out += char('0' + ((c >> 3) & 7));
      out += char('0' + (c & 7));
    } else {
      out += char(c);
    }
  }
  out += ')';
}

}  // namespace

QString describe_pdf_error(unsigned long error_no, unsigned long detail_no) {
  QString what;
  switch (error_no) {
    case HPDF_FAILD_TO_ALLOC_MEM: what = QStringLiteral("not enough memory"); break;
    case HPDF_FILE_IO_ERROR: what = QStringLiteral("file input/output error"); break;
    case HPDF_FILE_OPEN_ERROR: what = QStringLiteral("the file could not be opened"); break;
    case HPDF_INVALID_DOCUMENT: what = QStringLiteral("invalid document"); break;
    case HPDF_INVALID_DOCUMENT_STATE: what = QStringLiteral("invalid document state"); break;
    case HPDF_INVALID_ENCODING_NAME: what = QStringLiteral("unknown encoding name"); break;
    case HPDF_INVALID_FONT_NAME: what = QStringLiteral("unknown font name"); break;
    case HPDF_INVALID_PAGE: what = QStringLiteral("invalid page"); break;
    case HPDF_INVALID_PARAMETER: what = QStringLiteral("invalid parameter"); break;
    case HPDF_INVALID_STREAM: what = QStringLiteral("invalid stream"); break;
    case HPDF_PAGE_FONT_NOT_FOUND: what = QStringLiteral("no font set on the page"); break;
    case HPDF_PAGE_INVALID_FONT: what = QStringLiteral("invalid font"); break;
    case HPDF_PAGE_INVALID_FONT_SIZE: what = QStringLiteral("invalid font size"); break;
    case HPDF_PAGE_INVALID_GMODE: what = QStringLiteral("operation not allowed in the current graphics mode"); break;
    case HPDF_PAGE_INVALID_SIZE: what = QStringLiteral("invalid page size"); break;
    case HPDF_PAGE_OUT_OF_RANGE: what = QStringLiteral("value out of range on the page"); break;
    case HPDF_REAL_OUT_OF_RANGE: what = QStringLiteral("number out of range"); break;
    case HPDF_STRING_OUT_OF_RANGE: what = QStringLiteral("text too long"); break;
    case HPDF_XREF_COUNT_ERR: what = QStringLiteral("too many objects in the document"); break;
    case HPDF_ZLIB_ERROR: what = QStringLiteral("compression error"); break;
    default: what = QStringLiteral("internal error"); break;
  }
  return QStringLiteral("PDF writer error 0x%1 (detail %2): %3")
      .arg(error_no, 4, 16, QLatin1Char('0'))
      .arg(detail_no)
      .arg(what);
}

void PdfDocument::on_error(unsigned long error_no, unsigned long detail_no, void* user_data) {
  // libharu is C: nothing may be thrown through it. Keep the first error and
  // raise it once control is back here.
  auto* self = static_cast<PdfDocument*>(user_data);
  if (self->error_no_ == 0) {
    self->error_no_ = error_no;
    self->detail_no_ = detail_no;
  }
}

PdfDocument::PdfDocument() {
  doc_ = HPDF_New([](HPDF_STATUS error_no, HPDF_STATUS detail_no,
                     void* user_data) { on_error(error_no, detail_no, user_data); },
                  this);
  if (!doc_) throw PdfError("PDF writer error: the document could not be created (not enough memory)");
  check(HPDF_SetCompressionMode(static_cast<HPDF_Doc>(doc_), HPDF_COMP_NONE));
}

PdfDocument::~PdfDocument() {
  if (doc_) HPDF_Free(static_cast<HPDF_Doc>(doc_));
}

void PdfDocument::check(unsigned long status) {
  if (status != HPDF_OK || error_no_ != 0) fail(status);
}

void PdfDocument::fail(unsigned long status) {
  content_.clear();
  const unsigned long error_no = error_no_ != 0 ? error_no_ : status;
  const unsigned long detail_no = detail_no_;
  error_no_ = detail_no_ = 0;
  HPDF_ResetError(static_cast<HPDF_Doc>(doc_));
  throw PdfError(describe_pdf_error(error_no, detail_no).toStdString());
}

void* PdfDocument::page() {
  if (page_) return page_;
  HPDF_Page fresh = HPDF_AddPage(static_cast<HPDF_Doc>(doc_));
  if (!fresh) fail(HPDF_INVALID_PAGE);
  check(HPDF_Page_SetSize(fresh, HPDF_PAGE_SIZE_LETTER, HPDF_PAGE_PORTRAIT));
  page_ = fresh;
  ++pages_;
  return page_;
}

void* PdfDocument::font(cards::FontFace face, cards::FontEncoding encoding) {
  void*& cached = fonts_[static_cast<int>(face)][static_cast<int>(encoding)];
  if (!cached) {
    cached = HPDF_GetFont(static_cast<HPDF_Doc>(doc_), font_name(face), encoding_name(encoding));
    if (!cached) fail(HPDF_INVALID_FONT_NAME);
  }
  return cached;
}

void PdfDocument::flush_content() {
  if (content_.empty()) return;
  const HPDF_Stream stream = static_cast<HPDF_PageAttr>(as_page(page_)->attr)->stream;
  const HPDF_STATUS status =
      HPDF_Stream_Write(stream, reinterpret_cast<const HPDF_BYTE*>(content_.data()), HPDF_UINT(content_.size()));
  content_.clear();
  check(status);
}

bool PdfDocument::append_rgb(double r, double g, double b, const char* op) {
  const HPDF_REAL components[] = {HPDF_REAL(r), HPDF_REAL(g), HPDF_REAL(b)};
  for (const HPDF_REAL c : components)
    if (c < 0 || c > 1) return false;
  page();
  append_real(content_, components[0]);
  content_ += ' ';
  append_real(content_, components[1]);
  content_ += ' ';
  append_real(content_, components[2]);
  content_ += op;
  return true;
}

void PdfDocument::set_stroke_rgb(double r, double g, double b) {
  if (append_rgb(r, g, b, " RG\012")) return;
  flush_content();
  check(HPDF_Page_SetRGBStroke(as_page(page()), r, g, b));
}

void PdfDocument::set_fill_rgb(double r, double g, double b) {
  if (append_rgb(r, g, b, " rg\012")) return;
  flush_content();
  check(HPDF_Page_SetRGBFill(as_page(page()), r, g, b));
}

void PdfDocument::set_line_width(double width) {
  if (HPDF_REAL(width) < 0) {  // libharu refuses it
    flush_content();
    check(HPDF_Page_SetLineWidth(as_page(page()), width));
    return;
  }
  page();
  append_real(content_, HPDF_REAL(width));
  content_ += " w\012";
}

void PdfDocument::rect(double x, double y, double w, double h, const char* paint) {
  page();
  append_real(content_, HPDF_REAL(x));
  content_ += ' ';
  append_real(content_, HPDF_REAL(y));
  content_ += ' ';
  append_real(content_, HPDF_REAL(w));
  content_ += ' ';
  append_real(content_, HPDF_REAL(h));
  content_ += " re\012";
  content_ += paint;
}

void PdfDocument::stroke_rect(double x, double y, double w, double h) { rect(x, y, w, h, "S\012"); }

void PdfDocument::fill_stroke_rect(double x, double y, double w, double h) { rect(x, y, w, h, "B\012"); }

void PdfDocument::draw_centred_text(cards::FontFace face, cards::FontEncoding encoding, double size, double centre_x,
                                    double baseline, const QByteArray& bytes) {
  draw_centred_lines(face, encoding, size, {{centre_x, baseline, &bytes}});
}

void PdfDocument::draw_centred_lines(cards::FontFace face, cards::FontEncoding encoding, double size,
                                     const std::vector<CentredLine>& lines) {
  if (lines.empty()) return;
  const HPDF_Page p = as_page(page());
  flush_content();
  check(HPDF_Page_BeginText(p));
  check(HPDF_Page_SetFontAndSize(p, static_cast<HPDF_Font>(font(face, encoding)), size));
  Point line_start;
  for (const CentredLine& line : lines)
    show_centred(p, line_start, face, encoding, size, line.centre_x, line.baseline, *line.bytes);
  flush_content();
  check(HPDF_Page_EndText(p));
}

void PdfDocument::show_centred(void* page, Point& line_start, cards::FontFace face, cards::FontEncoding encoding,
                               double size, double centre_x, double baseline, const QByteArray& bytes) {
  // Lines far off the page are invisible; numbers there would not be
  // representable in the file anyway.
  if (bytes.isEmpty() || std::abs(baseline) > kMaxCoordinate) return;
  const HPDF_Page p = as_page(page);
  double x = centre_x - cards::text_width(face, encoding, bytes, size) / 2.0;
  // libharu's MoveTextPos, then its ShowText, which writes nothing for a
  // text that is empty (up to its first zero byte) or has no width.
  const auto show_at = [&](double at_x, const char* text) {
    append_real(content_, HPDF_REAL(at_x - line_start.x));
    content_ += ' ';
    append_real(content_, HPDF_REAL(baseline - line_start.y));
    content_ += " Td\012";
    line_start = {at_x, baseline};
    if (*text == 0 || HPDF_Page_TextWidth(p, text) == 0) return;
    append_literal(content_, text);
    content_ += " Tj\012";
  };
  if (bytes.size() <= kTextPiece) {
    show_at(x, bytes.constData());
    return;
  }
  for (qsizetype at = 0; at < bytes.size(); at += kTextPiece) {
    const QByteArray piece = bytes.mid(at, kTextPiece);
    if (std::abs(x) <= kMaxCoordinate && std::abs(x - line_start.x) <= kMaxCoordinate) show_at(x, piece.constData());
    x += cards::text_width(face, encoding, piece, size);
  }
}

void PdfDocument::draw_centred_text(cards::FontFace face, double size, double centre_x, double baseline,
                                    const QString& text) {
  const cards::EncodedText encoded = cards::encode_for_font(text);
  draw_centred_text(face, encoded.encoding, size, centre_x, baseline, encoded.bytes);
}

void PdfDocument::end_page() {
  flush_content();
  page_ = nullptr;
}

void PdfDocument::save(const QString& path) {
  flush_content();
  if (pages_ == 0) {
    page();
    end_page();
  }
  const HPDF_Doc doc = static_cast<HPDF_Doc>(doc_);
  check(HPDF_SaveToStream(doc));
  check(HPDF_ResetStream(doc));

  // The whole sheet is gathered first and written through the checked
  // writer, so a full disk leaves the earlier sheet as it was.
  // It is read straight into a buffer of the stream's size.
  QByteArray sheet(qsizetype(HPDF_GetStreamSize(doc)) + 1, Qt::Uninitialized);
  qsizetype got = 0;
  for (;;) {
    if (got == sheet.size()) sheet.resize(2 * got);
    HPDF_UINT32 size = static_cast<HPDF_UINT32>(sheet.size() - got);
    const HPDF_STATUS status = HPDF_ReadFromStream(doc, reinterpret_cast<HPDF_BYTE*>(sheet.data() + got), &size);
    if (status != HPDF_OK && status != HPDF_STREAM_EOF) fail(status);
    // libharu reports the end of the stream through its error handler too.
    error_no_ = detail_no_ = 0;
    HPDF_ResetError(doc);
    got += size;
    if (status == HPDF_STREAM_EOF) break;
  }
  sheet.truncate(got);
  try {
    write_whole_file(path, sheet);
  } catch (const std::runtime_error& failure) {
    throw PdfError(failure.what());
  }
}

}  // namespace trivora
