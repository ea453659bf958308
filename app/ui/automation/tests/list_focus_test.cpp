// The automation page's lists rebuilt by the session's answer while the
// keyboard focus is on one of their rows, in the room they have in a window
// of 980 × 640 (the tweak lists scrolled down with the wheel): a list never
// makes rows while it replaces them, the focus stays in the list on the row
// made in the place of the one that held it (the next one where that row is
// gone), and the list stays where it was. Both tweak lists entered by the
// keyboard from outside them, and moved by Home and End.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <functional>
#include <memory>
#include <string_view>

#include "fake_engine.h"
#include "kit/core/feedback.h"
#include "kit/core/settings.h"
#include "kit/core/write_queue.h"
#include "ui/automation/backups_view.h"
#include "ui/automation/lighten_tab.h"
#include "ui/automation/login_switch.h"
#include "ui/automation/tweak_lists.h"
#include "ui/design/accessibility.h"
#include "ui/design/controls.h"
#include "ui/design/tests/focus_checks.h"
#include "ui/design/tests/widget_grab.h"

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

// The journal of the tweaks `ids`, in that order.
QByteArray journalLine(const QList<int>& ids) {
  kit::Json entries = kit::Json::array();
  for (int id : ids)
    entries.push_back({{"applied_at", 1700000000 + id}, {"changes", kit::Json::array()}, {"tweak_id", "t" + std::to_string(id)}});
  return kit::testing::jsonLine({{"event", "journal"}, {"journal", {{"entries", entries}, {"version", 1}}}});
}

constexpr int loginItemCount = 6;

// `loginItemCount` login items that can be switched, "Agente 0" … "Agente
// 5", all on but those in `off`.
QByteArray startupLine(const QSet<int>& off) {
  kit::Json line = kit::Json::parse(kit::testing::resultLine(QStringLiteral("startup_report")).toStdString());
  const kit::Json model = line["report"]["items"][0];
  kit::Json items = kit::Json::array();
  for (int i = 0; i < loginItemCount; ++i) {
    kit::Json item = model;
    item["id"] = "user_autostart:agent-" + std::to_string(i) + ".desktop";
    item["name"] = "Agente " + std::to_string(i);
    item["enabled"] = !off.contains(i);
    items.push_back(item);
  }
  line["report"]["items"] = items;
  return kit::testing::jsonLine(line);
}

class AutomationListFocus : public ::testing::Test {
 protected:
  AutomationListFocus()
      : settings(dir.filePath(QStringLiteral("settings.json"))),
        feedback(settings, std::make_shared<kit::SoundLog>()),
        session(fake.client(), queue, feedback) {
    // The other listings of a refresh, as the engine answers them.
    for (const char* result : {"restore_points", "preinstalled"})
      fake.setStdout(QString::fromLatin1(result).replace('_', '-'), kit::testing::resultLine(QString::fromLatin1(result)));
    answer(everyTweak());
  }

