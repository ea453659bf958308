// A risky login item removed from Protección's page, frame by frame: the
// session checks a test home with the built engine and removes the item
// through it; the page is read at every repaint.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QScrollBar>
#include <QTemporaryDir>

#include <algorithm>
#include <map>

#include "fake_engine.h"
#include "kit/core/feedback.h"
#include "kit/core/settings.h"
#include "kit/core/write_queue.h"
#include "ui/design/choreography.h"
#include "ui/design/notice_line.h"
#include "ui/design/tests/frames.h"
#include "ui/protection/protection_results.h"

namespace sorvel::protection {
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
using State = kit::SecurityItem::State;

// What the system side of a check answers: every login item carries the
// three risks, so that its risk text wraps.
class CannedSystem : public kit::ProtectionSystem {
 public:
  std::vector<kit::SecurityItem> defences() override {
    std::vector<kit::SecurityItem> items;
    for (const char* id : {"sip", "gatekeeper", "filevault", "firewall", "updates", "xprotect"})
      items.push_back({QString::fromLatin1(id), QStringLiteral("Defensa ") + QLatin1String(id),
                       QStringLiteral("Detalle."),
                       QLatin1String(id) == QLatin1String("firewall") ? State::warning : State::ok, std::nullopt});
    return items;
  }
  std::vector<std::vector<kit::StartupRisk>> risks(const std::vector<kit::StartupItem>& items) override {
    return std::vector<std::vector<kit::StartupRisk>>(
        items.size(),
        {kit::StartupRisk::knownAdware, kit::StartupRisk::unsignedCode, kit::StartupRisk::hiddenLocation});
  }
  kit::AppAudit::ScanResult apps() override {
    return {12,
            {{QStringLiteral("/usr/share/applications/editor-pro.desktop"), kit::AppFinding::Issue::unsignedCode},
             {QStringLiteral("/usr/share/applications/casera.desktop"), kit::AppFinding::Issue::unidentified}}};
  }
  kit::PrivacyGrants::Grants grants() override {
    return std::vector<kit::PermissionGrant>{{"kTCCServiceCamera", "org.gnome.Cheese"},
                                             {"kTCCServiceMicrophone", "org.gnome.Cheese"}};
  }
};

// What one repaint shows.
struct Look {
  std::map<QString, int> tops;         // each watched widget's top, in the page
  std::map<QString, int> riskHeights;  // each row's risk text's height
  bool quitarOnRemoved = false;        // the removed item's row offers "Quitar"
  double removedStrength = 0;          // the removed item's row, as drawn (0: not in sight)
  QString notice;                      // the notice's text, while it shows
  bool answered = false;               // the engine has answered
};

QWidget* rowOf(StartupCard& card, const QString& id) {
  for (QWidget* row : card.rows())
    if (row->objectName() == id) return row;
  return nullptr;
}

// The wrapping risk text of a row.
const QLabel* riskText(const QWidget* row) {
  for (const QLabel* label : row->findChildren<QLabel*>())
    if (label->wordWrap()) return label;
  return nullptr;
}

class ProtectionRemovalFrames : public ::testing::Test {
 protected:
  ProtectionRemovalFrames()
      : settings(dir.filePath(QStringLiteral("settings.json"))),
        feedback(settings, std::make_shared<kit::SoundLog>()) {}

