#pragma once
// The application's one way to talk to the engine: every job is one run of
// `sorvel-engine`, started for that request alone.
//
// A call (`client.scan(200)`, `client.clean(...)`) returns an `EngineCall`
// at once. The engine starts on the next turn of the event loop, so the
// caller connects its handlers right after the call. Progress events and the
// one completion arrive on the thread that made the call (it needs a running
// event loop: the main thread), in the order the engine printed them.
// Cancelling asks a running engine to stop (SIGTERM); a request cancelled
// before its engine has started starts nothing. A look cancelled passes on
// no more progress; a job that changes the machine passes on what it tells
// up to its end, since that is what it did.
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kit/core/engine_event.h"
#include "kit/core/engine_models.h"
#include "kit/core/gaming.h"
#include "kit/core/json_records.h"
#include "kit/core/module_models.h"
#include "kit/core/tweaks.h"

namespace sorvel::kit {

// Why an engine call did not give its record.
struct EngineError {
  enum class Kind {
    missingEngine,  // the executable is missing or not executable (`path`)
    exited,         // the engine ended with a non-zero status (`status`, `detail` = its standard error)
    noResult,       // the engine ended with status 0 without its result line
    launchFailed,   // the system could not start the engine (`detail`)
    readFailed,     // reading the engine's output failed (`detail`)
    badResult,      // the result line does not decode (`detail`)
    cancelled,      // the caller cancelled the call
  };

  Kind kind = Kind::noResult;
  QString path;
  int status = 0;
  QString detail;

  static EngineError missingEngine(const QString& path) { return {Kind::missingEngine, path, 0, {}}; }
  static EngineError exited(int status, const QString& errorText) { return {Kind::exited, {}, status, errorText}; }
  static EngineError noResult() { return {Kind::noResult, {}, 0, {}}; }
  static EngineError launchFailed(const QString& why) { return {Kind::launchFailed, {}, 0, why}; }
  static EngineError readFailed(const QString& why) { return {Kind::readFailed, {}, 0, why}; }
  static EngineError badResult(const QString& why) { return {Kind::badResult, {}, 0, why}; }
  static EngineError cancelled() { return {Kind::cancelled, {}, 0, {}}; }

  bool isCancelled() const { return kind == Kind::cancelled; }
  // The user text (Spanish), shown unchanged.
  QString description() const;
  bool operator==(const EngineError&) const = default;
};

// How a call ended. Normally exactly one of `value` and `error` is set. A
// call that changes the system keeps the record it had already read when it
// then fails (cancelled, or a non-zero exit status), so what the engine did
// can still be shown and recorded: both are set then.
template <class R>
struct EngineResult {
  std::optional<R> value;
  std::optional<EngineError> error;

  bool ok() const { return !error.has_value(); }
};

// One run of the engine. It lives on the thread that created it and deletes
// itself once it has finished and its engine process has ended.
class EngineRequest : public QObject {
  Q_OBJECT

 public:
  struct Spec {
    QString executable;
    QStringList arguments;  // the child's whole argument vector
    QString job;            // the engine's name for the job ("clean", "tweak-apply")
    std::string resultEvent;
    std::function<std::any(const Json&)> decode;  // the result line to the record; throws JsonDecodeError
    bool passesEvents = false;                    // progress lines reach `event`
    bool keepsRecordOnFailure = false;            // the call changes the system
    // The job removes items one at a time and tells of each (`item_removed`),
    // so it may be stopped at any time, as a cancel stops it: the engine
    // ends after what it is on and writes its report of what it did, the
    // part of a folder it was emptying included, which the call keeps
    // beside its cancel; without a report, what it did is what it told of.
    bool stopsBetweenItems = false;
    std::optional<std::any> answerWithoutEngine;  // completes with this record, starting nothing
  };
  struct Outcome {
    bool finished = false;
    std::any value;
    std::optional<EngineError> error;
  };

  // The engine's standard error kept for a failure message: its last 64 KiB.
  static constexpr qsizetype maxErrorBytes = 64 * 1024;

  explicit EngineRequest(Spec spec);
  ~EngineRequest() override;

  // Requests made and not yet deleted: one that is still running, or has
  // ended and waits for the event loop to delete it.
  static int live();

  // The application quitting (kit::Quitting), from the quit's start: no
  // engine starts, and a request not started yet ends as cancelled,
  // starting nothing. Of the engines running:
  //  - one running a job that only looks (a listing, a scan, a search) is
  //    asked to stop (SIGTERM), as a cancel asks, and completes nothing any
  //    more: its caller's windows are going (`waitForStoppedLooks`);
  //  - one running a job that removes items one at a time
  //    (`stopsBetweenItems`: a clean, a move to the Trash) is asked to stop
  //    as a cancel asks; its caller still hears of every item it removed
  //    and of its end, so it records them;
  //  - any other job that changes the machine (an uninstall, a tweak, a
  //    login item switched) cannot stop half-way: it runs on to its end,
  //    which its caller hears.
  // Callers hear through the event loop, which the quit runs until none is
  // left to hear (`unheard`).
  //
  // Each engine is also asked to stop, as a cancel asks, when the thread
  // that started it ends (ChildLifetime::stopsWithStarter): requests live
  // on the main thread, so an engine outlives no end of the application,
  // a crash or SIGKILL included.

