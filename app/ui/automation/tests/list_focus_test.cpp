// The tweak lists rebuilt by the session's answer while the keyboard focus
// is on one of their rows, scrolled down as far as the room the lists have
// in a window of 980 × 640 makes them: the list never builds rows while it
// replaces them, and the focus stays in the list without moving it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>

#include "fake_engine.h"
#include "kit/core/feedback.h"
#include "kit/core/settings.h"
#include "kit/core/write_queue.h"
#include "ui/automation/tweak_lists.h"
#include "ui/design/controls.h"
#include "ui/design/tests/focus_checks.h"

namespace sorvel::automation {
namespace {

using design::testing::focusInside;

// The room of a tab's list in a window of 980 × 640.
constexpr QSize tabRoom{684, 292};
constexpr int tweakCount = 16;

// The engine's listing of `tweakCount` recommended tweaks, half about
// privacy, half about the interface: those in `applied` applied and
// undoable, the others not applied.
QByteArray listingLine(const QSet<int>& applied) {
  kit::Json line = kit::Json::parse(kit::testing::resultLine(QStringLiteral("tweaks")).toStdString());
  const kit::Json model = line["tweaks"][0];
  kit::Json tweaks = kit::Json::array();
  for (int i = 0; i < tweakCount; ++i) {
    kit::Json tweak = model;
    const std::string title = "Ajuste " + std::to_string(i);
    tweak["id"] = "t" + std::to_string(i);
    tweak["category"] = i < tweakCount / 2 ? "privacy" : "interface";
    tweak["title"] = {{"es", title}, {"en", title}};
    tweak["state"] = applied.contains(i) ? "applied" : "not_applied";
    tweak["undoable"] = applied.contains(i);
    tweaks.push_back(tweak);
  }
  line["tweaks"] = tweaks;
  return kit::testing::jsonLine(line);
}

QSet<int> everyTweak() {
  QSet<int> every;
  for (int i = 0; i < tweakCount; ++i) every.insert(i);
  return every;
}

class TweakListFocus : public ::testing::Test {
 protected:
  TweakListFocus()
      : settings(dir.filePath(QStringLiteral("settings.json"))),
        feedback(settings, std::make_shared<kit::SoundLog>()),
        session(fake.client(), queue, feedback) {
    // The other listings of a refresh, as the engine answers them.
    for (const char* result : {"journal", "restore_points", "preinstalled", "startup_report"}) {
      const QString sub = QString::fromLatin1(result).remove(QStringLiteral("_report")).replace('_', '-');
      fake.setStdout(sub, kit::testing::resultLine(QString::fromLatin1(result)));
    }
  }

  // Loads the listing the engine answers with `applied` (again: the
  // listing is replaced by the answer).
  void load(const QSet<int>& applied) {
    fake.setStdout(QStringLiteral("tweaks"), listingLine(applied));
    session.load();
    ASSERT_TRUE(kit::testing::waitUntil([&] { return session.phase().is(kit::AutomationPhaseKind::ready); }));
  }

