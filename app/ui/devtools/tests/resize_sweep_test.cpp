// Every page of the main window, in each state the snapshot run shows it
// in, resized as a user drags its edge: from the default width to the least
// in steps of 10 px, and from the default height to the least at the
// default width and at the least. Nothing a page shows moves or changes
// size by more than the window's step between two steps, as a user sees it
// on the first picture after the step: where a step changes how a page is
// arranged (a grid's columns), its items set off from their old places
// (narrowed with the grid where it narrowed past them). A text that takes
// one more line (or one less) pushes what lies under it or beside
// it, and what holds it, by that line: that alone may move a part further
// up or down.
//
// A part is a widget shown in the window, read by its box (its rectangle
// less the room it keeps for a glow, design/bleed.h), moved by the step
// effects it is drawn through.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <map>
#include <utility>

#include "kit/core/wall_clock.h"
#include "kit/devtools/snapshot_pages.h"
#include "ui/design/bleed.h"
#include "ui/design/choreography.h"
#include "ui/design/window_size.h"
#include "ui/shell/layout_probes.h"
#include "ui/shell/main_window.h"
#include "ui/tests/grab/grab.h"

namespace sorvel::devtools::resize_sweep {
namespace {

using grab::GrabSetup;
using grab::settle;
using grab::ShellRig;

constexpr int step = 10;

struct Part {
  QRect box;  // in the window, as drawn
  // A text whose height follows its width: it wraps onto its lines.
  bool wraps = false;
};
using Parts = std::map<const QWidget*, Part>;

Parts partsOf(QWidget& window) {
  Parts out;
  for (QWidget* w : window.findChildren<QWidget*>()) {
    if (!w->isVisible()) continue;
    QPointF drawnBy;
    for (const QWidget* at = w; at && at != &window; at = at->parentWidget())
      if (const auto* effect = qobject_cast<const design::StepEffect*>(at->graphicsEffect()); effect && effect->isEnabled())
        drawnBy += QPointF(effect->look().offsetX, effect->look().offsetY);
    const QRect box = QRect(w->mapTo(&window, QPoint()), w->size())
                          .marginsRemoved(design::bleedOf(w))
                          .translated(drawnBy.toPoint());
    const bool leaf = w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty();
    out[w] = {box, leaf && w->hasHeightForWidth()};
  }
  return out;
}

QString nameOf(const QWidget* w) {
  QString out = QString::fromLatin1(w->metaObject()->className());
  if (!w->objectName().isEmpty() && !w->objectName().startsWith(QLatin1String("qt_")))
    out += QLatin1Char('#') + w->objectName();
  QString text;
  if (const auto* label = qobject_cast<const QLabel*>(w)) text = label->text();
  if (const auto* button = qobject_cast<const QAbstractButton*>(w)) text = button->text();
  if (!text.isEmpty()) out += QStringLiteral(" \"") + text.left(32) + QLatin1Char('"');
  return out;
}

QString rectText(const QRect& r) { return QStringLiteral("%1,%2 %3×%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()); }

// The parts that moved or changed size by more than the step from `before`
// to `now`, each once: a part that only moved with the part holding it is
// left to that part.
QStringList jumps(const Parts& before, const Parts& now) {
  // The lines texts took or gave up in this step, and where those texts stood.
  std::vector<std::pair<const QWidget*, int>> reflowed;
  for (const auto& [w, part] : now) {
    const auto was = before.find(w);
    if (part.wraps && was != before.end() && was->second.box.height() != part.box.height())
      reflowed.emplace_back(w, std::abs(part.box.height() - was->second.box.height()));
  }
  QStringList out;
  for (const auto& [w, part] : now) {
    const auto was = before.find(w);
    if (was == before.end()) continue;
    const QRect a = was->second.box, b = part.box;
    // What the texts that reflowed above it, beside it or inside it push
    // it by.
    int pushed = 0;
    for (const auto& [text, lines] : reflowed)
      if (before.at(text).box.top() < a.bottom()) pushed += lines;
    const int across = std::max(std::abs(b.left() - a.left()), std::abs(b.right() - a.right()));
    const int down = std::max(std::abs(b.top() - a.top()), std::abs(b.bottom() - a.bottom()));
    if (across <= step && down <= step + pushed) continue;
    if (const QWidget* holder = w->parentWidget(); holder && before.count(holder) && now.count(holder)) {
      const QRect ha = before.at(holder).box, hb = now.at(holder).box;
      if (b.topLeft() - a.topLeft() == hb.topLeft() - ha.topLeft() && a.size() == b.size()) continue;
    }
    out << QStringLiteral("%1 from %2 to %3").arg(nameOf(w), rectText(a), rectText(b));
  }
  return out;
}

// The window resized to each size in turn, from the first: the jumps
// between each two neighbours, each told with the size it came at.
QStringList sweep(QWidget& window, const std::vector<QSize>& sizes) {
  QStringList out;
  window.resize(sizes.front());
  settle();
  Parts before = partsOf(window);
  for (std::size_t i = 1; i < sizes.size(); ++i) {
    window.resize(sizes[i]);
    // The first picture after the step: laid out, nothing moved on yet.
    for (int pass = 0; pass < 3; ++pass) {
      QCoreApplication::sendPostedEvents();
      QCoreApplication::processEvents();
    }
    const QString at = QStringLiteral("%1×%2: ").arg(sizes[i].width()).arg(sizes[i].height());
    for (const QString& jump : jumps(before, partsOf(window))) out << at + jump;
    // What moves on from there moves on its curve; the next step starts
    // from where it comes to rest.
    settle();
    before = partsOf(window);
  }
  return out;
}

TEST(ResizeSweep, NothingMovesFartherThanTheWindowsStep) {
  GrabSetup setup;
  QTemporaryDir shots(QStringLiteral("/tmp/sorvel-sweep-XXXXXX"));
  // The pages as the snapshot run shows them: still art, figures at their ends.
  qputenv("APP_SNAPSHOT", shots.path().toUtf8());
  shell::LayoutProbes::clear();
  kit::WallClock::Fixed clock(QDateTime(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC));
  const QSize wide = design::defaultWindowSize, least = design::minimumWindowSize;
  std::vector<std::vector<QSize>> sweeps(3);
  for (int width = wide.width(); width >= least.width(); width -= step) sweeps[0].emplace_back(width, wide.height());
  for (int height = wide.height(); height >= least.height(); height -= step) {
    sweeps[1].emplace_back(wide.width(), height);
    sweeps[2].emplace_back(least.width(), height);
  }
  QStringList found;
  int pages = 0;
  {
    ShellRig rig(setup, "{\"onboarding.done\": true}", true);
    shell::MainWindow& window = *rig.mainWindow();
    grab::grab(window, QStringLiteral("resize-sweep"));
    for (const kit::Snapshot::Page& page : kit::Snapshot::pages({})) {
      // The widget's pages are a panel of a fixed size.
      if (page.name.startsWith(QLatin1String("menubar"))) continue;
      window.resize(wide);
      settle();
      page.prepare(rig.model());
      if (page.name.startsWith(QLatin1Char('_'))) continue;
      ++pages;
      settle();
      // What answers from other threads (the permission reads).
      grab::waitFor([] { return false; }, 300);
      for (const std::vector<QSize>& sizes : sweeps)
        for (const QString& jump : sweep(window, sizes)) found << page.name + QStringLiteral(" at ") + jump;
    }
    window.resize(wide);
    settle();
  }
  qunsetenv("APP_SNAPSHOT");
  shell::LayoutProbes::clear();
  EXPECT_GT(pages, 30);
  EXPECT_TRUE(found.isEmpty()) << found.size() << " parts moved more than " << step << " px in a step:\n"
                               << found.join(QLatin1Char('\n')).toStdString();
}

}  // namespace
}  // namespace sorvel::devtools::resize_sweep
