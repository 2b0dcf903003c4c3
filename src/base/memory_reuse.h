#pragma once

namespace trivora {

// Asks the C library's allocator to keep memory the program frees for the
// program's next use, instead of handing it back to the system at once.
// Memory fresh from the system costs a page fault on first touch, and on
// the machines measured that was two thirds of the time of a large import
// or library load: with this, a second import of the same size reuses the
// first one's pages. Up to KEPT_FREE_BYTES stays with the program after a
// large import is freed. Called first thing in main, and by the benchmarks
// so that they measure what the program does.
void keep_freed_memory_for_reuse();

inline constexpr long KEPT_FREE_BYTES = 128L * 1024 * 1024;

}  // namespace trivora
