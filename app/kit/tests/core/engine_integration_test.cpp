// Every call against the real engine on a fresh temp test home. A subcommand
// the engine does not have yet (status 101, "not available in this build
// yet") is skipped; everything else must run and decode strictly.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include "fake_engine.h"
#include "kit/core/engine_client.h"

namespace sorvel::kit {
namespace {

using testing::finish;

// One row per engine call. The name labels the generated test, and the lambda runs the call
// against a client rooted in a fresh home.
struct Case {
  const char* name;
  // Runs the call; returns its error, checking the record when there is one.
  std::function<std::optional<EngineError>(const EngineClient&, const QDir& home)> run;
};

// Lets gtest print a Case by its name in messages instead of as raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Waits up to 60000 ms for the call and runs the check on the decoded value whenever one came
// back, even alongside an error. It then returns the error, if any.
template <class R, class Check>
std::optional<EngineError> checked(const EngineCall<R>& call, Check check) {
  const auto got = finish(call, 60000);
  if (got.value) check(*got.value);
  return got.error;
}

// For calls with nothing cheap to check, only decoding without error is required.
template <class R>
std::optional<EngineError> decodes(const EngineCall<R>& call) {
  return checked(call, [](const R&) {});
}

// Matches the engine's answer for a subcommand it lacks: an exit with status 101 and that phrase
// in the detail. Any other error still fails the test.
bool notInThisBuild(const EngineError& e) {
  return e.kind == EngineError::Kind::exited && e.status == 101 && e.detail.contains("not available in this build yet");
}

class RealEngine : public ::testing::TestWithParam<Case> {};

// Each case gets its own temporary home, so files written by one case never reach another.
TEST_P(RealEngine, RunsAndDecodes) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QDir home(dir.path());
  // SORVEL_ENGINE_PATH comes from the build. Passing the home makes the engine use the temporary
  // directory.
  const EngineClient client(QStringLiteral(SORVEL_ENGINE_PATH), home.path());
  const auto error = GetParam().run(client, home);
  // The skip has to come before the expectation below, which would otherwise count a missing
  // subcommand as a failure.
  if (error && notInThisBuild(*error)) GTEST_SKIP() << error->description().toStdString();
  // gtest evaluates the streamed message only when the expectation fails, so error is dereferenced
  // only when it holds a value.
  EXPECT_FALSE(error) << error->description().toStdString();
}

const Case cases[] = {
    {"rules",
     [](const EngineClient& c, const QDir&) {
       return checked(c.rules(), [](const std::vector<RuleInfo>& rules) { EXPECT_FALSE(rules.empty()); });
     }},
    {"scan",
     [](const EngineClient& c, const QDir&) {
       return decodes(c.scan(200));
     }},
    {"clean_dry_run",
     [](const EngineClient& c, const QDir& home) -> std::optional<EngineError> {
       // The dry run needs every rule id. It lists the rules first and returns that error if
       // listing fails.
       const auto rules = finish(c.rules(), 60000);
       if (!rules.value) return rules.error;
       QStringList ids;
       for (const auto& r : *rules.value) ids << r.id;
       // One exclusion inside the home exercises --exclude. With the dry-run flag, the report must
       // say dryRun and list no failures.
       return checked(c.clean(ids, {home.filePath("kept")}, true), [](const CleanReport& r) {
         EXPECT_TRUE(r.dryRun);
         EXPECT_TRUE(r.failures.empty());
       });
     }},
    {"system",
     [](const EngineClient& c, const QDir&) {
       // 5'000'000'000 exercises --junk-bytes with a value past 32 bits. The disk total must be
       // non-zero and the health score at most 100.
       return checked(c.system(5'000'000'000), [](const std::pair<SystemInfo, Health>& r) {
         EXPECT_GT(r.first.diskTotal, 0u);
         EXPECT_LE(r.second.score, 100);
       });
     }},
    {"lens",
     [](const EngineClient& c, const QDir& home) {
       // A 100000-byte file gives the lens root bytes to report.
       testing::writeFile(home.filePath("big.bin"), QByteArray(100000, 'x'));
       return checked(c.lens(home.path(), 2, 10), [](const LensReport& r) { EXPECT_GT(r.root.bytes, 0u); });
     }},
    {"large_files", [](const EngineClient& c, const QDir&) { return decodes(c.largeFiles(1, 0)); }},
    {"duplicates", [](const EngineClient& c, const QDir&) { return decodes(c.duplicates(1)); }},
    {"trash_files",
     [](const EngineClient& c, const QDir& home) {
       const QString file = home.filePath("old.iso");
       testing::writeFile(file, "data");
       // A file of the test's own outside the home, never a system file.
       QTemporaryDir elsewhere;
       const QString outside = elsewhere.filePath("outside.iso");
       testing::writeFile(outside, "data");
       // Only the file inside the home may be removed. The outside file must come back as the
       // single failure and still exist afterwards.
       return checked(c.trashFiles({file, outside}), [&](const TrashReport& r) {
         EXPECT_EQ(r.removed, std::vector<QString>{file});
         ASSERT_EQ(r.failures.size(), 1u);
         EXPECT_EQ(r.failures[0].path, outside);
         EXPECT_TRUE(QFile::exists(outside));
       });
     }},
    {"apps", [](const EngineClient& c, const QDir&) { return decodes(c.apps()); }},
    {"uninstall_unknown",
     [](const EngineClient& c, const QDir&) {
       // An unknown id, here starting with '-', must yield a report with status "refused" and no
       // error.
       return checked(c.uninstall("-no.such.app", {}),
                      [](const UninstallReport& r) { EXPECT_EQ(r.status, "refused"); });
     }},
    {"startup", [](const EngineClient& c, const QDir&) { return decodes(c.startup()); }},
    {"remove_startup_unknown",
     [](const EngineClient& c, const QDir&) {
       // An unknown startup item is refused with reason not_found, as a decoded report and not an
       // error.
       return checked(c.removeStartup("-nothing"), [](const StartupRemoveReport& r) {
         EXPECT_EQ(r.status, "refused");
         EXPECT_EQ(r.reason, QString("not_found"));
       });
     }},
    {"tweak_listing", [](const EngineClient& c, const QDir&) { return decodes(c.tweakListing()); }},
    {"apply_unknown_tweak",
     [](const EngineClient& c, const QDir&) {
       // One unknown id gives exactly one outcome, marked unknownTweak.
       return checked(c.applyTweaks({"no_such_tweak"}, false), [](const TweakReport& r) {
         ASSERT_EQ(r.outcomes.size(), 1u);
         EXPECT_EQ(r.outcomes[0].status, TweakOutcome::Status::unknownTweak);
       });
     }},
    {"undo_all_tweaks", [](const EngineClient& c, const QDir&) { return decodes(c.undoAllTweaks()); }},
    {"toggle_startup_unknown", [](const EngineClient& c, const QDir&) { return decodes(c.toggleStartup("x", false)); }},
    {"journal", [](const EngineClient& c, const QDir&) { return decodes(c.tweakJournal()); }},
    {"restore_points", [](const EngineClient& c, const QDir&) { return decodes(c.restorePoints()); }},
    {"create_restore_point", [](const EngineClient& c, const QDir&) { return decodes(c.createRestorePoint("Sorvel")); }},
    {"preinstalled", [](const EngineClient& c, const QDir&) { return decodes(c.preinstalled()); }},
    {"remove_preinstalled_unknown",
     [](const EngineClient& c, const QDir&) { return decodes(c.removePreinstalled({"no_such_app"})); }},
    {"restore_preinstalled_unknown",
     [](const EngineClient& c, const QDir&) { return decodes(c.restorePreinstalled({"no_such_app"})); }},
    {"games", [](const EngineClient& c, const QDir&) { return decodes(c.games()); }},
    {"game_mode_start_and_stop",
     [](const EngineClient& c, const QDir&) -> std::optional<EngineError> {
       // A process of the test's own, left alone in power and priority.
       QProcess sleeper;
       sleeper.start("sleep", {"30"});
       EXPECT_TRUE(sleeper.waitForStarted());
       // Both flags are false, so the sleeper's power and priority are left alone. Stop runs only
       // if start gave no error.
       auto error = decodes(c.startGameMode(static_cast<std::int32_t>(sleeper.processId()), false, false));
       if (!error) error = decodes(c.stopGameMode());
       // The sleeper is killed and reaped whatever the calls returned, so no process outlives the
       // case.
       sleeper.kill();
       sleeper.waitForFinished();
       return error;
     }},
};

// ValuesIn makes one test per row, named by Case::name. As gtest requires, these names must be
// unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Calls, RealEngine, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sorvel::kit
