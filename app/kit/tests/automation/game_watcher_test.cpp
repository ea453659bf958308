// The game watcher over a scripted engine, a fake desktop and a recording
// notifier: its settings, beginning and ending game mode (which apps it
// quits, what it reopens, what it says), one piece of work at a time, and
// the applications it offers to close.
#include "kit/automation/game_watcher.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>

#include "fake_engine.h"
#include "test_closer.h"
#include "kit/core/settings.h"
#include "kit/core/wall_clock.h"
#include "kit/core/write_queue.h"

namespace sorvel::kit {
namespace {

using testing::FakeEngine;
using testing::waitUntil;

// Answers as the Linux desktop does: an application asked to quit leaves
// unless it stays, and the answer comes later; one running is not opened
// again; a game followed runs on until a test says it was started anew.
struct FakeWorkspace : AppWorkspace {
  std::vector<WorkspaceApp> apps;
  std::optional<QString> own = QStringLiteral("sorvel");
  QSet<QString> staying;  // ids of applications that do not leave when asked
  QStringList quitRequests, opened;
  std::function<void()> launched, exited;
  std::int32_t exitPid = 0;
  std::vector<QString> followed;  // the games followed, as followed
  QStringList byName;             // those followed by name alone
  bool gameRunning = true;

  // Each look at what runs waits for `gate`, when it is set, on its worker.
  std::shared_future<void> gate;

  std::function<std::vector<WorkspaceApp>()> runningAppsLook() override {
    return [apps = apps, gate = gate] {
      if (gate.valid()) gate.wait();
      return apps;
    };
  }
  std::optional<QString> ownId() const override { return own; }
  void quit(const std::vector<WorkspaceApp>& asked, std::function<void(std::vector<WorkspaceApp>)> gone) override {
    std::vector<WorkspaceApp> left;
    for (const WorkspaceApp& app : asked) {
      quitRequests << app.id.value_or(QString());
      if (staying.contains(app.id.value_or(QString()))) continue;
      left.push_back(app);
      std::erase(apps, app);
    }
    QTimer::singleShot(0, [left, gone] { gone(left); });
  }
  bool openInBackground(const QString& url) override {
    if (std::any_of(apps.begin(), apps.end(), [&url](const WorkspaceApp& a) { return a.url == url; })) return false;
    opened << url;
    return true;
  }
  void watchLaunches(std::function<void()> f) override { launched = std::move(f); }
  void watchExit(std::int32_t pid, std::function<void()> f) override {
    exitPid = f ? pid : 0;
    exited = std::move(f);
  }
  void followGame(const QString& game, const std::vector<std::int32_t>&) override {
    if (std::find(followed.begin(), followed.end(), game) == followed.end()) followed.push_back(game);
  }
  void followGameByName(const QString& game) override {
    followGame(game, {});
    byName << game;
  }
  std::vector<QString> followedGames() override { return followed; }
  bool gameRunsOn(const QString& game) override {
    if (!gameRunning) std::erase(followed, game);
    return std::find(followed.begin(), followed.end(), game) != followed.end();
  }
  void forgetGame(const QString& game) override {
    std::erase(followed, game);
    byName.removeAll(game);
    gameRunning = true;
  }
};

struct Notes : Notifier {
  QStringList sent;
  void notify(const QString& title, const QString& body) override { sent << title + QStringLiteral(" / ") + body; }
};

WorkspaceApp app(std::int32_t pid, const char* id, const char* name, bool regular = true, bool url = true) {
  WorkspaceApp a;
  a.pid = pid;
  if (id) a.id = QString::fromUtf8(id);
  if (name) a.name = QString::fromUtf8(name);
  if (url) a.url = QStringLiteral("/apps/%1.desktop").arg(QString::fromUtf8(id ? id : "none"));
  a.regular = regular;
  return a;
}

QByteArray gameJson(int pid, const char* name) {
  return QStringLiteral(R"({"exe":null,"name":"%1","pid":%2,"process":"g","source":"known"})")
      .arg(QString::fromUtf8(name))
      .arg(pid)
      .toUtf8();
}
QByteArray sessionJson(int pid, const char* name, qint64 startedAt) {
  return R"({"game":)" + gameJson(pid, name) + R"(,"gamemode_registered":false,"previous_power":null,"started_at":)" +
         QByteArray::number(startedAt) + "}";
}
QByteArray gamesLine(const std::vector<std::pair<int, const char*>>& running, const QByteArray& session = "null") {
  QByteArray list;
  for (const auto& [pid, name] : running) list += (list.isEmpty() ? "" : ",") + gameJson(pid, name);
  return R"({"event":"games","report":{"libraries":["/h/games"],"network_priority":[],"running":[)" + list +
         R"(],"session":)" + session + "}}\n";
}
QByteArray modeLine(const QByteArray& session) {
  return R"({"event":"game_mode_report","report":{"session":)" + session + R"(,"steps":[]}})" "\n";
}

// 2026-12-13 21:40 UTC.
const qint64 startSecs = 1797198000;

class GameWatcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings_ = std::make_unique<Settings>(dir_.filePath(QStringLiteral("settings.json")));
    workspace_ = std::make_shared<FakeWorkspace>();
    notes_ = std::make_shared<Notes>();
  }
  std::unique_ptr<GameWatcher> make(GameWatcher::Run run = {}) {
    return std::make_unique<GameWatcher>(engine_.client(), writes_, *settings_, workspace_, notes_, run);
  }
  QStringList engineArgs() const {
    QStringList args;
    for (const QString& line : engine_.runs())
      if (line.startsWith(QLatin1String("begin "))) args << line.mid(6);
    return args;
  }

