#include "kit/protection/protection_session.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <atomic>
#include <mutex>

#include "fake_engine.h"
#include "kit/core/feedback.h"
#include "kit/core/settings.h"
#include "kit/core/write_queue.h"
#include "test_env.h"

namespace sorvel::kit {
namespace {

using State = SecurityItem::State;
using testing::EnvVar;
using testing::FakeEngine;
using testing::waitUntil;

SecurityItem defence(const char* id, State state) { return SecurityItem{QString::fromLatin1(id), {}, {}, state, {}}; }

std::vector<SecurityItem> sixDefences(State fourth = State::ok, State fifth = State::ok) {
  return {defence("sip", State::ok),  defence("gatekeeper", State::ok), defence("filevault", State::ok),
          defence("firewall", fourth), defence("updates", fifth),      defence("xprotect", State::ok)};
}

// Canned answers for each step; a step can be held until released.
class FakeSystem : public ProtectionSystem {
 public:
  std::vector<SecurityItem> security = sixDefences();
  std::map<QString, std::vector<StartupRisk>> risksById;
  AppAudit::ScanResult appScan{3, {}};
  PrivacyGrants::Grants grantList = std::vector<PermissionGrant>{};
  std::atomic<bool> holdGrants = false;
  std::atomic<int> checks = 0;

  void beginCheck() override { ++checks; }
  std::vector<SecurityItem> defences() override { return security; }
  std::vector<std::vector<StartupRisk>> risks(const std::vector<StartupItem>& items) override {
    std::vector<std::vector<StartupRisk>> out;
    for (const auto& item : items) out.push_back(risksById.count(item.id) ? risksById[item.id] : std::vector<StartupRisk>{});
    return out;
  }
  AppAudit::ScanResult apps() override { return appScan; }
  PrivacyGrants::Grants grants() override {
    while (holdGrants) QThread::msleep(5);
    return grantList;
  }
};

QByteArray startupReport(const QByteArray& items) {
  return R"({"event":"startup_report","report":{"duration_ms":1,"items":[)" + items + "]}}\n";
}

QByteArray loginItem(const char* id, const char* name, bool removable, const char* ownerApp = nullptr) {
  return QStringLiteral(R"({"id":"%1","name":"%2","label":"%1","location":"user_autostart","removable":%3,)"
                        R"("needs_admin":false,"owner_app":%4,"program":"/tmp/.x/run"})")
      .arg(QLatin1String(id), QLatin1String(name), removable ? QStringLiteral("true") : QStringLiteral("false"),
           ownerApp ? QStringLiteral("\"%1\"").arg(QLatin1String(ownerApp)) : QStringLiteral("null"))
      .toUtf8();
}

QByteArray removeReport(const char* status) {
  return QStringLiteral(R"({"event":"startup_remove_report","report":{"id":"x","reason":null,"status":"%1"}})")
             .arg(QLatin1String(status))
             .toUtf8() +
         "\n";
}

class ProtectionSessionTest : public ::testing::Test {
 protected:
  ProtectionSessionTest()
      : settings(dir.filePath(QStringLiteral("settings.json"))),
        feedback(settings, sounds),
        session(fake.client(), queue, feedback, system) {
    session.setPublishPause(0);
    fake.setStdout(QStringLiteral("startup"),
                   startupReport(loginItem("agent", "Agent", true, "OldSync") + "," + loginItem("clean", "Clean", true) +
                                 "," + loginItem("fixed", "Fixed", false)));
    system->risksById[QStringLiteral("agent")] = {StartupRisk::hiddenLocation};
    system->risksById[QStringLiteral("fixed")] = {StartupRisk::knownAdware};
  }

  void check() {
    session.scan();
    ASSERT_TRUE(waitUntil([&] { return session.phase().is(ProtectionPhaseKind::ready); }));
  }
  const ProtectionSession::Risky& riskyNamed(const char* id) {
    for (const auto& r : session.risky()) {
      if (r.item.id == QLatin1String(id)) return r;
    }
    ADD_FAILURE() << "no risky item " << id;
    return session.risky().front();
  }

