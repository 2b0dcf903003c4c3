#pragma once

class QThread;

namespace trivora {

// Has a thread of the guest server (the server's own, the TV mirror's) run
// Qt's plain poll loop rather than GLib's, where Qt would pick GLib: GLib
// adds and removes a socket's write watch by walking a list of every watched
// socket, and Qt turns that watch on and off for each frame sent, so with
// 1,000 phones on loopback a step cost the server 33-43 ms of CPU, 18-22 ms
// on the plain loop. Call before each start(): a thread's loop goes with it
// when it finishes. The GUI thread and every other thread keep Qt's choice.
void give_plain_event_loop(QThread& thread);

}  // namespace trivora