  // Requests whose end their callers have not heard yet, the looks
  // stopped at the quit aside: jobs still running, ends on their way, and
  // requests not started, which end as cancelled at the next turn of the
  // event loop.
  static int unheard();
  // Of those, the engines running a job that runs on to its end.
  static int runningOn();
  // The job of the first of those (Spec::job); empty when none runs.
  static QString runningOnJob();
  // Waits until every look stopped at the quit has ended, at most
  // `boundMs`; false when one still ran then.
  static bool waitForStoppedLooks(int boundMs);

  const QString& executable() const { return spec_.executable; }
  const QStringList& arguments() const { return spec_.arguments; }
  void cancel();
  bool isCancelled() const { return cancelled_; }
  bool isFinished() const { return outcome_->finished; }
  std::shared_ptr<const Outcome> outcome() const { return outcome_; }

 signals:
  void event(const sorvel::kit::EngineEvent& event);
  void finished();

 private:
  void start();
  void readOutput();
  void readErrors();
  void consumeLines(bool atEnd);
  void handleLine(const char* data, qsizetype size);
  void processEnded(int exitCode);
  void processError(QProcess::ProcessError error);
  void complete(std::optional<EngineError> error, std::any value = {});
  QString errorText() const;

  friend class Quitting;
  // The quit's start: stops the engines running as the rules above say.
  static void stopForQuit();

  Spec spec_;
  std::shared_ptr<Outcome> outcome_;
  QProcess* process_ = nullptr;
  bool cancelled_ = false;
  bool stoppedByQuit_ = false;  // a look the quit stopped: it completes nothing
  bool reading_ = false;        // inside readOutput (a handler may spin an event loop)
  bool endPending_ = false;     // the process ended while reading_
  int pendingExitCode_ = 0;
  bool stopReading_ = false;    // the result line was read (or failed): the rest is drained unread
  bool resultRead_ = false;
  std::any result_;
  QByteArray pending_;          // standard output not yet split into lines
  qsizetype scanFrom_ = 0;      // bytes of pending_ already searched for a line end
  QByteArray errors_;
  bool errorsTruncated_ = false;
};

// The typed handle of a request: an engine call, or a call waiting in the
// write queue (`Request` has the `event` and `finished` signals and an
// `outcome()`).
template <class Request, class R>
class TypedCall {
 public:
  explicit TypedCall(Request* request) : request_(request), outcome_(request->outcome()) {}

  Request* request() const { return request_.data(); }
  void cancel() const {
    if (request_) request_->cancel();
  }
  bool isFinished() const { return outcome_->finished; }

  // Calls `handler(const EngineEvent&)` for each progress event while
  // `context` lives. Connect right after the call.
  template <class F>
  QMetaObject::Connection onEvent(const QObject* context, F handler) const {
    return QObject::connect(request_.data(), &Request::event, context, std::move(handler));
  }

  // Calls `handler(EngineResult<R>)` once, when the call ends, while
  // `context` lives. Connect right after the call.
  template <class F>
  QMetaObject::Connection onFinished(const QObject* context, F handler) const {
    auto outcome = outcome_;
    return QObject::connect(request_.data(), &Request::finished, context,
                            [outcome, handler = std::move(handler)]() { handler(resultOf(*outcome)); });
  }

  // The result once finished.
  EngineResult<R> result() const { return resultOf(*outcome_); }

 protected:
  static EngineResult<R> resultOf(const EngineRequest::Outcome& outcome) {
    EngineResult<R> r;
    if (const R* v = std::any_cast<R>(&outcome.value)) r.value = *v;
    r.error = outcome.error;
    return r;
  }

  QPointer<Request> request_;
  std::shared_ptr<const EngineRequest::Outcome> outcome_;
};

// The typed handle of one call.
template <class R>
class EngineCall : public TypedCall<EngineRequest, R> {
 public:
  using TypedCall<EngineRequest, R>::TypedCall;

  // Runs a local event loop until the call has finished (tests and the
  // self-test; never on a path the user waits on).
  EngineResult<R> wait() const;
};

void waitForRequest(EngineRequest* request, const EngineRequest::Outcome& outcome);

template <class R>
EngineResult<R> EngineCall<R>::wait() const {
  waitForRequest(this->request_.data(), *this->outcome_);
  return this->result();
}

// Which engine to start, which test home to give it and, with a home, the
// platform the engine resolves its catalogues for ("--platform", written
// right after the home; only the self-test sets it). A plain value.
class EngineClient {
 public:
  explicit EngineClient(QString executable, std::optional<QString> home = std::nullopt,
                        std::optional<QString> platform = std::nullopt);