  QTemporaryDir dir_;
  FakeEngine engine_;
  WriteQueue writes_;
  std::unique_ptr<Settings> settings_;
  std::shared_ptr<FakeWorkspace> workspace_;
  std::shared_ptr<Notes> notes_;
};

TEST(GameWatcher, ReadsItsSettingsWithTheirDefaults) {
  struct Case {
    QByteArray json;
    bool isAuto;
    bool reopen;
    QStringList close;
  };
  const Case cases[] = {
      {"{}", false, true, {}},
      {R"({"gamemode.auto": true, "gamemode.reopen": false, "gamemode.close": ["Discord", "Steam"]})",
       true,
       false,
       {"Discord", "Steam"}},
      {R"({"gamemode.auto": "true", "gamemode.reopen": 0, "gamemode.close": "Discord"})", false, true, {}},
  };
  QTemporaryDir dir;
  FakeEngine fake;
  WriteQueue writes;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json.toStdString());
    testing::writeFile(dir.filePath(QStringLiteral("settings.json")), c.json);
    Settings settings(dir.filePath(QStringLiteral("settings.json")));
    const GameWatcher watcher(fake.client(), writes, settings, std::make_shared<FakeWorkspace>(),
                              std::make_shared<Notes>());
    EXPECT_EQ(watcher.isAuto(), c.isAuto);
    EXPECT_EQ(watcher.reopen(), c.reopen);
    EXPECT_EQ(watcher.close(), c.close);
    EXPECT_FALSE(watcher.isWatching());
  }
  waitUntil([] { return false; }, 50);
  EXPECT_FALSE(fake.ran());
}

TEST_F(GameWatcherTest, SettingsAreWrittenOnEveryAssignmentButNeverWithATestStore) {
  auto watcher = make();
  int changes = 0;
  QObject::connect(watcher.get(), &GameWatcher::changed, [&] { ++changes; });
  watcher->setAuto(true);
  watcher->setCloses(QStringLiteral("org.app.Chat"), true);
  watcher->setReopen(false);
  EXPECT_EQ(settings_->boolean(SettingsKey::gamemodeAuto), true);
  EXPECT_EQ(settings_->texts(SettingsKey::gamemodeClose), QStringList{"org.app.Chat"});
  EXPECT_EQ(settings_->boolean(SettingsKey::gamemodeReopen), false);
  EXPECT_TRUE(workspace_->launched);
  // The same value again: no change signalled, the watch set up anew once.
  const int before = changes;
  workspace_->launched = nullptr;
  watcher->setAuto(true);
  EXPECT_EQ(changes, before);
  EXPECT_TRUE(workspace_->launched);
  // Off stops the launch watch.
  watcher->setAuto(false);
  EXPECT_FALSE(workspace_->launched);

  // A run with a test store: the values change, the settings do not.
  auto kept = make({.writesSettings = false});
  kept->setAuto(true);
  kept->setCloses(QStringLiteral("org.app.Mail"), true);
  kept->setReopen(true);
  EXPECT_TRUE(kept->isAuto());
  EXPECT_TRUE(kept->closes(QStringLiteral("org.app.Mail")));
  EXPECT_EQ(settings_->boolean(SettingsKey::gamemodeAuto), false);
  EXPECT_EQ(settings_->texts(SettingsKey::gamemodeClose), QStringList{"org.app.Chat"});
  EXPECT_EQ(settings_->boolean(SettingsKey::gamemodeReopen), false);
}

