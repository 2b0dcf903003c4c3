#include "base/memory_reuse.h"

#include <malloc.h>

namespace trivora {

void keep_freed_memory_for_reuse() {
#if defined(__GLIBC__)
  // Blocks up to the largest threshold glibc allows (32 MiB) come from the
  // heap, where freed memory can be reused, rather than from mappings of
  // their own that are returned on free; and the heap's free top is kept
  // up to KEPT_FREE_BYTES.
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, int(KEPT_FREE_BYTES));
#endif
}

}  // namespace trivora
