/*
 * Runs handed-over work on the mailbox object's thread by wrapping each function in a custom Qt
 * event posted to that object and running it in event(). run_and_wait blocks the caller on a
 * promise that the work itself sets, and each hand-off is marked for ThreadSanitizer as a release
 * on sending and an acquire on receipt.
 */
#include "server/thread_mailbox.h"

#include <QCoreApplication>

#include <future>
#include <utility>

#if defined(__SANITIZE_THREAD__)
#define TRIVORA_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TRIVORA_THREAD_SANITIZER 1
#endif
#endif
#ifdef TRIVORA_THREAD_SANITIZER
#include <sanitizer/tsan_interface.h>
#endif

namespace trivora {

namespace {

class WorkEvent : public QEvent {
 public:
  explicit WorkEvent(std::function<void()> work) : QEvent(kind()), work(std::move(work)) {}
  static QEvent::Type kind() {
    // Registered once, on first use, so every WorkEvent shares one event type.
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
  }
  std::function<void()> work;
};

}  // namespace

void note_handoff_sent(const void* mailbox) {
#ifdef TRIVORA_THREAD_SANITIZER
  __tsan_release(const_cast<void*>(mailbox));
#else
  (void)mailbox;
#endif
}

void note_handoff_received(const void* mailbox) {
#ifdef TRIVORA_THREAD_SANITIZER
  __tsan_acquire(const_cast<void*>(mailbox));
#else
  (void)mailbox;
#endif
}

void ThreadMailbox::post(std::function<void()> work) {
  auto* event = new WorkEvent(std::move(work));
  // Released before posting, since once postEvent returns the receiver may already be running the
  // work.
  note_handoff_sent(this);
  QCoreApplication::postEvent(this, event);
}

void ThreadMailbox::run_and_wait(const std::function<void()>& work) {
  std::promise<void> done;
  // Capturing by reference holds because this call does not return until the work has run and set
  // the promise.
  post([&work, &done] {
    work();
    note_handoff_sent(&done);
    done.set_value();
  });
  done.get_future().wait();
  note_handoff_received(&done);
}

bool ThreadMailbox::event(QEvent* event) {
  if (event->type() != WorkEvent::kind()) return QObject::event(event);
  note_handoff_received(this);
  static_cast<WorkEvent*>(event)->work();
  return true;
}

}  // namespace trivora
