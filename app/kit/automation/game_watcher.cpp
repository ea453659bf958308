/*
 * Runs game mode as a chain of asynchronous steps on the main thread, one at a time, guarded by
 * `busy_`. A refresh asks the engine for its games, updates the shown state, drops ended games
 * that have gone, takes back applications kept in the settings, and then `lookedAt` chooses to end
 * game mode, begin it or stop. A begin queues the engine's start, quits the ticked applications
 * and records those that left. An end queues the stop, reopens them and tells the user. Every
 * chain ends in `finish`, which runs a waiting end before a waiting refresh.
 */
#include "kit/automation/game_watcher.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QSet>

#include <algorithm>
#include <utility>

#include "kit/core/session_phase.h"
#include "kit/core/settings.h"
#include "kit/core/wall_clock.h"
#include "kit/core/worker_task.h"
#include "kit/core/write_queue.h"
#include "kit/samples/samples.h"

namespace sorvel::kit {

GameWatcher::GameWatcher(EngineClient engine, WriteQueue& writes, Settings& settings,
                         std::shared_ptr<AppWorkspace> workspace, std::shared_ptr<Notifier> notifier, Run run,
                         QObject* parent)
    : QObject(parent),
      engine_(std::move(engine)),
      writes_(&writes),
      settings_(&settings),
      workspace_(std::move(workspace)),
      notifier_(std::move(notifier)),
      run_(run),
      auto_(settings.flag(SettingsKey::gamemodeAuto, false)),
      reopen_(settings.flag(SettingsKey::gamemodeReopen, true)),
      close_(settings.texts(SettingsKey::gamemodeClose).value_or(QStringList())) {
  // Keeps each key once, so `writeClose` never stores a repeated key.
  close_.removeDuplicates();
}

GameWatcher::~GameWatcher() = default;

// ---- Settings ----------------------------------------------------------------------

void GameWatcher::setAuto(bool on) {
  // Written even when the value stays, while `changed` below fires only on a real change.
  if (run_.writesSettings) settings_->set(SettingsKey::gamemodeAuto, on);
  if (assignChanged(auto_, on)) emit changed();
  // Called even when `auto_` kept its value, which stops and registers the launch watch again.
  watch(on);
}

void GameWatcher::setReopen(bool on) {
  if (run_.writesSettings) settings_->set(SettingsKey::gamemodeReopen, on);
  if (assignChanged(reopen_, on)) emit changed();
}

void GameWatcher::setCloses(const QString& key, bool on) {
  // `writeClose` runs whether or not the list changed, and `changed` only when it did: ticking a
  // key already listed writes the setting but emits nothing.
  const bool had = close_.contains(key);
  if (on && !had) close_.append(key);
  if (!on && had) close_.removeAll(key);
  writeClose();
  if (on != had) emit changed();
}

void GameWatcher::writeClose() {
  if (!run_.writesSettings) return;
  settings_->set(SettingsKey::gamemodeClose, QJsonArray::fromStringList(close_));
}

// ---- Watching ----------------------------------------------------------------------

void GameWatcher::watch(bool on) {
  // A run that shows automatic game mode on but watches nothing: a launch
  // meanwhile must not hand the real machine to game mode.
  if (!run_.watchesDesktop) on = false;
  // Always stopped first, so a repeated call never leaves two watches.
  workspace_->watchLaunches({});
  // Each launch asks for a refresh that may begin game mode.
  if (on) workspace_->watchLaunches([this] { refresh(true); });
  if (assignChanged(watching_, on)) emit changed();
  // `followExit` depends on `watching_`, so stopping the watch also drops the exit watch.
  followExit();
}

void GameWatcher::followExit() {
  // The game's process is followed only while watching and while a session exists.
  const std::optional<std::int32_t> pid =
      watching_ && session_ ? std::optional<std::int32_t>(session_->game.pid) : std::nullopt;
  // The same process as before needs no new registration, so reassigning an unchanged session
  // leaves the exit watch alone.
  if (pid == watchedPid_) return;
  watchedPid_ = pid;
  if (!pid) {
    // A zero process with an empty callback clears the exit watch.
    workspace_->watchExit(0, {});
    return;
  }
  workspace_->watchExit(*pid, [this, game = *pid] {
    // The session is checked again when the exit comes, so the exit of a process from an earlier
    // session ends nothing.
    if (session_ && session_->game.pid == game) requestEnd(EndBy::game);
  });
}

void GameWatcher::setSession(std::optional<GameSession> session) {
  if (assignChanged(session_, std::move(session))) emit changed();
  // Runs after every assignment, because the followed process follows the session.
  followExit();
}

void GameWatcher::start() {
  watch(auto_);
  // The first look may adopt a session the engine already runs, but never begins one.
  refresh(false);
}

// ---- One piece of work at a time ------------------------------------------------------

void GameWatcher::refresh(bool startIfGame) {
  if (busy_) {
    // A refresh that may begin replaces any waiting one, while a plain refresh only fills an empty
    // slot, so a waiting `refreshAndStart` is never reduced to `refresh`.
    if (startIfGame || pending_ == Pending::none)
      pending_ = startIfGame ? Pending::refreshAndStart : Pending::refresh;
    return;
  }
  runRefresh(startIfGame);
}

void GameWatcher::end() { requestEnd(EndBy::user); }

void GameWatcher::requestEnd(EndBy by) {
  if (busy_) {
    // A user's end replaces a waiting game end, but a game end never replaces a user's end.
    if (pendingEnd_ != EndBy::user) pendingEnd_ = by;
    return;
  }
  runEnd(by);
}

void GameWatcher::finish() {
  busy_ = false;
  // The waiting end runs first. `runEnd` sets `busy_` again, so any waiting refresh runs at that
  // end's own `finish`.
  if (pendingEnd_) {
    const EndBy by = *pendingEnd_;
    pendingEnd_.reset();
    runEnd(by);
    return;
  }
  if (pending_ != Pending::none) {
    const Pending next = std::exchange(pending_, Pending::none);
    // `refresh` maps to (false, false), `refreshAndStart` to (true, false) and `afterEnd` to
    // (true, true).
    runRefresh(next != Pending::refresh, next == Pending::afterEnd);
  }
}

void GameWatcher::runRefresh(bool startIfGame, bool afterEnd) {
  busy_ = true;
  engine_.games().onFinished(this, [this, startIfGame, afterEnd](const EngineResult<GamesReport>& result) {
    // A failed look changes nothing and only releases the work slot.
    if (!result.value) {
      finish();
      return;
    }
    const GamesReport& report = *result.value;
    bool moved = assignChanged(games_, report);
    // `|=` is used rather than `||` so `libraries_` is assigned even when `games_` already
    // changed.
    moved |= assignChanged(libraries_, report.libraries);
    if (moved) emit changed();
    workspace_->setGameFolders(libraries_);
    // Ended games are checked against this report before the session is updated.
    followEnded(report);
    setSession(report.session);
    // The report is copied into the callback because `adoptKeptClosed` may call it later, after a
    // look on a worker.
    adoptKeptClosed([this, report, startIfGame, afterEnd] { lookedAt(report, startIfGame, afterEnd); });
  });
}

void GameWatcher::lookedAt(const GamesReport& report, bool startIfGame, bool afterEnd) {
  if (session_) {
    const std::int32_t pid = session_->game.pid;
    if (std::none_of(report.running.begin(), report.running.end(),
                     [pid](const RunningGame& g) { return g.pid == pid; })) {
      // The game may have been started anew since: the launch is looked
      // at again once game mode has ended.
      if (startIfGame && !afterEnd && pending_ != Pending::refreshAndStart) pending_ = Pending::afterEnd;
      runEnd(EndBy::game);
      return;
    }
  } else if (startIfGame) {
    const std::vector<QString> ended = workspace_->followedGames();
    // The first running game the user has not ended: with running games [A, B] and A followed, B
    // begins.
    const auto game = std::find_if(report.running.begin(), report.running.end(), [&ended](const RunningGame& g) {
      return std::find(ended.begin(), ended.end(), g.name) == ended.end();
    });
    if (game != report.running.end()) {
      begin(*game);
      return;
    }
  }
  // Reached when the session's game still runs, when no game qualifies, or for a look that may not
  // begin.
  finish();
}

void GameWatcher::followEnded(const GamesReport& report) {
  for (const QString& name : workspace_->followedGames()) {
    std::vector<std::int32_t> pids;
    for (const RunningGame& game : report.running)
      if (game.name == name) pids.push_back(game.pid);
    // A game that has no listed process, or that the desktop no longer sees running, stops being
    // ended and may begin again.
    if (pids.empty() || !workspace_->gameRunsOn(name)) {
      workspace_->forgetGame(name);
      continue;
    }
    // A program of the game listed for the first time joins those followed.
    if (!run_.gamesMadeUp) workspace_->followGame(name, pids);
  }
}

void GameWatcher::begin(const RunningGame& game) {
  busy_ = true;
  // The client is copied so that the queued job, which runs later, does not reach through `this`.
  const EngineClient engine = engine_;
  const std::int32_t pid = game.pid;
  writes_->enqueue<GameModeReport>([engine, pid] { return engine.startGameMode(pid, false, false); })
      .onFinished(this, [this, game](const EngineResult<GameModeReport>& result) {
        setSession(result.value ? result.value->session : std::nullopt);
        // Without a session (the call failed or the engine gave none) nothing is quit.
        if (!session_) {
          finish();
          return;
        }
        // Clears any list from an earlier session before quitting, so only this begin's
        // applications can be reopened.
        if (assignChanged(closed_, std::vector<QString>{})) emit changed();
        keepClosed({});
        // Made-up games, real applications: none is quit for them.
        if (run_.gamesMadeUp || close_.isEmpty()) {
          began(game, {});
          return;
        }
        readCandidates([this, game](std::vector<WorkspaceApp> candidates) { quitFor(game, candidates); });
      });
}

void GameWatcher::quitFor(const RunningGame& game, const std::vector<WorkspaceApp>& candidates) {
  std::vector<WorkspaceApp> asked;
  for (const WorkspaceApp& app : candidates) {
    // An application without an id compares as "", which is the key that ticking such applications
    // stores.
    if (!close_.contains(app.id.value_or(QString()))) continue;
    // The game itself is never quit, and an application without an entry could not be reopened.
    if (app.pid == game.pid || !app.url) continue;
    asked.push_back(app);
  }
  if (asked.empty()) {
    began(game, {});
    return;
  }
  // Kept before they are asked: should this application be quit while it
  // waits for them, the next run still knows what may have gone.
  std::vector<QString> urls;
  for (const WorkspaceApp& app : asked) urls.push_back(*app.url);
  keepClosed(urls);
  // If the watcher is destroyed before the quit answers, the answer is dropped.
  workspace_->quit(asked, [self = QPointer<GameWatcher>(this), game](std::vector<WorkspaceApp> gone) {
    if (self) self->began(game, gone);
  });
}

void GameWatcher::began(const RunningGame& game, const std::vector<WorkspaceApp>& gone) {
  std::vector<QString> closed;
  for (const WorkspaceApp& app : gone) closed.push_back(*app.url);
  if (assignChanged(closed_, std::move(closed))) emit changed();
  // Replaces the record written before the quit with only those that left. When none left, the
  // record is removed.
  keepClosed(closed_);
  notify(QStringLiteral("Modo juego activado"), beganBody(game.name, static_cast<int>(closed_.size())));
  finish();
}

void GameWatcher::runEnd(EndBy by) {
  busy_ = true;
  // Copied because the stop's callback clears `session_` before the notice needs the game and
  // start time.
  const std::optional<GameSession> kept = session_;
  if (kept && by == EndBy::user) {
    // Followed anew from this end.
    const QString& name = kept->game.name;
    workspace_->forgetGame(name);
    if (run_.gamesMadeUp) {
      workspace_->followGameByName(name);
    } else {
      // The game is followed by every process of that name in the last report: session pid 10 and
      // a listed pid 12 for the same name give {10, 12}.
      std::vector<std::int32_t> pids{kept->game.pid};
      if (games_)
        for (const RunningGame& game : games_->running)
          if (game.name == name && game.pid != kept->game.pid) pids.push_back(game.pid);
      workspace_->followGame(name, pids);
    }
  }
  const EngineClient engine = engine_;
  writes_->enqueue<GameModeReport>([engine] { return engine.stopGameMode(); })
      .onFinished(this, [this, kept](const EngineResult<GameModeReport>&) {
        setSession(std::nullopt);
        int opened = 0;
        if (reopen_)
          for (const QString& url : closed_) opened += workspace_->openInBackground(url) ? 1 : 0;
        if (kept) {
          const QString line = endedNotice(minutesPlayed(kept->started(), WallClock::now()), kept->game.name);
          if (assignChanged(notice_, line)) emit changed();
          // Only what was opened again is said to be: an application running
          // by then was not started a second time.
          notify(QStringLiteral("Modo juego terminado"), opened > 0 ? QStringLiteral("Volví a abrir tus apps.")
                                                                    : QStringLiteral("Todo está como antes."));
        }
        // Cleared after the reopening, together with the kept record.
        if (assignChanged(closed_, std::vector<QString>{})) emit changed();
        keepClosed({});
        finish();
      });
}

// ---- The closed applications across runs ------------------------------------------------

void GameWatcher::keepClosed(const std::vector<QString>& apps) {
  if (!run_.writesSettings) return;
  // The record is removed only when one is stored, so an end with nothing kept writes nothing.
  if (!session_ || apps.empty()) {
    if (!settings_->value(SettingsKey::gamemodeClosed).isUndefined()) settings_->remove(SettingsKey::gamemodeClosed);
    return;
  }
  QJsonArray list;
  for (const QString& app : apps) list.append(app);
  // The session's start is stored as a JSON number and compared the same way in `adoptKeptClosed`.
  const QJsonObject record{{QStringLiteral("game"), session_->game.name},
                           {QStringLiteral("pid"), session_->game.pid},
                           {QStringLiteral("started_at"), static_cast<double>(session_->startedAt)},
                           {QStringLiteral("apps"), list}};
  settings_->set(SettingsKey::gamemodeClosed, record);
}

void GameWatcher::adoptKeptClosed(std::function<void()> then) {
  // `then` runs at once, with no worker look, when nothing is stored or the settings are not
  // written.
  if (!run_.writesSettings) return then();
  const QJsonValue kept = settings_->value(SettingsKey::gamemodeClosed);
  if (kept.isUndefined()) return then();
  const QJsonObject record = kept.toObject();
  // The record matches only the same game name, process id and start time. Without a session it
  // never matches.
  const bool sameSession = session_ && record.value(QStringLiteral("game")).toString() == session_->game.name &&
                           record.value(QStringLiteral("pid")).toInteger(-1) == session_->game.pid &&
                           record.value(QStringLiteral("started_at")).toDouble(-1) ==
                               static_cast<double>(session_->startedAt);
  if (!sameSession) {
    // Another session's, or none runs: never reopened for a later one.
    settings_->remove(SettingsKey::gamemodeClosed);
    return then();
  }
  // This run's own begin already set `closed_` and keeps the record up to date.
  if (!closed_.empty()) return then();  // this run closed them itself
  runOnWorkerThen(this, workspace_->runningAppsLook(), [this, record, then](const std::vector<WorkspaceApp>& apps) {
    // Those asked to quit by a run that ended while it waited may not have
    // gone: only what is not running now was closed.
    QSet<QString> running;
    for (const WorkspaceApp& app : apps)
      if (app.url) running.insert(*app.url);
    std::vector<QString> closed;
    for (const QJsonValue& app : record.value(QStringLiteral("apps")).toArray()) {
      const QString url = app.toString();
      // Empty entries, running ones and repeats are left out: a kept list ["a", "a", "b"] with "b"
      // running gives ["a"].
      if (!url.isEmpty() && !running.contains(url) && std::find(closed.begin(), closed.end(), url) == closed.end())
        closed.push_back(url);
    }
    if (assignChanged(closed_, std::move(closed))) emit changed();
    // Taken once: one running now that quits later was not closed by game mode.
    keepClosed(closed_);
    then();
  });
}

// ---- Words and helpers ----------------------------------------------------------------

qint64 GameWatcher::minutesPlayed(const QDateTime& started, const QDateTime& now) {
  // 119 seconds give 1, 3600 give 60, and a start after `now` gives at most 0, which is raised to
  // 1.
  const qint64 minutes = started.secsTo(now) / 60;  // toward zero; a start ahead of now gives ≤ 0
  return std::max<qint64>(minutes, 1);
}

QString GameWatcher::beganBody(const QString& game, int closedCount) {
  // 0 gives "Disfruta de X.", 1 gives "Cerré 1 app para X." and 3 gives "Cerré 3 apps para X.".
  if (closedCount == 0) return QStringLiteral("Disfruta de ") + game + QStringLiteral(".");
  const QString apps = closedCount == 1 ? QStringLiteral("1 app") : QString::number(closedCount) + QStringLiteral(" apps");
  return QStringLiteral("Cerré ") + apps + QStringLiteral(" para ") + game + QStringLiteral(".");
}

QString GameWatcher::endedNotice(qint64 minutes, const QString& game) {
  return QStringLiteral("Jugaste ") + QString::number(minutes) + QStringLiteral(" min a ") + game +
         QStringLiteral(". Todo está como antes.");
}

void GameWatcher::lookAtCandidates() {
  if (candidatesLook_ != CandidatesLook::none) {
    // Any number of asks during a look collapse into a single follow-up look.
    candidatesLook_ = CandidatesLook::underWayThenAgain;
    return;
  }
  candidatesLook_ = CandidatesLook::underWay;
  readCandidates([this](std::vector<WorkspaceApp> found) {
    // The state is reset before the follow-up, so that call starts a new look instead of marking
    // itself again.
    const bool again = std::exchange(candidatesLook_, CandidatesLook::none) == CandidatesLook::underWayThenAgain;
    if (assignChanged(candidates_, std::optional<std::vector<WorkspaceApp>>(std::move(found))))
      emit candidatesChanged();
    if (again) lookAtCandidates();
  });
}

void GameWatcher::readCandidates(std::function<void(std::vector<WorkspaceApp>)> then) {
  runOnWorkerThen(
      this, [look = workspace_->runningAppsLook(), own = workspace_->ownId()] { return candidatesAmong(look(), own); },
      std::move(then));
}

std::vector<WorkspaceApp> GameWatcher::candidatesAmong(std::vector<WorkspaceApp> running,
                                                       const std::optional<QString>& own) {
  std::vector<WorkspaceApp> kept;
  for (WorkspaceApp& app : running) {
    if (!app.regular || !app.closable || app.id == own || !app.url) continue;
    if (app.id == QStringLiteral("com.apple.finder")) continue;
    kept.push_back(std::move(app));
  }
  // By name as plain text (not by locale); equal names keep the running order.
  std::stable_sort(kept.begin(), kept.end(), [](const WorkspaceApp& a, const WorkspaceApp& b) {
    // Applications without a name sort as the empty text, before all named ones.
    return a.name.value_or(QString()) < b.name.value_or(QString());
  });
  return kept;
}

void GameWatcher::notify(const QString& title, const QString& body) {
  // No notifier is needed: a null one is skipped.
  if (!run_.watchesDesktop || !workspace_->ownId()) return;
  if (notifier_) notifier_->notify(title, body);
}

void GameWatcher::show(bool sample) {
  const GamesReport report = SampleGaming::report();
  setSession(sample ? report.session : std::nullopt);
  if (assignChanged(libraries_, report.libraries)) emit changed();
  if (assignChanged(games_, report)) emit changed();
  // Turns automatic game mode on the way the user would. This writes the setting where the run
  // allows it, and `watch` keeps launches unwatched where the run watches no desktop.
  setAuto(true);
  if (assignChanged(notice_, std::nullopt)) emit changed();
}

}  // namespace sorvel::kit

#include "moc_game_watcher.cpp"
