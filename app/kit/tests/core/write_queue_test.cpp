/*
 * Tests WriteQueue on the FakeEngine. Queued requests run one at a time in order, and each engine
 * call is created by its factory only when its turn comes. A request cancelled while waiting ends
 * as cancelled without its call ever being made. The fixture gives each command a successful
 * result line and reduces the fake's run log to begin and end marks.
 */
#include "kit/core/write_queue.h"

#include <gtest/gtest.h>

#include "fake_engine.h"

namespace sorvel::kit {
namespace {

using testing::FakeEngine;
using testing::resultLine;
using testing::waitUntil;

class WriteQueueTest : public ::testing::Test {
 protected:
  WriteQueueTest() {
    fake.setStdout(QStringLiteral("clean"), resultLine(QStringLiteral("clean_report")));
    fake.setStdout(QStringLiteral("trash-files"), resultLine(QStringLiteral("trash_report")));
    fake.setStdout(QStringLiteral("game-mode-stop"), resultLine(QStringLiteral("game_mode_report")));
  }
  // The lines of the run log without the "ready" marks.
  QStringList beginsAndEnds() const {
    QStringList out;
    // section(' ', 0, 1) keeps the first two words, as in "begin clean".
    for (const QString& line : fake.runs()) {
      if (!line.startsWith(QLatin1String("ready "))) out << line.section(QLatin1Char(' '), 0, 1);
    }
    return out;
  }

  FakeEngine fake;
  WriteQueue queue;
  int made = 0;  // engine calls created so far
};

TEST_F(WriteQueueTest, RunsOneRequestAtATimeInOrderCreatingEachAtItsTurn) {
  const EngineClient engine = fake.client();
  auto clean = queue.enqueue<CleanReport>([&] {
    ++made;
    return engine.clean({"a"}, {}, false);
  });
  auto trash = queue.enqueue<TrashReport>([&] {
    ++made;
    return engine.trashFiles({"/h/x"});
  });
  auto stop = queue.enqueue<GameModeReport>([&] {
    ++made;
    return engine.stopGameMode();
  });
  // Only the first factory has run; the other two wait and are not yet created.
  EXPECT_EQ(made, 1);
  EXPECT_TRUE(queue.isBusy());
  EXPECT_EQ(queue.waitingCount(), 2);
  int events = 0;
  // The clean output gains one item_removed event before its result, which the onEvent handler
  // below counts.
  fake.setStdout(QStringLiteral("clean"), R"({"bytes":1,"event":"item_removed","path":"/h/a","rule_id":"a"})"
                                          "\n" +
                                              resultLine(QStringLiteral("clean_report")));
  clean.onEvent(&queue, [&](const EngineEvent&) { ++events; });

  ASSERT_TRUE(waitUntil([&] { return stop.isFinished(); }));
  EXPECT_EQ(made, 3);
  EXPECT_TRUE(clean.result().ok());
  EXPECT_EQ(clean.result().value->freedBytes, 3000u);
  EXPECT_TRUE(trash.result().ok());
  EXPECT_TRUE(stop.result().ok());
  EXPECT_EQ(events, 1);
  // Each request ends before the next begins, so the runs never overlap.
  EXPECT_EQ(beginsAndEnds(), (QStringList{"begin clean", "end clean", "begin trash-files", "end trash-files",
                                          "begin game-mode-stop", "end game-mode-stop"}));
  EXPECT_FALSE(queue.isBusy());
}

TEST_F(WriteQueueTest, ARequestCancelledWhileWaitingStartsNothing) {
  const EngineClient engine = fake.client();
  fake.setSleep(QStringLiteral("clean"), 10);
  auto clean = queue.enqueue<CleanReport>([&] {
    ++made;
    return engine.clean({"a"}, {}, false);
  });
  auto trash = queue.enqueue<TrashReport>([&] {
    ++made;
    return engine.trashFiles({"/h/x"});
  });
  auto stop = queue.enqueue<GameModeReport>([&] {
    ++made;
    return engine.stopGameMode();
  });
  std::optional<EngineResult<TrashReport>> trashEnd;
  trash.onFinished(&queue, [&](const EngineResult<TrashReport>& r) { trashEnd = r; });
  // Waiting until clean is running ensures trash is cancelled while it is still queued behind it.
  ASSERT_TRUE(waitUntil([&] { return fake.runs().contains(QStringLiteral("ready clean")); }));

  trash.cancel();
  ASSERT_TRUE(waitUntil([&] { return trashEnd.has_value(); }));
  ASSERT_TRUE(trashEnd->error.has_value());
  EXPECT_TRUE(trashEnd->error->isCancelled());
  EXPECT_FALSE(stop.isFinished());  // still behind the running clean

  // Cancelling the running clean ends it as cancelled and lets the queued stop run.
  clean.cancel();
  ASSERT_TRUE(waitUntil([&] { return stop.isFinished(); }));
  EXPECT_TRUE(clean.result().error->isCancelled());
  EXPECT_TRUE(stop.result().ok());
  // Only two factories ran: the cancelled trash never created its call, so trash-files never
  // started.
  EXPECT_EQ(made, 2);
  EXPECT_EQ(fake.started(), (QStringList{"clean", "game-mode-stop"}));
}

}  // namespace
}  // namespace sorvel::kit
