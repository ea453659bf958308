// Login items removed from Velocidad's list, frame by frame: the session
// analyses a test home with the built engine (the system tools it probes
// are stand-ins on PATH) and removes the items through it; the page is read
// at every repaint.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

#include <map>

#include "fake_engine.h"
#include "kit/core/feedback.h"
#include "kit/core/settings.h"
#include "kit/core/write_queue.h"
#include "stub_tools.h"
#include "ui/design/choreography.h"
#include "ui/design/tests/frames.h"
#include "ui/speed/speed_results.h"

namespace sorvel::speed {
namespace {

using design::testing::FrameRecorder;
using design::testing::letPaint;
using design::testing::springStepBound;
using design::testing::stepFrame;
using kit::testing::waitUntil;

// What one repaint shows.
struct Look {
  std::map<QString, int> tops;  // each watched widget's top, in the page
  bool quitarOnRemoved = false;
  double removedStrength = 0;
  QString notice;
  double noticeStrength = 0;
  bool answered = false;
};

double strength(const QWidget* widget) {
  if (!widget || !widget->isVisible()) return 0;
  const auto* effect = qobject_cast<const design::StepEffect*>(widget->graphicsEffect());
  return effect ? effect->look().opacity : 1.0;
}

QWidget* rowOf(StartupSection& section, const QString& id) {
  for (QWidget* row : section.rows())
    if (row->objectName() == id) return row;
  return nullptr;
}

QAbstractButton* quitarOf(QWidget* row) {
  if (!row) return nullptr;
  for (auto* button : row->findChildren<QAbstractButton*>())
    if (button->text() == QLatin1String("Quitar") && button->isVisibleTo(row)) return button;
  return nullptr;
}

design::NoticeLine* noticeOf(StartupSection& section) {
  for (auto* line : section.findChildren<design::NoticeLine*>())
    if (line->isVisibleTo(&section)) return line;
  return nullptr;
}

class SpeedRemovalFrames : public ::testing::Test {
 protected:
  SpeedRemovalFrames()
      : settings(dir.filePath(QStringLiteral("settings.json"))),
        feedback(settings, std::make_shared<kit::SoundLog>()),
        session(kit::EngineClient(QStringLiteral(SORVEL_ENGINE_PATH), home.path()), queue, feedback) {
    // No snapshots, no desktop search: the probe's two tools.
    tools.tool(QStringLiteral("snapper"), "exit 1");
    tools.tool(QStringLiteral("tracker3"), "exit 1");
  }

