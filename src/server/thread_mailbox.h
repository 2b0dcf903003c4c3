#pragma once

// An object that runs work handed to it from other threads, on its own
// thread, in the order handed. The guest server and the TV mirror's painter
// take their work this way.
//
// Qt's event queue orders the two sides with a lock of its own, which a
// ThreadSanitizer build cannot see when Qt itself was built without it (as
// Debian's is): every piece of work would look like a race between what the
// sender wrote and what the receiver reads. So the hand-off says what the
// queue does: the sender releases the mailbox once the work is whole, and
// the receiver acquires it before running the work. In other builds these
// notes are nothing.

#include <QEvent>
#include <QObject>

#include <functional>

namespace trivora {

class ThreadMailbox : public QObject {
 public:
  using QObject::QObject;

  // From any thread: `work` runs on this object's thread, after the work
  // handed before it. Nothing runs once the thread has stopped.
  void post(std::function<void()> work);
  // The same, and waits until it has run. Never from this object's thread.
  void run_and_wait(const std::function<void()>& work);

 protected:
  bool event(QEvent* event) override;
};

// What a ThreadSanitizer build is told of a hand-off through a queue or
// lock it cannot see; nothing in other builds.
void note_handoff_sent(const void* mailbox);
void note_handoff_received(const void* mailbox);

}  // namespace trivora
