// Aplicaciones in the room the page has in a window of 980 × 640, the
// keyboard focus on a row's box or in the app's pane: a new answer of the
// session (the apps after a scan or an uninstall) leaves the focus on the
// list, not on a row that now shows another app; a pane that gives way to
// another app's gives it to the page as it starts to go. With 64 apps: the
// rows a wheel brings into view, and a walk with Tab and Shift+Tab.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QPointer>
#include <QLineEdit>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include "kit/core/feedback.h"
#include "kit/core/settings.h"
#include "kit/core/write_queue.h"
#include "ui/apps/apps_results.h"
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

// The same with 64 apps, "App 00" … "App 63": every fourth one comes with
// the system and cannot be picked.
struct ManyApps : ReadyApps {
  ManyApps() {
    kit::AppsReport report;
    for (int i = 0; i < 64; ++i) {
      kit::AppInfo app;
      app.id = QStringLiteral("/usr/share/applications/app%1.desktop").arg(i);
      app.name = QStringLiteral("App %1").arg(i, 2, 10, QLatin1Char('0'));
      app.bytes = 1'000'000 + std::uint64_t(i);
      app.removable = true;
      app.isSystem = i % 4 == 3;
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

// From the search field Tab reaches the box of every app that can be
// picked, in the list's order, each scrolled wholly into view, then leaves
// the list; Shift+Tab comes back the same way to the search field.
TEST(AppsFocus, TabWalksEveryAppThatCanBePicked) {
  ManyApps apps;
  AppsResults page(apps.session, apps.actions);
  design::testing::showActive(page, {684, 404});
  QStringList pickable;
  for (const kit::AppInfo& app : apps.session.visibleApps())
    if (kit::AppsSession::pickable(app)) pickable << app.name;
  ASSERT_EQ(pickable.size(), 48);
  const auto name = [](QWidget* w) {
    auto* box = qobject_cast<design::RoundCheckbox*>(w);
    return box ? box->accessibleText() : QStringLiteral("(%1)").arg(w->metaObject()->className());
  };
  page.search()->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(design::testing::walkWithTab(*page.column(), true, 200, name), pickable);
  EXPECT_FALSE(page.column()->isAncestorOf(QApplication::focusWidget()));
  EXPECT_EQ(design::testing::walkWithTab(*page.column(), false, 200, name),
            QStringList(pickable.rbegin(), pickable.rend()));
  EXPECT_EQ(focusInside(page), page.search());
}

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
  kit::AppsReport fewer = *apps.session.report();
  fewer.apps.erase(fewer.apps.begin());
  apps.session.setReport(fewer);
  EXPECT_EQ(focusInside(page), page.column());

  AppDetail* pane = page.detail();
  ASSERT_TRUE(pane);
  QAbstractButton* control = nullptr;
  for (QAbstractButton* button : pane->findChildren<QAbstractButton*>())
    if (button->isVisible() && button->isEnabled()) control = button;
  ASSERT_TRUE(control);
  control->setFocus(Qt::TabFocusReason);
  const QPointer<AppDetail> old = pane;
  const auto other = std::find_if(fewer.apps.begin(), fewer.apps.end(),
                                  [&](const kit::AppInfo& app) { return app.id != pane->app().id; });
  apps.session.setFocusedId(other->id);
  EXPECT_EQ(focusInside(page), &page);
  design::testing::advance(2);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(old);
  EXPECT_EQ(focusInside(page), &page);
}

}  // namespace
}  // namespace sorvel::apps
