#pragma once
// The game watcher: while automatic game mode is on it looks at the
// engine's running games after every application launch, hands the machine
// to the first game through the engine's game mode (never asking for power
// or priority changes), and asks the applications the user ticked to quit as
// they would themselves. Those that left within the desktop's wait are the
// ones it says it closed. When that game ends, or the user ends game mode, it
// stops game mode, opens again in the background those of them not running
// by then, and says how long the game lasted, on the tab and in a
// notification.
//
// At creation it reads its three settings ("gamemode.auto",
// "gamemode.reopen", "gamemode.close") and watches nothing; `start` begins.
// Every assignment of a setting writes it (unless the run says not to) even
// when the value stays; `changed` follows only real changes.
//
// Game mode the user ended ("Terminar ahora") stays ended for that game,
// the game as the engine names it, while the game keeps running: every look
// finds it among the engine's games, and the desktop, which follows the
// programs of its processes from the end on, has seen one of them running
// all along (a second copy or a child started while another ran, a program
// of the game the engine listed meanwhile). The engine lists one process
// per game and program, the lowest id, so a process of the game is often
// first seen only once an earlier one has gone: being new to the watcher
// does not make it a launch. A look without the game, or every program it
// was followed by left without a process at some moment (quit and started
// again, however quickly), ends that, and game mode begins for it again, as
// it does at any time for another game; each game the user ended is
// followed so, however many, by the desktop, which keeps them. The first
// look after the end would otherwise find the game still there, for
// instance when the applications reopened at the end are the launch. An end
// of the game's own (it quit) leaves nothing ended. Where the games'
// processes are made up the desktop follows the game by name: it stays
// ended while every look lists it.
//
// The applications it closed are kept in the settings ("gamemode.closed")
// with the engine's session they were closed for: written when they are
// asked to quit and again once they have left, forgotten when game mode
// ends. A later run of the application that adopts that session (this one
// was quit meanwhile) takes back those not running by then, so the end of
// the game opens them again and says so; a list kept for another session,
// or when the engine has none, is dropped, never opened. Not with a test
// store, whose run writes no setting.
//
// A launch whose look finds game mode's game gone ends game mode, then looks
// once more, so a game quit and started again between two looks gets game
// mode back whichever word (its exit or the launch) came first.
//
// Refreshes, begins and ends run one at a time: a launch during one leaves
// one refresh waiting (an end asked for meanwhile goes first), so two
// refreshes can never both begin game mode and lose the applications the
// first one quit. Starting and stopping game mode wait in the app model's
// write queue. Where the games are made up the applications are still real:
// a begin then quits nothing.
//
// What runs is looked at on a worker thread, never on the main one: the
// look reads the processes and asks the closer what its request reaches,
// whose first answer waits for its first readings of the desktop (seconds,
// where an application on the bus is slow to answer). A begin quits the
// ticked applications once its look has come back; the tab shows the last
// look's candidates until the next one comes.
//
// Main thread only.
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "kit/automation/app_workspace.h"
#include "kit/core/engine_client.h"
#include "kit/core/gaming.h"

namespace sorvel::kit {

class Settings;
class WriteQueue;

// What the run of the application allows the game watcher; the app model
// says.
struct GameWatcherRun {
  // Its settings are written as they are assigned: not while the
  // application keeps a test store.
  bool writesSettings = true;
  // It watches launches and the game's exit and posts notifications: not in
  // a self-test or snapshot run, which show automatic game mode on but must
  // not hand the machine to it.
  bool watchesDesktop = true;
  // The engine's games and their processes are made up (it works on a test
  // home) while the applications are real.
  bool gamesMadeUp = false;
};

class GameWatcher : public QObject {
  Q_OBJECT

 public:
  using Run = GameWatcherRun;

  GameWatcher(EngineClient engine, WriteQueue& writes, Settings& settings, std::shared_ptr<AppWorkspace> workspace,
              std::shared_ptr<Notifier> notifier, Run run = {}, QObject* parent = nullptr);
  ~GameWatcher() override;

  const EngineClient& engine() const { return engine_; }
  // The engine's game-mode session as last seen; none while no game mode runs.
  const std::optional<GameSession>& session() const { return session_; }
  const std::vector<QString>& libraries() const { return libraries_; }
  // Desktop entries of the applications that left at game mode's request
  // for the running game, in order (for a session adopted from an earlier
  // run, those it kept that are not running).
  const std::vector<QString>& closed() const { return closed_; }
  // The last end-of-game line ("Jugaste …").
  const std::optional<QString>& notice() const { return notice_; }
  // The latest answer to `games`, if any.
  const std::optional<GamesReport>& games() const { return games_; }