  FakeEngine fake;
  QTemporaryDir dir;
  Settings settings;
  std::shared_ptr<SoundLog> sounds = std::make_shared<SoundLog>();
  Feedback feedback;
  WriteQueue queue;
  std::shared_ptr<FakeSystem> system = std::make_shared<FakeSystem>();
  ProtectionSession session;
};

TEST_F(ProtectionSessionTest, OneCheckAtATimePublishedAllAtOnce) {
  QStringList statuses;
  QObject::connect(&session, &ProtectionSession::changed, [&] {
    if (statuses.isEmpty() || statuses.last() != session.status()) statuses << session.status();
  });
  system->holdGrants = true;
  session.scan();
  session.scan();
  ASSERT_TRUE(waitUntil([&] { return session.status() == ProtectionSession::grantsStatus; }));
  EXPECT_TRUE(session.phase().is(ProtectionPhaseKind::scanning));
  EXPECT_TRUE(session.security().empty());  // nothing shown before the end
  EXPECT_EQ(session.grants(), std::nullopt);
  system->holdGrants = false;
  ASSERT_TRUE(waitUntil([&] { return session.phase().is(ProtectionPhaseKind::ready); }));

  EXPECT_EQ(system->checks, 1);
  EXPECT_EQ(fake.started(), QStringList{"startup"});
  EXPECT_EQ(statuses, (QStringList{ProtectionSession::defencesStatus, ProtectionSession::startupStatus,
                                   ProtectionSession::appsStatus, ProtectionSession::grantsStatus}));
  EXPECT_EQ(session.security().size(), 6u);
  ASSERT_EQ(session.risky().size(), 2u);  // in the engine's order
  EXPECT_EQ(session.risky()[0].item.id, QStringLiteral("agent"));
  EXPECT_EQ(session.risky()[1].item.id, QStringLiteral("fixed"));
  EXPECT_EQ(session.startupChecked(), 3);
  EXPECT_TRUE(session.startupReadable());
  EXPECT_EQ(session.appsChecked(), 3);
  EXPECT_EQ(session.grants(), std::vector<PermissionGrant>{});
  EXPECT_EQ(sounds->played, QStringList{"Glass"});

  // A second check runs again and replaces the results.
  system->risksById.clear();
  check();
  EXPECT_EQ(system->checks, 2);
  EXPECT_TRUE(session.risky().empty());
}

TEST_F(ProtectionSessionTest, ScoreAndWarningsCountOnlyWarningsAndUnsignedApps) {
  const struct {
    const char* name;
    std::vector<SecurityItem> security;
    bool riskyItem;
    std::vector<AppFinding> apps;
    double score;
    int warnings;
  } cases[] = {
      {"a warning, an unknown, an unidentified app", sixDefences(State::warning, State::unknown), false,
       {{QStringLiteral("/a.desktop"), AppFinding::Issue::unidentified}}, 0.875, 1},
      {"an unsigned app and a risky item", sixDefences(), true,
       {{QStringLiteral("/a.desktop"), AppFinding::Issue::unsignedCode}}, 0.75, 2},
  };
  for (const auto& c : cases) {
    system->security = c.security;
    system->risksById.clear();
    if (c.riskyItem) system->risksById[QStringLiteral("clean")] = {StartupRisk::unsignedCode};
    system->appScan = {1, c.apps};
    check();
    EXPECT_DOUBLE_EQ(session.score(), c.score) << c.name;
    EXPECT_EQ(session.warnings(), c.warnings) << c.name;
  }
  ProtectionSession empty(fake.client(), queue, feedback, system);
  EXPECT_DOUBLE_EQ(empty.score(), 1.0);
}

TEST_F(ProtectionSessionTest, WithoutTheEngineLoginItemsAreUnreadableNotAllClear) {
  ProtectionSession noEngine(EngineClient(dir.filePath(QStringLiteral("no-engine"))), queue, feedback, system);
  noEngine.setPublishPause(0);
  noEngine.scan();
  ASSERT_TRUE(waitUntil([&] { return noEngine.phase().is(ProtectionPhaseKind::ready); }));
  EXPECT_EQ(noEngine.security().size(), 6u);
  EXPECT_TRUE(noEngine.risky().empty());
  EXPECT_EQ(noEngine.startupChecked(), 0);
  EXPECT_FALSE(noEngine.startupReadable());
  // Score and warnings as with nothing risky.
  EXPECT_DOUBLE_EQ(noEngine.score(), 1.0);
  EXPECT_EQ(noEngine.warnings(), 0);

  // The next good check reads them again.
  check();
  EXPECT_TRUE(session.startupReadable());
}

TEST_F(ProtectionSessionTest, RemovalsNameTheirOutcome) {
  check();
  QSignalSpy leaving(&session, &ProtectionSession::riskyRemoved);

  // Not removable: nothing happens.
  session.remove(riskyNamed("fixed"));
  EXPECT_TRUE(session.removing().isEmpty());
  EXPECT_EQ(session.notice(), std::nullopt);

  // Refused: the item stays.
  fake.setStdout(QStringLiteral("startup-remove"), removeReport("refused"));
  session.remove(riskyNamed("agent"));
  session.remove(riskyNamed("agent"));  // already in flight: ignored
  EXPECT_EQ(session.removing(), QSet<QString>{"agent"});
  ASSERT_TRUE(waitUntil([&] { return session.removing().isEmpty(); }));
  EXPECT_EQ(session.notice(), QStringLiteral("No se pudo quitar Agent."));
  EXPECT_EQ(session.risky().size(), 2u);
  EXPECT_EQ(fake.started().count(QStringLiteral("startup-remove")), 1);
  EXPECT_EQ(fake.argv(), (QStringList{"startup-remove", "--item=agent"}));

  // Removed: it leaves, named by its owner application.
  fake.setStdout(QStringLiteral("startup-remove"), removeReport("removed"));
  session.remove(riskyNamed("agent"));
  ASSERT_TRUE(waitUntil([&] { return session.removing().isEmpty(); }));
  EXPECT_EQ(session.notice(), QStringLiteral("OldSync ya no se abrirá al iniciar sesión."));
  ASSERT_EQ(session.risky().size(), 1u);
  EXPECT_EQ(leaving.size(), 1);
  EXPECT_EQ(session.startupChecked(), 3);
  EXPECT_DOUBLE_EQ(session.score(), 7.0 / 8.0);

  // A new check clears the notice.
  session.scan();
  EXPECT_EQ(session.notice(), std::nullopt);
  ASSERT_TRUE(waitUntil([&] { return session.phase().is(ProtectionPhaseKind::ready); }));
}

// What an observer of a removal saw at one change: the item in flight,
// the item listed, the word on the last removal.
struct RiskySeen {
  bool removing;
  bool listed;
  std::optional<QString> notice;
  bool operator==(const RiskySeen&) const = default;
};
void PrintTo(const RiskySeen& s, std::ostream* os) {
  *os << (s.removing ? "removing" : "done") << (s.listed ? ", listed, " : ", gone, ")
      << s.notice.value_or(QStringLiteral("no word")).toStdString();
}

// The engine's answer to a removal reaches observers as one change, with
// the built engine over a test home: none sees the item out of `removing`
// while it is still listed, or without the word on how it went (a page
// would show the row's "Quitar" again for a frame).
TEST_F(ProtectionSessionTest, TheEnginesAnswerIsOneChange) {
  QTemporaryDir home;
  QDir(home.path()).mkpath(QStringLiteral(".config/autostart"));
  const QString agent = home.filePath(QStringLiteral(".config/autostart/agente.desktop"));
  testing::writeFile(agent, "[Desktop Entry]\nType=Application\nName=Agente\nExec=/tmp/.x/agente\n");
  system->risksById[agent] = {StartupRisk::hiddenLocation};
  ProtectionSession live(EngineClient(QStringLiteral(SORVEL_ENGINE_PATH), home.path()), queue, feedback, system);
  live.setPublishPause(0);
  live.scan();
  ASSERT_TRUE(waitUntil([&] { return live.phase().is(ProtectionPhaseKind::ready); }, 30000));
  ASSERT_EQ(live.risky().size(), 1u);
  const ProtectionSession::Risky risky = live.risky()[0];

  std::vector<RiskySeen> seen;
  QObject::connect(&live, &ProtectionSession::changed, [&] {
    seen.push_back({live.removing().contains(agent), !live.risky().empty(), live.notice()});
  });
  // Refused (the file went meanwhile): the item stays, with the word.
  QFile::rename(agent, agent + QStringLiteral(".away"));
  live.remove(risky);
  ASSERT_TRUE(waitUntil([&] { return live.removing().isEmpty(); }, 30000));
  EXPECT_EQ(seen, (std::vector<RiskySeen>{{true, true, std::nullopt},
                                     {false, true, QStringLiteral("No se pudo quitar Agente.")}}));
  // Removed: out of `removing` and of the list at once, with the word.
  seen.clear();
  QFile::rename(agent + QStringLiteral(".away"), agent);
  live.remove(risky);
  ASSERT_TRUE(waitUntil([&] { return live.removing().isEmpty(); }, 30000));
  EXPECT_EQ(seen, (std::vector<RiskySeen>{{true, true, QStringLiteral("No se pudo quitar Agente.")},
                                     {false, false, QStringLiteral("Agente ya no se abrirá al iniciar sesión.")}}));
  EXPECT_FALSE(QFile::exists(agent));
}

TEST_F(ProtectionSessionTest, AnItemRemovedDuringACheckDoesNotComeBack) {
  check();
  system->holdGrants = true;
  session.scan();
  ASSERT_TRUE(waitUntil([&] { return session.status() == ProtectionSession::grantsStatus; }));
  fake.setStdout(QStringLiteral("startup-remove"), removeReport("removed"));
  session.remove(riskyNamed("agent"));
  ASSERT_TRUE(waitUntil([&] { return session.removing().isEmpty(); }));
  system->holdGrants = false;
  ASSERT_TRUE(waitUntil([&] { return session.phase().is(ProtectionPhaseKind::ready); }));
  ASSERT_EQ(session.risky().size(), 1u);
  EXPECT_EQ(session.risky()[0].item.id, QStringLiteral("fixed"));
}

TEST_F(ProtectionSessionTest, GlassOnlyWithSoundsOnOutsideSelfTestAndSnapshots) {
  settings.set(QStringLiteral("sounds"), false);
  check();
  EXPECT_TRUE(sounds->played.isEmpty());
  settings.set(QStringLiteral("sounds"), true);
  {
    EnvVar snapshot("APP_SNAPSHOT", "1");
    check();
    EXPECT_TRUE(sounds->played.isEmpty());
  }
  check();
  EXPECT_EQ(sounds->played, QStringList{"Glass"});
}

TEST_F(ProtectionSessionTest, ShowFillsTheSampleWithoutRunningAnything) {
  session.show(ProtectionPhaseKind::ready, false);
  EXPECT_TRUE(session.phase().is(ProtectionPhaseKind::ready));
  EXPECT_EQ(session.grants(), std::nullopt);
  EXPECT_EQ(session.security().size(), 6u);
  EXPECT_EQ(session.risky().size(), 2u);
  EXPECT_EQ(session.startupChecked(), 14);
  EXPECT_EQ(session.appsChecked(), 86);
  EXPECT_EQ(session.status(), ProtectionSession::appsStatus);
  session.show(ProtectionPhaseKind::scanning, true);
  EXPECT_TRUE(session.phase().is(ProtectionPhaseKind::scanning));
  ASSERT_TRUE(session.grants());
  EXPECT_EQ(session.grants()->size(), 8u);
  waitUntil([] { return false; }, 100);
  EXPECT_FALSE(fake.ran());
  EXPECT_EQ(system->checks, 0);
  EXPECT_TRUE(sounds->played.isEmpty());
}

// The real engine on a test home, with the real login-item audit; the other
// steps answer nothing.
class TestHomeSystem : public ProtectionSystem {
 public:
  explicit TestHomeSystem(QString home) : home_(std::move(home)) {}
  std::vector<SecurityItem> defences() override { return sixDefences(); }
  std::vector<std::vector<StartupRisk>> risks(const std::vector<StartupItem>& items) override {
    std::vector<std::vector<StartupRisk>> out;
    for (const auto& item : items) out.push_back(StartupAudit::risks(item, [](const QString&) { return true; }, home_));
    return out;
  }
  AppAudit::ScanResult apps() override { return {}; }
  PrivacyGrants::Grants grants() override { return std::vector<PermissionGrant>{}; }

