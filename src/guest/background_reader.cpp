#include "guest/background_reader.h"

#include <QFileInfo>
#include <QFutureWatcher>
#include <QImageReader>
#include <QPromise>
#include <QThreadPool>

#include <memory>

#include "guest/lanczos.h"

namespace trivora {

namespace {

// Larger pictures are scaled down while they are decoded: a TV shows at
// most 4K, and a giant file must not take the memory of the show.
constexpr int kMaxBackgroundSide = 4096;

// Up to a full-HD picture the read and the first resample together stay well
// inside one redraw period; anything larger is read off the GUI thread.
constexpr qint64 kReadAtOncePixels = 1920LL * 1080;

ReadBackground read_and_fit(const QString& path, QSize fit_to) {
  ReadBackground result;
  result.raw = read_background(path);
  if (result.raw && fit_to.width() >= 100 && fit_to.height() >= 100) {
    result.fitted = lanczos_resize(*result.raw, fit_to.width(), fit_to.height());
    result.fitted_for = fit_to;
  }
  return result;
}

}  // namespace

std::optional<QImage> read_background(const QString& path) {
  if (path.isEmpty() || !QFileInfo(path).isFile()) return std::nullopt;
  QImageReader reader(path);
  const QSize size = reader.size();
  if (size.isValid() && (size.width() > kMaxBackgroundSide || size.height() > kMaxBackgroundSide))
    reader.setScaledSize(size.scaled(kMaxBackgroundSide, kMaxBackgroundSide, Qt::KeepAspectRatio));
  QImage image = reader.read();
  if (image.isNull()) return std::nullopt;
  return image;
}

bool read_background_later(const QString& path) {
  if (path.isEmpty() || !QFileInfo(path).isFile()) return false;
  const QSize size = QImageReader(path).size();
  return size.isValid() && qint64(size.width()) * size.height() > kReadAtOncePixels;
}

void read_background_async(const QString& path, QSize fit_to, QObject* receiver,
                           std::function<void(ReadBackground)> done) {
  auto promise = std::make_shared<QPromise<ReadBackground>>();
  // The watcher belongs to the receiver: gone with it, it reports nothing.
  auto* watcher = new QFutureWatcher<ReadBackground>(receiver);
  QObject::connect(watcher, &QFutureWatcher<ReadBackground>::finished, receiver, [watcher, done = std::move(done)] {
    const QFuture<ReadBackground> future = watcher->future();
    watcher->deleteLater();
    if (future.resultCount() > 0) done(future.result());
  });
  watcher->setFuture(promise->future());
  promise->start();
  QThreadPool::globalInstance()->start([promise, path, fit_to] {
    promise->addResult(read_and_fit(path, fit_to));
    promise->finish();
  });
}

}  // namespace trivora
