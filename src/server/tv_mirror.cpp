/*
 * Paints the guest show as JPEG frames, one for each TV mirror size the server reports, on a
 * low-priority thread of its own. show() may be called often: it keeps only the newest show and
 * posts at most one paint while one waits, and paint_latest hands every finished frame back to the
 * server's thread to send.
 */
#include "server/tv_mirror.h"

#include <QBuffer>
#include <QPainter>

#include "guest/guest_painter.h"
#include "guest/lanczos.h"
#include "server/phone_server.h"
#include "server/server_thread.h"
#include "server/thread_mailbox.h"

namespace trivora {

namespace {

// Width goes in the upper 32 bits and height in the lower: 1280x720 gives (1280 << 32) | 720, one
// key per size.
quint64 size_key(QSize size) { return (quint64(quint32(size.width())) << 32) | quint32(size.height()); }

}  // namespace

TvMirror::TvMirror(PhoneServer* server, QImage raw_background, QString background_path)
    : server_(server), raw_background_(std::move(raw_background)), background_path_(std::move(background_path)) {
  worker_ = new ThreadMailbox;
  worker_->moveToThread(&thread_);
  // The worker is deleted on its own thread once that thread finishes, which follows the
  // destructor's quit().
  connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
  thread_.setObjectName(QStringLiteral("tv mirror"));
  give_plain_event_loop(thread_);
  thread_.start(QThread::LowPriority);
}

TvMirror::~TvMirror() {
  thread_.quit();
  thread_.wait();
}

void TvMirror::show(const GuestShow& show) {
  const std::lock_guard lock(mutex_);
  latest_ = show;
  // A paint already posted will read latest_, so a second post would only repaint the same show.
  if (waiting_) return;
  waiting_ = true;
  worker_->post([this] { paint_latest(); });
}

void TvMirror::paint_latest() {
  GuestShow show;
  {
    const std::lock_guard lock(mutex_);
    show = latest_;
    // Cleared under the lock together with the copy, so a show arriving while this one paints
    // posts a fresh paint.
    waiting_ = false;
  }
  if (raw_background_.isNull() && !background_path_.isEmpty()) {
    // Once: a file that cannot be read leaves the picture black, as on the TV.
    raw_background_ = QImage(background_path_);
    background_path_.clear();
  }
  for (const QSize size : server_->mirror_sizes()) {
    if (!raw_background_.isNull()) {
      auto it = backgrounds_.find(size_key(size));
      if (it == backgrounds_.end()) {
        // Resized backgrounds are cached per size; past 8 entries the cache is emptied rather than
        // grown.
        if (backgrounds_.size() > 8) backgrounds_.clear();
        it = backgrounds_.insert(size_key(size), lanczos_resize(raw_background_, size.width(), size.height()));
      }
      show.background = *it;
    }
    QImage frame(size, QImage::Format_RGB32);
    frame.fill(Qt::black);
    {
      QPainter painter(&frame);
      paint_display_list(painter, compose_guest_scene(show, size.width(), size.height(), &texts_));
    }
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    frame.save(&buffer, "JPEG", 80);
    server_->post([server = server_, size, jpeg] { server->send_mirror_frame(size, jpeg); });
  }
}

}  // namespace trivora
