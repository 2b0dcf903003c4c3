#include "cards/pdf_document.h"

#include <QByteArray>

#include <hpdf.h>
#include <hpdf_doc.h>
#include <hpdf_error.h>
#include <hpdf_font.h>
#include <hpdf_gstate.h>
#include <hpdf_pages.h>
#include <hpdf_streams.h>
#include <hpdf_utils.h>

// The card writer fills libharu's page content streams through its internal
// headers (the page's attributes, the stream's callbacks) and formats the
// operators as libharu's page functions do. That was checked against
// libharu 2.3.0 (cmake/PinnedVersions.cmake pins it too).
#if HPDF_VERSION_ID != 20300
#error \
    "pdf_document.cpp relies on libharu 2.3.0's internals. Re-check HPDF_PageAttr, HPDF_Stream and the page \
operators' formatting against this libharu, run cards_tests --gtest_filter='PdfSameBytes*', then move the pin here \
and in cmake/PinnedVersions.cmake."
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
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

HPDF_Stream content_stream(void* page) { return static_cast<HPDF_PageAttr>(as_page(page)->attr)->stream; }

// A page's content stream that keeps its bytes in one string: the page's
// operators are appended to it here, libharu's own writes reach it through
// the stream, and libharu reads it once when the document is written.
// libharu's memory stream would copy every byte in and out one at a time.
struct PageContent {
  std::string bytes;
  std::size_t read = 0;
};

PageContent& page_content(HPDF_Stream stream) { return *static_cast<PageContent*>(stream->attr); }

HPDF_STATUS write_content(HPDF_Stream stream, const HPDF_BYTE* bytes, HPDF_UINT size) {
  try {
    page_content(stream).bytes.append(reinterpret_cast<const char*>(bytes), size);
    return HPDF_OK;
  } catch (const std::bad_alloc&) {  // nothing may be thrown through libharu
    return HPDF_SetError(stream->error, HPDF_FAILD_TO_ALLOC_MEM, 0);
  }
}

HPDF_STATUS read_content(HPDF_Stream stream, HPDF_BYTE* into, HPDF_UINT* size) {
  PageContent& content = page_content(stream);
  const std::size_t count = std::min<std::size_t>(*size, content.bytes.size() - content.read);
  std::copy_n(reinterpret_cast<const HPDF_BYTE*>(content.bytes.data()) + content.read, count, into);
  content.read += count;
  *size = HPDF_UINT(count);
  return content.read == content.bytes.size() ? HPDF_STREAM_EOF : HPDF_OK;
}

HPDF_STATUS seek_content(HPDF_Stream stream, HPDF_INT pos, HPDF_WhenceMode mode) {
  PageContent& content = page_content(stream);
  const auto size = static_cast<long long>(content.bytes.size());
  const long long base = mode == HPDF_SEEK_CUR   ? static_cast<long long>(content.read)
                         : mode == HPDF_SEEK_END ? size
                                                 : 0;
  const long long target = base + pos;
  if (target < 0 || target > size) return HPDF_SetError(stream->error, HPDF_STREAM_EOF, 0);
  content.read = static_cast<std::size_t>(target);
  return HPDF_OK;
}

HPDF_INT32 tell_content(HPDF_Stream stream) { return HPDF_INT32(page_content(stream).read); }

HPDF_UINT32 size_content(HPDF_Stream stream) { return HPDF_UINT32(page_content(stream).bytes.size()); }

void free_content(HPDF_Stream stream) {
  delete static_cast<PageContent*>(stream->attr);
  stream->attr = nullptr;
}

// Puts a PageContent stream in the place of a fresh page's (empty) memory
// stream and returns the string that holds its bytes; nullptr when libharu
// could not allocate, with its error raised. The stream record is libharu's
// memory: it frees it with the page, after free_content.
std::string* adopt_content_stream(HPDF_Page page) {
  const auto attr = static_cast<HPDF_PageAttr>(page->attr);
  const HPDF_MMgr mmgr = page->mmgr;
  auto content = std::make_unique<PageContent>();
  const auto stream = static_cast<HPDF_Stream>(HPDF_GetMem(mmgr, sizeof(HPDF_Stream_Rec)));
  if (!stream) return nullptr;
  *stream = HPDF_Stream_Rec{};
  stream->sig_bytes = HPDF_STREAM_SIG_BYTES;
  stream->type = HPDF_STREAM_CALLBACK;
  stream->mmgr = mmgr;
  stream->error = mmgr->error;
  stream->write_fn = write_content;
  stream->read_fn = read_content;
  stream->seek_fn = seek_content;
  stream->tell_fn = tell_content;
  stream->size_fn = size_content;
  stream->free_fn = free_content;
  stream->attr = content.get();
  HPDF_Stream_Free(attr->stream);
  attr->stream = stream;
  attr->contents->stream = stream;
  return &content.release()->bytes;
}

