#pragma once

namespace trivora {

// The process-wide allocator policy the program sets first thing in main,
// and the benchmarks with it: keep memory the program frees for its next
// use instead of handing it back to the system at once. A page fresh from
// the system costs a page fault on first touch; on the virtual machine this
// was measured on that was about two thirds of a large import (HACKING.md
// gives the figure), so a second import of the same size reuses the first
// one's pages. Up to KEPT_FREE_BYTES stays with the process after a large
// import is freed.
//
// TRIVORA_FRESH_MEMORY=1 in the environment leaves the allocator as the C
// library sets it up.
enum class MemoryPolicy {
  Kept,         // both settings took
  SwitchedOff,  // TRIVORA_FRESH_MEMORY asked for the allocator as it comes
  Refused,      // the allocator refused a setting (logged); it runs as it comes
  Unavailable,  // not glibc: nothing to set
};

MemoryPolicy keep_freed_memory_for_reuse();

inline constexpr int KEEP_FROM_HEAP_BELOW_BYTES = 32 * 1024 * 1024;  // glibc's largest mmap threshold
inline constexpr int KEPT_FREE_BYTES = 128 * 1024 * 1024;

}  // namespace trivora
