// Times the space map's chart on big trees: building its slices, drawing a
// frame while it unfolds and once settled, a hover's redraw, and hit tests.
// Trees of about 100,000 nodes: one folder with them all as children, and
// 300 folders of 333 files each.
//
// Usage: spacemap-bench [frames]   (offscreen; prints milliseconds of
// processor time, all threads together)
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <numbers>
#include <random>

#include "kit/core/motion_preference.h"
#include "ui/design/motion.h"
#include "ui/spacemap/sunburst.h"

namespace {

using sorvel::kit::LensNode;

LensNode node(QString name, std::uint64_t bytes, bool dir) {
  LensNode n;
  n.path = QStringLiteral("/h/") + name;
  n.name = std::move(name);
  n.bytes = bytes;
  n.files = 1;
  n.isDir = dir;
  return n;
}

// Sizes spread like a home folder's: many small, a few large.
std::uint64_t size(std::mt19937_64& random) {
  std::lognormal_distribution<double> spread(10.0, 2.5);
  return static_cast<std::uint64_t>(spread(random)) + 1;
}

LensNode wide(int children) {
  std::mt19937_64 random(7);
  LensNode root = node(QStringLiteral("wide"), 0, true);
  for (int i = 0; i < children; ++i) {
    root.children.push_back(node(QStringLiteral("f%1").arg(i), size(random), false));
    root.bytes += root.children.back().bytes;
  }
  return root;
}

LensNode deep(int folders, int files) {
  std::mt19937_64 random(11);
  LensNode root = node(QStringLiteral("deep"), 0, true);
  for (int i = 0; i < folders; ++i) {
    LensNode folder = node(QStringLiteral("d%1").arg(i), 0, true);
    for (int j = 0; j < files; ++j) {
      folder.children.push_back(node(QStringLiteral("d%1/f%2").arg(i).arg(j), size(random), false));
      folder.bytes += folder.children.back().bytes;
    }
    root.bytes += folder.bytes;
    root.children.push_back(std::move(folder));
  }
  return root;
}

// Processor time of the whole process (every thread), so that a busy
// machine's waits do not count.
class Timer {
 public:
  void start() { from_ = now(); }
  void restart() { start(); }
  double ms(int n = 1) const { return (now() - from_) / 1e6 / n; }

 private:
  static double now() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
  }
  double from_ = 0;
};
double ms(const Timer& t, int n = 1) { return t.ms(n); }

void run(const char* name, const LensNode& tree, int frames, sorvel::design::ManualKitClock& clock) {
  if (qEnvironmentVariableIsSet("ONLY") && qgetenv("ONLY") != name) return;
  std::size_t count = 1;
  for (const LensNode& c : tree.children) count += 1 + c.children.size();

  Timer t;
  t.start();
  sorvel::spacemap::Sunburst chart(tree);
  const double build = ms(t);
  chart.show();
  chart.resize(chart.sizeHint());
  QImage canvas(chart.size(), QImage::Format_ARGB32_Premultiplied);

  // Waits until the worker has drawn the frame of the chart's state.
  const auto frame = [&] {
    chart.update();
    QApplication::processEvents();
    while (!chart.frameCurrent()) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
  };

  // Frames of the unfolding, evenly through its 0.9 s.
  t.restart();
  for (int i = 0; i < frames; ++i) {
    clock.advance(0.9 / frames);
    frame();
  }
  const double unfolding = ms(t, frames);
  clock.advance(1.0);
  frame();  // settles

  // Settled: a repaint only shows the picture drawn last.
  t.restart();
  for (int i = 0; i < frames; ++i) chart.render(&canvas);
  const double settled = ms(t, frames);

  // A hover draws the slices again (not the glow).
  const QPointF c = chart.chartRect().center();
  t.restart();
  for (int i = 0; i < frames; ++i) {
    const double a = 2 * std::numbers::pi * i / frames;
    QMouseEvent move(QEvent::MouseMove, c + QPointF(120 * std::sin(a), -120 * std::cos(a)), QPointF(), Qt::NoButton, {},
                     {});
    QApplication::sendEvent(&chart, &move);
    frame();
  }
  const double hover = ms(t, frames);

  const sorvel::kit::SunburstRadii radii = sorvel::kit::SunburstRadii::forSide(sorvel::spacemap::Sunburst::side);
  const int hits = 100000;
  std::size_t found = 0;
  t.restart();
  for (int i = 0; i < hits; ++i) {
    const double a = 2 * std::numbers::pi * i / hits;
    const double d = 90 + 110.0 * (i % 7) / 7;
    found += chart.layout().hit(QPointF(d * std::sin(a), -d * std::cos(a)), radii).slice != nullptr;
  }
  const double hit = ms(t, hits) * 1000;

  std::printf(
      "%-5s %7zu nodes: build %.1f ms, unfolding frame %.2f ms, settled frame %.2f ms, hover frame %.2f ms, hit test "
      "%.2f µs (%zu hits)\n",
      name, count, build, unfolding, settled, hover, hit, found);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  sorvel::kit::FixedMotionPreference motion(false);
  sorvel::kit::MotionPreference::install(&motion);
  sorvel::design::ManualKitClock clock(800000000.0, 1000.0);
  sorvel::design::setKitClock(&clock);
  const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;

  run("home", deep(40, 30), frames, clock);
  run("wide", wide(100000), frames, clock);
  run("deep", deep(300, 333), frames, clock);
  return 0;
}
