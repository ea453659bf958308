// The speed module's session with logging stub tools first on PATH and the
// scripted stand-in engine for the login items.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "fake_engine.h"
#include "kit/core/feedback.h"
#include "kit/core/settings.h"
#include "kit/core/write_queue.h"
#include "kit/speed/maintenance_session.h"
#include "test_env.h"

namespace sorvel::kit {
namespace {

using M = MaintenanceTask;
using testing::FakeEngine;
using testing::waitLongUntil;

// Builds one "startup_report" event line ending in a newline, with one removable user-autostart
// item per pair. The name is "N-" plus the id, and a null owner becomes JSON null. For example,
// {"a", nullptr} gives name "N-a" with owner_app null.
QByteArray startupLine(std::initializer_list<std::pair<const char*, const char*>> items) {  // id, owner
  Json list = Json::array();
  for (const auto& [id, owner] : items) {
    list.push_back({{"id", id},
                    {"name", std::string("N-") + id},
                    {"location", "user_autostart"},
                    {"removable", true},
                    {"needs_admin", false},
                    {"owner_app", owner ? Json(owner) : Json(nullptr)}});
  }
  return QByteArray::fromStdString(Json{{"event", "startup_report"}, {"report", {{"items", list}}}}.dump()) + '\n';
}

// Builds one "startup_remove_report" line for an id. The tests pass "removed" or "refused" as the
// status.
QByteArray removeLine(const char* id, const char* status) {
  return QByteArray::fromStdString(
             Json{{"event", "startup_remove_report"}, {"report", {{"id", id}, {"status", status}}}}.dump()) +
         '\n';
}

class MaintenanceSessionTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, so bin and user exist before their paths go into PATH
  // and the XDG variables. Settings comes before feedback, and queue before session. PATH puts bin
  // first so the stubs shadow real tools, while /usr/bin:/bin still supply cat, sleep and the like
  // for the scripts.
  MaintenanceSessionTest()
      : path("PATH", (bin.path() + QStringLiteral(":/usr/bin:/bin")).toUtf8()),
        cache("XDG_CACHE_HOME", user.filePath(QStringLiteral("cache")).toUtf8()),
        data("XDG_DATA_HOME", user.filePath(QStringLiteral("data")).toUtf8()),
        settings(user.filePath(QStringLiteral("settings.json"))),
        feedback(settings, sounds),
        session(fake.client(), queue, feedback) {
    // Both XDG folders exist from the start, so resetting the previews has a real cache folder.
    // One test points XDG_CACHE_HOME at a folder that was never made.
    QDir().mkpath(user.filePath(QStringLiteral("cache")));
    QDir().mkpath(user.filePath(QStringLiteral("data")));
    // Each of these logs "name args" and exits 0, so the default jobs succeed.
    for (const char* name : {"resolvectl", "update-desktop-database", "fc-cache", "tracker3"}) stub(name, 0);
    // Row 0 ("current") is not counted as a snapshot, as the snapper parsing test shows. So this
    // table gives one snapshot, the 1 in the probe the first test expects.
    tool("snapper", "echo '0  | single | current'\necho '1  | single | a'\n");
    // Logs "pkexec" and then execs its arguments, so a privileged batch runs the stubs beneath it.
    // When the status file exists, it exits with the number written there and runs nothing. A
    // later test writes 126 for a cancelled password.
    tool("pkexec", QByteArray("echo \"pkexec\" >> \"") + log().toUtf8() + "\"\n[ -f \"" + statusFile().toUtf8() +
                       "\" ] && exit $(cat \"" + statusFile().toUtf8() + "\")\nexec \"$@\"\n");
    // Every "startup" engine run reports a (no owner) and b (owner set), so startup() lists two
    // items after each analysis.
    fake.setStdout(QStringLiteral("startup"), startupLine({{"a", nullptr}, {"b", "Dropbox"}}));
  }

