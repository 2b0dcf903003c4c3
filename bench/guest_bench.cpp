// Guest view costs: one full redraw at full HD, and the background resample.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cstdlib>

#include "guest/guest_painter.h"
#include "guest/guest_scene.h"
#include "guest/lanczos.h"
#include "show/show_texts.h"

namespace {

QImage test_picture(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < w; ++x) line[x] = qRgb(x * 255 / w, y * 255 / h, (x ^ y) & 0xff);
  }
  return image;
}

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
  const QImage background =
      trivora::lanczos_resize(test_picture(1920, 1080), 1920, 1080);  // as cached by the view
  const trivora::GuestShow show = reveal_show(background);
  QImage canvas(1920, 1080, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    const trivora::DisplayList list = trivora::compose_guest_scene(show, 1920, 1080);
    QPainter painter(&canvas);
    painter.fillRect(canvas.rect(), Qt::black);
    trivora::paint_display_list(painter, list);
    painter.end();
    benchmark::DoNotOptimize(canvas.constBits());
  }
}
BENCHMARK(BM_FullRedraw1080p)->Unit(benchmark::kMillisecond);

void BM_VerificationRedraw1080p(benchmark::State& state) {
  trivora::GuestShow show = reveal_show(QImage());
  show.verification_active = true;
  for (int i = 0; i < 25; ++i) show.verification_items << QStringLiteral("Answer number %1").arg(i);
  QImage canvas(1920, 1080, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    QPainter painter(&canvas);
    trivora::paint_display_list(painter, trivora::compose_guest_scene(show, 1920, 1080));
    painter.end();
    benchmark::DoNotOptimize(canvas.constBits());
  }
}
BENCHMARK(BM_VerificationRedraw1080p)->Unit(benchmark::kMillisecond);

void BM_ComposeOnly1080p(benchmark::State& state) {
  trivora::GuestShow show = reveal_show(QImage());
  show.verification_active = state.range(0) != 0;
  for (int i = 0; i < 25; ++i) show.verification_items << QStringLiteral("Answer number %1").arg(i);
  for (auto _ : state) benchmark::DoNotOptimize(trivora::compose_guest_scene(show, 1920, 1080));
}
BENCHMARK(BM_ComposeOnly1080p)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Lanczos4kTo1080p(benchmark::State& state) {
  const QImage source = test_picture(3840, 2160);
  for (auto _ : state) benchmark::DoNotOptimize(trivora::lanczos_resize(source, 1920, 1080));
}
BENCHMARK(BM_Lanczos4kTo1080p)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
