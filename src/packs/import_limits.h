#pragma once

#include <QtGlobal>

#include <cstdint>

namespace trivora {

// What LOAD PACK accepts. A real pack is under 1 MB; these leave room
// beyond that while keeping an import's memory within a few times its
// file's size and its time within a moment (bench/import_limits_bench.cpp
// measures the largest files accepted).

// Either kind of pack file, refused by its size before it is read.
inline constexpr qint64 MAX_PACK_FILE_BYTES = qint64(2) << 20;

// Questions of a pack: each costs the show, the pack table and both data
// files far more than its bytes.
inline constexpr qint64 MAX_PACK_QUESTIONS = 50'000;

// Line ends of a CSV file, counted before it is parsed: every record ends at
// one, so this bounds its questions before any is built.
inline constexpr qint64 MAX_PACK_LINES = MAX_PACK_QUESTIONS;

// What a workbook may unpack to, over all its parts and in any one part
// (the sheet, the shared strings): its XML costs several times its bytes
// once read, and the part limit bounds the rows of a dense sheet, whose
// questions are counted once read.
inline constexpr std::int64_t MAX_WORKBOOK_UNPACKED_BYTES = std::int64_t(8) << 20;
inline constexpr std::int64_t MAX_WORKBOOK_PART_BYTES = std::int64_t(3) << 20;

}  // namespace trivora
