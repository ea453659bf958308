// Aplicaciones in the room the page has in a window of 980 × 640, the
// keyboard focus on a row's box or in the app's pane: a new answer of the
// session (the apps after a scan or an uninstall) leaves the focus on the
// list, not on a row that now shows another app; a pane that gives way to
// another app's gives it to the page as it starts to go.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QPointer>
#include <QTemporaryDir>

#include "kit/core/feedback.h"
#include "kit/core/settings.h"
#include "kit/core/write_queue.h"
#include "ui/apps/apps_results.h"
#include "ui/design/tests/focus_checks.h"
#include "ui/design/tests/widget_grab.h"

namespace sorvel::apps {
namespace {

using design::testing::focusInside;

TEST(AppsFocus, AnswersAndPanesLeaveTheFocusWhereItStays) {
  QTemporaryDir dir;
  kit::Settings settings(dir.filePath(QStringLiteral("settings.json")));
  kit::Feedback feedback(settings, std::make_shared<kit::SoundLog>());
  kit::WriteQueue queue;
  kit::AppsSession session(kit::EngineClient(dir.filePath(QStringLiteral("no-engine"))), queue, feedback);
  AppsActions actions{[](const kit::AppInfo&, std::function<void()> then) { then(); }};
  session.show(kit::AppsPhaseKind::ready);
  AppsResults page(session, actions);
  design::testing::showActive(page, {684, 404});
  design::testing::turnWheel(*page.column(), 1);

  // A box in view, on a row that will show another app.
  AppRow* row = nullptr;
  for (const auto& [index, shown] : page.column()->rowsInView())
    if (auto* r = static_cast<AppRow*>(shown); index > 0 && r->checkbox()->isEnabled()) row = r;
  ASSERT_TRUE(row);
  row->checkbox()->setFocus(Qt::TabFocusReason);
  kit::AppsReport fewer = *session.report();
  fewer.apps.erase(fewer.apps.begin());
  session.setReport(fewer);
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
  session.setFocusedId(other->id);
  EXPECT_EQ(focusInside(page), &page);
  design::testing::advance(2);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(old);
  EXPECT_EQ(focusInside(page), &page);
}

}  // namespace
}  // namespace sorvel::apps
