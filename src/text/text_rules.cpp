/*
 * Helpers the show uses to decode stored UTF-8 and to compare answers. Answers are upper-cased
 * first and trimmed second, using the show's own white-space set.
 */
#include "text/text_rules.h"

#include <QStringDecoder>

namespace trivora {

QString exact_from_utf8(QByteArrayView utf8) {
  if (!utf8.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(utf8);
  QStringDecoder decoder(QStringDecoder::Utf8,
                         QStringDecoder::Flag::ConvertInitialBom | QStringDecoder::Flag::Stateless);
  return decoder.decode(utf8);
}

bool is_show_space(char32_t c) {
  // Counting these ranges and the switch: 5 + 5 + 11 + 8 gives the 29 characters.
  if (c >= 0x09 && c <= 0x0D) return true;
  if (c >= 0x1C && c <= 0x20) return true;
  if (c >= 0x2000 && c <= 0x200A) return true;
  switch (c) {
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000: return true;
    default: return false;
  }
}

QString trim_text(const QString& text) {
  // Every show white-space character lies in the BMP, so code units suffice.
  qsizetype begin = 0;
  qsizetype end = text.size();
  while (begin < end && is_show_space(text.at(begin).unicode())) ++begin;
  while (end > begin && is_show_space(text.at(end - 1).unicode())) --end;
  // When there is nothing to strip, the input is returned unchanged rather than copied.
  if (begin == 0 && end == text.size()) return text;
  return text.mid(begin, end - begin);
}

QString upper_text(const QString& text) { return text.toUpper(); }

QString normalised_answer(const QString& answer) { return trim_text(upper_text(answer)); }

}  // namespace trivora
