// What one frame of a resting hero costs, in the process's processor
// time: the median of 31 frames of the largest hero a page shows, its clock
// moving a tenth of a second a frame as on the calm ticks, after ten
// seconds of such frames (a whole swing of its tilt) drawn first.
//   QT_QPA_PLATFORM=offscreen build/release/bench/window/hero-bench [resources folder]
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <cstdio>
#include <vector>

#include "frame_times.h"
#include "kit/core/kit_clock.h"
#include "ui/design/hero_art.h"
#include "ui/design/live_clock.h"

int main(int argc, char** argv) {
  using namespace sorvel;
  using namespace sorvel::design;
  QApplication application(argc, argv);
  if (argc > 1) ArtCache::setRoot(QString::fromLocal8Bit(argv[1]));
  LiveClock::setActiveOverride(true);
  HeroArt hero(Art::module(kit::Module::tuneup), WorldPalette::tuneup, HeroArt::Mode::idle, 340);
  hero.resize(hero.sizeHint());
  hero.show();
  // The entrance springs in on its own timer.
  QElapsedTimer waited;
  waited.start();
  while (hero.entrance() < 1 && waited.elapsed() < 3000) application.processEvents(QEventLoop::AllEvents, 20);
  // Then its clock moves by hand.
  kit::ManualKitClock clock(kit::kitClock().wallSeconds(), kit::kitClock().monotonicSeconds());
  kit::setKitClock(&clock);
  // Into a window-sized picture, where a page's hero stands.
  QImage frame(QSize(1180, 760), QImage::Format_ARGB32_Premultiplied);
  const QPoint at(517, 103);
  std::vector<double> frames;
  for (int i = 0; i < 100 + 31; ++i) {
    clock.advance(0.1);
    frame.fill(Qt::transparent);
    const double start = bench::cpuMilliseconds(CLOCK_PROCESS_CPUTIME_ID);
    hero.render(&frame, at, QRegion(), QWidget::DrawChildren);
    if (i >= 100) frames.push_back(bench::cpuMilliseconds(CLOCK_PROCESS_CPUTIME_ID) - start);
  }
  std::printf("hero %dx%d: %.3f ms per frame\n", hero.width(), hero.height(), bench::median(frames));
  return 0;
}
