#include <QByteArray>
#include <QtGlobal>

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdlib>

#include "app/memory_policy.h"

namespace trivora {
namespace {

// ASan's allocator answers every mallopt call with 0, a refusal: under it
// the policy must say so rather than claim it took. Without glibc there is
// no such setting.
#if !defined(__GLIBC__)
constexpr MemoryPolicy SET = MemoryPolicy::Unavailable;
#elif defined(__SANITIZE_ADDRESS__)
constexpr MemoryPolicy SET = MemoryPolicy::Refused;
#else
constexpr MemoryPolicy SET = MemoryPolicy::Kept;
#endif

struct PolicyCase {
  const char* environment;  // TRIVORA_FRESH_MEMORY, or null for unset
  MemoryPolicy expected;
};

TEST(MemoryPolicy, SetUnlessTheEnvironmentSwitchesItOff) {
  const PolicyCase cases[] = {
      {"1", MemoryPolicy::SwitchedOff},
      {nullptr, SET},
      {"0", SET},
  };
  for (const PolicyCase& c : cases) {
    if (c.environment)
      qputenv("TRIVORA_FRESH_MEMORY", c.environment);
    else
      qunsetenv("TRIVORA_FRESH_MEMORY");
    EXPECT_EQ(keep_freed_memory_for_reuse(), c.expected) << (c.environment ? c.environment : "unset");
  }
  qunsetenv("TRIVORA_FRESH_MEMORY");
}

#if defined(__GLIBC__)
TEST(MemoryPolicy, LargeBlocksComeFromTheHeapOnceSet) {
  if (SET != MemoryPolicy::Kept) GTEST_SKIP() << "the sanitizer's allocator has no heap of glibc's";
  qunsetenv("TRIVORA_FRESH_MEMORY");
  ASSERT_EQ(keep_freed_memory_for_reuse(), MemoryPolicy::Kept);
  // A block well above glibc's default mmap threshold (128 KiB) and below
  // the policy's: from the heap, so no mapping of its own.
  const std::size_t mapped_before = mallinfo2().hblks;
  void* block = std::malloc(16 * 1024 * 1024);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(mallinfo2().hblks, mapped_before);
  std::free(block);
}
#endif

}  // namespace
}  // namespace trivora
