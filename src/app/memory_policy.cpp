#include "app/memory_policy.h"

#include <QtGlobal>

#include "base/logging.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace trivora {

MemoryPolicy keep_freed_memory_for_reuse() {
  if (qEnvironmentVariableIntValue("TRIVORA_FRESH_MEMORY") != 0) return MemoryPolicy::SwitchedOff;
#if defined(__GLIBC__)
  // Blocks below the threshold come from the heap, where freed memory can be
  // reused, rather than from mappings of their own that are returned on free;
  // and the heap's free top is kept up to KEPT_FREE_BYTES. mallopt answers 1
  // when it took a setting.
  if (mallopt(M_MMAP_THRESHOLD, KEEP_FROM_HEAP_BELOW_BYTES) != 1) {
    qCWarning(log_app) << "The allocator refused the mmap threshold" << KEEP_FROM_HEAP_BELOW_BYTES
                       << "; freed memory goes back to the system as it comes";
    return MemoryPolicy::Refused;
  }
  if (mallopt(M_TRIM_THRESHOLD, KEPT_FREE_BYTES) != 1) {
    qCWarning(log_app) << "The allocator refused the trim threshold" << KEPT_FREE_BYTES
                       << "; freed memory goes back to the system as it comes";
    return MemoryPolicy::Refused;
  }
  return MemoryPolicy::Kept;
#else
  return MemoryPolicy::Unavailable;
#endif
}

}  // namespace trivora
