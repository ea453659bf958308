// The game watcher on the real engine, whose games come from a test home's
// simulated processes, and on the Linux desktop over a hand-made /proc that
// shows the same processes: game mode the user ended stays ended while the
// game runs on under whichever of its processes the engine lists (one per
// game and program, the lowest id), and begins for the game started anew or
// another game; the applications it says it closed are those that left, and
// only those not running at the end are opened again.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <map>

#include "fake_engine.h"
#include "fake_proc.h"
#include "kit/automation/game_watcher.h"
#include "kit/core/linux/polite_app_closer.h"
#include "kit/core/settings.h"
#include "kit/core/write_queue.h"
#include "test_closer.h"

namespace sorvel::kit {
namespace {

using testing::FakeProc;
using testing::waitUntil;

// Ids no real process has, so the watcher's wait for the game's exit never
// catches one of the machine's own.
constexpr int xgame1 = 2000004100, xgame2 = 2000004200, xgame2Child = 2000004201, xgameHelper = 2000004250,
              xgameAgain = 2000004400, zgame = 2000004300, notesApp = 2000005000;

// One process table, shown to the engine as the test home's simulated
// processes and to the desktop as /proc; the engine is run through a script
// that logs its arguments.
class ProcessTable : public FakeProc {
 public:
  ProcessTable() {
    for (const char* folder : {".sorvel", "Games/Xgame", "Games/Zgame", "bin"})
      QDir(home_.path()).mkpath(QString::fromUtf8(folder));
    wrapper_ = home_.filePath(QStringLiteral("bin/engine"));
    testing::writeFile(wrapper_, "#!/bin/sh\necho \"$*\" >> '" + log().toUtf8() + "'\nexec '" SORVEL_ENGINE_PATH
                                 "' \"$@\"\n");
    QFile::setPermissions(wrapper_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    entry(QStringLiteral("org.app.Notes.desktop"), "[Desktop Entry]\nType=Application\nName=Notas\nExec=notes\n");
    program(QStringLiteral("notes"));  // installed with its entry
    writeTable();
  }
  EngineClient engine() const { return EngineClient(wrapper_, home_.path()); }
  QString home() const { return home_.path(); }
  // The program's path: a game's ("Xgame/xgame") in the game folder, a
  // bare name's on the entries' search path, anything else as given.
  QString path(const QString& program) const {
    if (program.startsWith(QLatin1Char('/'))) return program;
    if (!program.contains(QLatin1Char('/'))) return FakeProc::program(program);
    return home_.filePath(QStringLiteral("Games/") + program);
  }
  // A new process, started after every earlier one.
  void start(int pid, const QString& program, int parent = 1) {
    table_[pid] = path(program);
    process(pid, parent, me, "/user.slice/session-2.scope", path(program), ++ticks_);
    writeTable();
  }
  void stop(int pid) {
    table_.erase(pid);
    gone(pid);
    writeTable();
  }
  // The engine's runs so far, one line each.
  QStringList engineRuns() const {
    QFile f(log());
    if (!f.open(QIODevice::ReadOnly)) return {};
    QStringList runs = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (QString& run : runs) run.remove(QStringLiteral("--home=") + home() + QLatin1Char(' '));
    return runs;
  }

 private:
  QString log() const { return home_.filePath(QStringLiteral("engine.log")); }
  void writeTable() {
    QJsonArray list;
    for (const auto& [pid, exe] : table_)
      list.append(QJsonObject{{"pid", pid}, {"name", QFileInfo(exe).fileName()}, {"exe", exe}});
    testing::writeFile(home_.filePath(QStringLiteral(".sorvel/sim-processes.json")), QJsonDocument(list).toJson());
  }
  QTemporaryDir home_;
  QString wrapper_;
  std::map<int, QString> table_;
  std::uint64_t ticks_ = 5000;
};

struct SentNotes : Notifier {
  QStringList sent;
  void notify(const QString& title, const QString& body) override { sent << title + QStringLiteral(" / ") + body; }
};

class GameWatcherOnTheDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    settings_ = std::make_unique<Settings>(dir_.filePath(QStringLiteral("settings.json")));
    workspace_ = std::make_shared<LinuxAppWorkspace>(machine_.options());
  }
  // Automatic game mode on, and game mode begun for Xgame.
  std::unique_ptr<GameWatcher> playing() {
    auto watcher = std::make_unique<GameWatcher>(machine_.engine(), writes_, *settings_, workspace_, notes_);
    watcher->setAuto(true);
    watcher->start();  // the first look names the game folder
    settle(*watcher);
    machine_.start(xgame1, QStringLiteral("Xgame/xgame"));
    poll(*watcher);
    EXPECT_TRUE(watcher->session() && watcher->session()->game.pid == xgame1);
    return watcher;
  }
  // The desktop's poll, and what it set off.
  void poll(GameWatcher& watcher) {
    workspace_->look();
    settle(watcher);
  }
  void settle(GameWatcher& watcher) {
    ASSERT_TRUE(testing::waitLongUntil([&] { return !watcher.isBusy() && !writes_.isBusy(); }));
  }
  QStringList starts() const { return machine_.engineRuns().filter(QStringLiteral("game-mode-start")); }