TEST_F(GameWatcherTest, BeginQuitsTheTickedAppsPolitelyAndCountsThoseThatLeft) {
  struct Case {
    const char* name;
    QStringList ticked;
    QStringList staying;
    QStringList asked;
    std::size_t closed;
    const char* body;
  };
  const Case cases[] = {
      {"none ticked", {}, {}, {}, 0, "Modo juego activado / Disfruta de Juego."},
      {"one", {"org.app.Chat"}, {}, {"org.app.Chat"}, 1, "Modo juego activado / Cerré 1 app para Juego."},
      {"three, by name",
       {"org.app.Chat", "org.app.Mail", "org.app.Notes"},
       {},
       {"org.app.Chat", "org.app.Mail", "org.app.Notes"},
       3,
       "Modo juego activado / Cerré 3 apps para Juego."},
      {"the game itself is skipped", {"org.game.Juego"}, {}, {}, 0, "Modo juego activado / Disfruta de Juego."},
      {"one that stays is not counted",
       {"org.app.Chat", "org.app.Mail"},
       {"org.app.Mail"},
       {"org.app.Chat", "org.app.Mail"},
       1,
       "Modo juego activado / Cerré 1 app para Juego."},
      {"the empty key quits apps without an id", {""}, {}, {""}, 1, "Modo juego activado / Cerré 1 app para Juego."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    workspace_->apps = {app(50, "org.app.Notes", "Notas"), app(10, "org.app.Chat", "Chat"),
                        app(4242, "org.game.Juego", "Juego"), app(30, "org.app.Mail", "Correo"),
                        app(60, nullptr, "Sin id")};
    workspace_->staying = QSet<QString>(c.staying.begin(), c.staying.end());
    workspace_->quitRequests.clear();
    notes_->sent.clear();
    settings_->set(SettingsKey::gamemodeClose, QJsonArray::fromStringList(c.ticked));
    auto watcher = make();
    engine_.setStdout(QStringLiteral("games"), gamesLine({{4242, "Juego"}}));
    engine_.setStdout(QStringLiteral("game-mode-start"), modeLine(sessionJson(4242, "Juego", startSecs)));
    watcher->refresh(true);
    ASSERT_TRUE(waitUntil([&] { return !watcher->isBusy(); }));
    ASSERT_TRUE(watcher->session());
    EXPECT_EQ(workspace_->quitRequests, c.asked);
    EXPECT_EQ(watcher->closed().size(), c.closed);
    EXPECT_EQ(notes_->sent, QStringList{QString::fromUtf8(c.body)});
  }
  // Always without power or priority changes.
  EXPECT_TRUE(engineArgs().contains(QStringLiteral("game-mode-start --pid 4242 --no-power --no-priority")))
      << engineArgs().join(QLatin1Char('|')).toStdString();
}

TEST_F(GameWatcherTest, EndReopensWhatItClosedWhenAskedAndSaysHowLongTheGameLasted) {
  struct Case {
    bool reopen;
    bool quitOne;
    QStringList opened;
    const char* body;
  };
  const Case cases[] = {
      {true, true, {"/apps/org.app.Chat.desktop"}, "Modo juego terminado / Volví a abrir tus apps."},
      {true, false, {}, "Modo juego terminado / Todo está como antes."},
      {false, true, {}, "Modo juego terminado / Todo está como antes."},
  };
  WallClock::Fixed now(QDateTime::fromSecsSinceEpoch(startSecs + 35 * 60 + 20, Qt::UTC));
  for (const Case& c : cases) {
    workspace_ = std::make_shared<FakeWorkspace>();
    workspace_->apps = {app(10, "org.app.Chat", "Chat")};
    notes_->sent.clear();
    settings_->set(SettingsKey::gamemodeClose,
                   QJsonArray::fromStringList(c.quitOne ? QStringList{"org.app.Chat"} : QStringList{}));
    settings_->set(SettingsKey::gamemodeReopen, c.reopen);
    auto watcher = make();
    engine_.setStdout(QStringLiteral("games"), gamesLine({{4242, "Juego"}}));
    engine_.setStdout(QStringLiteral("game-mode-start"), modeLine(sessionJson(4242, "Juego", startSecs)));
    watcher->refresh(true);
    ASSERT_TRUE(waitUntil([&] { return !watcher->isBusy() && watcher->session(); }));
    notes_->sent.clear();
    engine_.setStdout(QStringLiteral("game-mode-stop"), modeLine("null"));
    watcher->end();
    ASSERT_TRUE(waitUntil([&] { return !watcher->isBusy(); }));
    EXPECT_FALSE(watcher->session());
    EXPECT_TRUE(watcher->closed().empty());
    EXPECT_EQ(workspace_->opened, c.opened);
    EXPECT_EQ(watcher->notice(), QStringLiteral("Jugaste 35 min a Juego. Todo está como antes."));
    EXPECT_EQ(notes_->sent, QStringList{QString::fromUtf8(c.body)});
  }
  // Without a session: game mode stops, but nothing is said.
  notes_->sent.clear();
  auto idle = make();
  idle->end();
  ASSERT_TRUE(waitUntil([&] { return !idle->isBusy(); }));
  EXPECT_FALSE(idle->notice());
  EXPECT_TRUE(notes_->sent.isEmpty());
}

// The application quit while game mode ran with Chat closed for Juego. The
// next run adopts the engine's saved session and, with it, the applications
// kept for it: the end of the game opens them again and says so. What was
// kept for another session, or while the engine keeps none, is dropped and
// never opened; an application running again is not taken back.
TEST_F(GameWatcherTest, TheAppsClosedForASessionComeBackWithItInTheNextRun) {
  WallClock::Fixed now(QDateTime::fromSecsSinceEpoch(startSecs + 20 * 60, Qt::UTC));
  const QString chat = QStringLiteral("/apps/org.app.Chat.desktop");
  settings_->set(SettingsKey::gamemodeClose, QJsonArray{QStringLiteral("org.app.Chat")});
  engine_.setStdout(QStringLiteral("games"), gamesLine({{4242, "Juego"}}));
  engine_.setStdout(QStringLiteral("game-mode-start"), modeLine(sessionJson(4242, "Juego", startSecs)));
  engine_.setStdout(QStringLiteral("game-mode-stop"), modeLine("null"));
  // A test store's run keeps nothing.
  workspace_->apps = {app(10, "org.app.Chat", "Chat")};
  {
    auto test = make({.writesSettings = false});
    test->refresh(true);
    ASSERT_TRUE(waitUntil([&] { return test->session() && !test->isBusy(); }));
    EXPECT_EQ(test->closed(), std::vector<QString>{chat});
    EXPECT_TRUE(settings_->value(SettingsKey::gamemodeClosed).isUndefined());
  }
  workspace_->apps = {app(10, "org.app.Chat", "Chat")};
  {
    auto first = make();
    first->refresh(true);
    ASSERT_TRUE(waitUntil([&] { return first->session() && !first->isBusy(); }));
    ASSERT_EQ(first->closed(), std::vector<QString>{chat});
  }
  const QJsonValue kept = settings_->value(SettingsKey::gamemodeClosed);
  EXPECT_EQ(kept, QJsonValue(QJsonObject{{"game", "Juego"},
                                         {"pid", 4242},
                                         {"started_at", static_cast<double>(startSecs)},
                                         {"apps", QJsonArray{chat}}}));

  struct Case {
    const char* name;
    QByteArray games;  // the engine's answer to the next run's first look
    bool chatRuns;
    std::vector<QString> closed;  // after that look
    QStringList opened;           // once game mode has ended
    QStringList said;
  };
  const QByteArray saved = sessionJson(4242, "Juego", startSecs);
  const Case cases[] = {
      {"its game still runs, and ends later",
       gamesLine({{4242, "Juego"}}, saved),
       false,
       {chat},
       {chat},
       {"Modo juego terminado / Volví a abrir tus apps."}},
      {"its game ended while the application was away",
       gamesLine({}, saved),
       false,
       {},
       {chat},
       {"Modo juego terminado / Volví a abrir tus apps."}},
      {"Chat runs again",
       gamesLine({{4242, "Juego"}}, saved),
       true,
       {},
       {},
       {"Modo juego terminado / Todo está como antes."}},
      {"another session now",
       gamesLine({{5151, "Juego"}}, sessionJson(5151, "Juego", startSecs + 600)),
       false,
       {},
       {},
       {"Modo juego terminado / Todo está como antes."}},
      {"the engine keeps no session", gamesLine({{4242, "Juego"}}), false, {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settings_->set(SettingsKey::gamemodeClosed, kept);
    workspace_->apps.clear();
    if (c.chatRuns) workspace_->apps.push_back(app(11, "org.app.Chat", "Chat"));
    workspace_->opened.clear();
    notes_->sent.clear();
    engine_.setStdout(QStringLiteral("games"), c.games);
    auto next = make();
    next->start();
    ASSERT_TRUE(waitUntil([&] { return !next->isBusy(); }));
    if (next->session()) {
      EXPECT_EQ(next->closed(), c.closed);
      // Taken once: kept on only with what was taken.
      EXPECT_EQ(settings_->value(SettingsKey::gamemodeClosed).isUndefined(), c.closed.empty());
      next->end();
      ASSERT_TRUE(waitUntil([&] { return !next->session() && !next->isBusy(); }));
    }
    EXPECT_EQ(workspace_->opened, c.opened);
    EXPECT_EQ(notes_->sent, c.said);
    EXPECT_TRUE(next->closed().empty());
    // Forgotten once game mode has ended, or when it belongs to no session.
    EXPECT_TRUE(settings_->value(SettingsKey::gamemodeClosed).isUndefined());
  }
}

TEST(GameWatcherWords, MinutesCountWholeMinutesAndNeverLessThanOne) {
  const QDateTime start = QDateTime::fromSecsSinceEpoch(startSecs, Qt::UTC);
  struct Case {
    qint64 seconds;
    qint64 minutes;
  };
  for (const Case& c : {Case{50, 1}, Case{35 * 60 + 59, 35}, Case{-600, 1}, Case{0, 1}, Case{7200, 120}})
    EXPECT_EQ(GameWatcher::minutesPlayed(start, start.addSecs(c.seconds)), c.minutes) << c.seconds;
}

TEST_F(GameWatcherTest, StartAdoptsARunningSessionEndsAStaleOneAndNeverBegins) {
  // The engine's saved session, its game still running: adopted, nothing begun or said.
  engine_.setStdout(QStringLiteral("games"), gamesLine({{4242, "Juego"}}, sessionJson(4242, "Juego", startSecs)));
  auto watcher = make();
  watcher->start();
  ASSERT_TRUE(waitUntil([&] { return watcher->session().has_value() && !watcher->isBusy(); }));
  EXPECT_EQ(engine_.started(), QStringList{"games"});
  EXPECT_TRUE(notes_->sent.isEmpty());

  // A game running but no session: start() does not begin.
  auto fresh = make();
  engine_.setStdout(QStringLiteral("games"), gamesLine({{4242, "Juego"}}));
  fresh->start();
  ASSERT_TRUE(waitUntil([&] { return !fresh->isBusy(); }));
  EXPECT_FALSE(engine_.started().contains(QStringLiteral("game-mode-start")));

  // The saved session's game is gone: ended at once, with the notice.
  engine_.setStdout(QStringLiteral("games"), gamesLine({}, sessionJson(4242, "Juego", startSecs)));
  engine_.setStdout(QStringLiteral("game-mode-stop"), modeLine("null"));
  auto stale = make();
  stale->start();
  ASSERT_TRUE(waitUntil([&] { return stale->notice().has_value() && !stale->isBusy(); }));
  EXPECT_FALSE(stale->session());
  EXPECT_EQ(notes_->sent.size(), 1);
  EXPECT_TRUE(notes_->sent.front().startsWith(QStringLiteral("Modo juego terminado")));
}

TEST_F(GameWatcherTest, OverlappingLaunchesBeginOnceAndTheClosedAppsStillComeBack) {
  workspace_->apps = {app(10, "org.app.Chat", "Chat")};
  settings_->set(SettingsKey::gamemodeClose, QJsonArray{QStringLiteral("org.app.Chat")});
  auto watcher = make();
  watcher->setAuto(true);
  engine_.setStdout(QStringLiteral("games"), gamesLine({{4242, "Juego"}}));
  engine_.setStdout(QStringLiteral("game-mode-start"), modeLine(sessionJson(4242, "Juego", startSecs)));
  engine_.setSleep(QStringLiteral("game-mode-start"), 1);
  // Three launches in a row, while the first look is still out.
  workspace_->launched();
  workspace_->launched();
  workspace_->launched();
  // By the time the waiting look runs, the engine reports the session begun.
  ASSERT_TRUE(waitUntil([&] { return engine_.started().contains(QStringLiteral("game-mode-start")); }));
  engine_.setStdout(QStringLiteral("games"), gamesLine({{4242, "Juego"}}, sessionJson(4242, "Juego", startSecs)));
  ASSERT_TRUE(waitUntil([&] { return !watcher->isBusy(); }));
  EXPECT_EQ(engine_.started().count(QStringLiteral("games")), 2);  // the first look and one that waited
  EXPECT_EQ(engine_.started().count(QStringLiteral("game-mode-start")), 1);
  EXPECT_EQ(watcher->closed(), std::vector<QString>{"/apps/org.app.Chat.desktop"});
  // A second game does not switch; the game's exit ends game mode.
  engine_.setStdout(QStringLiteral("games"), gamesLine({{4242, "Juego"}, {7, "Otro"}}, sessionJson(4242, "Juego", startSecs)));
  workspace_->launched();
  ASSERT_TRUE(waitUntil([&] { return !watcher->isBusy(); }));
  EXPECT_EQ(watcher->session()->game.pid, 4242);
  EXPECT_EQ(workspace_->exitPid, 4242);
  engine_.setStdout(QStringLiteral("game-mode-stop"), modeLine("null"));
  workspace_->exited();
  ASSERT_TRUE(waitUntil([&] { return !watcher->session() && !watcher->isBusy(); }));
  EXPECT_EQ(workspace_->opened, QStringList{"/apps/org.app.Chat.desktop"});
  // Automatic mode off: no launch or exit watch.
  watcher->setAuto(false);
  EXPECT_FALSE(workspace_->launched);
  EXPECT_FALSE(workspace_->exited);
}

// "Terminar ahora" while the game runs: the applications reopened then, or
// any other launch, do not begin game mode again for that game; the game
// started anew (another process) does.
TEST_F(GameWatcherTest, GameModeEndedByTheUserStaysEndedWhileItsGameRuns) {
  workspace_->apps = {app(10, "org.app.Chat", "Chat")};
  settings_->set(SettingsKey::gamemodeClose, QJsonArray{QStringLiteral("org.app.Chat")});
  auto watcher = make();
  watcher->setAuto(true);
  engine_.setStdout(QStringLiteral("games"), gamesLine({{4242, "Juego"}}));
  engine_.setStdout(QStringLiteral("game-mode-start"), modeLine(sessionJson(4242, "Juego", startSecs)));
  workspace_->launched();
  ASSERT_TRUE(waitUntil([&] { return watcher->session() && !watcher->isBusy(); }));

  engine_.setStdout(QStringLiteral("game-mode-stop"), modeLine("null"));
  watcher->end();
  // The reopened application's launch arrives while the end still runs.
  workspace_->launched();
  ASSERT_TRUE(waitUntil([&] { return !watcher->isBusy() && engine_.started().count(QStringLiteral("games")) == 2; }));
  EXPECT_EQ(workspace_->opened, QStringList{"/apps/org.app.Chat.desktop"});
  workspace_->launched();
  ASSERT_TRUE(waitUntil([&] { return !watcher->isBusy() && engine_.started().count(QStringLiteral("games")) == 3; }));
  EXPECT_FALSE(watcher->session());
  EXPECT_EQ(engine_.started().count(QStringLiteral("game-mode-start")), 1);

  // Played again: every process of it gone, then a new one.
  workspace_->gameRunning = false;
  engine_.setStdout(QStringLiteral("games"), gamesLine({{5151, "Juego"}}));
  engine_.setStdout(QStringLiteral("game-mode-start"), modeLine(sessionJson(5151, "Juego", startSecs)));
  workspace_->launched();
  ASSERT_TRUE(waitUntil([&] { return watcher->session() && !watcher->isBusy(); }));
  EXPECT_EQ(watcher->session()->game.pid, 5151);
  EXPECT_EQ(engine_.started().count(QStringLiteral("game-mode-start")), 2);
}

// While game mode runs, the game quits and is started again between two
// looks: game mode ends and begins again for the new process, whether the
// game's exit or the launch is heard first.
TEST_F(GameWatcherTest, AGameStartedAgainBetweenTwoLooksGetsGameModeBack) {
  WallClock::Fixed now(QDateTime::fromSecsSinceEpoch(startSecs + 5 * 60, Qt::UTC));
  for (const bool exitFirst : {true, false}) {
    SCOPED_TRACE(exitFirst ? "its exit first" : "the launch first");
    auto watcher = make();
    watcher->setAuto(true);
    engine_.setStdout(QStringLiteral("games"), gamesLine({{4242, "Juego"}}));
    engine_.setStdout(QStringLiteral("game-mode-start"), modeLine(sessionJson(4242, "Juego", startSecs)));
    workspace_->launched();
    ASSERT_TRUE(waitUntil([&] { return watcher->session() && !watcher->isBusy(); }));
    ASSERT_EQ(workspace_->exitPid, 4242);

    engine_.setStdout(QStringLiteral("game-mode-start"), modeLine(sessionJson(5151, "Juego", startSecs + 300)));
    engine_.setStdout(QStringLiteral("game-mode-stop"), modeLine("null"));
    const qsizetype stops = engine_.started().count(QStringLiteral("game-mode-stop"));
    if (exitFirst) {
      engine_.setStdout(QStringLiteral("games"), gamesLine({{5151, "Juego"}}));
      workspace_->exited();
      workspace_->launched();
    } else {
      // The engine keeps its session until game mode is stopped.
      engine_.setStdout(QStringLiteral("games"), gamesLine({{5151, "Juego"}}, sessionJson(4242, "Juego", startSecs)));
      engine_.setSleep(QStringLiteral("game-mode-stop"), 1);
      workspace_->launched();
      ASSERT_TRUE(waitUntil([&] { return engine_.started().count(QStringLiteral("game-mode-stop")) > stops; }));
      // The exit, heard while the look ends game mode.
      workspace_->exited();
      engine_.setStdout(QStringLiteral("games"), gamesLine({{5151, "Juego"}}));
      engine_.clearSleep(QStringLiteral("game-mode-stop"));
    }
    ASSERT_TRUE(waitUntil(
        [&] { return watcher->session() && watcher->session()->game.pid == 5151 && !watcher->isBusy(); }));
    EXPECT_EQ(watcher->notice(), QStringLiteral("Jugaste 5 min a Juego. Todo está como antes."));
    EXPECT_EQ(workspace_->exitPid, 5151);
    EXPECT_TRUE(engineArgs().contains(QStringLiteral("game-mode-start --pid 5151 --no-power --no-priority")));
  }
}

// Made-up games (an engine test home) beside real applications: a begin
// quits none of them, and game mode the user ended stays ended, the game
// followed by name, while every look lists it.
TEST_F(GameWatcherTest, WithMadeUpGamesGameModeQuitsNoRealApplication) {
  workspace_->apps = {app(10, "org.app.Chat", "Chat")};
  settings_->set(SettingsKey::gamemodeClose, QJsonArray{QStringLiteral("org.app.Chat")});
  auto watcher = make({.gamesMadeUp = true});
  engine_.setStdout(QStringLiteral("games"), gamesLine({{4242, "Juego"}}));
  engine_.setStdout(QStringLiteral("game-mode-start"), modeLine(sessionJson(4242, "Juego", startSecs)));
  watcher->refresh(true);
  ASSERT_TRUE(waitUntil([&] { return !watcher->isBusy(); }));
  EXPECT_TRUE(watcher->session());
  EXPECT_TRUE(workspace_->quitRequests.isEmpty());

  engine_.setStdout(QStringLiteral("game-mode-stop"), modeLine("null"));
  watcher->end();
  ASSERT_TRUE(waitUntil([&] { return !watcher->session() && !watcher->isBusy(); }));
  EXPECT_EQ(workspace_->byName, QStringList{"Juego"});
  watcher->refresh(true);
  ASSERT_TRUE(waitUntil([&] { return !watcher->isBusy() && engine_.started().count(QStringLiteral("games")) == 2; }));
  EXPECT_FALSE(watcher->session());
  EXPECT_EQ(engine_.started().count(QStringLiteral("game-mode-start")), 1);
}

// A self-test or snapshot run shows automatic game mode on and watches
// nothing: no launch, no exit, no notification.
TEST_F(GameWatcherTest, ARunThatLeavesTheMachineAloneWatchesAndAnnouncesNothing) {
  auto watcher = make({.writesSettings = false, .watchesDesktop = false});
  watcher->show(true);
  EXPECT_TRUE(watcher->isAuto());
  EXPECT_FALSE(watcher->isWatching());
  EXPECT_FALSE(workspace_->launched);
  EXPECT_FALSE(workspace_->exited);
  engine_.setStdout(QStringLiteral("games"), gamesLine({{4242, "Juego"}}));
  engine_.setStdout(QStringLiteral("game-mode-start"), modeLine(sessionJson(4242, "Juego", startSecs)));
  watcher->setAuto(false);
  watcher->refresh(true);
  ASSERT_TRUE(waitUntil([&] { return watcher->session() && !watcher->isBusy(); }));
  EXPECT_TRUE(notes_->sent.isEmpty());
}

std::vector<std::int32_t> pidsOf(const std::vector<WorkspaceApp>& apps) {
  std::vector<std::int32_t> pids;
  for (const WorkspaceApp& a : apps) pids.push_back(a.pid);
  return pids;
}

TEST_F(GameWatcherTest, CandidatesAreOtherRegularAppsWithAnEntrySortedByNameStably) {
  workspace_->apps = {app(1, "sorvel", "Sorvel"),           app(2, "com.apple.finder", "Finder"),
                      app(3, "org.app.Tool", "Zeta", false), app(4, "org.app.NoUrl", "Beta", true, false),
                      app(5, "org.app.Two", "Alfa"),         app(6, "org.app.One", "Alfa"),
                      app(7, nullptr, "alfa"),               app(8, "org.app.Tray", "Bandeja")};
  workspace_->apps.back().closable = false;  // no window a request to quit could reach
  EXPECT_EQ(pidsOf(GameWatcher::candidatesAmong(workspace_->apps, QStringLiteral("sorvel"))),
            (std::vector<std::int32_t>{5, 6, 7}));
  // Without an own id, an app without one is this application's likeness.
  EXPECT_EQ(pidsOf(GameWatcher::candidatesAmong(workspace_->apps, std::nullopt)),
            (std::vector<std::int32_t>{5, 6, 1}));

  // The watcher's, from its look: none before the first has come back.
  auto watcher = make();
  EXPECT_FALSE(watcher->candidates());
  watcher->lookAtCandidates();
  ASSERT_TRUE(waitUntil([&] { return watcher->candidates().has_value(); }));
  EXPECT_EQ(pidsOf(*watcher->candidates()), (std::vector<std::int32_t>{5, 6, 7}));
}

// A look asked for while another is held is taken after it, so an
// application started in between is listed; each new list is said once.
TEST_F(GameWatcherTest, ALookAskedForDuringAnotherIsTakenAfterIt) {
  testing::HeldAnswer answer;
  workspace_->gate = answer.gate();
  workspace_->apps = {app(10, "org.app.Chat", "Chat")};
  int said = 0;
  auto watcher = make();
  QObject::connect(watcher.get(), &GameWatcher::candidatesChanged, [&] { ++said; });
  watcher->lookAtCandidates();
  workspace_->apps.push_back(app(20, "org.app.Mail", "Correo"));
  watcher->lookAtCandidates();
  answer.open();
  ASSERT_TRUE(waitUntil([&] { return watcher->candidates() && watcher->candidates()->size() == 2; }));
  EXPECT_EQ(pidsOf(*watcher->candidates()), (std::vector<std::int32_t>{10, 20}));
  EXPECT_EQ(said, 2);
  EXPECT_FALSE(answer.late());
}

// The look at what runs may wait seconds for the closer's first readings of
// the desktop: game mode begins without the main thread waiting for it, and
// asks the ticked applications to quit once the look has come back.
TEST_F(GameWatcherTest, ABeginLooksAtWhatRunsOffTheMainThread) {
  testing::HeldAnswer answer;
  workspace_->gate = answer.gate();
  workspace_->apps = {app(10, "org.app.Chat", "Chat"), app(4242, "org.game.Juego", "Juego")};
  settings_->set(SettingsKey::gamemodeClose, QJsonArray{QStringLiteral("org.app.Chat")});
  auto watcher = make();
  engine_.setStdout(QStringLiteral("games"), gamesLine({{4242, "Juego"}}));
  engine_.setStdout(QStringLiteral("game-mode-start"), modeLine(sessionJson(4242, "Juego", startSecs)));
  watcher->refresh(true);
  ASSERT_TRUE(waitUntil([&] { return watcher->session().has_value(); }));
  EXPECT_FALSE(answer.late()) << "the main thread waited for the look";
  EXPECT_TRUE(watcher->isBusy());
  EXPECT_TRUE(workspace_->quitRequests.isEmpty());

  answer.open();
  ASSERT_TRUE(waitUntil([&] { return !watcher->isBusy(); }));
  EXPECT_EQ(workspace_->quitRequests, QStringList{QStringLiteral("org.app.Chat")});
  EXPECT_EQ(watcher->closed(), std::vector<QString>{QStringLiteral("/apps/org.app.Chat.desktop")});
  EXPECT_EQ(notes_->sent, QStringList{QStringLiteral("Modo juego activado / Cerré 1 app para Juego.")});
}

}  // namespace
}  // namespace sorvel::kit