  // A test home whose autostart folder holds `names`, checked.
  std::unique_ptr<kit::ProtectionSession> checkedSession(const QStringList& names) {
    home = std::make_unique<QTemporaryDir>();
    QDir(home->path()).mkpath(QStringLiteral(".config/autostart"));
    for (const QString& name : names)
      kit::testing::writeFile(home->filePath(QStringLiteral(".config/autostart/") + name + QStringLiteral(".desktop")),
                              "[Desktop Entry]\nType=Application\nName=" + name.toUtf8() + "\nExec=" +
                                  home->filePath(QStringLiteral(".wk/")).toUtf8() + name.toUtf8() + " --silent\n");
    auto session =
        std::make_unique<kit::ProtectionSession>(kit::EngineClient(QStringLiteral(SORVEL_ENGINE_PATH), home->path()),
                                                 queue, feedback, std::make_shared<CannedSystem>());
    session->setPublishPause(0);
    session->scan();
    EXPECT_TRUE(waitUntil([&] { return session->phase().is(kit::ProtectionPhaseKind::ready); }, 30000));
    EXPECT_EQ(static_cast<int>(session->risky().size()), names.size());
    return session;
  }

  static QString idOf(const kit::ProtectionSession& session, const QString& name) {
    for (const auto& r : session.risky())
      if (r.item.name == name) return r.item.id;
    return {};
  }

