#pragma once

#include <QString>

namespace trivora {

// Hands out many short strings that share a few large allocations, for the
// readers that build a pack's hundreds of thousands of fields. Each string
// is an ordinary QString whose characters lie inside a shared,
// reference-counted block, followed by their own NUL: copying it shares the
// block, changing it detaches as with any shared string, and a block is
// freed with the last string that points into it. One allocation per block
// instead of one per field is most of what reading a large pack costs.
//
// A string keeps its whole block alive, so a writer serves one pack (or one
// file) and blocks stay small next to what they hold.
class TextBlocks {
 public:
  // expected_units sizes the first block (the text still to come, in UTF-16
  // units, when the reader can tell); later blocks grow from there.
  explicit TextBlocks(qsizetype expected_units = 0);
  ~TextBlocks();
  TextBlocks(const TextBlocks&) = delete;
  TextBlocks& operator=(const TextBlocks&) = delete;

  // Room for up to units UTF-16 units: write them at the pointer given, then
  // call finish with how many were written. Valid until the next call.
  char16_t* reserve(qsizetype units) {
    if (end_ - next_ <= units) new_block(units + 1);
    return next_;
  }
  // The string of the units written at reserve's pointer (no more than
  // were reserved).
  QString finish(qsizetype units);

  // Shorthands for text that is already at hand.
  QString latin1(const char* bytes, qsizetype size);
  QString utf16(const char16_t* units, qsizetype size);

 private:
  void new_block(qsizetype at_least);
  void give_back_spare_references();

  QString block_;  // holds the current block; never touched after it is made
  // References to the current block taken ahead in one step and not yet
  // handed out with a string: one atomic add per batch, not per field.
  int spare_references_ = 0;
  char16_t* next_ = nullptr;
  char16_t* end_ = nullptr;
  qsizetype next_size_;
};

}  // namespace trivora
