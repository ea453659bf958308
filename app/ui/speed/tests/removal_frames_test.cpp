// Login items removed from Velocidad's list, frame by frame: the session
// analyses a test home with the built engine (the system tools it probes
// are stand-ins on PATH) and removes the items through it; the page is read
// at every repaint.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QPointer>
#include <QScrollArea>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>

#include <array>
#include <map>

#include "fake_engine.h"
#include "kit/core/feedback.h"
#include "kit/core/settings.h"
#include "kit/core/write_queue.h"
#include "stub_tools.h"
#include "ui/design/choreography.h"
#include "ui/design/icon_tile.h"
#include "ui/design/line_text.h"
#include "ui/design/tests/frames.h"
#include "ui/speed/speed_results.h"

namespace sorvel::speed {
namespace {

using design::testing::FrameRecorder;
using design::testing::letPaint;
using design::testing::movesOnSpring;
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

// How many of the window's pictures showed the removed row's tile, and
// its spinner, where they were read (see RowPictures).
struct Read {
  int tiles = 0;
  int spinners = 0;
};

// Removes `id` through the engine on the page and records every repaint
// from the click until everything rests. The row's pictures are read too,
// wherever the row is in sight away from the art; `read` counts them.
std::vector<Look> removeAndRecord(SpeedResults& page, kit::MaintenanceSession& session, const QString& id,
                                  Read* read = nullptr) {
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
  // The row as drawn before the click: the measure of every later picture.
  const QPointer<QWidget> removed = rowOf(*section, id);
  // The room left of the tile is the row's own margin, where it draws nothing.
  const QWidget* tile = removed ? removed->findChild<design::IconTile*>() : nullptr;
  design::testing::RowPictures pictures(page, removed, tile, tile ? QRect(-6, 4, 4, tile->height() - 8) : QRect(),
                                        page.art());
  int picture = 0;
  const auto drawnAsFaded = [&] { pictures.read("picture " + std::to_string(++picture)); };
  drawnAsFaded();
  QAbstractButton* quitar = quitarOf(removed);
  EXPECT_TRUE(quitar);
  if (!quitar) return {};
  quitar->click();
  letPaint();
  drawnAsFaded();
  EXPECT_TRUE(waitUntil([&] { return session.removingStartup().isEmpty(); }, 30000));
  answered = true;
  letPaint();
  drawnAsFaded();
  for (int frame = 0; frame < 120 && !design::Animator::instance().idle(); ++frame) {
    stepFrame();
    drawnAsFaded();
  }
  page.update();
  letPaint();
  if (read) *read = {pictures.leadsRead(), pictures.spinnersRead()};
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
  int seenGoing = 0;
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
    Read read;
    const std::vector<Look> frames = removeAndRecord(page, session, id, &read);
    // Where the row was in sight when it was clicked, it is seen going.
    if (read.tiles > 0) {
      ++seenGoing;
      EXPECT_GE(read.tiles, 3) << "the row's pictures";
      EXPECT_GE(read.spinners, 3) << "its spinner's pictures";
    }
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
    // Each moves on the spring over its own way, also where the view
    // scrolled to its end comes back to its top as the list shortens.
    for (const auto& [name, positions] : tops) {
      const Travel travel = travelOf(positions);
      EXPECT_TRUE(movesOnSpring(travel, design::Motion::rearrange, travel.distance)) << name.toStdString();
    }
  }
  EXPECT_GE(seenGoing, 4);
}

// The last removable item, with items of the system listed below it: the
// section stays, its row goes out as any other while the system rows
// close its place on the spring.
TEST_F(SpeedRemovalFrames, TheLastRemovableItemLeavesTheSystemItems) {
  const QDir autostart(home.filePath(QStringLiteral(".config/autostart")));
  autostart.mkpath(QStringLiteral("."));
  kit::testing::writeFile(autostart.filePath(QStringLiteral("mine.desktop")),
                          "[Desktop Entry]\nType=Application\nName=Mine\nExec=/usr/bin/mine\n");
  // Links, not files of the user's: listed, never removable.
  for (const char* name : {"sys1", "sys2"}) {
    const QString target = home.filePath(QStringLiteral("%1.desktop").arg(QLatin1String(name)));
    kit::testing::writeFile(target, QByteArray("[Desktop Entry]\nType=Application\nName=") + name +
                                        "\nExec=/usr/bin/" + name + "\n");
    ASSERT_TRUE(QFile::link(target, autostart.filePath(QStringLiteral("%1.desktop").arg(QLatin1String(name)))));
  }
  session.analyze();
  ASSERT_TRUE(waitUntil([&] { return session.phase().is(kit::MaintenancePhaseKind::ready); }, 30000));
  ASSERT_EQ(session.startup().size(), 3u);
  // Tall enough to show the whole section unscrolled.
  SpeedResults page(session);
  page.resize(1000, 900);
  page.show();
  design::testing::grabAt(page);
  letPaint();
  ASSERT_TRUE(page.startup());
  const QString id = page.startup()->rows().front()->objectName();
  Read read;
  const std::vector<Look> frames = removeAndRecord(page, session, id, &read);
  // The row slides out to the leading edge, fading: its tile and its
  // spinner are read until they are too faint or reach the art.
  EXPECT_GE(read.tiles, 3) << "the row's pictures";
  EXPECT_GE(read.spinners, 3) << "its spinner's pictures";
  ASSERT_GT(frames.size(), 10u);
  ASSERT_TRUE(page.startup());
  EXPECT_EQ(page.startup()->counts(), QStringLiteral("2 elementos · 0 los puedes quitar"));
  std::map<QString, std::vector<int>> tops;
  for (const Look& look : frames)
    for (const auto& [name, top] : look.tops) tops[name].push_back(top);
  for (const auto& [name, positions] : tops) {
    if (!name.startsWith(QStringLiteral("row ")) || name.endsWith(id.section(QLatin1Char('/'), -1))) continue;
    const Travel travel = travelOf(positions);
    EXPECT_GT(travel.distance, 40) << name.toStdString();
    EXPECT_TRUE(movesOnSpring(travel, design::Motion::rearrange, travel.distance)) << name.toStdString();
  }
}

// Login items with names that show whole beside the whole art, in a window
// at its least width: the art gives way until each name shows whole, as it
// does on Protección (the column may keep the width it has at the default
// size).
using SpeedLoginItems = SpeedRemovalFrames;
TEST_F(SpeedLoginItems, NamesAreWholeWhereTheArtCanGiveWay) {
  QDir(home.path()).mkpath(QStringLiteral(".config/autostart"));
  const QStringList names{QStringLiteral("Actualizador de controladores"),
                          QStringLiteral("Sincronizador de la oficina")};
  for (int i = 0; i < names.size(); ++i)
    kit::testing::writeFile(home.filePath(QStringLiteral(".config/autostart/item%1.desktop").arg(i)),
                            "[Desktop Entry]\nType=Application\nName=" + names[i].toUtf8() + "\nExec=/usr/bin/item\n");
  session.analyze();
  ASSERT_TRUE(waitUntil([&] { return session.phase().is(kit::MaintenancePhaseKind::ready); }, 30000));
  SpeedResults page(session);
  page.show();
  // The page as wide as it stands in a window at its default size, then at
  // its least.
  for (const int width : {884, 684}) {
    SCOPED_TRACE(width);
    design::testing::grabAt(page, {width, 560});
    ASSERT_TRUE(page.startup());
    for (const QString& name : names) {
      const design::LineText* line = nullptr;
      for (const auto* text : page.startup()->findChildren<design::LineText*>())
        if (text->text() == name) line = text;
      ASSERT_TRUE(line) << name.toStdString();
      EXPECT_EQ(line->shownText(), name) << "the art at " << page.art()->artSize();
    }
  }
  EXPECT_LT(page.art()->artSize(), 300);
}

}  // namespace
}  // namespace sorvel::speed