  // "gamemode.auto": false unless stored as true.
  bool isAuto() const { return auto_; }
  // "gamemode.reopen": true unless stored as false.
  bool reopen() const { return reopen_; }
  // "gamemode.close": desktop-file ids of the applications to quit ("" for
  // applications without one).
  const QStringList& close() const { return close_; }
  bool closes(const QString& key) const { return close_.contains(key); }
  bool isWatching() const { return watching_; }
  // Work (a refresh, a begin or an end) is under way.
  bool isBusy() const { return busy_; }

  // Turns automatic game mode on or off and watches (or stops) accordingly.
  void setAuto(bool on);
  void setReopen(bool on);
  // Ticks or unticks an application by its key.
  void setCloses(const QString& key, bool on);
  // Starts or stops watching application launches and the game's exit.
  void watch(bool on);
  // Watches as `auto` says, then looks at the running games once without
  // beginning game mode.
  void start();
  // One look at the engine's games; ends a session whose game is gone and,
  // with `startIfGame`, begins game mode for the first running game.
  void refresh(bool startIfGame);
  // Stops game mode, reopens the quit applications and tells the user: the
  // user's own end, which leaves game mode ended for the game it ran for.
  void end();

  // The running applications that may be quit for a game, by name, as the
  // last look at them found them (`lookAtCandidates`); none before the
  // first look has come back.
  const std::optional<std::vector<WorkspaceApp>>& candidates() const { return candidates_; }
  // Looks at the running applications again, off the main thread;
  // `candidatesChanged` follows when the candidates found differ from the
  // last. One look at a time: one asked for while another is under way is
  // taken after it, so what comes is never older than the ask.
  void lookAtCandidates();
  // Of the applications `running` (in the system's order), those that may
  // be quit for a game, by name: the user's regular ones with an entry that
  // a request to quit reaches, neither this application (its desktop-file
  // id `own`) nor the Finder. Any thread.
  static std::vector<WorkspaceApp> candidatesAmong(std::vector<WorkspaceApp> running,
                                                   const std::optional<QString>& own);

  // The snapshot preset: the sample games report, with its session or none.
  void show(bool sample);

  // The minutes from `started` to `now`, at least 1.
  static qint64 minutesPlayed(const QDateTime& started, const QDateTime& now);
  // The two notification bodies and the notice.
  static QString beganBody(const QString& game, int closedCount);
  static QString endedNotice(qint64 minutes, const QString& game);

 signals:
  void changed();
  void candidatesChanged();

 private:
  // The look after a launch whose look ended game mode (`afterEnd`) begins
  // as `refreshAndStart` does, but never asks for one more.
  enum class Pending { none, refresh, refreshAndStart, afterEnd };
  enum class EndBy { game, user };
  void requestEnd(EndBy by);
  void runRefresh(bool startIfGame, bool afterEnd = false);
  // The rest of a refresh once the kept applications have been taken back.
  void lookedAt(const GamesReport& report, bool startIfGame, bool afterEnd);
  void begin(const RunningGame& game);
  // Asks the ticked ones among `candidates` to quit for `game`.
  void quitFor(const RunningGame& game, const std::vector<WorkspaceApp>& candidates);
  void began(const RunningGame& game, const std::vector<WorkspaceApp>& gone);
  void runEnd(EndBy by);
  void followEnded(const GamesReport& report);
  void finish();
  void setSession(std::optional<GameSession> session);
  void followExit();
  void notify(const QString& title, const QString& body);
  void writeClose();
  // The applications closed for the running session, kept in the settings
  // with it (or forgotten: none, or no session).
  void keepClosed(const std::vector<QString>& apps);
  // Takes the kept applications back when they belong to the session just
  // seen, and forgets those of any other; then `then`, later when the
  // running applications had to be looked at.
  void adoptKeptClosed(std::function<void()> then);
  // The candidates now, looked at on a worker; `then` gets them.
  void readCandidates(std::function<void(std::vector<WorkspaceApp>)> then);

  EngineClient engine_;
  WriteQueue* writes_;
  Settings* settings_;
  std::shared_ptr<AppWorkspace> workspace_;
  std::shared_ptr<Notifier> notifier_;
  Run run_;
  std::optional<GameSession> session_;
  std::vector<QString> libraries_;
  std::vector<QString> closed_;
  std::optional<QString> notice_;
  std::optional<GamesReport> games_;
  bool auto_ = false;
  bool reopen_ = true;
  QStringList close_;
  bool watching_ = false;
  bool busy_ = false;
  std::optional<std::vector<WorkspaceApp>> candidates_;
  enum class CandidatesLook { none, underWay, underWayThenAgain };
  CandidatesLook candidatesLook_ = CandidatesLook::none;
  Pending pending_ = Pending::none;
  std::optional<EndBy> pendingEnd_;  // a user's end wins over the game's
  std::optional<std::int32_t> watchedPid_;
};

}  // namespace sorvel::kit
