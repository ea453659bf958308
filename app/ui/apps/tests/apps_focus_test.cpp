// Aplicaciones in the room the page has in a window of 980 × 640, the
// keyboard focus on a row's box or in the app's pane: a new answer of the
// session (the apps after a scan or an uninstall) leaves the focus on the
// list, not on a row that now shows another app; a pane that gives way
// hands it on to something named (the same control of the same app's new
// pane, else the row of the app now shown). With 64 apps: the
// rows a wheel brings into view. With 150: every app walked with Tab and
// Shift+Tab, focused with Space or Return, and the list entered from
// outside at its ends and moved by Home and End.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QPointer>
#include <QLineEdit>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "kit/core/feedback.h"
#include "kit/core/settings.h"
#include "kit/core/write_queue.h"
#include "ui/apps/apps_results.h"
#include "ui/design/accessibility.h"
#include "ui/design/controls.h"
#include "ui/design/tests/focus_checks.h"
#include "ui/design/tests/widget_grab.h"

namespace sorvel::apps {
namespace {

using design::testing::focusInside;

// Aplicaciones' session, ready with the apps of its presets; it never
// reaches an engine, and an uninstall ends at once.
struct ReadyApps {
  ReadyApps() { session.show(kit::AppsPhaseKind::ready); }
  QTemporaryDir dir;
  kit::Settings settings{dir.filePath(QStringLiteral("settings.json"))};
  kit::Feedback feedback{settings, std::make_shared<kit::SoundLog>()};
  kit::WriteQueue queue;
  kit::AppsSession session{kit::EngineClient(dir.filePath(QStringLiteral("no-engine"))), queue, feedback};
  AppsActions actions{[](const kit::AppInfo&, std::function<void()> then) { then(); }};
};

// The same with `count` apps, "App 00" … "App 63" for 64: every fourth
// one comes with the system, and with `someOpen` every seventh from the
// second is open; neither can be picked.
struct ManyApps : ReadyApps {
  explicit ManyApps(int count = 64, bool someOpen = false) {
    kit::AppsReport report;
    for (int i = 0; i < count; ++i) {
      kit::AppInfo app;
      app.id = QStringLiteral("/usr/share/applications/app%1.desktop").arg(i);
      app.name = QStringLiteral("App %1").arg(i, count > 100 ? 3 : 2, 10, QLatin1Char('0'));
      app.bytes = 1'000'000 + std::uint64_t(i);
      app.removable = true;
      app.isSystem = i % 4 == 3;
      app.isRunning = someOpen && i % 7 == 1;
      report.apps.push_back(app);
      report.totalBytes += app.bytes;
    }
    session.setReport(report);
  }
};

// Once the page has come in, a wheel scroll down the list: the rows it
// brings into view are drawn whole in the very next frame, not left empty
// while each waits for its entrance.
TEST(AppsFocus, RowsAWheelBringsIntoViewAreWholeAtOnce) {
  ManyApps apps;
  AppsResults page(apps.session, apps.actions);
  design::testing::showActive(page, {684, 404});
  // The pointer rests away from the list: no row lights up under it.
  QTest::mouseMove(&page, QPoint(page.width() - 4, page.height() - 4));
  design::Animator::instance().finishAll();
  design::VirtualColumn& column = *page.column();
  QSet<int> before;
  for (const auto& [index, row] : column.rowsInView()) before.insert(index);
  design::testing::turnWheel(column, 3);
  const QImage first = design::testing::grabPartWay(column);
  design::Animator::instance().finishAll();
  const QImage resting = design::testing::grabPartWay(column);
  int arrived = 0;
  for (const auto& [index, row] : column.rowsInView()) {
    if (before.contains(index)) continue;
    ++arrived;
    const QRect r = row->geometry().intersected(column.viewport()->rect());
    EXPECT_EQ(first.copy(r), resting.copy(r)) << "row " << index;
  }
  EXPECT_GE(arrived, 3);
}

// Aplicaciones in the room it has in a window of 980 × 640, with a link
// after it. The window counts the keys nothing inside it took: in the main
// window Return presses the action orb.
struct AppsWindow : QWidget {
  explicit AppsWindow(ReadyApps& apps) : page(new AppsResults(apps.session, apps.actions, this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page, 1);
    after = new design::LinkButton(QStringLiteral("después"), this);
    layout->addWidget(after);
    design::testing::showActive(*this, {684, 404 + 28});
  }
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() != Qt::Key_Shift) unclaimed << event->key();
  }

  AppsResults* page;
  design::LinkButton* after;
  QList<int> unclaimed;
};

// What the keyboard is on in a row: the app's name on its button, with
// " (casilla)" on its box.
QString appStop(QWidget* w) {
  for (QWidget* up = w; up; up = up->parentWidget())
    if (auto* row = qobject_cast<AppRow*>(up))
      return row->app().name + (w == row->checkbox() ? QStringLiteral(" (casilla)") : QString());
  return QStringLiteral("(%1)").arg(w->metaObject()->className());
}

