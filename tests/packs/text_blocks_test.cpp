#include <QList>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include "packs/text_blocks.h"

namespace trivora {
namespace {

// Enough texts, some longer than a first block, to fill several blocks.
QStringList sample_texts() {
  QStringList texts;
  for (int i = 0; i < 3000; ++i) texts.append(QStringLiteral("Text %1 caf\u00e9 \U0001F600").arg(i));
  texts.append(QString(20000, u'x'));
  texts.append(QStringLiteral("after the long one"));
  return texts;
}

QList<QString> made_from(const QStringList& texts) {
  TextBlocks blocks;
  QList<QString> made;
  for (const QString& text : texts)
    made.append(blocks.utf16(reinterpret_cast<const char16_t*>(text.utf16()), text.size()));
  return made;  // the writer goes; the strings keep their blocks
}

TEST(TextBlocks, StringsOutliveTheWriterAndEndInANul) {
  const QStringList texts = sample_texts();
  const QList<QString> made = made_from(texts);
  ASSERT_EQ(made.size(), texts.size());
  for (qsizetype i = 0; i < made.size(); ++i) {
    EXPECT_EQ(made[i], texts[i]);
    EXPECT_EQ(made[i].utf16()[made[i].size()], u'\0') << i;
  }
}

// A string shares its block with its neighbours: changing it, or a copy of
// it, must leave every other string as it was, whichever strings are still
// alive when the change happens.
TEST(TextBlocks, ChangingAStringLeavesTheOthersAlone) {
  const QStringList texts = sample_texts();
  QList<QString> made = made_from(texts);
  made[0].append(QStringLiteral(" and more text than the gap to the next string"));
  made[1][0] = u'Z';
  QString copy = made[2];
  copy.replace(u'T', u'W');
  made[3].prepend(QStringLiteral(">>"));
  EXPECT_EQ(made[0], texts[0] + QStringLiteral(" and more text than the gap to the next string"));
  EXPECT_EQ(made[1], QStringLiteral("Z") + texts[1].sliced(1));
  EXPECT_EQ(made[2], texts[2]);
  EXPECT_EQ(made[3], QStringLiteral(">>") + texts[3]);
  for (qsizetype i = 4; i < made.size(); ++i) ASSERT_EQ(made[i], texts[i]) << i;

  // The last string alive in its block may grow in place over its former
  // neighbours' room; nothing else reads it any more.
  QString survivor = made[10];
  made.clear();
  survivor.append(QString(5000, u'y'));
  EXPECT_EQ(survivor, texts[10] + QString(5000, u'y'));
  survivor.squeeze();
  EXPECT_EQ(survivor, texts[10] + QString(5000, u'y'));
}

TEST(TextBlocks, TheWritersShapesOfText) {
  TextBlocks blocks(16);
  EXPECT_EQ(blocks.latin1("caf\xe9", 4), QStringLiteral("caf\u00e9"));
  const QString empty = blocks.latin1("", 0);
  EXPECT_TRUE(empty.isEmpty());
  EXPECT_FALSE(empty.isNull());
  // Reserving more than is written leaves the rest for the next string.
  char16_t* out = blocks.reserve(100);
  out[0] = u'a';
  out[1] = u'b';
  EXPECT_EQ(blocks.finish(2), QStringLiteral("ab"));
  EXPECT_EQ(blocks.latin1("cd", 2), QStringLiteral("cd"));
}

}  // namespace
}  // namespace trivora
