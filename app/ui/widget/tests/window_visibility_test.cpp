// Window visibility: silent when installed, then a report on every expose,
// hide and close of the watched window.
#include "ui/widget/window_visibility.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>

namespace sorvel::widget {
namespace {

TEST(WindowVisibility, ReportsShowHideAndCloseButNothingOnInstall) {
  QWidget window;
  window.resize(100, 100);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  std::vector<bool> reports;
  WindowVisibility visibility(&window, [&](bool visible) { reports.push_back(visible); });
  QCoreApplication::processEvents();
  EXPECT_TRUE(reports.empty());

  window.hide();
  ASSERT_FALSE(reports.empty());
  EXPECT_FALSE(reports.back());
  reports.clear();
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QCoreApplication::processEvents();
  ASSERT_FALSE(reports.empty());
  EXPECT_TRUE(reports.back());
  EXPECT_TRUE(WindowVisibility::visible(&window));
  window.close();
  EXPECT_FALSE(reports.back());
  EXPECT_FALSE(WindowVisibility::visible(&window));
}

}  // namespace
}  // namespace sorvel::widget
