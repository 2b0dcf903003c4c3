#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "cards/card_layout.h"
#include "cards/pdf_text.h"

namespace trivora {

class PdfNumberTexts;

// A failure of the PDF writer or of writing its file, with the description
// the host sees in the "Error" box.
class PdfError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One PDF document of US Letter pages, owned for its whole life (libharu's
// document is freed with it). Like a drawing canvas it always has a current
// page: the first drawing call on a fresh page starts it, end_page() closes
// it. Nothing touches the disk until save().
//
// The page's operators are formatted here, exactly as libharu's page
// functions format them, straight into the page's content, a stream of
// ours that libharu reads when it writes the document: libharu's functions
// clear a 512-byte buffer byte by byte for every operator, and its memory
// stream copies every byte in and out one at a time, which was most of a
// print run. libharu still registers the fonts of each page, measures texts
// and refuses values out of range with its own errors.
class PdfDocument {
 public:
  PdfDocument();
  ~PdfDocument();
  PdfDocument(const PdfDocument&) = delete;
  PdfDocument& operator=(const PdfDocument&) = delete;

  void set_stroke_rgb(double r, double g, double b);
  void set_fill_rgb(double r, double g, double b);
  void set_line_width(double width);
  void stroke_rect(double x, double y, double w, double h);
  void fill_stroke_rect(double x, double y, double w, double h);

  // Draws encoded text with the middle of its measured width on centre_x.
  void draw_centred_text(cards::FontFace face, cards::FontEncoding encoding, double size, double centre_x,
                         double baseline, const QByteArray& bytes);
  // Several lines in one face, encoding and size: one text object, so a
  // square costs one font selection however many lines it has.
  struct CentredLine {
    double centre_x, baseline;
    const QByteArray* bytes;
  };
  void draw_centred_lines(cards::FontFace face, cards::FontEncoding encoding, double size,
                          const std::vector<CentredLine>& lines);
  // The same, for a text still to be encoded.
  void draw_centred_text(cards::FontFace face, double size, double centre_x, double baseline, const QString& text);

  // Ends the current page; the next drawing call begins a fresh one.
  void end_page();
  int page_count() const { return pages_; }

  // Writes the whole document to path through a temporary file that
  // replaces the old one only once complete, so a failed write keeps the
  // earlier file. A document without pages gets one blank page, so every
  // viewer opens it.
  void save(const QString& path);

 private:
  // libharu's handles stay opaque here so its header stays out of others.
  void* page();
  void* font(cards::FontFace face, cards::FontEncoding encoding);
  // Brings libharu's record of the page stream's size up to date.
  void sync_content();
  // libharu's BeginText and SetFontAndSize.
  void begin_text(void* font, double size);
  // The whole document as a PDF file's bytes.
  QByteArray document_bytes();
  // Throws PdfError when libharu reported an error since the last check.
  void check(unsigned long status);
  // Shows one line inside an open text object. Each line moves there from
  // the previous line's start (the short form of positioning); line_start
  // carries that start from line to line and begins at the origin.
  struct Point {
    double x = 0, y = 0;
  };
  void show_centred(void* page, Point& line_start, cards::FontFace face, cards::FontEncoding encoding, double size,
                    double centre_x, double baseline, const QByteArray& bytes);
  // libharu's Rectangle followed by its Stroke or FillStroke.
  void rect(double x, double y, double w, double h, bool fill);
  // Appends a colour operator, or returns false for a component outside
  // 0..1, which only libharu's own function may refuse.
  bool append_rgb(double r, double g, double b, const char* op);
  // Whether the current page is outside any text object or path, the one
  // state in which operators are written here. In any other (left by a
  // failed call) libharu's own functions act and raise their errors.
  bool describing_page();
  [[noreturn]] void fail(unsigned long status);

  static void on_error(unsigned long error_no, unsigned long detail_no, void* user_data);

  void* doc_ = nullptr;
  void* page_ = nullptr;
  void* fonts_[2][2] = {{nullptr, nullptr}, {nullptr, nullptr}};
  // The current page's content, held by its stream (PageContent).
  std::string* content_ = nullptr;
  // The text of each number written lately (pdf_document.cpp).
  std::unique_ptr<PdfNumberTexts> numbers_;
  // The content of the pages ended so far, to size the file's buffer.
  std::size_t content_bytes_ = 0;
  int pages_ = 0;
  unsigned long error_no_ = 0;
  unsigned long detail_no_ = 0;
};

// libharu's description of one of its error numbers.
QString describe_pdf_error(unsigned long error_no, unsigned long detail_no);

}  // namespace trivora