// 150 apps, some with the system, some open. From the search field Tab
// reaches every app in the list's order, each scrolled wholly into view: the
// box of one that can be picked, then the button that shows it in the pane,
// and then leaves the list; Shift+Tab comes back the same way to the search
// field. Space and Return on an app's button show that app in the pane, the
// focus staying on the button.
TEST(AppsFocus, EveryAppIsReachedByTabAndShiftTabAndShownWithSpaceOrReturn) {
  ManyApps apps(150, true);
  AppsWindow w(apps);
  QStringList stops;
  for (const kit::AppInfo& app : apps.session.visibleApps()) {
    if (kit::AppsSession::pickable(app)) stops << app.name + QStringLiteral(" (casilla)");
    stops << app.name;
  }
  ASSERT_EQ(stops.size(), 150 + 96);
  design::VirtualColumn& column = *w.page->column();
  w.page->search()->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(design::testing::walkWithTab(column, true, 400, appStop), stops);
  EXPECT_EQ(focusInside(w), w.after);
  EXPECT_EQ(design::testing::walkWithTab(column, false, 400, appStop), QStringList(stops.rbegin(), stops.rend()));
  EXPECT_EQ(focusInside(w), w.page->search());

  // "App 000" and "App 002" can be picked: their box, then their button;
  // "App 001" is open and "App 003" comes with the system: their button
  // alone.
  const std::vector<kit::AppInfo> shown = apps.session.visibleApps();
  const struct {
    Qt::Key key;
    std::size_t app;
    int tabs;
  } presses[] = {{Qt::Key_Space, 0, 2}, {Qt::Key_Return, 1, 1}, {Qt::Key_Enter, 2, 2}, {Qt::Key_Space, 3, 1}};
  for (const auto& [key, app, tabs] : presses) {
    SCOPED_TRACE(shown[app].name.toStdString());
    for (int n = 0; n < tabs; ++n) design::testing::press(Qt::Key_Tab);
    QWidget* button = focusInside(w);
    ASSERT_TRUE(button);
    ASSERT_EQ(appStop(button), shown[app].name);
    design::testing::press(key);
    EXPECT_EQ(apps.session.focusedId(), shown[app].id);
    ASSERT_TRUE(w.page->detail());
    EXPECT_EQ(w.page->detail()->app().id, shown[app].id);
    EXPECT_EQ(focusInside(w), button);
  }
  EXPECT_EQ(w.unclaimed, QList<int>());
}

// Tab from the search field comes into the list at its first app's box,
// Shift+Tab from the link after it at its last app's button, however far the
// list stands scrolled; End and Home move it to its end and back.
TEST(AppsFocus, TheListIsEnteredAtItsEnds) {
  ManyApps apps(150, true);
  AppsWindow w(apps);
  design::testing::expectEnteredAtItsEnds(*w.page->column(), *w.page->search(), *w.after,
                                          QStringLiteral("App 000 (casilla)"), QStringLiteral("App 149"), appStop);
}

// An app with forty leftovers shown in the pane, in the room of a window of
// 980 × 640: Shift+Tab from the link after the page wraps round into the
// pane's list of leftovers at its last box, and Tab from the stop before
// the list comes into it at its first, each scrolled wholly into the list's
// view however the list stood; Tab among the boxes keeps each one in view.
TEST(AppsFocus, ALeftoverTheKeyboardComesToIsScrolledIntoView) {
  ReadyApps apps;
  kit::AppsReport report = *apps.session.report();
  auto app = std::find_if(report.apps.begin(), report.apps.end(), kit::AppsSession::pickable);
  ASSERT_NE(app, report.apps.end());
  app->leftovers.clear();
  for (int i = 0; i < 40; ++i)
    app->leftovers.push_back({QStringLiteral("/home/u/.cache/app/part-%1").arg(i, 2, 10, QLatin1Char('0')),
                              QStringLiteral("Caché"), 1000, QStringLiteral("app_id")});
  apps.session.setReport(report);
  apps.session.setFocusedId(app->id);
  AppsWindow w(apps);
  AppDetail* pane = w.page->detail();
  ASSERT_TRUE(pane);
  const std::vector<design::RoundCheckbox*>& boxes = pane->leftoverBoxes();
  ASSERT_EQ(boxes.size(), 40u);
  // The list that scrolls the leftovers.
  QScrollArea* list = nullptr;
  for (QWidget* up = boxes.front()->parentWidget(); up && !list; up = up->parentWidget())
    list = qobject_cast<QScrollArea*>(up);
  ASSERT_TRUE(list);
  QScrollBar* bar = list->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0) << "the leftovers fit: nothing to scroll";
  const auto inView = [&](QWidget* box) {
    const QRect at(box->mapTo(list->viewport(), QPoint(0, 0)), box->size());
    return list->viewport()->rect().contains(at);
  };
  // The stop before the list.
  boxes.front()->setFocus(Qt::OtherFocusReason);
  design::testing::press(Qt::Key_Backtab, Qt::ShiftModifier);
  QWidget* before = QApplication::focusWidget();
  ASSERT_TRUE(before && !list->isAncestorOf(before));

  for (const int stood : {0, bar->maximum() / 2}) {
    SCOPED_TRACE(stood);
    bar->setValue(stood);
    w.after->setFocus(Qt::OtherFocusReason);
    design::testing::press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), boxes.back());
    EXPECT_TRUE(inView(boxes.back()));
    bar->setValue(bar->maximum() - stood);
    before->setFocus(Qt::OtherFocusReason);
    design::testing::press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), boxes.front());
    EXPECT_TRUE(inView(boxes.front()));
  }
  for (std::size_t i = 1; i < boxes.size(); ++i) {
    design::testing::press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), boxes[i]);
    EXPECT_TRUE(inView(boxes[i])) << i;
  }
}

