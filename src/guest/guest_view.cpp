#include <QFileInfo>
#include <QImageReader>
#include <QMainWindow>

#include "app/trivora_app.h"
#include "guest/guest_scene.h"
#include "guest/guest_window.h"
#include "guest/lanczos.h"

namespace trivora {
namespace {

// Larger pictures are scaled down while they are decoded: a TV shows at
// most 4K, and a giant file must not stall the show while it is read and
// resampled.
constexpr int kMaxBackgroundSide = 4096;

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

GuestWindow* guest_window(const QPointer<QWidget>& window) { return qobject_cast<GuestWindow*>(window.data()); }

}  // namespace

void TrivoraApp::open_tv() {
  // One guest window and one redraw chain at a time: the old window takes
  // its pending redraw with it.
  if (second_window) delete second_window.data();
  second_window = nullptr;
  tv_canvas = nullptr;

  auto* window = new GuestWindow([this] { update_tv_loop(); });
  // The TV window goes with the console when the program ends.
  if (root) QObject::connect(root, &QObject::destroyed, window, [window] { delete window; });
  second_window = window;
  tv_canvas = window->canvas();
  window->show_for_tv(root);

  if (auto image = read_background(tv_bg_path)) tv_raw_image = std::move(image);
  last_tv_w = 0;
  last_tv_h = 0;
  update_tv_loop();
  focus_main_window();
}

void TrivoraApp::update_tv_loop() {
  if (!tv_canvas) return;
  GuestWindow* window = guest_window(second_window);
  auto* canvas = qobject_cast<GuestCanvas*>(tv_canvas.data());
  if (!window || !canvas) {
    tv_canvas = nullptr;
    return;
  }
  const int w = window->width();
  const int h = window->height();
  if (w < 100 || h < 100) {
    window->schedule_redraw();
    return;
  }

  if (tv_raw_image) {
    if (w != last_tv_w || h != last_tv_h) {
      last_tv_w = w;
      last_tv_h = h;
      QImage resized = lanczos_resize(*tv_raw_image, w, h);
      if (resized.isNull())
        tv_bg_image_ref.reset();
      else
        tv_bg_image_ref = std::move(resized);
    }
  }
  GuestShow show = guest_show(*this);
  if (!tv_raw_image) show.background = QImage();
  canvas->set_display_list(compose_guest_scene(show, w, h));
  window->schedule_redraw();
}

}  // namespace trivora
