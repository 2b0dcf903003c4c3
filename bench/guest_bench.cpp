// Guest view costs: one full redraw at full HD, the background resample, and
// opening the TV window on a giant background picture.
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QImageWriter>
#include <QMainWindow>
#include <QPainter>
#include <QTemporaryDir>
#include <QThreadPool>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "app/folders.h"
#include "app/host_dialogs.h"
#include "app/trivora_app.h"

#include "guest/guest_painter.h"
#include "guest/guest_scene.h"
#include "guest/lanczos.h"
#include "show/show_texts.h"

namespace {

// The red channel ramps across the width, the green channel ramps down the height, and the blue
// channel is the low byte of x XOR y, so the picture has both smooth gradients and fine detail.
// For example, at x=960 and w=1920 the red value is 960*255/1920 = 127.
QImage test_picture(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < w; ++x) line[x] = qRgb(x * 255 / w, y * 255 / h, (x ^ y) & 0xff);
  }
  return image;
}

// Fills the question, both hints, the number and the countdown, so a reveal-state redraw has every
// part of the scene to lay out.
trivora::GuestShow reveal_show(const QImage& background) {
  trivora::GuestShow show;
  show.game_state = trivora::STATE_REVEAL;
  show.game_mode = trivora::MODE_DOUBLE;
  show.question = trivora::QuestionRecord{
      QStringLiteral("Which element has the chemical symbol Fe and rusts when it meets water and air?"),
      QStringLiteral("Iron"), QStringLiteral("It is a metal"), QStringLiteral("Blacksmiths work it")};
  show.question_number = 12;
  show.current_countdown = 6.3;
  show.max_countdown = 10;
  show.background = background;
  return show;
}

void BM_FullRedraw1080p(benchmark::State& state) {
  // The resample runs once, before the loop, so only composing and painting are timed.
  const QImage background = trivora::lanczos_resize(test_picture(1920, 1080), 1920, 1080);  // as cached by the view
  const trivora::GuestShow show = reveal_show(background);
  QImage canvas(1920, 1080, QImage::Format_ARGB32_Premultiplied);
  // The same SceneTexts goes to every compose call, so whatever compose_guest_scene keeps in it
  // carries over from one redraw to the next.
  trivora::SceneTexts texts;  // as the TV window keeps them
  for (auto _ : state) {
    const trivora::DisplayList list = trivora::compose_guest_scene(show, 1920, 1080, &texts);
    QPainter painter(&canvas);
    // The canvas is reused across iterations, so it is cleared to black before each frame.
    painter.fillRect(canvas.rect(), Qt::black);
    trivora::paint_display_list(painter, list);
    painter.end();
    // Marks the canvas bytes as used, so the compiler cannot drop the painting.
    benchmark::DoNotOptimize(canvas.constBits());
  }
}
BENCHMARK(BM_FullRedraw1080p)->Unit(benchmark::kMillisecond);

void BM_VerificationRedraw1080p(benchmark::State& state) {
  // There is no background and no black fill here, so each list is painted straight over the
  // previous frame.
  trivora::GuestShow show = reveal_show(QImage());
  show.verification_active = true;
  for (int i = 0; i < 25; ++i) show.verification_items << QStringLiteral("Answer number %1").arg(i);
  QImage canvas(1920, 1080, QImage::Format_ARGB32_Premultiplied);
  trivora::SceneTexts texts;
  for (auto _ : state) {
    QPainter painter(&canvas);
    trivora::paint_display_list(painter, trivora::compose_guest_scene(show, 1920, 1080, &texts));
    painter.end();
    benchmark::DoNotOptimize(canvas.constBits());
  }
}
BENCHMARK(BM_VerificationRedraw1080p)->Unit(benchmark::kMillisecond);

