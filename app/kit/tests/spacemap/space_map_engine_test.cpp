// The space map session against the real engine on a test home: measure,
// walk below the measured depth, and move a file and a folder to the test
// home's own Trash. HOME and XDG_DATA_HOME point into temp folders as well,
// so nothing can reach the account's own Trash.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "fake_engine.h"
#include "kit/core/feedback.h"
#include "kit/core/history.h"
#include "kit/core/settings.h"
#include "kit/core/write_queue.h"
#include "kit/spacemap/space_map_session.h"
#include "test_env.h"

namespace sorvel::kit {
namespace {

using testing::waitUntil;

// Collects what trashSelected reports: freed bytes and removed counts add up across calls, and
// only the last ids are kept.
class Records : public ModelContextProvider {
 public:
  void record(std::uint64_t freed, std::int64_t removed, const QStringList& ids) override {
    freedBytes += freed;
    removedCount += removed;
    lastIds = ids;
  }
  std::uint64_t freedBytes = 0;
  std::int64_t removedCount = 0;
  QStringList lastIds;
};

// Skips "other" nodes, so a bucket can never stand in for a real child of the same name.
const LensNode* childNamed(const LensNode& node, const QString& name) {
  for (const LensNode& c : node.children) {
    if (c.name == name && !c.isOther()) return &c;
  }
  return nullptr;
}

TEST(SpaceMapEngine, MeasuresWalksDownAndMovesAFileAndAFolder) {
  QTemporaryDir home, account;
  ASSERT_TRUE(home.isValid() && account.isValid());
  // HOME and the data folder point into account, which is not the scanned home, so the check at
  // the end shows that no Trash was made there.
  testing::EnvVar homeVar("HOME", account.path().toUtf8());
  testing::EnvVar dataVar("XDG_DATA_HOME", account.filePath(QStringLiteral("share")).toUtf8());
  const auto write = [&](const QString& rel, qsizetype bytes) {
    QDir().mkpath(QFileInfo(home.filePath(rel)).path());
    testing::writeFile(home.filePath(rel), QByteArray(bytes, 'x'));
  };
  // A file five folders deep, so the walk down must go below the depth the first measurement
  // reached.
  write(QStringLiteral("Documents/one/two/three/four/deep.bin"), 64 * 1024);
  // Old holds 256 + 128 = 384 KiB and notes.txt 32 KiB, 416 KiB in all, which is the lower bound
  // checked after trashing.
  write(QStringLiteral("Old/a.bin"), 256 * 1024);
  write(QStringLiteral("Old/b.bin"), 128 * 1024);
  write(QStringLiteral("notes.txt"), 32 * 1024);

  QTemporaryDir dir;
  Settings settings(dir.filePath(QStringLiteral("settings.json")));
  auto sounds = std::make_shared<SoundLog>();
  Feedback feedback(settings, sounds);
  WriteQueue queue;
  // The session runs the real engine binary on the test home and shares the write queue and
  // feedback built above.
  SpaceMapSession session(EngineClient(QStringLiteral(SORVEL_ENGINE_PATH), home.path()), queue, feedback);

  session.scan();
  ASSERT_TRUE(waitUntil([&] { return !session.phase().is(SpaceMapPhaseKind::scanning); }, 60000));
  // Any outcome other than ready fails, and the session's failure text is printed.
  ASSERT_TRUE(session.phase().is(SpaceMapPhaseKind::ready)) << session.phase().failure.toStdString();
  const LensNode root = session.stack().front();
  ASSERT_NE(childNamed(root, QStringLiteral("Old")), nullptr);
  ASSERT_NE(childNamed(root, QStringLiteral("notes.txt")), nullptr);

  // Down to the file, loading what the measurement did not reach.
  bool loaded = false;
  for (const char* name : {"Documents", "one", "two", "three", "four"}) {
    const LensNode* next = childNamed(*session.current(), QString::fromLatin1(name));
    ASSERT_NE(next, nullptr) << name;
    // Each open adds one level to the stack when it completes, whether the level was already
    // measured or had to be loaded first, so the test waits for depth + 1.
    const auto depth = session.stack().size();
    session.open(*next);
    // loading is checked right after open; at least one of the five levels has to need a load.
    loaded = loaded || session.loadingPath().has_value();
    ASSERT_TRUE(waitUntil([&] { return session.stack().size() == depth + 1; }, 60000)) << name;
  }
  EXPECT_TRUE(loaded);
  EXPECT_NE(childNamed(*session.current(), QStringLiteral("deep.bin")), nullptr);

  // Back at the root: the folder and the file go to the Trash.
  session.goTo(0);
  // toggle adds the folder and the file to the selection.
  session.toggle(*childNamed(*session.current(), QStringLiteral("Old")));
  session.toggle(*childNamed(*session.current(), QStringLiteral("notes.txt")));
  Records records;
  session.trashSelected(records);
  // Wait until the session is ready again and has no task running, so lastTrash is final.
  ASSERT_TRUE(waitUntil([&] { return session.phase().is(SpaceMapPhaseKind::ready) && !session.hasTask(); }, 60000))
      << session.phase().failure.toStdString();
  ASSERT_TRUE(session.lastTrash().has_value());
  EXPECT_EQ(session.lastTrash()->removed.size(), 2u);
  EXPECT_TRUE(session.lastTrash()->failures.empty());
  // At least the 416 KiB of file contents; the bytes recorded equal the session's own count.
  EXPECT_GE(session.lastTrash()->freedBytes, 416u * 1024);
  EXPECT_EQ(records.freedBytes, session.lastTrash()->freedBytes);
  EXPECT_EQ(records.lastIds, QStringList{"spacemap"});
  EXPECT_FALSE(QFileInfo::exists(home.filePath(QStringLiteral("Old"))));
  EXPECT_FALSE(QFileInfo::exists(home.filePath(QStringLiteral("notes.txt"))));
  // Items go to the test Trash inside the test home, and the folder keeps its contents.
  EXPECT_TRUE(QFileInfo::exists(home.filePath(QStringLiteral(".sorvel-test-trash/Old/a.bin"))));
  // The measured root no longer lists Old after the move.
  EXPECT_EQ(childNamed(session.stack().front(), QStringLiteral("Old")), nullptr);
  EXPECT_FALSE(QDir(account.filePath(QStringLiteral("share/Trash"))).exists());
}

}  // namespace
}  // namespace sorvel::kit