 private:
  QString home_;
};

TEST(ProtectionOnTheEngine, AHiddenAutostartProgramIsRiskyAndItsRemovalIsQueued) {
  // A test home outside /tmp, whose programs would all count as hidden.
  const QString outside = testing::outsideTemporaryFolders();
  if (outside.isEmpty()) GTEST_SKIP() << "no folder outside the temporary ones";
  QTemporaryDir home(outside + QStringLiteral("/protection-home-XXXXXX"));
  ASSERT_TRUE(home.isValid());
  const auto write = [&](const QString& rel, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(home.filePath(rel)).path());
    testing::writeFile(home.filePath(rel), bytes);
  };
  write(".wk/agent", "#!/bin/sh\n");
  write(".config/autostart/agent.desktop",
        "[Desktop Entry]\nType=Application\nName=Agente\nExec=\"" + home.filePath(".wk/agent").toUtf8() + "\" --quiet\n");
  write(".config/autostart/notes.desktop", "[Desktop Entry]\nType=Application\nName=Notas\nExec=notes\n");
  write(".config/autostart/helper.desktop",
        "[Desktop Entry]\nType=Application\nName=Ayudante\nExec=/tmp/sorvel-helper-that-runs\n");

  QTemporaryDir dir;
  Settings settings(dir.filePath(QStringLiteral("settings.json")));
  Feedback feedback(settings, std::make_shared<SoundLog>());
  WriteQueue queue;
  ProtectionSession session(EngineClient(QStringLiteral(SORVEL_ENGINE_PATH), home.path()), queue, feedback,
                            std::make_shared<TestHomeSystem>(home.path()));
  session.setPublishPause(0);
  session.scan();
  ASSERT_TRUE(waitUntil([&] { return session.phase().is(ProtectionPhaseKind::ready); }, 30000));
  EXPECT_EQ(session.startupChecked(), 3);
  ASSERT_EQ(session.risky().size(), 2u);
  const auto risky = [&](const char* name) {
    for (const auto& r : session.risky()) {
      if (r.item.name == QLatin1String(name)) return r;
    }
    ADD_FAILURE() << name;
    return session.risky().front();
  };
  EXPECT_EQ(risky("Agente").risks, std::vector<StartupRisk>{StartupRisk::hiddenLocation});
  EXPECT_EQ(risky("Ayudante").risks, std::vector<StartupRisk>{StartupRisk::missingProgram});

  // Removed: the entry leaves the autostart folder and the list.
  session.remove(risky("Agente"));
  ASSERT_TRUE(waitUntil([&] { return session.removing().isEmpty(); }, 30000));
  EXPECT_EQ(session.notice(), QStringLiteral("Agente ya no se abrirá al iniciar sesión."));
  EXPECT_FALSE(QFile::exists(home.filePath(".config/autostart/agent.desktop")));
  ASSERT_EQ(session.risky().size(), 1u);

  // An entry gone before its removal is refused and stays listed.
  ASSERT_TRUE(QFile::remove(home.filePath(".config/autostart/helper.desktop")));
  session.remove(risky("Ayudante"));
  ASSERT_TRUE(waitUntil([&] { return session.removing().isEmpty(); }, 30000));
  EXPECT_EQ(session.notice(), QStringLiteral("No se pudo quitar Ayudante."));
  EXPECT_EQ(session.risky().size(), 1u);
}

}  // namespace
}  // namespace sorvel::kit