// Where libharu writes a finished document, in many small pieces: the
// front of a buffer sized beforehand, grown only if the guess was short.
struct SheetBuffer {
  QByteArray bytes;
  qsizetype used = 0;
};

// libharu's write function for a SheetBuffer (the stream's attr). Nothing
// may be thrown through libharu, so a failed allocation becomes its error.
HPDF_STATUS append_to_sheet(HPDF_Stream stream, const HPDF_BYTE* bytes, HPDF_UINT size) {
  auto& sheet = *static_cast<SheetBuffer*>(stream->attr);
  try {
    if (sheet.bytes.size() - sheet.used < qsizetype(size)) sheet.bytes.resize(2 * (sheet.used + qsizetype(size)));
  } catch (const std::bad_alloc&) {
    return HPDF_SetError(stream->error, HPDF_FAILD_TO_ALLOC_MEM, 0);
  }
  std::memcpy(sheet.bytes.data() + sheet.used, bytes, size);
  sheet.used += qsizetype(size);
  return HPDF_OK;
}

// A literal string as libharu's text functions write a C string: bytes
// outside printable ASCII and the PDF delimiters as three octal digits.
void append_literal(std::string& out, const char* text) {
  out += '(';
  const char* run = text;
  for (const char* at = text;; ++at) {
    const auto c = static_cast<HPDF_BYTE>(*at);
    if (c != 0 && !HPDF_NEEDS_ESCAPE(c)) continue;
    out.append(run, std::size_t(at - run));
    if (c == 0) break;
    const char escaped[] = {'\\', char('0' + (c >> 6)), char('0' + ((c >> 3) & 7)), char('0' + (c & 7))};
    out.append(escaped, sizeof escaped);
    run = at + 1;
  }
  out += ')';
}

// A name as libharu writes it: '#' and two hex digits for the same bytes.
void append_name(std::string& out, const char* name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += '/';
  for (std::size_t i = 0; name[i] != 0 && i < HPDF_LIMIT_MAX_NAME_LEN; ++i) {
    const auto c = static_cast<HPDF_BYTE>(name[i]);
    if (HPDF_NEEDS_ESCAPE(c)) {
      out += '#';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += char(c);
    }
  }
}

HPDF_GState graphics_state(void* page) { return static_cast<HPDF_PageAttr>(as_page(page)->attr)->gstate; }

// Whether libharu's ShowText would write a text: it skips one whose width,
// as its TextWidth computes it in floats, is zero. The same sums here, on
// a length known without its byte-by-byte count.
bool has_width(void* page, const char* text, std::size_t size) {
  const HPDF_GState state = graphics_state(page);
  const HPDF_TextWidth measured =
      HPDF_Font_TextWidth(state->font, reinterpret_cast<const HPDF_BYTE*>(text), HPDF_UINT(size));
  HPDF_REAL width = 0;
  width += state->word_space * HPDF_REAL(measured.numspace);
  width += HPDF_REAL(measured.width) * state->font_size / 1000;
  width += state->char_space * HPDF_REAL(measured.numchars);
  return width != 0;
}

}  // namespace

// A number as libharu's page functions write it: they take floats and
// format them with HPDF_FToA (at most five decimals, clamped to +-32767).
// Its text of each number met so far is kept in a small direct-mapped
// table, one for each document: every page repeats the same few hundred
// numbers (cell corners, baselines, the offsets of the same answers), and
// the text is a pure function of the number.
class PdfNumberTexts {
 public:
  void append(std::string& out, HPDF_REAL value) {
    const auto bits = std::bit_cast<std::uint32_t>(value);
    Entry& entry = entries_[(bits * 2654435761u) >> (32 - kIndexBits)];
    if (entry.size == 0 || entry.bits != bits) {
      char text[32];
      // The end pointer lies far beyond any number, as in libharu's page
      // functions, so nothing is cut short.
      const char* end = HPDF_FToA(text, value, text + sizeof text - 1);
      const auto size = std::size_t(end - text);
      if (size > sizeof entry.text) {  // never: libharu writes at most 13
        out.append(text, size);
        return;
      }
      entry.bits = bits;
      entry.size = std::uint8_t(size);
      std::memcpy(entry.text, text, size);
    }
    out.append(entry.text, entry.size);
  }

