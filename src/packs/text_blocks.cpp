#include "packs/text_blocks.h"

#include <algorithm>
#include <cstring>

// TextBlocks hands out QStrings built over QString's private data: it
// constructs QStringPrivate from a block's header and takes references by
// adding to QArrayData's reference count directly. That layout was checked
// against Qt 6.4.2 (cmake/PinnedVersions.cmake pins it too).
#if QT_VERSION != QT_VERSION_CHECK(6, 4, 2)
#error \
    "text_blocks.cpp relies on QString's private data as Qt 6.4.2 lays it out. Re-check QStringPrivate and \
QArrayData::ref_ against this Qt, run packs_core_tests (TextBlocks.*) under ASan and UBSan, then move the pin here \
and in cmake/PinnedVersions.cmake."
#endif

namespace trivora {

namespace {

// Blocks start at 8 KiB and grow to 2 MiB: a small pack wastes little of
// its last block, and a large one needs only a few dozen.
constexpr qsizetype SMALLEST_BLOCK = 4 * 1024;
constexpr qsizetype LARGEST_BLOCK = 1024 * 1024;
constexpr int REFERENCE_BATCH = 4096;

}  // namespace

TextBlocks::TextBlocks(qsizetype expected_units)
    : next_size_(std::clamp(expected_units, SMALLEST_BLOCK, LARGEST_BLOCK)) {}

TextBlocks::~TextBlocks() { give_back_spare_references(); }

void TextBlocks::give_back_spare_references() {
  // The block's own string still holds one, so this never frees it.
  if (spare_references_ > 0) block_.data_ptr().d_ptr()->ref_.fetchAndAddOrdered(-spare_references_);
  spare_references_ = 0;
}

void TextBlocks::new_block(qsizetype at_least) {
  give_back_spare_references();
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
  if (spare_references_ == 0) {
    block.d_ptr()->ref_.fetchAndAddRelaxed(REFERENCE_BATCH);
    spare_references_ = REFERENCE_BATCH;
  }
  --spare_references_;
  QString text(QStringPrivate(block.d_ptr(), next_, units));
  next_ += units + 1;
  return text;
}

QString TextBlocks::latin1(const char* bytes, qsizetype size) {
  char16_t* __restrict out = reserve(size);
  const auto* __restrict in = reinterpret_cast<const unsigned char*>(bytes);
  for (qsizetype i = 0; i < size; ++i) out[i] = in[i];
  return finish(size);
}

QString TextBlocks::utf16(const char16_t* units, qsizetype size) {
  char16_t* const out = reserve(size);
  if (size > 0) std::memcpy(out, units, std::size_t(size) * sizeof(char16_t));  // units may be null then
  return finish(size);
}

}  // namespace trivora
