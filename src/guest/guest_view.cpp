#include <QMainWindow>
#include <QScreen>

#include "app/trivora_app.h"
#include "guest/background_reader.h"
#include "guest/guest_scene.h"
#include "guest/guest_show.h"
#include "guest/guest_window.h"
#include "guest/lanczos.h"

namespace trivora {
namespace {

GuestWindow* guest_window(const QPointer<QWidget>& window) { return qobject_cast<GuestWindow*>(window.data()); }

// The size the window is about to have: a window just put full screen may
// not have heard its new size from the system yet.
QSize coming_size(const QWidget* window) {
  if (window->isFullScreen() && window->screen()) return window->screen()->geometry().size();
  return window->size();
}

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
  window->on_placement = [this] { remember_phone_room(); };
  window->show_for_tv(root);

  last_tv_w = 0;
  last_tv_h = 0;
  if (read_background_later(tv_bg_path))
    read_large_background(window);
  else if (auto image = read_background(tv_bg_path))
    tv_raw_image = std::move(image);
  update_tv_loop();
  focus_main_window();
}

void TrivoraApp::read_large_background(GuestWindow* window) {
  // The window opens on the plain background; the picture follows when a
  // pool thread has read it and fitted it to the window.
  tv_raw_image.reset();
  tv_bg_image_ref.reset();
  read_background_async(tv_bg_path, coming_size(window), window, [this, window](ReadBackground read) {
    if (second_window.data() != window || !read.raw) return;
    tv_raw_image = std::move(read.raw);
    if (!read.fitted.isNull()) {
      tv_bg_image_ref = std::move(read.fitted);
      last_tv_w = read.fitted_for.width();
      last_tv_h = read.fitted_for.height();
    }
    update_tv_loop();
  });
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
  canvas->set_display_list(compose_guest_scene(show, w, h, &window->scene_texts()));
  window->schedule_redraw();
}

}  // namespace trivora