 private:
  static constexpr int kIndexBits = 10;
  struct Entry {
    std::uint32_t bits = 0;
    std::uint8_t size = 0;  // 0: empty; a number's text never is
    char text[16];
  };
  std::array<Entry, std::size_t(1) << kIndexBits> entries_{};
};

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

PdfDocument::PdfDocument() : numbers_(std::make_unique<PdfNumberTexts>()) {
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
  content_ = adopt_content_stream(fresh);
  if (!content_) fail(HPDF_FAILD_TO_ALLOC_MEM);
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

void PdfDocument::sync_content() {
  // libharu takes a stream's size from its record, which only its own
  // writes keep up to date.
  if (page_) content_stream(page_)->size = HPDF_UINT(content_->size());
}

bool PdfDocument::append_rgb(double r, double g, double b, const char* op) {
  const HPDF_REAL components[] = {HPDF_REAL(r), HPDF_REAL(g), HPDF_REAL(b)};
  for (const HPDF_REAL c : components)
    if (c < 0 || c > 1) return false;
  numbers_->append(*content_, components[0]);
  *content_ += ' ';
  numbers_->append(*content_, components[1]);
  *content_ += ' ';
  numbers_->append(*content_, components[2]);
  *content_ += op;
  return true;
}

bool PdfDocument::describing_page() {
  return static_cast<HPDF_PageAttr>(as_page(page())->attr)->gmode == HPDF_GMODE_PAGE_DESCRIPTION;
}

void PdfDocument::set_stroke_rgb(double r, double g, double b) {
  if (describing_page() && append_rgb(r, g, b, " RG\012")) {
    const HPDF_GState state = graphics_state(page_);
    state->rgb_stroke = {HPDF_REAL(r), HPDF_REAL(g), HPDF_REAL(b)};
    state->cs_stroke = HPDF_CS_DEVICE_RGB;
    return;
  }
  check(HPDF_Page_SetRGBStroke(as_page(page_), r, g, b));
}

void PdfDocument::set_fill_rgb(double r, double g, double b) {
  if (describing_page() && append_rgb(r, g, b, " rg\012")) {
    const HPDF_GState state = graphics_state(page_);
    state->rgb_fill = {HPDF_REAL(r), HPDF_REAL(g), HPDF_REAL(b)};
    state->cs_fill = HPDF_CS_DEVICE_RGB;
    return;
  }
  check(HPDF_Page_SetRGBFill(as_page(page_), r, g, b));
}

void PdfDocument::set_line_width(double width) {
  if (describing_page() && HPDF_REAL(width) >= 0) {
    numbers_->append(*content_, HPDF_REAL(width));
    *content_ += " w\012";
    graphics_state(page_)->line_width = HPDF_REAL(width);
    return;
  }
  check(HPDF_Page_SetLineWidth(as_page(page_), width));
}

void PdfDocument::rect(double x, double y, double w, double h, bool fill) {
  if (!describing_page()) {
    const HPDF_Page p = as_page(page_);
    check(HPDF_Page_Rectangle(p, x, y, w, h));
    check(fill ? HPDF_Page_FillStroke(p) : HPDF_Page_Stroke(p));
    return;
  }
  numbers_->append(*content_, HPDF_REAL(x));
  *content_ += ' ';
  numbers_->append(*content_, HPDF_REAL(y));
  *content_ += ' ';
  numbers_->append(*content_, HPDF_REAL(w));
  *content_ += ' ';
  numbers_->append(*content_, HPDF_REAL(h));
  *content_ += fill ? " re\012B\012" : " re\012S\012";
}

void PdfDocument::stroke_rect(double x, double y, double w, double h) { rect(x, y, w, h, false); }

void PdfDocument::fill_stroke_rect(double x, double y, double w, double h) { rect(x, y, w, h, true); }

void PdfDocument::draw_centred_text(cards::FontFace face, cards::FontEncoding encoding, double size, double centre_x,
                                    double baseline, const QByteArray& bytes) {
  draw_centred_lines(face, encoding, size, {{centre_x, baseline, &bytes}});
}

void PdfDocument::draw_centred_lines(cards::FontFace face, cards::FontEncoding encoding, double size,
                                     const std::vector<CentredLine>& lines) {
  if (lines.empty()) return;
  page();  // before the font: libharu numbers its objects as they come
  begin_text(font(face, encoding), size);
  Point line_start;
  for (const CentredLine& line : lines)
    show_centred(page_, line_start, face, encoding, size, line.centre_x, line.baseline, *line.bytes);
  check(HPDF_OK);  // an error libharu raised while measuring
  *content_ += "ET\012";
}

void PdfDocument::begin_text(void* font, double size) {
  const HPDF_Page p = as_page(page());
  const auto f = static_cast<HPDF_Font>(font);
  const auto font_size = HPDF_REAL(size);
  // The local name registers the font in the page's resources.
  const bool accepted = describing_page() && font_size > 0 && font_size <= HPDF_MAX_FONTSIZE;
  const char* name = accepted ? HPDF_Page_GetLocalFontName(p, f) : nullptr;
  if (!name) {
    // libharu's own functions raise the error: a text object already
    // open, a size out of range, or the failure that kept the font out of
    // the page's resources.
    check(HPDF_Page_BeginText(p));
    check(HPDF_Page_SetFontAndSize(p, f, size));
    fail(HPDF_PAGE_INVALID_FONT);
  }
  *content_ += "BT\012";
  append_name(*content_, name);
  *content_ += ' ';
  numbers_->append(*content_, font_size);
  *content_ += " Tf\012";
  // libharu measures texts with the font and size of its graphics state.
  const HPDF_GState state = graphics_state(p);
  state->font = f;
  state->font_size = font_size;
  state->writing_mode = static_cast<HPDF_FontAttr>(f->attr)->writing_mode;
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
    numbers_->append(*content_, HPDF_REAL(at_x - line_start.x));
    *content_ += ' ';
    numbers_->append(*content_, HPDF_REAL(baseline - line_start.y));
    *content_ += " Td\012";
    line_start = {at_x, baseline};
    const std::size_t size = std::strlen(text);  // libharu stops at a zero byte
    if (size == 0 || !has_width(p, text, size)) return;
    append_literal(*content_, text);
    *content_ += " Tj\012";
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
  if (!page_) return;
  sync_content();
  content_bytes_ += content_->size();
  page_ = nullptr;
  content_ = nullptr;
}

void PdfDocument::save(const QString& path) {
  if (pages_ == 0) {
    page();
    end_page();
  }
  // The whole sheet is gathered first and written through the checked
  // writer, so a full disk leaves the earlier sheet as it was.
  const QByteArray sheet = document_bytes();
  try {
    write_whole_file(path, sheet);
  } catch (const std::runtime_error& failure) {
    throw PdfError(failure.what());
  }
}

QByteArray PdfDocument::document_bytes() {
  const HPDF_Doc doc = static_cast<HPDF_Doc>(doc_);
  sync_content();
  // The page streams and, per page, its objects and cross-reference lines.
  const qsizetype open_page_bytes = page_ ? qsizetype(content_->size()) : 0;
  SheetBuffer sheet;
  sheet.bytes.resize(qsizetype(content_bytes_) + open_page_bytes + qsizetype(pages_) * 512 + 4096);
  // For this one save the document writes into the sheet through a stream
  // of ours rather than into its own memory stream, which would copy every
  // byte twice more, one at a time.
  const HPDF_Stream writer = HPDF_CallbackWriter_New(doc->mmgr, append_to_sheet, &sheet);
  if (!writer) fail(HPDF_FAILD_TO_ALLOC_MEM);
  if (doc->stream) HPDF_Stream_Free(doc->stream);
  doc->stream = writer;
  const HPDF_STATUS status = HPDF_SaveToStream(doc);
  HPDF_Stream_Free(doc->stream);
  doc->stream = nullptr;
  check(status);
  sheet.bytes.truncate(sheet.used);
  return sheet.bytes;
}

}  // namespace trivora
