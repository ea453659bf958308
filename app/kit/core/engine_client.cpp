/*
 * Runs the engine executable as a child process for each request and turns its line-by-line JSON
 * output into events and one decoded result. `EngineClient` builds each subcommand's arguments and
 * a `Spec` through `specFor`. Each `EngineRequest` enters a mutex-guarded process-wide list,
 * starts from the event loop, reads standard output into lines, and decodes the first result-event
 * line with the spec's decoder. It reports exactly once through `complete`, which fills the shared
 * `Outcome` and emits `finished`. The static members walk the live list so that quitting can
 * cancel, terminate, count and wait for requests still running.
 */
#include "kit/core/engine_client.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QMetaObject>
#include <QUtf8StringView>

#include <algorithm>
#include <mutex>
#include <vector>
#include <unistd.h>

#include "kit/core/json_decode.h"
#include "kit/core/linux/child_lifetime.h"
#include "kit/core/quitting.h"

namespace sorvel::kit {

// ---- EngineError -------------------------------------------------------------

QString EngineError::description() const {
  // Each kind has its own message; `path`, `status` and `detail` are read only by the kinds that
  // carry them.
  switch (kind) {
    case Kind::missingEngine: return QStringLiteral("No se encontró el motor en ") + path + QStringLiteral(".");
    case Kind::exited:
      return QStringLiteral("El motor terminó con el código ") + QString::number(status) + QStringLiteral(". ") + detail;
    case Kind::noResult: return QStringLiteral("El motor no devolvió ningún resultado.");
    case Kind::launchFailed: return QStringLiteral("No se pudo iniciar el motor: ") + detail;
    case Kind::readFailed: return QStringLiteral("No se pudo leer la salida del motor: ") + detail;
    case Kind::badResult: return QStringLiteral("El motor devolvió un resultado que no se puede leer: ") + detail;
    case Kind::cancelled: return QStringLiteral("La operación se canceló.");
  }
  // Reached only for a value outside the enumeration.
  return {};
}

// ---- EngineRequest -------------------------------------------------------------

namespace {
// Every request not yet deleted, for the quit to look through.
struct LiveRequests {
  // Guards `requests` for every reader and writer of the list in this file.
  std::mutex mutex;
  std::vector<EngineRequest*> requests;
};

LiveRequests& liveList() {
  static LiveRequests live;
  return live;
}
}  // namespace

EngineRequest::EngineRequest(Spec spec) : spec_(std::move(spec)), outcome_(std::make_shared<Outcome>()) {
  {
    LiveRequests& live = liveList();
    const std::lock_guard lock(live.mutex);
    // Added here and removed in the destructor, so the list holds exactly the requests not yet
    // deleted.
    live.requests.push_back(this);
  }
  // Started from the event loop, so that the caller can connect first and
  // can still cancel before anything runs.
  QMetaObject::invokeMethod(this, &EngineRequest::start, Qt::QueuedConnection);
}

EngineRequest::~EngineRequest() {
  LiveRequests& live = liveList();
  const std::lock_guard lock(live.mutex);
  std::erase(live.requests, this);
}

int EngineRequest::live() {
  LiveRequests& live = liveList();
  const std::lock_guard lock(live.mutex);
  return static_cast<int>(live.requests.size());
}

void EngineRequest::stopForQuit() {
  LiveRequests& live = liveList();
  const std::lock_guard lock(live.mutex);
  for (EngineRequest* request : live.requests) {
    QProcess* process = request->process_;
    // Requests that are finished, not yet started, or whose process has already exited are left
    // alone.
    if (request->outcome_->finished || process == nullptr || process->state() == QProcess::NotRunning) continue;
    // A job that can stop between items is cancelled the usual way, so its end still arrives and
    // its outcome reads as cancelled. Jobs that keep a record on failure and cannot stop between
    // items are not touched and keep running.
    if (request->spec_.stopsBetweenItems) {
      request->cancel();
    } else if (!request->spec_.keepsRecordOnFailure && !request->stoppedByQuit_) {
      // Nothing it prints or its end calls back into the application now
      // closing down.
      process->blockSignals(true);
      // These flags take it out of `unheard`'s count and put it into `waitForStoppedLooks`'s wait;
      // `cancelled_` makes its end read as cancelled.
      request->cancelled_ = true;
      request->stoppedByQuit_ = true;
      process->terminate();
    }
  }
}

int EngineRequest::unheard() {
  LiveRequests& live = liveList();
  const std::lock_guard lock(live.mutex);
  // Counts requests that could still report back: not finished, and not silenced by the quit.
  return static_cast<int>(std::count_if(live.requests.begin(), live.requests.end(), [](const EngineRequest* r) {
    return !r->outcome_->finished && !r->stoppedByQuit_;
  }));
}

namespace {

// True for a request that runs through the quit: it keeps a record on failure, cannot stop between
// items, and its process is still running. `stopForQuit` neither cancels nor terminates such a
// request.
bool runsOn(const EngineRequest::Spec& spec, const EngineRequest::Outcome& outcome, const QProcess* process) {
  return !outcome.finished && spec.keepsRecordOnFailure && !spec.stopsBetweenItems && process != nullptr &&
         process->state() != QProcess::NotRunning;
}

}  // namespace

int EngineRequest::runningOn() {
  LiveRequests& live = liveList();
  const std::lock_guard lock(live.mutex);
  return static_cast<int>(std::count_if(live.requests.begin(), live.requests.end(), [](const EngineRequest* r) {
    return runsOn(r->spec_, *r->outcome_, r->process_);
  }));
}

QString EngineRequest::runningOnJob() {
  LiveRequests& live = liveList();
  const std::lock_guard lock(live.mutex);
  for (const EngineRequest* r : live.requests)
    if (runsOn(r->spec_, *r->outcome_, r->process_)) return r->spec_.job;
  return {};
}

bool EngineRequest::waitForStoppedLooks(int boundMs) {
  // One deadline covers all the waits. With 2000 ms and a first wait that takes 1500 ms, the
  // second wait gets at most 500 ms.
  const QDeadlineTimer deadline(boundMs);
  LiveRequests& live = liveList();
  const std::lock_guard lock(live.mutex);
  for (EngineRequest* request : live.requests) {
    if (!request->stoppedByQuit_ || request->process_->state() == QProcess::NotRunning) continue;
    // Clamped at 0, because waitForFinished(-1) would wait without limit. Returns false at the
    // first process that does not end in time; later ones are not waited for.
    if (!request->process_->waitForFinished(int(std::max<qint64>(deadline.remainingTime(), 0)))) return false;
  }
  return true;
}

void EngineRequest::start() {
  // A cancel that comes before this queued start ends the request without launching anything.
  if (cancelled_) {
    complete(EngineError::cancelled());
    deleteLater();
    return;
  }
  // A prepared answer completes without an error and without the engine, as `undoTweaks` does for
  // an empty id list.
  if (spec_.answerWithoutEngine) {
    complete(std::nullopt, *spec_.answerWithoutEngine);
    deleteLater();
    return;
  }
  // Once the quit is under way no new engine starts, and the request reads as cancelled.
  if (Quitting::underWay()) {
    cancelled_ = true;
    complete(EngineError::cancelled());
    deleteLater();
    return;
  }
  const QFileInfo info(spec_.executable);
  const QByteArray native = QFile::encodeName(info.absoluteFilePath());
  // Requires a regular file that this process may execute, so a missing engine reports
  // missingEngine rather than a launch failure.
  if (!info.isFile() || ::access(native.constData(), X_OK) != 0) {
    complete(EngineError::missingEngine(spec_.executable));
    deleteLater();
    return;
  }
  // Parented to the request, so the process object goes when the request is deleted.
  process_ = new QProcess(this);
  process_->setProgram(info.absoluteFilePath());
  process_->setArguments(spec_.arguments);
  // The child reads this application's own standard input.
  process_->setInputChannelMode(QProcess::ForwardedInputChannel);
  // Started here, on the thread the request lives on: the main thread.
  ChildLifetime::stopsWithStarter(*process_);
  connect(process_, &QProcess::readyReadStandardOutput, this, &EngineRequest::readOutput);
  connect(process_, &QProcess::readyReadStandardError, this, &EngineRequest::readErrors);
  // The exit status is read later from the process itself.
  connect(process_, &QProcess::finished, this, [this](int exitCode, QProcess::ExitStatus) { processEnded(exitCode); });
  connect(process_, &QProcess::errorOccurred, this, &EngineRequest::processError);
  process_->start();
}

void EngineRequest::cancel() {
  // A repeat cancel, or one after completion, does nothing. Before `start` has run, only the flag
  // is set, and `start` checks it.
  if (cancelled_ || outcome_->finished) return;
  cancelled_ = true;
  // Completion comes later, as cancelled, from `processEnded` once the process exits.
  if (process_ != nullptr && process_->state() != QProcess::NotRunning) process_->terminate();
}

void EngineRequest::processError(QProcess::ProcessError error) {
  // FailedToStart is the one error after which no `finished` follows, so the request completes and
  // deletes itself here.
  if (error == QProcess::FailedToStart) {
    // No `finished` follows: the process never ran.
    if (!outcome_->finished) {
      complete(cancelled_ ? EngineError::cancelled() : EngineError::launchFailed(process_->errorString()));
    }
    deleteLater();
  } else if (error == QProcess::ReadError && !outcome_->finished) {
    // After a read error, further output is drained and dropped, and `processEnded` still runs at
    // the exit.
    stopReading_ = true;
    complete(EngineError::readFailed(process_->errorString()));
  }
}

void EngineRequest::readOutput() {
  if (reading_) return;  // a handler's event loop: the outer call reads on
  reading_ = true;
  for (;;) {
    const QByteArray chunk = process_->readAllStandardOutput();
    // Loops until nothing is buffered, because one signal can stand for several chunks.
    if (chunk.isEmpty()) break;
    if (stopReading_) continue;  // drained so the engine never blocks on a full pipe
    pending_.append(chunk);
    consumeLines(false);
  }
  reading_ = false;
  // An exit that arrived during a nested loop is handled now, after every chunk has been read.
  if (endPending_) {
    endPending_ = false;
    processEnded(pendingExitCode_);
  }
}

// `scanFrom_` keeps how far earlier calls already searched for a line end, so a long line that
// arrives in many chunks is scanned only once.
void EngineRequest::consumeLines(bool atEnd) {
  qsizetype start = 0;
  while (!stopReading_) {
    const char* data = pending_.constData();
    const qsizetype size = pending_.size();
    qsizetype i = std::max(start, scanFrom_);
    while (i < size && data[i] != '\n' && data[i] != '\r') ++i;
    if (i == size) {
      scanFrom_ = size;
      break;
    }
    handleLine(data + start, i - start);
    start = i + 1;
    scanFrom_ = start;
  }
  // Once the result line has been read or reading has failed, the rest of the buffer is dropped.
  if (stopReading_) {
    pending_.clear();
    scanFrom_ = 0;
    return;
  }
  // Keeps only the unfinished tail and shifts `scanFrom_` by the same amount. For `{a}\n{b`, start
  // is 4, the tail is `{b`, and `scanFrom_` goes from 6 to 2.
  pending_.remove(0, start);
  scanFrom_ -= start;
  // At the end of the output, a last line with no newline is still handled.
  if (atEnd && !pending_.isEmpty()) {
    handleLine(pending_.constData(), pending_.size());
    pending_.clear();
    scanFrom_ = 0;
  }
}

void EngineRequest::handleLine(const char* data, qsizetype size) {
  if (size == 0) return;
  QByteArray repaired;
  // Invalid bytes are replaced through a decode and encode round trip before parsing, so one bad
  // byte does not lose the whole line.
  if (!QUtf8StringView(data, size).isValidUtf8()) {
    repaired = QString::fromUtf8(data, size).toUtf8();
    data = repaired.constData();
    size = repaired.size();
  }
  // Parsed with exceptions off. Text that is not JSON comes back discarded and is skipped, as are
  // values that are not objects and lines without a string `event`.
  const Json line = Json::parse(data, data + size, nullptr, false);
  if (line.is_discarded() || !line.is_object()) return;
  const auto name = line.find("event");
  if (name == line.end() || !name->is_string()) return;
  const auto& event = name->get_ref<const std::string&>();
  if (event == spec_.resultEvent) {
    // Only the first result line counts; `stopReading_` keeps any later lines from being read.
    stopReading_ = true;
    try {
      // A failed decode completes the request with badResult at once, and `resultRead_` stays
      // false.
      result_ = spec_.decode(line);
      resultRead_ = true;
    } catch (const JsonDecodeError& e) {
      complete(EngineError::badResult(QString::fromUtf8(e.what())));
    }
    return;
  }
  // What a job that changes the machine tells after a cancel, it did.
  if (!spec_.passesEvents || (cancelled_ && !spec_.keepsRecordOnFailure)) return;
  // An event line that `fromLine` cannot turn into an `EngineEvent` is dropped.
  if (auto e = EngineEvent::fromLine(event, line)) emit this->event(*e);
}

void EngineRequest::readErrors() {
  errors_.append(process_->readAllStandardError());
  // Keeps the newest `maxErrorBytes` bytes, drops the oldest, and marks the cut for `errorText`.
  if (errors_.size() > maxErrorBytes) {
    errors_.remove(0, errors_.size() - maxErrorBytes);
    errorsTruncated_ = true;
  }
}

QString EngineRequest::errorText() const {
  QByteArrayView bytes(errors_);
  // A cut through a character leaves continuation bytes at the front.
  if (errorsTruncated_) {
    while (!bytes.isEmpty() && (static_cast<unsigned char>(bytes.front()) & 0xC0) == 0x80) bytes = bytes.sliced(1);
  }
  // Text that is still invalid gives an empty detail, not garbled characters.
  if (!QUtf8StringView(bytes).isValidUtf8()) return {};
  return QString::fromUtf8(bytes).trimmed();
}

void EngineRequest::processEnded(int exitCode) {
  // Ending inside a nested read would cut off the outer loop's remaining chunks, so the end waits
  // until `readOutput` returns.
  if (reading_) {
    endPending_ = true;
    pendingExitCode_ = exitCode;
    return;
  }
  // Standard output is drained first, then the last unterminated line is handled, then standard
  // error is read, so the outcome sees every byte.
  readOutput();
  if (!stopReading_) consumeLines(true);
  readErrors();
  if (!outcome_->finished) {
    // A signal that ended the engine is reported as its number, so a
    // terminated engine never reads as status 0.
    const int status = process_->exitStatus() == QProcess::CrashExit && exitCode == 0 ? -1 : exitCode;
    std::optional<EngineError> error;
    // Order decides the error: cancelled comes before a non-zero status, which comes before a
    // missing result. Example: status 2 after a result was read still reads as exited.
    if (cancelled_) {
      error = EngineError::cancelled();
    } else if (status != 0) {
      error = EngineError::exited(status, errorText());
    } else if (!resultRead_) {
      error = EngineError::noResult();
    }
    // A decoded result goes out with an error only for jobs that keep a record on failure, so a
    // partial report still reaches the caller.
    const bool keep = resultRead_ && (!error || spec_.keepsRecordOnFailure);
    complete(error, keep ? result_ : std::any());
  }
  // Deleted after the exit even when `complete` already ran earlier, for example on badResult.
  deleteLater();
}

void EngineRequest::complete(std::optional<EngineError> error, std::any value) {
  // The outcome is set only once; calls from the other ending paths are ignored.
  if (outcome_->finished) return;
  outcome_->finished = true;
  outcome_->error = std::move(error);
  outcome_->value = std::move(value);
  emit finished();
}

// Blocks in a nested event loop until `finished`, and returns at once when the outcome is already
// set. Every `complete` call runs from event handling, so the connection is in place before
// `finished` can fire.
void waitForRequest(EngineRequest* request, const EngineRequest::Outcome& outcome) {
  if (outcome.finished || request == nullptr) return;
  QEventLoop loop;
  QObject::connect(request, &EngineRequest::finished, &loop, &QEventLoop::quit);
  loop.exec();
}

// ---- EngineClient -------------------------------------------------------------------

namespace {

// An option with a text value (an id, a path, a name). The value travels in
// the same element (`--item=-x`), so that one starting with "-" is never read
// as an option. An empty value goes as its own empty element, because
// "--opt=" with nothing after it is not read as an empty value.
void addText(QStringList& args, const QString& option, const QString& value) {
  if (value.isEmpty()) {
    args << option << QString();
  } else {
    args << option + QLatin1Char('=') + value;
  }
}

// The number goes as its own element: `--depth 3`.
void addNumber(QStringList& args, const QString& option, std::int64_t value) {
  args << option << QString::number(value);
}

template <class T>
std::function<T(const Json&)> member(const char* key) {
  return [key](const Json& line) {
    T out{};
    required(line, key, out, JsonPath());
    return out;
  };
}

// `outer.inner` of the result line.
template <class T>
std::function<T(const Json&)> memberOf(const char* outer, const char* inner) {
  // Like `member`, but one level deeper. With `{"report":{"apps":[…]}}`, "report" and "apps" give
  // the array; a missing or null outer member throws at the path `report`.
  return [outer, inner](const Json& line) {
    const JsonPath root;
    const JsonPath at(root, outer);
    const auto it = line.find(outer);
    if (it == line.end() || it->is_null()) throw JsonDecodeError(at, "missing");
    expectObject(*it, at);
    T out{};
    required(*it, inner, out, at);
    return out;
  };
}

template <class T>
std::function<T(const Json&)> wholeLine() {
  return [](const Json& line) {
    T out{};
    decodeJson(line, out, JsonPath());
    return out;
  };
}

// Shared flag sets passed to `run`. `removesItems`, the one with all three flags set, is used only
// by clean and trash-files.
constexpr EngineClient::RunOptions quiet{false, false, false};
constexpr EngineClient::RunOptions withProgress{true, false, false};
constexpr EngineClient::RunOptions changes{false, true, false};
constexpr EngineClient::RunOptions changesWithProgress{true, true, false};
constexpr EngineClient::RunOptions removesItems{true, true, true};

// One `--option=value` per value: ("trash-files", "--path", {"/a", "/b"}) gives `trash-files
// --path=/a --path=/b`. An empty list gives only the subcommand.
QStringList repeated(const QString& subcommand, const QString& option, const QStringList& values) {
  QStringList args{subcommand};
  for (const auto& v : values) addText(args, option, v);
  return args;
}

}  // namespace

EngineClient::EngineClient(QString executable, std::optional<QString> home, std::optional<QString> platform)
    : executable_(std::move(executable)), home_(std::move(home)), platform_(std::move(platform)) {}

EngineClient EngineClient::bundled(std::optional<QString> home, std::optional<QString> platform) {
  // SORVEL_ENGINE overrides the bundled engine; a relative value is made absolute against the
  // current directory.
  const QString fromEnv = qEnvironmentVariable("SORVEL_ENGINE");
  if (!fromEnv.isEmpty())
    return EngineClient(QFileInfo(fromEnv).absoluteFilePath(), std::move(home), std::move(platform));
  const QString folder =
      QCoreApplication::instance() != nullptr ? QCoreApplication::applicationDirPath() : QStringLiteral(".");
  return EngineClient(QDir(folder).filePath(QStringLiteral("sorvel-engine")), std::move(home), std::move(platform));
}

EngineRequest::Spec EngineClient::specFor(QStringList arguments, std::string resultEvent, RunOptions options) const {
  EngineRequest::Spec spec;
  spec.executable = executable_;
  // The global options go before the subcommand. `--platform` is passed only together with
  // `--home`, so a platform given without a home is ignored.
  if (home_) {
    addText(spec.arguments, QStringLiteral("--home"), *home_);
    if (platform_) addText(spec.arguments, QStringLiteral("--platform"), *platform_);
  }
  // The job is the subcommand, taken before the global options are added; it is empty when
  // `arguments` is empty.
  spec.job = arguments.value(0);
  spec.arguments += arguments;
  spec.resultEvent = std::move(resultEvent);
  spec.passesEvents = options.passesEvents;
  spec.keepsRecordOnFailure = options.keepsRecordOnFailure;
  spec.stopsBetweenItems = options.stopsBetweenItems;
  return spec;
}

EngineCall<std::vector<RuleInfo>> EngineClient::rules() const {
  return run<std::vector<RuleInfo>>({QStringLiteral("rules")}, "rules", quiet, member<std::vector<RuleInfo>>("rules"));
}

EngineCall<ScanReport> EngineClient::scan(std::int64_t maxItems) const {
  QStringList args{QStringLiteral("scan")};
  addNumber(args, QStringLiteral("--max-items"), maxItems);
  return run<ScanReport>(args, "scan_report", withProgress, member<ScanReport>("report"));
}

EngineCall<CleanReport> EngineClient::clean(const QStringList& ruleIds, const QStringList& exclude, bool dryRun) const {
  QStringList args{QStringLiteral("clean")};
  // The rule ids go as one comma-joined value; an empty list sends `--rules` followed by an empty
  // element.
  addText(args, QStringLiteral("--rules"), ruleIds.join(QLatin1Char(',')));
  for (const auto& path : exclude) addText(args, QStringLiteral("--exclude"), path);
  if (dryRun) args << QStringLiteral("--dry-run");
  return run<CleanReport>(args, "clean_report", removesItems, member<CleanReport>("report"));
}

EngineCall<std::pair<SystemInfo, Health>> EngineClient::system(std::optional<std::uint64_t> junkBytes) const {
  QStringList args{QStringLiteral("system")};
  if (junkBytes) args << QStringLiteral("--junk-bytes") << QString::number(*junkBytes);
  return run<std::pair<SystemInfo, Health>>(args, "system", quiet, [](const Json& line) {
    std::pair<SystemInfo, Health> out;
    required(line, "system", out.first, JsonPath());
    required(line, "health", out.second, JsonPath());
    return out;
  });
}

EngineCall<LensReport> EngineClient::lens(const std::optional<QString>& path, std::int64_t depth,
                                          std::int64_t top) const {
  QStringList args{QStringLiteral("lens")};
  addNumber(args, QStringLiteral("--depth"), depth);
  addNumber(args, QStringLiteral("--top"), top);
  if (path) addText(args, QStringLiteral("--path"), *path);
  return run<LensReport>(args, "lens_report", withProgress, member<LensReport>("report"));
}

EngineCall<LargeFilesReport> EngineClient::largeFiles(std::int64_t minMb, std::int64_t olderThanDays) const {
  QStringList args{QStringLiteral("large-files")};
  addNumber(args, QStringLiteral("--min-mb"), minMb);
  addNumber(args, QStringLiteral("--older-than-days"), olderThanDays);
  return run<LargeFilesReport>(args, "large_files_report", withProgress, member<LargeFilesReport>("report"));
}

EngineCall<DuplicatesReport> EngineClient::duplicates(std::int64_t minKb) const {
  QStringList args{QStringLiteral("duplicates")};
  addNumber(args, QStringLiteral("--min-kb"), minKb);
  return run<DuplicatesReport>(args, "duplicates_report", withProgress, member<DuplicatesReport>("report"));
}

EngineCall<TrashReport> EngineClient::trashFiles(const QStringList& paths) const {
  return run<TrashReport>(repeated(QStringLiteral("trash-files"), QStringLiteral("--path"), paths), "trash_report",
                          removesItems, member<TrashReport>("report"));
}

EngineCall<AppsReport> EngineClient::apps() const {
  return run<AppsReport>({QStringLiteral("apps")}, "apps_report", withProgress, member<AppsReport>("report"));
}

EngineCall<UninstallReport> EngineClient::uninstall(const QString& appId, const QStringList& leftovers) const {
  QStringList args{QStringLiteral("uninstall")};
  addText(args, QStringLiteral("--app"), appId);
  for (const auto& path : leftovers) addText(args, QStringLiteral("--leftover"), path);
  return run<UninstallReport>(args, "uninstall_report", changesWithProgress, member<UninstallReport>("report"));
}

EngineCall<StartupReport> EngineClient::startup() const {
  return run<StartupReport>({QStringLiteral("startup")}, "startup_report", quiet, member<StartupReport>("report"));
}

EngineCall<StartupRemoveReport> EngineClient::removeStartup(const QString& itemId) const {
  QStringList args{QStringLiteral("startup-remove")};
  addText(args, QStringLiteral("--item"), itemId);
  return run<StartupRemoveReport>(args, "startup_remove_report", changes, member<StartupRemoveReport>("report"));
}

EngineCall<TweakListing> EngineClient::tweakListing() const {
  return run<TweakListing>({QStringLiteral("tweaks")}, "tweaks", quiet, wholeLine<TweakListing>());
}

// Same subcommand and event as `tweakListing`, keeping only its tweaks list.
EngineCall<std::vector<TweakStatus>> EngineClient::tweaks() const {
  return run<std::vector<TweakStatus>>({QStringLiteral("tweaks")}, "tweaks", quiet,
                                       [](const Json& line) { return wholeLine<TweakListing>()(line).tweaks; });
}

EngineCall<TweakReport> EngineClient::applyTweaks(const QStringList& ids, bool restorePoint) const {
  QStringList args = repeated(QStringLiteral("tweak-apply"), QStringLiteral("--id"), ids);
  if (restorePoint) args << QStringLiteral("--restore-point");
  return run<TweakReport>(args, "tweak_report", changesWithProgress, member<TweakReport>("report"));
}

EngineCall<TweakReport> EngineClient::undoTweaks(const QStringList& ids) const {
  // Built through `specFor` directly rather than `run`, so that the prepared answer can be set.
  EngineRequest::Spec spec =
      specFor(repeated(QStringLiteral("tweak-undo"), QStringLiteral("--id"), ids), "tweak_report", changesWithProgress);
  spec.decode = [](const Json& line) { return std::any(member<TweakReport>("report")(line)); };
  // With no ids the engine never starts; the request answers an empty report from the event loop.
  if (ids.isEmpty()) spec.answerWithoutEngine = std::any(TweakReport{});
  return EngineCall<TweakReport>(new EngineRequest(std::move(spec)));
}

EngineCall<TweakReport> EngineClient::undoAllTweaks() const {
  return run<TweakReport>({QStringLiteral("tweak-undo"), QStringLiteral("--all")}, "tweak_report",
                          changesWithProgress, member<TweakReport>("report"));
}

EngineCall<TweakReport> EngineClient::toggleStartup(const QString& itemId, bool enabled) const {
  QStringList args{QStringLiteral("startup-toggle")};
  addText(args, QStringLiteral("--item"), itemId);
  // The state always goes explicitly, as `--on` or `--off`.
  args << (enabled ? QStringLiteral("--on") : QStringLiteral("--off"));
  return run<TweakReport>(args, "tweak_report", changes, member<TweakReport>("report"));
}

EngineCall<std::vector<TweakJournalEntry>> EngineClient::tweakJournal() const {
  return run<std::vector<TweakJournalEntry>>({QStringLiteral("journal")}, "journal", quiet,
                                             memberOf<std::vector<TweakJournalEntry>>("journal", "entries"));
}

EngineCall<RestorePointList> EngineClient::restorePoints() const {
  return run<RestorePointList>({QStringLiteral("restore-points")}, "restore_points", quiet,
                               member<RestorePointList>("list"));
}

EngineCall<RestorePointReport> EngineClient::createRestorePoint(const QString& description) const {
  QStringList args{QStringLiteral("restore-point-create")};
  addText(args, QStringLiteral("--description"), description);
  return run<RestorePointReport>(args, "restore_point_report", changes, member<RestorePointReport>("report"));
}

EngineCall<std::vector<PreinstalledApp>> EngineClient::preinstalled() const {
  return run<std::vector<PreinstalledApp>>({QStringLiteral("preinstalled")}, "preinstalled", quiet,
                                           memberOf<std::vector<PreinstalledApp>>("report", "apps"));
}

EngineCall<std::vector<DebloatOutcome>> EngineClient::removePreinstalled(const QStringList& ids) const {
  return run<std::vector<DebloatOutcome>>(repeated(QStringLiteral("preinstalled-remove"), QStringLiteral("--id"), ids),
                                          "debloat_report", changes,
                                          memberOf<std::vector<DebloatOutcome>>("report", "outcomes"));
}

EngineCall<std::vector<DebloatOutcome>> EngineClient::restorePreinstalled(const QStringList& ids) const {
  return run<std::vector<DebloatOutcome>>(repeated(QStringLiteral("preinstalled-restore"), QStringLiteral("--id"), ids),
                                          "debloat_report", changes,
                                          memberOf<std::vector<DebloatOutcome>>("report", "outcomes"));
}

EngineCall<GamesReport> EngineClient::games() const {
  return run<GamesReport>({QStringLiteral("games")}, "games", quiet, member<GamesReport>("report"));
}

EngineCall<GameModeReport> EngineClient::startGameMode(std::int32_t pid, bool power, bool priority) const {
  QStringList args{QStringLiteral("game-mode-start")};
  addNumber(args, QStringLiteral("--pid"), pid);
  // Power and priority are on unless turned off by these flags.
  if (!power) args << QStringLiteral("--no-power");
  if (!priority) args << QStringLiteral("--no-priority");
  return run<GameModeReport>(args, "game_mode_report", changes, member<GameModeReport>("report"));
}

EngineCall<GameModeReport> EngineClient::stopGameMode() const {
  return run<GameModeReport>({QStringLiteral("game-mode-stop")}, "game_mode_report", changes,
                             member<GameModeReport>("report"));
}

}  // namespace sorvel::kit

#include "moc_engine_client.cpp"
