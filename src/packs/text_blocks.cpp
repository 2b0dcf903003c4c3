#include "packs/text_blocks.h"

#include <algorithm>
#include <cstring>

namespace trivora {

namespace {

// Blocks start at 8 KiB and grow to 2 MiB: a small pack wastes little of
// its last block, and a large one needs only a few dozen.
constexpr qsizetype SMALLEST_BLOCK = 4 * 1024;
constexpr qsizetype LARGEST_BLOCK = 1024 * 1024;

}  // namespace

TextBlocks::TextBlocks(qsizetype expected_units)
    : next_size_(std::clamp(expected_units, SMALLEST_BLOCK, LARGEST_BLOCK)) {}

void TextBlocks::new_block(qsizetype at_least) {
  const qsizetype size = std::max(at_least, next_size_);
  next_size_ = std::min(2 * next_size_, LARGEST_BLOCK);
  // The block's own string lets go of the old block; the strings made from
  // it keep it alive.
  block_ = QString(size, Qt::Uninitialized);
  next_ = reinterpret_cast<char16_t*>(block_.data());
  end_ = next_ + size;
}

QString TextBlocks::finish(qsizetype units) {
  if (units == 0) return QString::fromLatin1("", 0);  // empty, not null, as before
  next_[units] = u'\0';
  QStringPrivate& block = block_.data_ptr();
  block.d_ptr()->ref();
  QString text(QStringPrivate(block.d_ptr(), next_, units));
  next_ += units + 1;
  return text;
}

QString TextBlocks::latin1(const char* bytes, qsizetype size) {
  char16_t* out = reserve(size);
  for (qsizetype i = 0; i < size; ++i) out[i] = static_cast<unsigned char>(bytes[i]);
  return finish(size);
}

QString TextBlocks::utf16(const char16_t* units, qsizetype size) {
  std::memcpy(reserve(size), units, std::size_t(size) * sizeof(char16_t));
  return finish(size);
}

}  // namespace trivora