  QTemporaryDir dir_;
  ProcessTable machine_;
  WriteQueue writes_;
  std::unique_ptr<Settings> settings_;
  std::shared_ptr<LinuxAppWorkspace> workspace_;
  std::shared_ptr<SentNotes> notes_ = std::make_shared<SentNotes>();
};

// After "Terminar ahora" for Xgame, what the processes do between looks
// ("end": "Terminar ahora" again), and the game modes begun then.
TEST_F(GameWatcherOnTheDesktop, GameModeEndedByTheUserStaysEndedWhileTheGameRunsOnUnderAnyProcess) {
  struct Step {
    enum { start, stop, look, end } what;
    int pid = 0;
    const char* program = "";
    int parent = 1;
  };
  const auto start = [](int pid, const char* program, int parent = 1) { return Step{Step::start, pid, program, parent}; };
  const auto stop = [](int pid) { return Step{Step::stop, pid}; };
  const Step look{Step::look}, end{Step::end};
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<int> begun;
  };
  const Case cases[] = {
      {"its second copy and that copy's child outlive it, then an application starts",
       {start(xgame2, "Xgame/xgame"), start(xgame2Child, "Xgame/xgame", xgame2), look, stop(xgame1), look, start(notesApp, "notes"), look},
       {}},
      {"a second program of it outlives it",
       {start(xgameHelper, "Xgame/helper"), look, stop(xgame1), look, start(notesApp, "notes"), look},
       {}},
      {"every process of it gone, then started again",
       {start(xgame2, "Xgame/xgame"), look, stop(xgame1), stop(xgame2), look, start(xgameAgain, "Xgame/xgame"), look},
       {xgameAgain}},
      {"quit and started again between two looks", {stop(xgame1), start(xgameAgain, "Xgame/xgame"), look}, {xgameAgain}},
      {"started again under its first process's id", {stop(xgame1), look, start(xgame1, "Xgame/xgame"), look}, {xgame1}},
      {"another game while its second copy runs on",
       {start(xgame2, "Xgame/xgame"), look, stop(xgame1), look, start(zgame, "Zgame/zgame"), look},
       {zgame}},
      {"another game ended too, then an application starts",
       {start(xgame2, "Xgame/xgame"), look, stop(xgame1), look, start(zgame, "Zgame/zgame"), look, end,
        start(notesApp, "notes"), look},
       {zgame}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const int pid : {xgame1, xgame2, xgame2Child, xgameHelper, xgameAgain, zgame, notesApp}) machine_.stop(pid);
    auto watcher = playing();
    watcher->end();
    settle(*watcher);
    ASSERT_FALSE(watcher->session());
    const qsizetype before = starts().size();
    for (const Step& step : c.steps) {
      if (step.what == Step::start) machine_.start(step.pid, QString::fromUtf8(step.program), step.parent);
      if (step.what == Step::stop) machine_.stop(step.pid);
      if (step.what == Step::look) poll(*watcher);
      if (step.what == Step::end) {
        watcher->end();
        settle(*watcher);
      }
    }
    QStringList begun;
    for (const int pid : c.begun) begun << QStringLiteral("game-mode-start --pid %1 --no-power --no-priority").arg(pid);
    EXPECT_EQ(starts().mid(before).join(QLatin1Char('|')).toStdString(), begun.join(QLatin1Char('|')).toStdString());
    const bool stillPlaying =
        !c.begun.empty() && std::none_of(c.steps.begin(), c.steps.end(), [](const Step& s) { return s.what == Step::end; });
    EXPECT_EQ(watcher->session().has_value(), stillPlaying);
    if (stillPlaying && watcher->session()) {
      EXPECT_EQ(watcher->session()->game.pid, c.begun.back());
    }
    // The next case starts from no game mode.
    watcher->setAuto(false);
    watcher->end();
    settle(*watcher);
  }
}

