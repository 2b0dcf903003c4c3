#pragma once

#include <cstdint>
#include <cstring>

// Searching bytes eight at a time: a 64-bit word is loaded from any address,
// and each test below leaves the high bit of every byte that matches set
// (and possibly of bytes after a match, never before one), so a word
// without a match is zero.
namespace trivora::byte_words {

inline constexpr std::uint64_t ONES = 0x0101010101010101ull;
inline constexpr std::uint64_t HIGH_BITS = 0x8080808080808080ull;

inline std::uint64_t load(const void* at) {
  std::uint64_t word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

// Bytes equal to byte.
inline std::uint64_t equal_to(std::uint64_t word, unsigned char byte) {
  const std::uint64_t x = word ^ (ONES * byte);
  return (x - ONES) & ~x & HIGH_BITS;
}

// Bytes below limit, which is at most 0x80.
inline std::uint64_t below(std::uint64_t word, unsigned char limit) {
  return (word - ONES * limit) & ~word & HIGH_BITS;
}

// Bytes 0x80 and above.
inline std::uint64_t high(std::uint64_t word) { return word & HIGH_BITS; }

// The start of the first word in [p, end) in which stops finds a byte,
// eight bytes at a time; the caller looks at the last few bytes, and at the
// word returned, one at a time.
template <typename Char, typename Stops>
const Char* skip_while_none(const Char* p, const Char* end, Stops stops) {
  static_assert(sizeof(Char) == 1);
  while (end - p >= 8 && !stops(load(p))) p += 8;
  return p;
}

}  // namespace trivora::byte_words
