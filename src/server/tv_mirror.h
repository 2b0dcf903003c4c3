#pragma once

// The TV mirror's painter: paints the guest picture with the program's own
// painter at each size a browser screen asked for, and hands the frames to
// the server. Lives on a thread of its own so painting never holds up the
// show or the phones.

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QThread>

#include <mutex>

#include "guest/guest_scene.h"

namespace trivora {

class PhoneServer;
class ThreadMailbox;

class TvMirror : public QObject {
 public:
  // The background as the TV window read it, or, when the TV has not been
  // opened, read here from `background_path` on the painter's own thread.
  TvMirror(PhoneServer* server, QImage raw_background, QString background_path);
  ~TvMirror() override;

  // From the GUI thread: the picture changed. Only the newest picture is
  // painted; one still waiting is replaced.
  void show(const GuestShow& show);

 private:
  void paint_latest();

  PhoneServer* server_;
  QThread thread_;
  ThreadMailbox* worker_ = nullptr;  // lives on thread_
  QImage raw_background_;
  QString background_path_;
  QHash<quint64, QImage> backgrounds_;  // by size, painter thread only
  SceneTexts texts_;                    // painter thread only
  std::mutex mutex_;
  GuestShow latest_;
  bool waiting_ = false;
};

}  // namespace trivora
