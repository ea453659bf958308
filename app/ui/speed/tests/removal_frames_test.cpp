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
#include "ui/design/line_text.h"
#include "ui/design/tests/frames.h"
#include "ui/speed/speed_results.h"

namespace sorvel::speed {
namespace {

using design::testing::FrameRecorder;
using design::testing::letPaint;
using design::testing::movesOnSpring;
using design::testing::naturalHeight;
using design::testing::quitarOf;
using design::testing::stepFrame;
using design::testing::strength;
using design::testing::Travel;
using design::testing::travelOf;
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

QWidget* rowOf(StartupSection& section, const QString& id) {
  for (QWidget* row : section.rows())
    if (row->objectName() == id) return row;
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
  // The section, also while it leaves with its last item.
  const QPointer<StartupSection> section = page.startup();
  bool answered = false;
  const auto look = [&] {
    Look l;
    l.answered = answered;
    const auto place = [&](const QString& name, const QWidget* w, int down = 0) {
      if (w && w->isVisibleTo(&page)) l.tops[name] = w->mapTo(&page, QPoint(0, down)).y();
    };
    for (TaskCard* card : page.cards()) place(QStringLiteral("task ") + card->objectName(), card);
    if (section) {
      // A section that leaves fades out as a whole, its parts moving as
      // they will; its place is watched through the cards above it.
      const bool stays = page.startup() == section;
      place(QStringLiteral("section"), section);
      if (stays) {
        place(QStringLiteral("section's end"), section, section->height());
        for (QWidget* row : section->rows())
          place(QStringLiteral("row ") + row->objectName().section(QLatin1Char('/'), -1), row);
      }
      if (design::NoticeLine* notice = noticeOf(*section)) {
        if (stays) place(QStringLiteral("notice"), notice);
        l.notice = notice->text();
        l.noticeStrength = strength(notice);
      }
      QWidget* removed = rowOf(*section, id);
      l.quitarOnRemoved = quitarOf(removed) != nullptr;
      l.removedStrength = strength(removed);
    }
    return l;
  };
  FrameRecorder<Look> frames(page, look);
  page.update();
  letPaint();
  QAbstractButton* quitar = quitarOf(rowOf(*section, id));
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
// first without a notice and the others with the one before's, and at the
// end the only item left (the section then leaves): between two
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
  page.resize(1000, 560);
  page.show();
  design::testing::grabAt(page);
  letPaint();
  ASSERT_TRUE(page.startup());

  enum class Which { first, middle, last, only };
  const struct {
    Which which;
    bool scrolled;
  } removals[] = {{Which::middle, false}, {Which::first, true},  {Which::last, true}, {Which::middle, true},
                  {Which::last, false},   {Which::first, false}, {Which::only, true}};
  for (const auto& removal : removals) {
    SCOPED_TRACE(::testing::Message() << "row " << int(removal.which)
                                      << (removal.scrolled ? ", scrolled to the end" : ""));
    QStringList order;
    for (QWidget* row : page.startup()->rows()) order << row->objectName();
    ASSERT_EQ(order.size() == 1, removal.which == Which::only);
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
    QWidget& content = *page.findChild<QScrollArea*>()->widget();
    const int contentBefore = naturalHeight(content);
    const std::vector<Look> frames = removeAndRecord(page, session, id);
    // How far the removal moves the list's column.
    const int driven = std::abs(naturalHeight(content) - contentBefore);
    ASSERT_GT(frames.size(), 10u);
    EXPECT_EQ(static_cast<int>(session.startup().size()), order.size() - 1);

    std::map<QString, std::vector<int>> tops;  // each widget's, over the repaints it shows in
    for (std::size_t i = 0; i < frames.size(); ++i) {
      for (const auto& [name, top] : frames[i].tops) tops[name].push_back(top);
      if (frames[i].answered) {
        EXPECT_FALSE(frames[i].quitarOnRemoved) << "repaint " << i;
      }
      if (frames[i].removedStrength > 0.02 && frames[i].notice != before.value_or(QString())) {
        EXPECT_LT(frames[i].noticeStrength, 0.98) << "repaint " << i;
      }
    }
    for (const auto& [name, positions] : tops) {
      const Travel travel = travelOf(positions);
      // Moved by the column's content, which may stop short where the view
      // is scrolled to its top.
      EXPECT_TRUE(movesOnSpring(travel, design::Motion::removal, std::max(travel.distance, driven)))
          << name.toStdString();
    }
  }
}

// Login items with long names, in a window at its least width: the art
// gives way until each name shows whole, as it does on Protección.
using SpeedLoginItems = SpeedRemovalFrames;
TEST_F(SpeedLoginItems, NamesAreWholeWhereTheArtCanGiveWay) {
  QDir(home.path()).mkpath(QStringLiteral(".config/autostart"));
  const QStringList names{QStringLiteral("Actualizador automático de controladores"),
                          QStringLiteral("Sincronizador de documentos de la oficina")};
  for (int i = 0; i < names.size(); ++i)
    kit::testing::writeFile(home.filePath(QStringLiteral(".config/autostart/item%1.desktop").arg(i)),
                            "[Desktop Entry]\nType=Application\nName=" + names[i].toUtf8() + "\nExec=/usr/bin/item\n");
  session.analyze();
  ASSERT_TRUE(waitUntil([&] { return session.phase().is(kit::MaintenancePhaseKind::ready); }, 30000));
  SpeedResults page(session);
  page.show();
  // The page as wide as it stands in a window at its least size.
  design::testing::grabAt(page, {684, 560});
  ASSERT_TRUE(page.startup());
  for (const QString& name : names) {
    const design::LineText* line = nullptr;
    for (const auto* text : page.startup()->findChildren<design::LineText*>())
      if (text->text() == name) line = text;
    ASSERT_TRUE(line) << name.toStdString();
    EXPECT_EQ(line->shownText(), name) << "the art at " << page.art()->artSize();
  }
  EXPECT_LT(page.art()->artSize(), 300);
}

}  // namespace
}  // namespace sorvel::speed