// The desktop's answers to close requests: a window of the windowed
// application gets one, and it quits; the windowless one has no window and
// no quit action on the bus, so nothing reaches it.
class Windows : public QuitPlatform {
 public:
  Windows(ProcessTable& machine, std::set<std::int32_t> windowed) : machine_(machine), windowed_(std::move(windowed)) {}
  std::vector<OwnProcess> ownProcesses() override { return {}; }
  std::unique_ptr<ProcessWatch> watch(std::int32_t pid) override {
    struct Held : ProcessWatch {
      QString dir;
      bool running() const override { return QFileInfo::exists(dir); }
      void terminate() override {}
    };
    auto held = std::make_unique<Held>();
    held->dir = machine_.proc() + QLatin1Char('/') + QString::number(pid);
    return held->running() ? std::move(held) : nullptr;
  }
  std::vector<std::int32_t> closeWindows(const std::vector<std::int32_t>& pids) override {
    std::vector<std::int32_t> reached;
    for (const std::int32_t pid : pids) {
      if (!windowed_.contains(pid)) continue;
      reached.push_back(pid);
      QMetaObject::invokeMethod(QCoreApplication::instance(), [this, pid] { machine_.stop(pid); }, Qt::QueuedConnection);
    }
    return reached;
  }
  std::vector<std::int32_t> quitOverBus(const std::vector<std::int32_t>&) override { return {}; }

 private:
  ProcessTable& machine_;
  std::set<std::int32_t> windowed_;
};