  QString log() const { return bin.filePath(QStringLiteral("log")); }
  QString statusFile() const { return bin.filePath(QStringLiteral("pkexec.status")); }
  // Returns an empty list when no tool has written the log yet, and skips the trailing empty line.
  QStringList logged() const {
    if (!QFile::exists(log())) return {};
    return QString::fromUtf8(testing::readFile(log())).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  }
  // Writes a /bin/sh script with owner-only read, write and execute permissions, replacing any
  // earlier one of that name.
  void tool(const char* name, const QByteArray& body) const {
    const QString file = bin.filePath(QString::fromLatin1(name));
    testing::writeFile(file, "#!/bin/sh\n" + body);
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  // For example, stub("fc-cache", 2) writes a script that logs "fc-cache <args>" and exits 2.
  void stub(const char* name, int status) const {
    tool(name, QByteArray("echo \"") + name + " $*\" >> \"" + log().toUtf8() + "\"\nexit " +
                   QByteArray::number(status) + "\n");
  }
  bool phaseIs(MaintenancePhaseKind kind) const { return session.phase().is(kind); }
  // Checks that analyze() switches to probing before returning, then waits up to 30 s for ready.
  // Returns the wall time in ms.
  qint64 analyze() {
    QElapsedTimer clock;
    clock.start();
    session.analyze();
    EXPECT_TRUE(phaseIs(MaintenancePhaseKind::probing));
    EXPECT_TRUE(waitLongUntil([&] { return phaseIs(MaintenancePhaseKind::ready); }, 30000));
    return clock.elapsed();
  }

  // Holds the stub tools, the shared log and the pkexec status file.
  QTemporaryDir bin;
  // Holds the cache and data folders and the settings file.
  QTemporaryDir user;
  testing::EnvVar path;
  testing::EnvVar cache;
  testing::EnvVar data;
  FakeEngine fake;
  Settings settings;
  // Records the sounds Feedback plays. The run test expects one "Hero" after a finished batch.
  std::shared_ptr<SoundLog> sounds = std::make_shared<SoundLog>();
  Feedback feedback;
  WriteQueue queue;
  // Declared last, so it is built after everything it is given and destroyed before it.
  MaintenanceSession session;
};

// The analysis lasts at least the minimum even with an instant engine. Snapshots are found (1),
// yet only dns and quickLook start ticked.
TEST_F(MaintenanceSessionTest, AnalysisLastsAtLeastItsMinimumAndNeverTicksTheSnapshots) {
  const qint64 took = analyze();
  EXPECT_GE(took, MaintenanceSession::minimumAnalysisMs);
  EXPECT_EQ(session.probe(), (MaintenanceProbe{1, true, {}}));
  EXPECT_EQ(session.selected(), (QSet<M>{M::dns, M::quickLook}));  // the snapshots stay unticked
  EXPECT_EQ(session.startup().size(), 2u);

  // A slower engine sets the length, not the sum of both.
  fake.setHold(QStringLiteral("startup"), 2.0);
  const qint64 slow = analyze();
  EXPECT_GE(slow, 2000);
  EXPECT_LT(slow, 2000 + MaintenanceSession::minimumAnalysisMs);
}

TEST_F(MaintenanceSessionTest, TogglingWithAndWithoutAProbe) {
  // Before any probe there is no availability to check, so even snapshots can be ticked.
  session.toggle(M::snapshots);  // no probe: everything may be ticked
  EXPECT_EQ(session.selected(), QSet<M>{M::snapshots});
  // snapper prints nothing (0 snapshots) and tracker3 fails. The next analysis then makes
  // snapshots and spotlight unticked and untickable.
  tool("snapper", "exit 0\n");
  stub("tracker3", 1);
  analyze();
  // Neither toggle changes the selection, since both jobs are unavailable after this analysis.
  session.toggle(M::snapshots);
  session.toggle(M::spotlight);
  EXPECT_EQ(session.selected(), (QSet<M>{M::dns, M::quickLook}));
  // An available job toggles in, then out again.
  session.toggle(M::fonts);
  EXPECT_TRUE(session.selected().contains(M::fonts));
  session.toggle(M::fonts);
  EXPECT_FALSE(session.selected().contains(M::fonts));
}

// A job whose program is not on PATH is unavailable: never ticked by the
// analysis, not to be ticked by hand; the tools page learns it as well.
TEST_F(MaintenanceSessionTest, AJobWithoutItsProgramIsUnavailableAndNeverTicked) {
  // Without these stubs and without /usr/bin:/bin on PATH, neither program can be found for dns
  // and launchServices.
  QFile::remove(bin.filePath(QStringLiteral("resolvectl")));
  QFile::remove(bin.filePath(QStringLiteral("update-desktop-database")));
  const testing::EnvVar only("PATH", bin.path().toUtf8());
  analyze();
  const QHash<M, QString> missing{{M::dns, QStringLiteral("resolvectl")},
                                  {M::launchServices, QStringLiteral("update-desktop-database")}};
  ASSERT_TRUE(session.probe());
  EXPECT_EQ(session.probe()->missing, missing);
  EXPECT_EQ(session.selected(), QSet<M>{M::quickLook});
  session.toggle(M::dns);
  session.toggle(M::launchServices);
  EXPECT_EQ(session.selected(), QSet<M>{M::quickLook});
  EXPECT_EQ(session.missing(), missing);
  // The tools page's own look finds the same, and what was installed since.
  stub("resolvectl", 0);
  session.checkPrograms();
  EXPECT_EQ(session.missing(), (QHash<M, QString>{{M::launchServices, QStringLiteral("update-desktop-database")}}));
}

// A failing job says why in the last run and on the tools page; resetting
// the previews with no cache folder at all has nothing to do and succeeds.
TEST_F(MaintenanceSessionTest, FailuresSayWhyAndNothingToResetSucceeds) {
  // fc-cache exits 2, so fonts fails with its code in the message. quickLook succeeds on the
  // existing cache folder.
  stub("fc-cache", 2);
  session.setSelected({M::fonts, M::quickLook});
  session.runSelected();
  ASSERT_TRUE(waitLongUntil([&] { return phaseIs(MaintenancePhaseKind::done); }, 30000));
  EXPECT_EQ(session.succeeded(), QSet<M>{M::quickLook});
  EXPECT_EQ(session.failures(), (QHash<M, QString>{{M::fonts, "Su programa terminó con un error (código 2)."}}));

  // The tools page runs one job outside a batch and keeps its own state and failure text apart
  // from the last run.
  session.runTool(M::fonts);
  ASSERT_TRUE(waitLongUntil([&] { return session.toolStates().value(M::fonts) == MaintenanceSession::ToolState::failed; }));
  EXPECT_EQ(session.toolFailures().value(M::fonts), QStringLiteral("Su programa terminó con un error (código 2)."));
  // A later success clears the stored failure for that job.
  stub("fc-cache", 0);
  session.runTool(M::fonts);
  ASSERT_TRUE(waitLongUntil([&] { return session.toolStates().value(M::fonts) == MaintenanceSession::ToolState::done; }));
  EXPECT_FALSE(session.toolFailures().contains(M::fonts));

  // Points the cache at a folder that does not exist. quickLook then ends done, and the folder is
  // not created.
  const testing::EnvVar noCache("XDG_CACHE_HOME", user.filePath(QStringLiteral("never-made")).toUtf8());
  session.runTool(M::quickLook);
  ASSERT_TRUE(waitLongUntil([&] { return session.toolStates().value(M::quickLook) != MaintenanceSession::ToolState::running; }));
  EXPECT_EQ(session.toolStates().value(M::quickLook), MaintenanceSession::ToolState::done);
  EXPECT_FALSE(QFileInfo::exists(user.filePath(QStringLiteral("never-made"))));
}

TEST_F(MaintenanceSessionTest, ARunGoesInCatalogueOrderAndADismissedDialogKeepsTheLastRun) {
  // With nothing ticked, runSelected does nothing and the phase stays idle.
  session.runSelected();  // nothing ticked
  EXPECT_TRUE(phaseIs(MaintenancePhaseKind::idle));
  // Ticked out of order, the jobs still run in catalogue order: dns, fonts, spotlight.
  session.setSelected({M::spotlight, M::dns, M::fonts});
  session.runSelected();
  EXPECT_TRUE(phaseIs(MaintenancePhaseKind::running));
  ASSERT_TRUE(waitLongUntil([&] { return phaseIs(MaintenancePhaseKind::done); }, 30000));
  EXPECT_EQ(session.ran(), (std::vector<M>{M::dns, M::fonts, M::spotlight}));
  EXPECT_EQ(session.succeeded(), (QSet<M>{M::dns, M::fonts, M::spotlight}));
  // One "pkexec" line precedes the three jobs' lines, so the batch asks for the password once.
  EXPECT_EQ(logged(), (QStringList{"pkexec", "resolvectl flush-caches", "fc-cache -r", "tracker3 reset -s"}));
  EXPECT_EQ(sounds->played, QStringList{QStringLiteral("Hero")});

  session.reset();
  EXPECT_TRUE(phaseIs(MaintenancePhaseKind::idle));
  // pkexec now exits 126 without running anything. The session goes back to ready with a notice
  // about the cancelled password.
  testing::writeFile(statusFile(), "126");
  QFile::remove(log());
  session.setSelected({M::dns, M::quickLook});
  session.runSelected();
  ASSERT_TRUE(waitLongUntil([&] { return phaseIs(MaintenancePhaseKind::ready); }, 30000));
  EXPECT_EQ(session.notice(),
            QStringLiteral("Cancelaste la contraseña: no se ejecutó ninguna tarea de administrador."));
  // The dismissed batch leaves the previous run's list in place.
  EXPECT_EQ(session.ran(), (std::vector<M>{M::dns, M::fonts, M::spotlight}));
  EXPECT_EQ(logged(), QStringList{"pkexec"});
}

TEST_F(MaintenanceSessionTest, AToolRunsOnceAtATimeAndKeepsItsState) {
  // The 0.4 s sleep keeps the first run going when the second call arrives. The log shows only one
  // run.
  tool("fc-cache", QByteArray("echo fc-cache >> \"") + log().toUtf8() + "\"\nsleep 0.4\n");
  session.runTool(M::fonts);
  session.runTool(M::fonts);
  EXPECT_EQ(session.toolStates().value(M::fonts), MaintenanceSession::ToolState::running);
  ASSERT_TRUE(waitLongUntil([&] { return session.toolStates().value(M::fonts) == MaintenanceSession::ToolState::done; }));
  EXPECT_EQ(logged(), QStringList{"fc-cache"});
  // A failing tool run changes only that tool's state; the session's phase stays idle.
  stub("resolvectl", 1);
  session.runTool(M::dns);
  ASSERT_TRUE(waitLongUntil([&] { return session.toolStates().value(M::dns) == MaintenanceSession::ToolState::failed; }));
  EXPECT_TRUE(phaseIs(MaintenancePhaseKind::idle));
}

TEST_F(MaintenanceSessionTest, RemovingLoginItems) {
  analyze();
  const StartupItem a = session.startup().at(0);
  const StartupItem b = session.startup().at(1);
  fake.setStdout(QStringLiteral("startup-remove"), removeLine("b", "removed"));
  fake.setHold(QStringLiteral("startup-remove"), 0.3);
  // The second call comes while b is still in flight; only one "startup-remove" run starts.
  session.removeStartup(b);
  session.removeStartup(b);
  EXPECT_EQ(session.removingStartup(), QSet<QString>{QStringLiteral("b")});
  ASSERT_TRUE(waitLongUntil([&] { return session.startupNotice().has_value(); }));
  // The notice names b's owner app rather than the item's own name.
  EXPECT_EQ(session.startupNotice(), QStringLiteral("Dropbox ya no se abrirá al iniciar sesión."));
  EXPECT_EQ(session.startup(), std::vector<StartupItem>{a});
  EXPECT_EQ(fake.started().count(QStringLiteral("startup-remove")), 1);

  // On "refused", the item stays listed and the notice uses its name, "N-a".
  fake.setStdout(QStringLiteral("startup-remove"), removeLine("a", "refused"));
  session.removeStartup(a);
  ASSERT_TRUE(waitLongUntil([&] { return session.removingStartup().isEmpty(); }));
  EXPECT_EQ(session.startupNotice(), QStringLiteral("No se pudo quitar N-a."));
  EXPECT_EQ(session.startup(), std::vector<StartupItem>{a});

  // A non-removable item is never sent for removal, so nothing enters removingStartup.
  StartupItem fixed = a;
  fixed.removable = false;
  session.removeStartup(fixed);
  EXPECT_TRUE(session.removingStartup().isEmpty());
}

// What an observer of a removal saw at one change: the item in flight,
// the item listed, the word on the last removal.
struct StartupSeen {
  // True while the item is still in removingStartup.
  bool removing;
  // True while startup() still lists any item; the live test has just one.
  bool listed;
  std::optional<QString> notice;
  bool operator==(const StartupSeen&) const = default;
};
// Lets gtest print a StartupSeen on a mismatch, for example "done, listed, <notice>".
void PrintTo(const StartupSeen& s, std::ostream* os) {
  *os << (s.removing ? "removing" : "done") << (s.listed ? ", listed, " : ", gone, ")
      << s.notice.value_or(QStringLiteral("no word")).toStdString();
}

// The engine's answer to a removal reaches observers as one change, with
// the built engine over a test home: none sees the item out of
// `removingStartup` while it is still listed, or without the word on how it
// went (a page would show the row's "Quitar" again for a frame).
TEST_F(MaintenanceSessionTest, TheEnginesAnswerIsOneChange) {
  // A test home with one autostart .desktop file, read by the engine built at SORVEL_ENGINE_PATH.
  QTemporaryDir home;
  QDir(home.path()).mkpath(QStringLiteral(".config/autostart"));
  const QString notes = home.filePath(QStringLiteral(".config/autostart/notas.desktop"));
  testing::writeFile(notes, "[Desktop Entry]\nType=Application\nName=Notas\nExec=/usr/bin/notas\n");
  // Uses the shared queue and feedback of the fixture, but a real EngineClient instead of the
  // fixture's engine.
  MaintenanceSession live(EngineClient(QStringLiteral(SORVEL_ENGINE_PATH), home.path()), queue, feedback);
  live.analyze();
  ASSERT_TRUE(waitLongUntil([&] { return live.phase().is(MaintenancePhaseKind::ready); }, 30000));
  ASSERT_EQ(live.startup().size(), 1u);
  const StartupItem item = live.startup()[0];

  std::vector<StartupSeen> seen;
  QObject::connect(&live, &MaintenanceSession::changed, [&] {
    // removingStartup is checked against the file path, which is the item's id here.
    seen.push_back({live.removingStartup().contains(notes), !live.startup().empty(), live.startupNotice()});
  });
  // Refused (the file went meanwhile): the item stays, with the word.
  QFile::rename(notes, notes + QStringLiteral(".away"));
  live.removeStartup(item);
  ASSERT_TRUE(waitLongUntil([&] { return live.removingStartup().isEmpty(); }));
  // Exactly two changes are seen: the removal starting, and the answer arriving with the notice.
  EXPECT_EQ(seen, (std::vector<StartupSeen>{{true, true, std::nullopt},
                                     {false, true, QStringLiteral("No se pudo quitar Notas.")}}));
  // Removed: out of `removingStartup` and of the list at once, with the word.
  seen.clear();
  QFile::rename(notes + QStringLiteral(".away"), notes);
  live.removeStartup(item);
  ASSERT_TRUE(waitLongUntil([&] { return live.removingStartup().isEmpty(); }));
  // The first change still carries the previous notice. The second one drops the item from both
  // sets and gives the new word together.
  EXPECT_EQ(seen, (std::vector<StartupSeen>{{true, true, QStringLiteral("No se pudo quitar Notas.")},
                                     {false, false, QStringLiteral("Notas ya no se abrirá al iniciar sesión.")}}));
  EXPECT_FALSE(QFile::exists(notes));
}

// A removal that ends while an analysis runs is not undone by the listing
// the analysis took before it.
TEST_F(MaintenanceSessionTest, AnItemRemovedDuringAnAnalysisStaysGone) {
  analyze();
  const StartupItem b = session.startup().at(1);
  // The second analysis's startup run is held 1.5 s, so the removal can finish while it is still
  // probing.
  fake.setHold(QStringLiteral("startup"), 1.5);
  fake.setStdout(QStringLiteral("startup-remove"), removeLine("b", "removed"));
  session.analyze();
  // Two "ready startup" entries mean the second analysis's engine run has started; the first came
  // from analyze() above.
  ASSERT_TRUE(waitLongUntil([&] { return fake.runs().count(QStringLiteral("ready startup")) == 2; }));
  session.removeStartup(b);
  ASSERT_TRUE(waitLongUntil([&] { return session.startupNotice().has_value(); }));
  // The removal answered while the analysis was still probing.
  EXPECT_TRUE(phaseIs(MaintenancePhaseKind::probing));
  ASSERT_TRUE(waitLongUntil([&] { return phaseIs(MaintenancePhaseKind::ready); }, 30000));
  // The older listing from the analysis does not bring b back.
  ASSERT_EQ(session.startup().size(), 1u);
  EXPECT_EQ(session.startup()[0].id, QStringLiteral("a"));
}

TEST_F(MaintenanceSessionTest, SnapshotPreset) {
  // show() sets a state directly. With 2 snapshots, this selection includes snapshots, unlike the
  // selection an analysis ticks.
  session.show(MaintenancePhaseKind::ready, MaintenanceProbe{2, true, {}}, {M::dns});
  EXPECT_EQ(session.selected(), (QSet<M>{M::dns, M::quickLook, M::snapshots}));
  EXPECT_EQ(session.ran().size(), 3u);
  EXPECT_EQ(session.succeeded(), QSet<M>{M::dns});
  EXPECT_FALSE(session.startup().empty());
  // Going back to idle without a probe clears the selection, the last run and the login items.
  session.show(MaintenancePhaseKind::idle, std::nullopt, {});
  EXPECT_TRUE(session.selected().isEmpty());
  EXPECT_TRUE(session.ran().empty());
  EXPECT_TRUE(session.startup().empty());
  // Neither call starts the engine.
  EXPECT_FALSE(fake.ran());
}

// Removable items first; then names by code point in composed form, so a
// capital comes before any small letter and an accent written as two
// characters sorts as the one it composes; equal names keep their order.
TEST(MaintenanceStartupRows, RemovableFirstThenNamesByComposedCodePoints) {
  const auto item = [](const char* id, const QString& name, bool removable) {
    StartupItem i;
    i.id = QString::fromLatin1(id);
    i.name = name;
    i.removable = removable;
    return i;
  };
  // Input mixes removable and fixed items, a decomposed accent, duplicate names, and a capital
  // next to small letters.
  const std::vector<StartupItem> rows = MaintenanceSession::startupRows({
      item("sys-z", QStringLiteral("Zeta"), false),
      item("decomposed", QStringLiteral("A\u0301baco"), true),
      item("small", QStringLiteral("a"), true),
      item("sys-a", QStringLiteral("Alfa"), false),
      item("capital", QStringLiteral("B"), true),
      item("small-2", QStringLiteral("a"), true),
  });
  QStringList ids;
  for (const StartupItem& row : rows) ids << row.id;
  EXPECT_EQ(ids, (QStringList{"capital", "small", "small-2", "decomposed", "sys-a", "sys-z"}));
}

}  // namespace
}  // namespace sorvel::kit