void BM_ComposeOnly1080p(benchmark::State& state) {
  trivora::GuestShow show = reveal_show(QImage());
  // Arg(0) and Arg(1) both carry the 25 items, so the gap between them is the cost of the
  // verification overlay alone.
  show.verification_active = state.range(0) != 0;
  for (int i = 0; i < 25; ++i) show.verification_items << QStringLiteral("Answer number %1").arg(i);
  trivora::SceneTexts texts;
  for (auto _ : state) benchmark::DoNotOptimize(trivora::compose_guest_scene(show, 1920, 1080, &texts));
}
BENCHMARK(BM_ComposeOnly1080p)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Lanczos4kTo1080p(benchmark::State& state) {
  // 3840x2160 to 1920x1080 halves each side.
  const QImage source = test_picture(3840, 2160);
  for (auto _ : state) benchmark::DoNotOptimize(trivora::lanczos_resize(source, 1920, 1080));
}
BENCHMARK(BM_Lanczos4kTo1080p)->Unit(benchmark::kMillisecond);

// A 20000x20000 JPEG, made once per run: a one-bit picture of stripes keeps
// the memory of making it at 50 MB.
QString giant_background(const QString& folder) {
  const QString path = folder + QStringLiteral("/giant.jpg");
  // One bit per pixel: 20000*20000/8 = 50,000,000 bytes of pixels.
  QImage image(20000, 20000, QImage::Format_Mono);
  image.setColorTable({qRgb(20, 30, 80), qRgb(230, 200, 40)});
  for (int y = 0; y < image.height(); ++y)
    std::memset(image.scanLine(y), (y / 64) % 2 ? 0xF0 : 0x0F, static_cast<size_t>(image.bytesPerLine()));
  QImageWriter writer(path);
  writer.setQuality(50);
  // An empty path means the write failed, and the benchmark then skips.
  return writer.write(image) ? path : QString();
}

// From the press of OPEN TV SCREEN to its first redraw (the window drawn on
// the plain background); the counter picture_ms is the time until the
// picture itself is on the TV.
void BM_OpenTvGiantBackground(benchmark::State& state) {
  QTemporaryDir home;
  // HOME is set before init_folders, so the program's folders are made inside the temporary
  // directory.
  qputenv("HOME", home.path().toLocal8Bit());
  trivora::init_folders();
  const QString picture = giant_background(home.path());
  if (picture.isEmpty()) {
    state.SkipWithError("could not write the giant picture");
    return;
  }
  QMainWindow window;
  trivora::AppServices services;
  services.dialogs = std::make_unique<trivora::SilentHostDialogs>();
  auto app = std::make_unique<trivora::TrivoraApp>(&window, std::move(services));
  window.show();
  // Set before open_tv, so opening the TV takes up the giant picture.
  app->tv_bg_path = picture;
  double picture_ms = 0;
  for (auto _ : state) {
    QElapsedTimer clock;
    clock.start();
    app->open_tv();
    // Only the open_tv call itself counts as iteration time, since the benchmark uses manual time.
    state.SetIterationTime(clock.nsecsElapsed() / 1e9);
    state.PauseTiming();
    // Waits for every task in the global pool, then handles pending events, so work handed back to
    // the GUI thread is done before the check. The clock keeps running, so picture_ms spans from
    // the press to this point.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    picture_ms += clock.nsecsElapsed() / 1e6;
    // tv_bg_image_ref is still empty when the picture never arrived.
    if (!app->tv_bg_image_ref) state.SkipWithError("the picture never reached the TV");
    state.ResumeTiming();
  }
  // This is the mean over the five iterations.
  state.counters["picture_ms"] = picture_ms / static_cast<double>(state.iterations());
  app.reset();
}
BENCHMARK(BM_OpenTvGiantBackground)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The offscreen platform and the dummy audio driver are set only when the environment has not
  // already chosen them.
  if (!std::getenv("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (!std::getenv("SDL_AUDIODRIVER")) qputenv("SDL_AUDIODRIVER", "dummy");
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
