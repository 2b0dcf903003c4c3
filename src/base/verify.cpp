/*
 * Backs VERIFY_OR_DEBUG_ASSERT. One process-wide switch, fatal by default only without NDEBUG,
 * decides whether a broken invariant aborts through qFatal or is logged as critical and recovered
 * from.
 */
#include "base/verify.h"

#include <QtGlobal>

#include <atomic>

#include "base/logging.h"

namespace trivora {
namespace {

#ifdef NDEBUG
constexpr bool kFatalByDefault = false;
#else
constexpr bool kFatalByDefault = true;
#endif

std::atomic<bool> fatal_failures{kFatalByDefault};

}  // namespace

bool verify_failed(const char* condition, const char* file, int line) {
  if (fatal_failures.load(std::memory_order_relaxed)) qFatal("Invariant failed: %s (%s:%d)", condition, file, line);
  qCCritical(log_app, "Invariant failed, recovering: %s (%s:%d)", condition, file, line);
  // Returning true makes the macro's if run the caller's recovery block.
  return true;
}

void set_verify_fatal(bool fatal) { fatal_failures.store(fatal, std::memory_order_relaxed); }

bool verify_fatal() { return fatal_failures.load(std::memory_order_relaxed); }

}  // namespace trivora