  // Removes `id` through the engine on the page and records every repaint
  // from just before the click until everything rests. The row's pictures
  // are read too, wherever the row is in sight away from the art; `read`
  // counts those of its mark and of its spinner.
  static std::vector<Look> removeAndRecord(ProtectionResults& page, kit::ProtectionSession& session,
                                           const QString& id, std::pair<int, int>* read = nullptr) {
    StartupCard& card = *page.startup();
    bool answered = false;
    FrameRecorder<Look> frames(page, [&] {
      Look look;
      look.answered = answered;
      const auto place = [&](const QString& name, const QWidget* w, int down = 0) {
        if (w && w->isVisibleTo(&page)) look.tops[name] = w->mapTo(&page, QPoint(0, down)).y();
      };
      place(QStringLiteral("defences card"), page.defenses());
      place(QStringLiteral("login-items card"), page.startup());
      place(QStringLiteral("login-items card's end"), page.startup(), page.startup()->height());
      place(QStringLiteral("apps card"), page.apps());
      place(QStringLiteral("permissions card"), page.permissions());
      for (QWidget* row : card.rows()) {
        place(QStringLiteral("row ") + row->objectName().section(QLatin1Char('/'), -1), row);
        if (const QLabel* risk = riskText(row); risk && row->isVisibleTo(&page))
          look.riskHeights[row->objectName()] = risk->height();
      }
      if (card.notice()->isVisibleTo(&page)) {
        place(QStringLiteral("notice"), card.notice());
        look.notice = card.notice()->text();
      }
      for (const AllClear* line : card.findChildren<AllClear*>())
        if (line->text() == StartupCard::allClearText) place(QStringLiteral("all-clear line"), line);
      QWidget* removed = rowOf(card, id);
      look.quitarOnRemoved = quitarOf(removed) != nullptr;
      look.removedStrength = strength(removed);
      return look;
    });
    page.update();
    letPaint();
    QWidget* removed = rowOf(card, id);
    const QWidget* mark = removed ? removed->findChild<StateMark*>() : nullptr;
    // Left of the mark is the card's inset, where the row draws nothing.
    design::testing::RowPictures pictures(page, removed, mark, QRect(-6, 4, 4, 12), page.art());
    int picture = 0;
    const auto drawnAsFaded = [&] { pictures.read("picture " + std::to_string(++picture)); };
    drawnAsFaded();
    QAbstractButton* quitar = quitarOf(removed);
    EXPECT_TRUE(quitar);
    if (!quitar) return {};
    quitar->click();
    letPaint();
    drawnAsFaded();
    EXPECT_TRUE(waitUntil([&] { return session.removing().isEmpty(); }, 30000));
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

  QTemporaryDir dir;
  std::unique_ptr<QTemporaryDir> home;
  kit::Settings settings;
  kit::Feedback feedback;
  kit::WriteQueue queue;
};

// A login item removed from the first, a middle or the last row, or the
// only one (the all-clear line then takes its place), with the cards at
// the top of their scroll area or scrolled to its end, with and without an
// earlier removal's notice showing: between two repaints no card, row or
// line moves more than the removal's spring moves it in a frame over its
// way, and the rows' risk texts keep their height; the removed row is
// drawn, spinner and all, as strongly as it fades, wherever it goes.
TEST_F(ProtectionRemovalFrames, RowsAndCardsMoveOnTheRemovalSpring) {
  enum class Which { first, middle, last, only };
  const struct {
    Which which;
    bool scrolled;
    bool earlier;
  } cases[] = {{Which::first, false, false}, {Which::first, true, true},  {Which::middle, false, true},
               {Which::middle, true, false}, {Which::last, false, false}, {Which::last, true, true},
               {Which::only, false, true},   {Which::only, true, false}};
  int seenGoing = 0;
  for (const auto& [which, scrolled, earlier] : cases) {
    SCOPED_TRACE(::testing::Message() << "row " << int(which) << (scrolled ? ", scrolled to the end" : "")
                                      << (earlier ? ", an earlier notice" : ""));
    QStringList names = which == Which::only ? QStringList{"agente"} : QStringList{"agente", "backup", "clipper"};
    if (earlier) names << QStringLiteral("zz-earlier");
    auto session = checkedSession(names);
    ProtectionResults page(*session, ProtectionActions{});
    page.resize(1100, 620);
    page.show();
    design::testing::grabAt(page);
    letPaint();
    if (earlier) {
      removeAndRecord(page, *session, idOf(*session, QStringLiteral("zz-earlier")));
      ASSERT_TRUE(session->notice());
    }
    const QString id = idOf(*session, which == Which::first    ? QStringLiteral("agente")
                                      : which == Which::middle ? QStringLiteral("backup")
                                      : which == Which::last   ? QStringLiteral("clipper")
                                                               : QStringLiteral("agente"));
    if (scrolled) {
      QScrollBar* bar = page.scroller()->verticalScrollBar();
      ASSERT_GT(bar->maximum(), 0);
      bar->setValue(bar->maximum());
      letPaint();
    }
    std::pair<int, int> read;
    const std::vector<Look> frames = removeAndRecord(page, *session, id, &read);
    // Where the row was in sight when it was clicked, it is seen going.
    if (read.first > 0) {
      ++seenGoing;
      EXPECT_GE(read.first, 3) << "the row's pictures";
      EXPECT_GE(read.second, 3) << "its spinner's pictures";
    }
    ASSERT_GT(frames.size(), 10u);
    EXPECT_TRUE(
        std::none_of(session->risky().begin(), session->risky().end(), [&](const auto& r) { return r.item.id == id; }));

    std::map<QString, std::vector<int>> tops;  // each widget's, over the repaints it shows in
    for (std::size_t i = 0; i < frames.size(); ++i) {
      for (const auto& [name, top] : frames[i].tops) tops[name].push_back(top);
      if (i == 0) continue;
      for (const auto& [row, height] : frames[i].riskHeights) {
        if (frames[i - 1].riskHeights.count(row)) {
          EXPECT_EQ(height, frames[i - 1].riskHeights.at(row)) << row.toStdString() << ", repaint " << i;
        }
      }
    }
    // Each moves on the spring over its own way.
    for (const auto& [name, positions] : tops) {
      const Travel travel = travelOf(positions);
      EXPECT_TRUE(movesOnSpring(travel, design::Motion::rearrange, travel.distance)) << name.toStdString();
    }
  }
  EXPECT_GE(seenGoing, 4);
}

// Once the engine has answered, no repaint shows the removed item's row
// with its "Quitar" again: it goes out with the spinner it had.
TEST_F(ProtectionRemovalFrames, NoRepaintAfterTheAnswerOffersQuitarAgain) {
  auto session = checkedSession({"agente", "backup", "clipper"});
  ProtectionResults page(*session, ProtectionActions{});
  page.resize(1100, 620);
  page.show();
  design::testing::grabAt(page);
  letPaint();
  const std::vector<Look> frames = removeAndRecord(page, *session, idOf(*session, QStringLiteral("backup")));
  ASSERT_GT(frames.size(), 10u);
  int answeredRepaints = 0;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    if (!frames[i].answered) continue;
    ++answeredRepaints;
    EXPECT_FALSE(frames[i].quitarOnRemoved) << "repaint " << i;
  }
  EXPECT_GT(answeredRepaints, 10);
}

// The brightest pixel of `widget`'s rectangle in `page` (one of its
// ancestors) as drawn now.
int brightest(QWidget& page, const QWidget* widget) {
  const QImage image = design::testing::grabPartWay(page);
  const QRect box(widget->mapTo(&page, QPoint()), widget->size());
  int best = 0;
  for (int y = std::max(0, box.top()); y <= std::min(image.height() - 1, box.bottom()); ++y)
    for (int x = std::max(0, box.left()); x <= std::min(image.width() - 1, box.right()); ++x)
      best = std::max(best, image.pixelColor(x, y).lightness());
  return best;
}

// With an earlier removal's notice showing, the new notice is not drawn at
// full strength while the removed row is still in sight: it comes once the
// row has gone, fading in.
TEST_F(ProtectionRemovalFrames, ANewNoticeWaitsForItsRowToLeave) {
  auto session = checkedSession({"agente", "backup", "clipper"});
  ProtectionResults page(*session, ProtectionActions{});
  page.resize(1100, 900);
  page.show();
  design::testing::grabAt(page);
  letPaint();
  StartupCard& card = *page.startup();
  removeAndRecord(page, *session, idOf(*session, QStringLiteral("clipper")));
  const QString earlier = session->notice().value_or(QString());
  ASSERT_FALSE(earlier.isEmpty());
  const int full = brightest(card, card.notice());

  const QString id = idOf(*session, QStringLiteral("agente"));
  quitarOf(rowOf(card, id))->click();
  ASSERT_TRUE(waitUntil([&] { return session->removing().isEmpty(); }, 30000));
  const QString later = session->notice().value_or(QString());
  ASSERT_NE(later, earlier);
  int inSight = 0;
  for (int frame = 0; frame < 120 && !design::Animator::instance().idle(); ++frame) {
    letPaint();
    if (strength(rowOf(card, id)) > 0.02) {
      ++inSight;
      if (card.notice()->isVisible() && card.notice()->text() == later) {
        EXPECT_LT(brightest(card, card.notice()), full - 20) << "frame " << frame;
      }
    }
    stepFrame();
  }
  EXPECT_GT(inSight, 5);
  letPaint();
  EXPECT_EQ(card.notice()->text(), later);
  EXPECT_GE(brightest(card, card.notice()), full - 2);
}

// Whatever the card's width, a row's risk text keeps its lines when
// "Quitar" turns into the spinner and back: the action's place keeps its
// size.
TEST_F(ProtectionRemovalFrames, TheRiskTextKeepsItsLinesWhenQuitarTurnsIntoTheSpinner) {
  auto session = checkedSession({"agente"});
  const QString id = idOf(*session, QStringLiteral("agente"));
  StartupCard card(*session, ProtectionActions{});
  card.show();
  for (int width = 300; width <= 620; width += 2) {
    SCOPED_TRACE(width);
    session->setRemoving({});
    card.resize(width, card.heightForWidth(width));
    letPaint();
    const QLabel* risk = riskText(rowOf(card, id));
    ASSERT_TRUE(risk);
    const QSize before = risk->size();
    session->setRemoving({id});
    card.resize(width, card.heightForWidth(width));
    letPaint();
    ASSERT_EQ(quitarOf(rowOf(card, id)), nullptr);
    EXPECT_EQ(riskText(rowOf(card, id))->size(), before);
  }
}

}  // namespace
}  // namespace sorvel::protection