  // From now on the engine answers with these records.
  void answer(const QSet<int>& applied, const QList<int>& journal = {}, const QSet<int>& loginItemsOff = {}) {
    fake.setStdout(QStringLiteral("tweaks"), listingLine(applied));
    fake.setStdout(QStringLiteral("journal"), journalLine(journal));
    fake.setStdout(QStringLiteral("startup"), startupLine(loginItemsOff));
  }
  // Loads what the engine answers (again: the session's records are
  // replaced by the answer).
  void load() {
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

// The row of `column` made for tweak `id`.
TweakRow* madeRowOf(const design::VirtualColumn& column, const QString& id) {
  for (const auto& [index, made] : column.rowsHeld())
    if (auto* row = qobject_cast<TweakRow*>(made); row && row->tweak().id == id) return row;
  return nullptr;
}

// The first row whose top is in view, below the column's top edge.
TweakRow* firstRowInView(const design::VirtualColumn& column) {
  for (const auto& [index, shown] : column.rowsInView())
    if (auto* row = qobject_cast<TweakRow*>(shown); row && row->y() > 8) return row;
  return nullptr;
}

// The rows in view stand one under the other, none over another, and
// cover the view.
void expectRowsLaidOut(const design::VirtualColumn& column) {
  int bottom = -1000;
  const auto rows = column.rowsInView();
  ASSERT_FALSE(rows.empty());
  for (const auto& [index, row] : rows) {
    EXPECT_TRUE(row->isVisibleTo(column.viewport()));
    EXPECT_GT(row->y(), bottom);
    bottom = row->geometry().bottom();
  }
  EXPECT_LE(rows.front().second->y(), 0);
  EXPECT_GE(bottom, std::min(column.viewport()->height() - 1, column.contentHeight() - column.verticalScrollBar()->value() - 17));
}

// "Deshacer" pressed with the keyboard on a row of the settings list
// scrolled down with the wheel: its spinner takes the link's place, and the
// session's answer replaces every row. The focus stays in the list, on the
// same tweak's new row once it stands, and the list stays where it was.
TEST_F(AutomationListFocus, AnUndoFromTheKeyboardInAScrolledSettingsList) {
  load();
  SettingsList list(session);
  design::testing::showActive(list, tabRoom);
  design::VirtualColumn& column = *list.column();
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
  answer(applied);
  QTest::keyClick(row->undoLink(), Qt::Key_Space);
  ASSERT_TRUE(session.working().contains(id));
  EXPECT_TRUE(focusInside(list));
  EXPECT_EQ(column.verticalScrollBar()->value(), scrolled);

  ASSERT_TRUE(kit::testing::waitUntil([&] { return session.working().isEmpty(); }));
  TweakRow* renewed = madeRowOf(column, id);
  ASSERT_TRUE(renewed);
  EXPECT_EQ(renewed->tweak().state, kit::TweakState::notApplied);
  EXPECT_EQ(focusInside(list), renewed->checkbox());
  EXPECT_EQ(column.verticalScrollBar()->value(), scrolled);
  expectRowsLaidOut(column);
}

// Each list, scrolled down, the focus on a row's check box, rebuilt by an
// answer of the session: the focus goes on in the list, on the same
// tweak's new row, in one move (a reader hears that box, not the list on
// the way), and the list stays where it was.
TEST_F(AutomationListFocus, AnAnswerRebuildsEachTweakListUnderTheFocus) {
  const std::vector<std::pair<const char*, std::function<QWidget*(kit::AutomationSession&)>>> lists = {
      {"recommended", [](kit::AutomationSession& s) { return new RecommendedList(s); }},
      {"settings", [](kit::AutomationSession& s) { return new SettingsList(s); }},
  };
  for (const auto& [name, make] : lists) {
    SCOPED_TRACE(name);
    answer({});
    load();
    std::unique_ptr<QWidget> list(make(session));
    design::testing::showActive(*list, tabRoom);
    design::VirtualColumn& column = *list->findChild<design::VirtualColumn*>();
    design::testing::turnWheel(column, 3);
    const int scrolled = column.verticalScrollBar()->value();
    ASSERT_GT(scrolled, 0);
    TweakRow* row = firstRowInView(column);
    ASSERT_TRUE(row && row->checkbox());
    const QString id = row->tweak().id;
    row->checkbox()->setFocus(Qt::TabFocusReason);
    const QPointer<TweakRow> old = row;

    design::testing::HeardFocus heard;
    answer({0});
    load();
    QCoreApplication::processEvents();
    EXPECT_FALSE(old);
    TweakRow* renewed = madeRowOf(column, id);
    ASSERT_TRUE(renewed);
    EXPECT_EQ(focusInside(*list), renewed->checkbox());
    EXPECT_EQ(heard.landed(), QStringList{design::readerName(renewed->checkbox())});
    EXPECT_EQ(column.verticalScrollBar()->value(), scrolled);
    expectRowsLaidOut(column);
  }
}

// The recommended list, its entrance over, scrolled down with the wheel:
// the rows made for the view as it goes are drawn whole in the first
// frame; then the session's answer makes every row again, and the new rows
// stand whole at once instead of entering again.
TEST_F(AutomationListFocus, RowsMadeAfterTheListCameInShowAtOnce) {
  answer({});
  load();
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* list = new RecommendedList(session, &window);
  layout->addWidget(list, 1);
  layout->addSpacing(12);  // where the pointer rests: no row lights up under it
  design::testing::showActive(window, tabRoom + QSize(0, 12));
  QTest::mouseMove(&window, QPoint(window.width() / 2, window.height() - 4));
  design::Animator::instance().finishAll();
  design::VirtualColumn& column = *list->column();
  const int made = column.widgetsMade();
  ASSERT_LT(made, tweakCount);
  const auto enteringInView = [&] {
    QStringList out;
    for (const auto& [index, row] : column.rowsInView())
      if (row->graphicsEffect()) out << qobject_cast<TweakRow*>(row)->tweak().id;
    return out;
  };
  design::testing::turnWheel(column, 12);
  ASSERT_GT(column.widgetsMade(), made);
  EXPECT_EQ(enteringInView(), QStringList());
  const QImage first = design::testing::grabPartWay(column);
  design::Animator::instance().finishAll();
  EXPECT_EQ(first, design::testing::grabPartWay(column));

  answer({0});
  load();
  QCoreApplication::processEvents();
  EXPECT_EQ(enteringInView(), QStringList());
}

// The settings list, its category headers between the rows, in a window
// with a link under it: from the list Tab reaches every tweak's control in
// the list's order, rows not made yet included, each scrolled wholly into
// view, then the link; Shift+Tab comes back the same way.
TEST_F(AutomationListFocus, TabWalksEveryTweakOfTheSettingsList) {
  answer({1, 4, 9});  // three rows offer "Deshacer" instead of a box
  load();
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* list = new SettingsList(session, &window);
  layout->addWidget(list, 1);
  layout->addWidget(new design::LinkButton(QStringLiteral("después"), &window));
  design::testing::showActive(window, tabRoom + QSize(0, 28));
  design::VirtualColumn& column = *list->column();
  ASSERT_LT(column.widgetsMade(), column.count());
  QStringList tweaks;
  for (const kit::AutomationWords::TweakGroup& group : kit::AutomationWords::groups(session.listing()))
    for (const kit::TweakStatus& tweak : group.tweaks) tweaks << tweak.title.text();
  ASSERT_EQ(tweaks.size(), tweakCount);
  const auto name = [](QWidget* w) {
    for (QWidget* up = w; up; up = up->parentWidget())
      if (auto* row = qobject_cast<TweakRow*>(up)) return row->tweak().title.text();
    return QStringLiteral("(%1)").arg(w->metaObject()->className());
  };
  column.setFocus(Qt::OtherFocusReason);
  EXPECT_EQ(design::testing::walkWithTab(column, true, 100, name), tweaks);
  auto* out = qobject_cast<design::LinkButton*>(QApplication::focusWidget());
  ASSERT_TRUE(out);
  EXPECT_EQ(out->text(), QStringLiteral("después"));
  EXPECT_EQ(design::testing::walkWithTab(column, false, 100, name), QStringList(tweaks.rbegin(), tweaks.rend()));
}

// The recommended and the settings list, between a link before and a link
// after them, the settings list starting with a category's heading: Tab
// from the link before comes into the list at its first tweak's control,
// Shift+Tab from the link after at its last tweak's control, however far the
// list stands scrolled; End and Home move the list to its end and back.
TEST_F(AutomationListFocus, EachTweakListIsEnteredAtItsEnds) {
  answer({});
  load();
  const std::vector<std::pair<const char*, std::function<QWidget*(kit::AutomationSession&)>>> lists = {
      {"recommended", [](kit::AutomationSession& s) { return new RecommendedList(s); }},
      {"settings", [](kit::AutomationSession& s) { return new SettingsList(s); }},
  };
  const auto name = [](QWidget* w) {
    for (QWidget* up = w; up; up = up->parentWidget())
      if (auto* row = qobject_cast<TweakRow*>(up)) return row->tweak().title.text();
    return QStringLiteral("(%1)").arg(w->metaObject()->className());
  };
  for (const auto& [which, make] : lists) {
    SCOPED_TRACE(which);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* before = new design::LinkButton(QStringLiteral("antes"), &window);
    layout->addWidget(before);
    QWidget* list = make(session);
    list->setParent(&window);
    layout->addWidget(list, 1);
    auto* after = new design::LinkButton(QStringLiteral("después"), &window);
    layout->addWidget(after);
    design::testing::showActive(window, tabRoom + QSize(0, 56));
    QStringList tweaks;
    if (std::string_view(which) == "settings") {
      for (const kit::AutomationWords::TweakGroup& group : kit::AutomationWords::groups(session.listing()))
        for (const kit::TweakStatus& tweak : group.tweaks) tweaks << tweak.title.text();
    } else {
      for (const kit::TweakStatus& tweak : session.suggested()) tweaks << tweak.title.text();
    }
    ASSERT_GE(tweaks.size(), 2);
    QAbstractScrollArea& column = *list->findChild<QAbstractScrollArea*>();
    design::testing::expectEnteredAtItsEnds(column, *before, *after, tweaks.front(), tweaks.back(), name);
  }
}

// The shown controls of type `Control` under `widget` saying `text` (all
// with no text given), top to bottom.
template <class Control>
std::vector<Control*> shownControls(QWidget& widget, const QString& text = {}) {
  std::vector<Control*> out;
  for (Control* control : widget.findChildren<Control*>())
    if (control->isVisible() && (text.isEmpty() || control->text() == text)) out.push_back(control);
  std::sort(out.begin(), out.end(), [&](Control* a, Control* b) {
    return a->mapTo(&widget, QPoint()).y() < b->mapTo(&widget, QPoint()).y();
  });
  return out;
}

// "Deshacer" pressed with the keyboard on a journal entry of the backups
// tab: the row made with its spinner keeps the focus, and once the
// session's answer has taken the entry away the next entry's "Deshacer"
// has it; a screen reader hears those two, each once.
TEST_F(AutomationListFocus, AnUndoFromTheJournalGoesOnToTheNextEntry) {
  answer(everyTweak(), {3, 4, 5});
  load();
  BackupsView backups(session);
  design::testing::showActive(backups, tabRoom);
  std::vector<design::LinkButton*> links = shownControls<design::LinkButton>(backups, QStringLiteral("Deshacer"));
  ASSERT_EQ(links.size(), 3u);
  links[1]->setFocus(Qt::TabFocusReason);

  answer(everyTweak() - QSet<int>{4}, {3, 5});
  design::testing::HeardFocus heard;
  QTest::keyClick(links[1], Qt::Key_Space);
  ASSERT_TRUE(session.working().contains(QStringLiteral("t4")));
  EXPECT_TRUE(focusInside(backups));
  ASSERT_TRUE(kit::testing::waitUntil([&] { return session.working().isEmpty(); }));
  links = shownControls<design::LinkButton>(backups, QStringLiteral("Deshacer"));
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(focusInside(backups), links[1]);
  const auto* title = links[1]->parentWidget()->findChild<design::LineText*>();
  ASSERT_TRUE(title);
  EXPECT_EQ(title->text(), QStringLiteral("Ajuste 5"));
  EXPECT_EQ(heard.landed(), (QStringList{"Deshacer Ajuste 4: en curso", "Deshacer Ajuste 5"}));
}

// A login item switched off with the keyboard in the lightening tab,
// scrolled down with the wheel: its row made with the spinner keeps the
// focus, then the switch of the same item does, and the tab stays where
// it was.
TEST_F(AutomationListFocus, ALoginSwitchKeepsTheFocusThroughItsAnswer) {
  load();
  LightenTab lighten(session, nullptr);
  design::testing::showActive(lighten, tabRoom);
  design::testing::turnWheel(lighten, 1);
  const int scrolled = lighten.verticalScrollBar()->value();
  ASSERT_GT(scrolled, 0);
  std::vector<LoginSwitch*> switches = shownControls<LoginSwitch>(lighten);
  const auto inView = std::find_if(switches.begin(), switches.end(), [&](LoginSwitch* s) {
    return s->mapTo(lighten.viewport(), QPoint()).y() > 0;
  });
  ASSERT_NE(inView, switches.end());
  LoginSwitch* chosen = *inView;
  const QString name = chosen->accessibleText();
  chosen->setFocus(Qt::TabFocusReason);

  fake.setStdout(QStringLiteral("startup-toggle"),
                 kit::testing::jsonLine({{"event", "tweak_report"},
                                         {"report", {{"outcomes", {{{"id", "x"}, {"status", "applied"}}}},
                                                     {"reboot", "none"}, {"restore_point", nullptr}}}}));
  answer(everyTweak(), {}, {name.section(QLatin1Char(' '), 1).toInt()});
  QTest::keyClick(chosen, Qt::Key_Space);
  ASSERT_FALSE(session.working().isEmpty());
  EXPECT_TRUE(focusInside(lighten));
  EXPECT_EQ(lighten.verticalScrollBar()->value(), scrolled);
  ASSERT_TRUE(kit::testing::waitUntil([&] { return session.working().isEmpty(); }));
  auto* focused = qobject_cast<LoginSwitch*>(focusInside(lighten));
  ASSERT_TRUE(focused);
  EXPECT_EQ(focused->accessibleText(), name);
  EXPECT_EQ(focused->knob(), 0);
  EXPECT_EQ(lighten.verticalScrollBar()->value(), scrolled);
}

}  // namespace
}  // namespace sorvel::automation
