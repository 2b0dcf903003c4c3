#pragma once

#include <QByteArrayView>
#include <QString>

#include <initializer_list>

namespace trivora {

class TextBlocks;

// Reads strict JSON (RFC 8259, as strict as nlohmann's parser: strict UTF-8,
// paired surrogate escapes, no trailing text) one token at a time, for
// readers that know the shape they expect and refuse anything else. Only
// the tokens the data files use are read; a reader that meets anything else
// refuses the file, which is also what a shape check would do.
class JsonCursor {
 public:
  // A leading UTF-8 byte-order mark is skipped, as nlohmann does.
  JsonCursor(const char* text, qsizetype size);

  // Skips white space, then takes c if it comes next.
  bool take(char c) {
    skip_space();
    if (at_ == end_ || *at_ != c) return false;
    ++at_;
    return true;
  }
  // Skips white space, then reads a string into out. Escapes decode
  // straight to UTF-16, so a leading U+FEFF stays in the text.
  bool string(QString& out);
  // The same, with the text placed in blocks (for the many short strings
  // of a pack).
  bool string(QString& out, TextBlocks& blocks);
  // Skips white space, then reads a string and gives its place among names
  // (compared as decoded text, so an escaped spelling matches too), or -1
  // when it is none of them or no string comes next.
  int one_of(std::initializer_list<QByteArrayView> names);
  // Skips white space; whether nothing else is left. A NUL byte ends the
  // text, as it ends nlohmann's input, so what follows it is never read.
  bool at_end();

 private:
  void skip_space() {
    while (at_ < end_ && (*at_ == ' ' || *at_ == '\t' || *at_ == '\n' || *at_ == '\r')) ++at_;
  }
  const char* plain_end(const char* p) const;
  template <typename Writer>
  bool read_string(QString& out, Writer& writer);
  template <typename Writer>
  bool escaped_string(const char* begin, const char* plain, QString& out, Writer& writer);

  const char* at_;
  const char* end_;
};

}  // namespace trivora
