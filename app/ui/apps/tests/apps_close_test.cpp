// Aplicaciones' "Cerrar <app>": the closer's answer may come seconds later
// (it waits for the application to go), after the page and its session
// have gone. Under the sanitizers too: a session used after it went shows
// as such there.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

#include "kit/core/feedback.h"
#include "kit/core/settings.h"
#include "kit/core/write_queue.h"
#include "ui/apps/apps_results.h"

namespace sorvel::apps {
namespace {

TEST(AppsClose, AnAnswerThatComesAfterTheSessionHasGoneTouchesNothing) {
  QTemporaryDir dir;
  kit::Settings settings{dir.filePath(QStringLiteral("settings.json"))};
  kit::Feedback feedback{settings, std::make_shared<kit::SoundLog>()};
  kit::WriteQueue queue;
  auto session = std::make_unique<kit::AppsSession>(kit::EngineClient(dir.filePath(QStringLiteral("no-engine"))),
                                                    queue, feedback);
  session->show(kit::AppsPhaseKind::ready);
  for (const kit::AppInfo& app : session->report()->apps)
    if (app.name == QLatin1String("Microsoft Excel")) session->setFocusedId(app.id);  // it runs, the closer reaches it
  std::function<void()> answer;
  AppsActions actions{[&](const kit::AppInfo&, std::function<void()> then) { answer = std::move(then); }};
  auto page = std::make_unique<AppsResults>(*session, actions);
  page->resize(1000, 700);
  page->show();
  ASSERT_TRUE(page->detail());
  ASSERT_EQ(page->detail()->app().name, QStringLiteral("Microsoft Excel"));
  ASSERT_TRUE(page->detail()->closeButton());
  QTest::mouseClick(page->detail()->closeButton(), Qt::LeftButton);
  ASSERT_TRUE(answer);

  // The answer while the session lives scans again; once it has gone, nothing.
  const std::function<void()> kept = answer;
  answer();
  EXPECT_TRUE(session->phase().is(kit::AppsPhaseKind::scanning));
  page.reset();
  session.reset();
  kept();
}

}  // namespace
}  // namespace sorvel::apps