  // The engine named by SORVEL_ENGINE (when set and not empty), else the
  // "sorvel-engine" beside the application's executable.
  static EngineClient bundled(std::optional<QString> home = std::nullopt,
                              std::optional<QString> platform = std::nullopt);

  const QString& executable() const { return executable_; }
  const std::optional<QString>& home() const { return home_; }
  const std::optional<QString>& platform() const { return platform_; }
  bool operator==(const EngineClient&) const = default;

  // Maps one progress line to its event (nothing when it is not one).
  static std::optional<EngineEvent> event(std::string_view name, std::string_view bytes) {
    return EngineEvent::fromLine(name, bytes);
  }

  // ---- Cleanup and system --------------------------------------------------
  EngineCall<std::vector<RuleInfo>> rules() const;
  EngineCall<ScanReport> scan(std::int64_t maxItems) const;
  EngineCall<CleanReport> clean(const QStringList& ruleIds, const QStringList& exclude, bool dryRun) const;
  EngineCall<std::pair<SystemInfo, Health>> system(std::optional<std::uint64_t> junkBytes = std::nullopt) const;

  // ---- Disk findings ---------------------------------------------------------
  EngineCall<LensReport> lens(const std::optional<QString>& path, std::int64_t depth, std::int64_t top) const;
  EngineCall<LargeFilesReport> largeFiles(std::int64_t minMb, std::int64_t olderThanDays) const;
  EngineCall<DuplicatesReport> duplicates(std::int64_t minKb) const;
  EngineCall<TrashReport> trashFiles(const QStringList& paths) const;

  // ---- Applications and startup items ---------------------------------------
  EngineCall<AppsReport> apps() const;
  // Tells of each path it moves to the Trash (`item_removed`).
  EngineCall<UninstallReport> uninstall(const QString& appId, const QStringList& leftovers) const;
  EngineCall<StartupReport> startup() const;
  EngineCall<StartupRemoveReport> removeStartup(const QString& itemId) const;

  // ---- Tweaks, journal and restore points ---------------------------------------
  EngineCall<TweakListing> tweakListing() const;
  EngineCall<std::vector<TweakStatus>> tweaks() const;
  EngineCall<TweakReport> applyTweaks(const QStringList& ids, bool restorePoint) const;
  // Undoes the tweaks named; with none it undoes nothing and starts no engine.
  EngineCall<TweakReport> undoTweaks(const QStringList& ids) const;
  // Undoes every journalled tweak, newest first.
  EngineCall<TweakReport> undoAllTweaks() const;
  EngineCall<TweakReport> toggleStartup(const QString& itemId, bool enabled) const;
  EngineCall<std::vector<TweakJournalEntry>> tweakJournal() const;
  EngineCall<RestorePointList> restorePoints() const;
  EngineCall<RestorePointReport> createRestorePoint(const QString& description) const;

  // ---- Preinstalled applications ---------------------------------------------
  EngineCall<std::vector<PreinstalledApp>> preinstalled() const;
  EngineCall<std::vector<DebloatOutcome>> removePreinstalled(const QStringList& ids) const;
  EngineCall<std::vector<DebloatOutcome>> restorePreinstalled(const QStringList& ids) const;

  // ---- Games -------------------------------------------------------------------
  EngineCall<GamesReport> games() const;
  EngineCall<GameModeReport> startGameMode(std::int32_t pid, bool power, bool priority) const;
  EngineCall<GameModeReport> stopGameMode() const;

  // ---- The runner ----------------------------------------------------------------
  struct RunOptions {
    bool passesEvents = false;          // hand progress lines to the caller
    bool keepsRecordOnFailure = false;  // the job changes the system
    bool stopsBetweenItems = false;     // it removes items one at a time, telling of each
  };

  // Starts the engine with `arguments` (subcommand first) and decodes the
  // first line whose event is `resultEvent` with `decode`.
  template <class R>
  EngineCall<R> run(QStringList arguments, std::string resultEvent, RunOptions options,
                    std::function<R(const Json&)> decode) const {
    EngineRequest::Spec spec = specFor(std::move(arguments), std::move(resultEvent), options);
    spec.decode = [decode = std::move(decode)](const Json& line) { return std::any(decode(line)); };
    return EngineCall<R>(new EngineRequest(std::move(spec)));
  }

 private:
  EngineRequest::Spec specFor(QStringList arguments, std::string resultEvent, RunOptions options) const;

  QString executable_;
  std::optional<QString> home_;
  std::optional<QString> platform_;
};

}  // namespace sorvel::kit