// A new answer while the focus is on a row's box moves it once, to the box
// of the same app, not on the row that now shows another app nor on the
// list. A pane that gives way while the
// focus is in it hands it on, in one move, to something a reader names: the
// same control of the same app's new pane, else the row of the app now
// shown (its button says the app's name and that it is the one shown),
// never the page. Where the focus is elsewhere (the search field, a row's
// button) it stays there.
TEST(AppsFocus, AnswersAndPanesLeaveTheFocusWhereItStays) {
  ReadyApps apps;
  AppsResults page(apps.session, apps.actions);
  design::testing::showActive(page, {684, 404});
  design::testing::turnWheel(*page.column(), 1);

  // A box in view, on a row that will show another app.
  AppRow* row = nullptr;
  for (const auto& [index, shown] : page.column()->rowsInView())
    if (auto* r = static_cast<AppRow*>(shown); index > 0 && r->checkbox()->isEnabled()) row = r;
  ASSERT_TRUE(row);
  row->checkbox()->setFocus(Qt::TabFocusReason);
  const QString named = design::readerName(row->checkbox());
  kit::AppsReport fewer = *apps.session.report();
  fewer.apps.erase(fewer.apps.begin());
  {
    design::testing::HeardFocus moves;
    apps.session.setReport(fewer);
    EXPECT_EQ(design::readerName(focusInside(page)), named);
    EXPECT_EQ(moves.landed(), QStringList{named});
  }

  // The row button showing `app`, made and in view, else none.
  const auto buttonOf = [&](const kit::AppInfo& app) -> QWidget* {
    for (const auto& [index, shown] : page.column()->rowsInView())
      if (auto* r = static_cast<AppRow*>(shown); r->app().id == app.id && r->isVisible()) return r->button();
    return nullptr;
  };
  const auto otherThanShown = [&] {
    return *std::find_if(fewer.apps.begin(), fewer.apps.end(),
                         [&](const kit::AppInfo& app) { return app.id != page.detail()->app().id; });
  };

  // The same app's pane made again with new facts about it, the focus on
  // its second leftover: the new pane's second leftover.
  AppDetail* pane = page.detail();
  ASSERT_TRUE(pane);
  ASSERT_GE(pane->leftoverBoxes().size(), 2u);
  pane->leftoverBoxes()[1]->setFocus(Qt::TabFocusReason);
  QPointer<AppDetail> old = pane;
  const auto shownApp = std::find_if(fewer.apps.begin(), fewer.apps.end(),
                                     [&](const kit::AppInfo& app) { return app.id == pane->app().id; });
  shownApp->bytes += 1000;
  auto heard = std::make_unique<design::testing::HeardFocus>();
  apps.session.setReport(fewer);
  ASSERT_TRUE(page.detail() && page.detail() != pane);
  EXPECT_EQ(focusInside(page), page.detail()->leftoverBoxes()[1]);
  EXPECT_EQ(heard->landed(), QStringList{design::readerName(page.detail()->leftoverBoxes()[1])});

  // Another app's pane: the focus on any control of the pane goes to the
  // row of the app now shown, and stays there once the old pane is gone.
  pane = page.detail();
  QAbstractButton* control = nullptr;
  for (QAbstractButton* button : pane->findChildren<QAbstractButton*>())
    if (button->isVisible() && button->isEnabled()) control = button;
  ASSERT_TRUE(control);
  control->setFocus(Qt::TabFocusReason);
  old = pane;
  const kit::AppInfo other = otherThanShown();
  heard = std::make_unique<design::testing::HeardFocus>();
  apps.session.setFocusedId(other.id);
  QWidget* landed = focusInside(page);
  ASSERT_TRUE(landed);
  EXPECT_EQ(landed, buttonOf(other)) << appStop(landed).toStdString();
  EXPECT_EQ(heard->landed(), QStringList{design::readerName(landed)});
  heard.reset();
  design::testing::advance(2);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(old);
  EXPECT_EQ(focusInside(page), landed);

  // Elsewhere, the focus stays where it is while the pane gives way.
  for (QWidget* stays : {static_cast<QWidget*>(page.search()), buttonOf(other)}) {
    ASSERT_TRUE(stays);
    SCOPED_TRACE(stays->metaObject()->className());
    stays->setFocus(Qt::TabFocusReason);
    apps.session.setFocusedId(otherThanShown().id);
    EXPECT_EQ(focusInside(page), stays);
  }
}

}  // namespace
}  // namespace sorvel::apps
