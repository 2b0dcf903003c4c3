#include <QByteArray>
#include <QList>
#include <QStringDecoder>

#include <gtest/gtest.h>

#include "packs/utf8_text.h"

namespace trivora {
namespace {

// Qt's strict decoder is the reference: every sequence of one or two bytes,
// and every lead byte of a longer one with each second byte and a few
// endings, is valid for both or for neither, and decodes the same.
TEST(Utf8Text, AgreesWithQtsStrictDecoder) {
  QList<QByteArray> inputs;
  for (int a = 0; a < 256; ++a) {
    inputs.append(QByteArray(1, char(a)));
    for (int b = 0; b < 256; ++b) {
      const QByteArray two{char(a), char(b)};
      inputs.append(two);
      if (a < 0xE0) continue;
      for (const char c : {'\x80', '\xBF', 'A', '\xC0'}) {
        inputs.append(two + c);
        if (a >= 0xF0)
          for (const char d : {'\x80', '\xBF', 'A'}) inputs.append(two + c + d);
      }
    }
  }
  for (const QByteArray& bytes : inputs) {
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::ConvertInitialBom | QStringDecoder::Flag::Stateless);
    const QString expected = decoder.decode(bytes);
    const Utf8Scan scan = scan_utf8(bytes.constData(), bytes.size());
    ASSERT_EQ(scan.valid, !decoder.hasError()) << bytes.toHex().toStdString();
    if (!scan.valid) continue;
    const QString text = utf16_from_valid_utf8(bytes.constData(), bytes.size());
    ASSERT_EQ(text, expected) << bytes.toHex().toStdString();
    ASSERT_EQ(scan.characters, text.toUcs4().size()) << bytes.toHex().toStdString();
    ASSERT_EQ(scan.ascii, all_ascii(bytes.constData(), bytes.size()));
  }
}

TEST(Utf8Text, KeepsALeadingByteOrderMark) {
  EXPECT_EQ(utf16_from_valid_utf8("\xEF\xBB\xBFX", 4), QString(QChar(0xFEFF)) + "X");
}

}  // namespace
}  // namespace trivora