  QTemporaryDir dir;
  kit::testing::FakeEngine fake;
  kit::Settings settings;
  kit::Feedback feedback;
  kit::WriteQueue queue;
  kit::AutomationSession session;
};

// The built row of `column` showing tweak `id`.
TweakRow* builtRowOf(const LazyColumn& column, const QString& id) {
  for (QWidget* built : column.builtRows())
    if (auto* row = qobject_cast<TweakRow*>(built); row && row->tweak().id == id) return row;
  return nullptr;
}

// The first row whose top is in view, below the column's top edge.
TweakRow* firstRowInView(const LazyColumn& column) {
  const int top = column.verticalScrollBar()->value();
  for (QWidget* built : column.builtRows())
    if (auto* row = qobject_cast<TweakRow*>(built); row && row->y() > top + 8) return row;
  return nullptr;
}

// The built rows stand one under the other, none over another.
void expectRowsLaidOut(const LazyColumn& column) {
  int bottom = -1;
  for (QWidget* built : column.builtRows()) {
    EXPECT_TRUE(built->isVisibleTo(column.widget()));
    EXPECT_GT(built->y(), bottom);
    bottom = built->geometry().bottom();
  }
}

// "Deshacer" pressed with the keyboard on a row of the settings list
// scrolled down with the wheel: its spinner takes the link's place, and the
// session's answer replaces every row. The focus stays in the list, on the
// same tweak's new row once it stands, and the list stays where it was.
TEST_F(TweakListFocus, AnUndoFromTheKeyboardInAScrolledSettingsList) {
  load(everyTweak());
  SettingsList list(session);
  design::testing::showActive(list, tabRoom);
  LazyColumn& column = *list.column();
  design::testing::turnWheel(column, 3);
  const int scrolled = column.verticalScrollBar()->value();
  ASSERT_GT(scrolled, 0);
  TweakRow* row = firstRowInView(column);
  ASSERT_TRUE(row && row->undoLink()->isVisible());
  const QString id = row->tweak().id;
  row->undoLink()->setFocus(Qt::TabFocusReason);
  ASSERT_EQ(QApplication::focusWidget(), row->undoLink());

  QSet<int> applied = everyTweak();
  applied.remove(id.mid(1).toInt());
  fake.setStdout(QStringLiteral("tweaks"), listingLine(applied));
  QTest::keyClick(row->undoLink(), Qt::Key_Space);
  ASSERT_TRUE(session.working().contains(id));
  EXPECT_TRUE(focusInside(list));
  EXPECT_EQ(column.verticalScrollBar()->value(), scrolled);

  ASSERT_TRUE(kit::testing::waitUntil([&] { return session.working().isEmpty(); }));
  TweakRow* renewed = builtRowOf(column, id);
  ASSERT_TRUE(renewed);
  EXPECT_EQ(renewed->tweak().state, kit::TweakState::notApplied);
  EXPECT_EQ(focusInside(list), renewed->checkbox());
  EXPECT_EQ(column.verticalScrollBar()->value(), scrolled);
  expectRowsLaidOut(column);
}

// Each list, scrolled down, the focus on a row's check box, rebuilt by an
// answer of the session: the focus goes on in the list, on the same
// tweak's new row, and the list stays where it was.
TEST_F(TweakListFocus, AnAnswerRebuildsEachListUnderTheFocus) {
  const std::vector<std::pair<const char*, std::function<QWidget*(kit::AutomationSession&)>>> lists = {
      {"recommended", [](kit::AutomationSession& s) { return new RecommendedList(s); }},
      {"settings", [](kit::AutomationSession& s) { return new SettingsList(s); }},
  };
  for (const auto& [name, make] : lists) {
    SCOPED_TRACE(name);
    load({});
    std::unique_ptr<QWidget> list(make(session));
    design::testing::showActive(*list, tabRoom);
    LazyColumn& column = *list->findChild<LazyColumn*>();
    design::testing::turnWheel(column, 3);
    const int scrolled = column.verticalScrollBar()->value();
    ASSERT_GT(scrolled, 0);
    TweakRow* row = firstRowInView(column);
    ASSERT_TRUE(row && row->checkbox());
    const QString id = row->tweak().id;
    row->checkbox()->setFocus(Qt::TabFocusReason);
    const QPointer<TweakRow> old = row;

    load({0});
    QCoreApplication::processEvents();
    EXPECT_FALSE(old);
    TweakRow* renewed = builtRowOf(column, id);
    ASSERT_TRUE(renewed);
    EXPECT_EQ(focusInside(*list), renewed->checkbox());
    EXPECT_EQ(column.verticalScrollBar()->value(), scrolled);
    expectRowsLaidOut(column);
  }
}

}  // namespace
}  // namespace sorvel::automation
