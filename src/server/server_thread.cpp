#include "server/server_thread.h"

#include <QThread>

#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN) && !defined(Q_OS_WASM)
#include <QtCore/private/qeventdispatcher_unix_p.h>
#endif

namespace trivora {

void give_plain_event_loop(QThread& thread) {
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN) && !defined(Q_OS_WASM)
  // Qt's own choice elsewhere: Windows' and macOS's loops walk no such list.
  if (!thread.isRunning() && !thread.eventDispatcher()) thread.setEventDispatcher(new QEventDispatcherUNIX);
#else
  (void)thread;
#endif
}

}  // namespace trivora