  QTemporaryDir dir;
  QTemporaryDir home;
  kit::testing::StubTools tools;
  kit::Settings settings;
  kit::Feedback feedback;
  kit::WriteQueue queue;
  kit::MaintenanceSession session;
};

// Removes `id` through the engine on the page and records every repaint
// from the click until everything rests.
std::vector<Look> removeAndRecord(SpeedResults& page, kit::MaintenanceSession& session, const QString& id) {
  StartupSection& section = *page.startup();
  bool answered = false;
  const auto look = [&] {
    Look l;
    l.answered = answered;
    const auto place = [&](const QString& name, const QWidget* w) {
      if (w && w->isVisibleTo(&page)) l.tops[name] = w->mapTo(&page, QPoint()).y();
    };
    for (TaskCard* card : page.cards()) place(QStringLiteral("task:") + card->objectName(), card);
    if (page.startup()) {
      place(QStringLiteral("section"), page.startup());
      if (l.tops.count(QStringLiteral("section")))
        l.tops[QStringLiteral("section:bottom")] = l.tops[QStringLiteral("section")] + page.startup()->height();
      for (QWidget* row : page.startup()->rows()) place(QStringLiteral("row:") + row->objectName(), row);
      if (design::NoticeLine* notice = noticeOf(*page.startup())) {
        place(QStringLiteral("notice"), notice);
        l.notice = notice->text();
        l.noticeStrength = strength(notice);
      }
      QWidget* removed = rowOf(*page.startup(), id);
      l.quitarOnRemoved = quitarOf(removed) != nullptr;
      l.removedStrength = strength(removed);
    }
    return l;
  };
  FrameRecorder<Look> frames(page, look);
  page.update();
  letPaint();
  QAbstractButton* quitar = quitarOf(rowOf(section, id));
  EXPECT_TRUE(quitar);
  if (!quitar) return {};
  quitar->click();
  letPaint();
  EXPECT_TRUE(waitUntil([&] { return session.removingStartup().isEmpty(); }, 30000));
  answered = true;
  for (int frame = 0; frame < 120 && !design::Animator::instance().idle(); ++frame) stepFrame();
  page.update();
  letPaint();
  return frames.frames();
}

// One removal after another, from the first, a middle and the last row,
// with the list at the top of its scroll area or scrolled to its end, the
// first without a notice and the others with the one before's: between two
// repaints no card, row or line moves more than the removal's spring moves
// it in a frame; the removed row never offers "Quitar" again once the
// engine has answered; and a new notice is not drawn at full strength while
// the row is in sight.
TEST_F(SpeedRemovalFrames, NothingJumpsOrFlashes) {
  QDir(home.path()).mkpath(QStringLiteral(".config/autostart"));
  for (const char* name : {"a", "b", "c", "d", "e", "f", "g"})
    kit::testing::writeFile(
        home.filePath(QStringLiteral(".config/autostart/%1.desktop").arg(QLatin1String(name))),
        QByteArray("[Desktop Entry]\nType=Application\nName=") + name + "\nExec=/usr/bin/" + name + "\n");
  session.analyze();
  ASSERT_TRUE(waitUntil([&] { return session.phase().is(kit::MaintenancePhaseKind::ready); }, 30000));
  ASSERT_EQ(session.startup().size(), 7u);
  SpeedResults page(session);
  page.resize(1000, 700);
  page.show();
  design::testing::grabAt(page);
  letPaint();
  ASSERT_TRUE(page.startup());

  enum class Which { first, middle, last };
  const struct {
    Which which;
    bool scrolled;
  } removals[] = {{Which::middle, false}, {Which::first, true}, {Which::last, true},
                  {Which::middle, true},  {Which::last, false}, {Which::first, false}};
  for (const auto& removal : removals) {
    SCOPED_TRACE(::testing::Message() << "row " << int(removal.which)
                                      << (removal.scrolled ? ", scrolled to the end" : ""));
    QStringList order;
    for (QWidget* row : page.startup()->rows()) order << row->objectName();
    const QString id = removal.which == Which::first    ? order.front()
                       : removal.which == Which::middle ? order[order.size() / 2]
                                                        : order.back();
    QScrollBar* bar = page.findChild<QScrollArea*>()->verticalScrollBar();
    bar->setValue(removal.scrolled ? bar->maximum() : 0);
    if (removal.scrolled) {
      ASSERT_GT(bar->maximum(), 0);
    }
    letPaint();
    const std::optional<QString> before = session.startupNotice();
    const std::vector<Look> frames = removeAndRecord(page, session, id);
    ASSERT_GT(frames.size(), 10u);
    EXPECT_EQ(static_cast<int>(session.startup().size()), order.size() - 1);

    std::map<QString, std::pair<int, int>> ends;
    std::map<QString, int> largest;
    for (std::size_t i = 0; i < frames.size(); ++i) {
      for (const auto& [name, top] : frames[i].tops) {
        if (!ends.count(name)) ends[name] = {top, top};
        ends[name].second = top;
        if (i > 0 && frames[i - 1].tops.count(name))
          largest[name] = std::max(largest[name], std::abs(top - frames[i - 1].tops.at(name)));
      }
      if (frames[i].answered) {
        EXPECT_FALSE(frames[i].quitarOnRemoved) << "repaint " << i;
      }
      if (frames[i].removedStrength > 0.02 && frames[i].notice != before.value_or(QString())) {
        EXPECT_LT(frames[i].noticeStrength, 0.98) << "repaint " << i;
      }
    }
    for (const auto& [name, step] : largest) {
      const int distance = std::abs(ends[name].second - ends[name].first);
      EXPECT_LE(step, springStepBound(design::Motion::removal, distance))
          << name.toStdString() << " went " << distance << " px, once " << step << " px between two repaints";
    }
  }
}

}  // namespace
}  // namespace sorvel::speed
