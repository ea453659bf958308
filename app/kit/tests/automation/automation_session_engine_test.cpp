// The automation session driving the real engine: a Linux test home from
// load through apply, restore point and undo, and a restore point asked of
// the real system (which Linux does not have), with every home folder of
// the run in a temp folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "fake_engine.h"
#include "kit/automation/automation_session.h"
#include "kit/core/feedback.h"
#include "kit/core/history.h"
#include "kit/core/settings.h"
#include "kit/core/write_queue.h"
#include "test_env.h"

namespace sorvel::kit {
namespace {

using testing::waitUntil;

// Stands in for the history store and keeps each record call as one "freed removed ids" row, e.g.
// record(0, 2, {"automation"}) gives "0 2 automation", so a test can compare a run's records as
// strings.
class Recorder : public ModelContextProvider {
 public:
  void record(std::uint64_t freed, std::int64_t removed, const QStringList& ids) override {
    rows << QStringLiteral("%1 %2 %3").arg(freed).arg(removed).arg(ids.join(QLatin1Char(',')));
  }
  QStringList rows;
};

// Members are built in declaration order, so settings and sounds exist before feedback takes them;
// dir holds only the settings file, while home is the engine's test home.
class AutomationEngineTest : public ::testing::Test {
 protected:
  AutomationEngineTest() : settings(dir.filePath(QStringLiteral("settings.json"))), feedback(settings, sounds) {
    // An invalid home would hand the engine a path that does not exist.
    EXPECT_TRUE(home.isValid());
  }

  QTemporaryDir dir;
  QTemporaryDir home;
  Settings settings;
  std::shared_ptr<SoundLog> sounds = std::make_shared<SoundLog>();
  Feedback feedback;
  WriteQueue queue;
};

TEST_F(AutomationEngineTest, LinuxTestHomeFromLoadToUndo) {
  // Two of the recommended GNOME settings exist on the simulated system.
  QDir().mkpath(home.filePath(QStringLiteral(".sorvel")));
  // Each simulated value is keyed by a JSON description of the setting (kind, schema, key); both
  // are present with "true", which the load below turns into exactly two suggested tweaks.
  testing::writeFile(
      home.filePath(QStringLiteral(".sorvel/sim-system.json")),
      R"({"values": {)"
      R"("{\"kind\":\"gsettings\",\"schema\":\"org.gnome.desktop.privacy\",\"key\":\"send-software-usage-stats\"}":)"
      R"( {"state": "present", "value": "true"},)"
      R"("{\"kind\":\"gsettings\",\"schema\":\"org.gnome.desktop.privacy\",\"key\":\"remember-recent-files\"}":)"
      R"( {"state": "present", "value": "true"}}})");
  AutomationSession session(EngineClient(QStringLiteral(SORVEL_ENGINE_PATH), home.path()), queue, feedback);
  // Restore points and undo leave the phase unchanged, so their end is seen only when no work is
  // pending and the write queue has drained.
  const auto settled = [&] { return session.working().isEmpty() && !queue.isBusy(); };

  session.load();
  // The real engine runs here, so each wait allows up to a minute.
  ASSERT_TRUE(waitUntil([&] { return !session.phase().is(AutomationPhaseKind::loading); }, 60000));
  ASSERT_TRUE(session.phase().is(AutomationPhaseKind::ready)) << session.phase().failure.toStdString();
  ASSERT_TRUE(session.listing());
  EXPECT_EQ(session.listing()->tweaks.size(), 8u);
  EXPECT_TRUE(session.preinstalled().empty());
  ASSERT_TRUE(session.restorePoints());
  EXPECT_TRUE(session.restorePoints()->points.empty());
  EXPECT_TRUE(session.journal().empty());
  const QSet<QString> suggested{QStringLiteral("linux.privacy.recent_files_off"),
                                QStringLiteral("linux.privacy.usage_stats_off")};
  EXPECT_EQ(session.selection(), suggested);

  Recorder history;
  session.applySelected(&history);
  ASSERT_TRUE(waitUntil([&] { return !session.phase().is(AutomationPhaseKind::applying); }, 60000));
  ASSERT_TRUE(session.phase().is(AutomationPhaseKind::done)) << session.phase().failure.toStdString();
  // One record for the whole apply: nothing freed, two changes, under the single id "automation".
  EXPECT_EQ(history.rows, QStringList{QStringLiteral("0 2 automation")});
  QSet<QString> journalled;
  for (const TweakJournalEntry& e : session.journal()) journalled.insert(e.tweakId);
  EXPECT_EQ(journalled, suggested);
  EXPECT_TRUE(session.suggested().empty());  // both applied now
  ASSERT_TRUE(session.restorePoints());
  ASSERT_EQ(session.restorePoints()->points.size(), 1u);
  // The apply itself leaves one restore point, so the one asked for next is the second, with id
  // "2".
  EXPECT_EQ(session.restorePoints()->points[0].id, QStringLiteral("1"));

  session.createRestorePoint();
  ASSERT_TRUE(waitUntil(settled, 60000));
  EXPECT_EQ(session.notice(), QStringLiteral("Instantánea creada."));
  ASSERT_EQ(session.restorePoints()->points.size(), 2u);
  EXPECT_EQ(session.restorePoints()->points[1].id, QStringLiteral("2"));

  // With no id, everything is undone: the journal empties and both tweaks are suggested again.
  session.undo(std::nullopt);
  ASSERT_TRUE(waitUntil(settled, 60000));
  EXPECT_EQ(session.notice(), QStringLiteral("Todo está como antes de Sorvel."));
  EXPECT_TRUE(session.journal().empty());
  EXPECT_EQ(session.suggested().size(), 2u);
}

TEST_F(AutomationEngineTest, TheRealLinuxSystemHasNoRestorePoints) {
  // No test home: the engine acts for this machine, with its home and
  // configuration folders in a temp folder.
  const testing::EnvVar homeVar("HOME", home.path().toUtf8());
  const testing::EnvVar config("XDG_CONFIG_HOME", home.filePath(QStringLiteral(".config")).toUtf8());
  const testing::EnvVar data("XDG_DATA_HOME", home.filePath(QStringLiteral(".local/share")).toUtf8());
  // No home is passed, unlike the test above, so the engine works on the system as found.
  AutomationSession session(EngineClient(QStringLiteral(SORVEL_ENGINE_PATH)), queue, feedback);
  session.createRestorePoint();
  // The result arrives only as a notice, with no phase to wait on.
  ASSERT_TRUE(waitUntil([&] { return session.notice().has_value(); }, 60000));
  EXPECT_EQ(*session.notice(),
            QStringLiteral("Este sistema no tiene puntos de restauración. Los cambios se pueden deshacer igualmente."));
}

}  // namespace
}  // namespace sorvel::kit
