#include "app/show_feed.h"

#include <utility>

namespace trivora {

void ShowFeed::tell(Changes what) {
  pending_ |= what;
  if (queued_) return;
  queued_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        queued_ = false;
        deliver_now();
      },
      Qt::QueuedConnection);
}

void ShowFeed::deliver_now() {
  if (!pending_) return;
  // A follower that changes the show in turn is heard in the next turn.
  const Changes what = std::exchange(pending_, {});
  emit changed(what);
}

}  // namespace trivora