// Sync runs without a window, Mail with one; both are ticked. Only Mail
// leaves, so only Mail is said to be closed, and it is opened again at the
// end unless it runs by then.
TEST_F(GameWatcherOnTheDesktop, OnlyTheAppsThatLeftAreCountedAndOnlyThoseNotRunningAreOpenedAgain) {
  constexpr int sync = 2000006000, mail = 2000006100;
  const QString bin = machine_.home() + QStringLiteral("/bin/");
  for (const char* name : {"sync-app", "mail-app"}) {
    // Opening the application leaves a mark beside it.
    const QString program = bin + QString::fromUtf8(name);
    testing::writeFile(program, "#!/bin/sh\necho \"$DESKTOP_STARTUP_ID\" > '" + program.toUtf8() + ".opened'\n");
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  machine_.entry(QStringLiteral("org.app.Sync.desktop"),
                 "[Desktop Entry]\nType=Application\nName=Sync\nExec=" + bin.toUtf8() + "sync-app\n");
  machine_.entry(QStringLiteral("org.app.Mail.desktop"),
                 "[Desktop Entry]\nType=Application\nName=Correo\nExec=" + bin.toUtf8() + "mail-app\n");
  settings_->set(SettingsKey::gamemodeClose, QJsonArray{QStringLiteral("org.app.Sync"), QStringLiteral("org.app.Mail")});
  PoliteAppCloser closer(std::make_shared<Windows>(machine_, std::set<std::int32_t>{mail}), {5, 20, false});
  const testing::ClosingWith closing(closer);

  for (const bool mailBack : {false, true}) {
    SCOPED_TRACE(mailBack ? "Mail opened again by its user before the end" : "Mail still closed at the end");
    for (const char* mark : {"sync-app.opened", "mail-app.opened"}) QFile::remove(bin + QString::fromUtf8(mark));
    notes_->sent.clear();
    machine_.stop(xgame1);
    machine_.start(sync, bin + QStringLiteral("sync-app"));
    machine_.start(mail, bin + QStringLiteral("mail-app"));
    auto watcher = playing();
    EXPECT_EQ(watcher->closed(), std::vector<QString>{machine_.apps() + QStringLiteral("/org.app.Mail.desktop")});
    EXPECT_FALSE(QFileInfo::exists(machine_.proc() + QStringLiteral("/%1").arg(mail)));
    if (mailBack) machine_.start(mail, bin + QStringLiteral("mail-app"));
    watcher->end();
    settle(*watcher);
    if (!mailBack) {
      EXPECT_TRUE(waitUntil([&] { return QFileInfo::exists(bin + QStringLiteral("mail-app.opened")); }));
    }
    testing::spin(300);
    EXPECT_EQ(QFileInfo::exists(bin + QStringLiteral("mail-app.opened")), !mailBack);
    // Asked not to come forward: stamped before the user's last action.
    if (!mailBack) {
      EXPECT_EQ(testing::readFile(bin + QStringLiteral("mail-app.opened")), "_TIME3999\n");
    }
    EXPECT_FALSE(QFileInfo::exists(bin + QStringLiteral("sync-app.opened")));
    EXPECT_EQ(notes_->sent, (QStringList{QStringLiteral("Modo juego activado / Cerré 1 app para Xgame."),
                                         mailBack ? QStringLiteral("Modo juego terminado / Todo está como antes.")
                                                  : QStringLiteral("Modo juego terminado / Volví a abrir tus apps.")}));
    watcher->setAuto(false);
    machine_.stop(sync);
    machine_.stop(mail);
  }
}

// The steps: game mode closes Mail for Xgame, the application is
// quit and started again while the game runs, and the game ends. The new
// run adopts the engine's session with Mail, opens Mail again when the game
// is gone and says so; then nothing is kept any more.
TEST_F(GameWatcherOnTheDesktop, TheAppsClosedComeBackWhenTheGameEndsAfterARestart) {
  constexpr int mail = 2000006100;
  const QString program = machine_.home() + QStringLiteral("/bin/mail-app");
  testing::writeFile(program, "#!/bin/sh\ntouch '" + program.toUtf8() + ".opened'\n");
  QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  machine_.entry(QStringLiteral("org.app.Mail.desktop"),
                 "[Desktop Entry]\nType=Application\nName=Correo\nExec=" + program.toUtf8() + "\n");
  const QString url = machine_.apps() + QStringLiteral("/org.app.Mail.desktop");
  settings_->set(SettingsKey::gamemodeClose, QJsonArray{QStringLiteral("org.app.Mail")});
  PoliteAppCloser closer(std::make_shared<Windows>(machine_, std::set<std::int32_t>{mail}), {5, 20, false});
  const testing::ClosingWith closing(closer);
  machine_.start(mail, program);
  {
    auto watcher = playing();
    EXPECT_EQ(watcher->closed(), std::vector<QString>{url});
  }
  // Started again: a new desktop and watcher, the same settings and engine.
  workspace_ = std::make_shared<LinuxAppWorkspace>(machine_.options());
  GameWatcher again(machine_.engine(), writes_, *settings_, workspace_, notes_);
  again.setAuto(true);
  again.start();
  settle(again);
  ASSERT_TRUE(again.session());
  EXPECT_EQ(again.session()->game.pid, xgame1);
  EXPECT_EQ(again.closed(), std::vector<QString>{url});

  notes_->sent.clear();
  machine_.stop(xgame1);
  machine_.start(notesApp, QStringLiteral("notes"));  // any launch looks
  poll(again);
  EXPECT_FALSE(again.session());
  EXPECT_TRUE(waitUntil([&] { return QFileInfo::exists(program + QStringLiteral(".opened")); }));
  EXPECT_EQ(notes_->sent, QStringList{QStringLiteral("Modo juego terminado / Volví a abrir tus apps.")});
  EXPECT_TRUE(again.closed().empty());
  EXPECT_TRUE(settings_->value(SettingsKey::gamemodeClosed).isUndefined());
  again.setAuto(false);
}

// An application installed while the application runs: its entry lands in
// a user's applications folder made only then, after the application had
// started. Its start is then a launch, which begins game mode for the game
// already running, and it is among the applications game mode closes.
TEST_F(GameWatcherOnTheDesktop, AnApplicationInstalledAfterTheStartIsFollowed) {
  constexpr int chat = 2000007000;
  const QString later = machine_.home() + QStringLiteral("/.local/share/applications");
  LinuxAppWorkspace::Options options = machine_.options();
  options.applicationDirs.prepend(later);
  workspace_ = std::make_shared<LinuxAppWorkspace>(options);
  settings_->set(SettingsKey::gamemodeClose, QJsonArray{QStringLiteral("org.app.Chat")});
  PoliteAppCloser closer(std::make_shared<Windows>(machine_, std::set<std::int32_t>{chat}), {5, 20, false});
  const testing::ClosingWith closing(closer);
  machine_.start(xgame1, QStringLiteral("Xgame/xgame"));
  GameWatcher watcher(machine_.engine(), writes_, *settings_, workspace_, notes_);
  watcher.setAuto(true);
  watcher.start();
  settle(watcher);
  ASSERT_FALSE(watcher.session());

  // Unknown yet: no launch, nothing to close.
  machine_.start(chat, QStringLiteral("/opt/chat/bin/chat"));
  poll(watcher);
  EXPECT_FALSE(watcher.session());
  watcher.lookAtCandidates();
  ASSERT_TRUE(waitUntil([&] { return watcher.candidates().has_value(); }));
  EXPECT_TRUE(watcher.candidates()->empty());

  QDir().mkpath(later);
  testing::writeFile(later + QStringLiteral("/org.app.Chat.desktop"),
                     "[Desktop Entry]\nType=Application\nName=Chat\nExec=/opt/chat/bin/chat %U\n");
  ASSERT_TRUE(waitUntil([&] {
    watcher.lookAtCandidates();
    return watcher.candidates()->size() == 1;
  }));
  EXPECT_EQ(watcher.candidates()->front().name, QStringLiteral("Chat"));
  poll(watcher);
  ASSERT_TRUE(watcher.session());
  EXPECT_EQ(watcher.session()->game.pid, xgame1);
  EXPECT_EQ(watcher.closed(), std::vector<QString>{later + QStringLiteral("/org.app.Chat.desktop")});
  watcher.setAuto(false);
  watcher.end();
  settle(watcher);
}

}  // namespace
}  // namespace sorvel::kit
