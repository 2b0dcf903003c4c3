#pragma once

// VERIFY_OR_DEBUG_ASSERT(condition) { recovery; }
//
// For invariants the code relies on and believes cannot fail. A debug build
// and the test suite stop loudly at a broken one; a release build logs it
// and runs the recovery block, so a live show never crashes on it:
//
//   VERIFY_OR_DEBUG_ASSERT(taps.count > 0) { return; }
#define VERIFY_OR_DEBUG_ASSERT(condition) if (!(condition) && ::trivora::verify_failed(#condition, __FILE__, __LINE__))

namespace trivora {

// Logs the broken invariant; aborts when failures are fatal, otherwise
// returns true so the recovery block runs.
bool verify_failed(const char* condition, const char* file, int line);

// Fatal by default in builds without NDEBUG. The test programs turn it on at
// start-up, so the suite runs with every invariant checked whatever the build
// type.
void set_verify_fatal(bool fatal);
bool verify_fatal();

}  // namespace trivora
