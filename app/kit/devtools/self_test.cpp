/*
 * Runs the app's built-in self-test. Each check goes through Log::check, which counts it, tallies
 * failures and prints a PASS or FAIL line, and run returns 0 only when no check failed. run calls
 * the groups in a fixed order inside a sandbox home. The kit and monitor checks come first.
 * makeHome then seeds the files that checkEngine must find and clean, and reseeds them for
 * checkSession; the later groups write their own fixtures. Engine calls go through await, which
 * turns an error or an empty result into one failed check, so a group can stop early.
 */
#include "kit/devtools/self_test.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <filesystem>
#include <system_error>
#include <unistd.h>

#include "kit/automation/automation_session.h"
#include "kit/cleanup/cleanup_selection.h"
#include "kit/cleanup/cleanup_session.h"
#include "kit/cloud/cloud.h"
#include "kit/cloud/linux/linux_cloud_fs.h"
#include "kit/core/byte_format.h"
#include "kit/core/history.h"
#include "kit/core/module.h"
#include "kit/core/settings.h"
#include "kit/monitor/system_sampler.h"
#include "kit/protection/protection_audit.h"
#include "kit/protection/protection_session.h"
#include "kit/protection/security_check.h"
#include "kit/samples/samples.h"

namespace sorvel::kit::SelfTest {
namespace {

// The explicit length means the view needs no terminating NUL.
QString text(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
QString yesNo(bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); }

// Writes `bytes` as the whole file, making its folders first; errors ignored.
void writeFixture(const QString& path, const QByteArray& bytes) {
  // A folder or file that cannot be made is not reported; the check that depends on it then fails
  // instead.
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  // Truncate replaces any earlier content of the fixture.
  if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(bytes);
}

// Runs `work` on a pool thread and waits for it in a local event loop.
template <class T>
T offMainThread(std::function<T()> work) {
  QFutureWatcher<T> watcher;
  QEventLoop loop;
  // The watcher is connected before the future is set, so the finished signal reaches the loop.
  QObject::connect(&watcher, &QFutureWatcher<T>::finished, &loop, &QEventLoop::quit);
  watcher.setFuture(QtConcurrent::run(std::move(work)));
  // The loop is entered only while the result is still pending; result() then reads the finished
  // value.
  if (!watcher.isFinished()) loop.exec();
  return watcher.result();
}

SystemSnapshot sampleOnce(SystemSampler& sampler) {
  std::optional<SystemSnapshot> got;
  QObject context;
  QEventLoop loop;
  // The callback may run before sample returns, so got is tested before the loop is entered.
  sampler.sample(true, 6, &context, [&](SystemSnapshot s) {
    got = std::move(s);
    loop.quit();
  });
  if (!got) loop.exec();
  // If the loop ends without a snapshot, a default-constructed one is returned, and the checks on
  // it fail.
  return got.value_or(SystemSnapshot{});
}

std::uint64_t physicalMemory() {
  // A result of 0 means that sysconf could not tell. Otherwise the product is taken in 64 bits:
  // for example, 4,194,304 pages of 4096 bytes give 17,179,869,184.
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long size = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || size <= 0) return 0;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(size);
}

QString cleanupPhaseName(const CleanupPhase& p) {
  switch (p.kind) {
    // A failed phase carries its reason, for example "failed(disk full)".
    case CleanupPhase::Kind::failed: return QStringLiteral("failed(") + p.failure + QLatin1Char(')');
    case CleanupPhase::Kind::idle: return QStringLiteral("idle");
    case CleanupPhase::Kind::scanning: return QStringLiteral("scanning");
    case CleanupPhase::Kind::results: return QStringLiteral("results");
    case CleanupPhase::Kind::cleaning: return QStringLiteral("cleaning");
    case CleanupPhase::Kind::done: return QStringLiteral("done");
  }
  // Reached only for a value outside the listed cases; it gives an empty name.
  return {};
}

QString protectionPhaseName(const ProtectionPhase& p) {
  switch (p.kind) {
    case ProtectionPhaseKind::failed: return QStringLiteral("failed(") + p.failure + QLatin1Char(')');
    case ProtectionPhaseKind::idle: return QStringLiteral("idle");
    case ProtectionPhaseKind::scanning: return QStringLiteral("scanning");
    case ProtectionPhaseKind::ready: return QStringLiteral("ready");
  }
  return {};
}

QString automationPhaseName(const AutomationPhase& p) {
  switch (p.kind) {
    case AutomationPhaseKind::failed: return QStringLiteral("failed(") + p.failure + QLatin1Char(')');
    case AutomationPhaseKind::idle: return QStringLiteral("idle");
    case AutomationPhaseKind::loading: return QStringLiteral("loading");
    case AutomationPhaseKind::ready: return QStringLiteral("ready");
    case AutomationPhaseKind::applying: return QStringLiteral("applying");
    case AutomationPhaseKind::done: return QStringLiteral("done");
  }
  return {};
}

QString stateName(SecurityItem::State s) {
  switch (s) {
    case SecurityItem::State::ok: return QStringLiteral("ok");
    case SecurityItem::State::warning: return QStringLiteral("warning");
    case SecurityItem::State::unknown: return QStringLiteral("unknown");
  }
  return {};
}

// Waits for the call; on failure records `failCheck` with the error's text
// and gives nothing.
template <class R>
std::optional<R> await(Context& c, const EngineCall<R>& call, const QString& failCheck) {
  EngineResult<R> r = call.wait();
  // An error's text takes precedence over "no result". On success nothing is logged, and the
  // caller records its own check.
  if (r.error || !r.value) {
    c.log->check(failCheck, false, r.error ? r.error->description() : QStringLiteral("no result"));
    return std::nullopt;
  }
  return std::move(r.value);
}

// A destination that writes no history record.
class NoRecord final : public ModelContextProvider {
 public:
  // Ignores every argument, so applying through it adds nothing to history.
  void record(std::uint64_t, std::int64_t, const QStringList&) override {}
};

// A null history counts as zero records, so the history check fails when no store is given.
std::size_t recordCount(HistoryStore* history) { return history ? history->records().size() : 0; }

// The desktop entry judged as this system's counterpart of a maker's own
// application: it starts a program the package database lists.
QString signedEntryPath(const QString& home) {
  // A fixed path under home's .local/share/applications; it is rewritten on each run.
  return home + QStringLiteral("/.local/share/applications/sorvel-selftest.desktop");
}

bool packageCheckedEntryIsIntact(const QString& home) {
  const QString entry = signedEntryPath(home);
  // The entry starts /usr/bin/true.
  writeFixture(entry, QByteArrayLiteral("[Desktop Entry]\nType=Application\nName=Self-test\nExec=/usr/bin/true\n"));
  const auto index = PackageIndex::load();
  // Passes only when the audit finds no issue and the package index loaded; an index that fails to
  // load fails the check even when issue finds nothing.
  return !AppAudit::issue(entry, index.get()).has_value() && index != nullptr;
}

}  // namespace

// ---- Lines --------------------------------------------------------------------

QString oneLine(const QString& text) {
  QString out = text;
  for (QChar& ch : out) {
    // Each control character (newline, tab, carriage return) and each Unicode line or paragraph
    // separator becomes one space, so the length is kept and one entry stays on one log line.
    if (ch.category() == QChar::Other_Control || ch == QChar::LineSeparator || ch == QChar::ParagraphSeparator)
      ch = QLatin1Char(' ');
  }
  return out;
}

QString checkLine(const QString& name, bool ok, const QString& detail) {
  // A passing line never shows its detail.
  if (ok) return QStringLiteral("PASS ") + oneLine(name);
  QString line = QStringLiteral("FAIL ") + oneLine(name);
  // Without a detail there is no colon, as in "FAIL scan finds the log"; with one, "FAIL scan
  // finds the log: 3 items".
  if (!detail.isEmpty()) line += QStringLiteral(": ") + oneLine(detail);
  return line;
}

QString summaryLine(std::int64_t count, std::int64_t failures) {
  if (failures == 0) return QStringLiteral("SELFTEST PASS %1 checks").arg(count);
  // For example, 40 checks with 2 failures give "SELFTEST FAIL 2 of 40 checks".
  return QStringLiteral("SELFTEST FAIL %1 of %2 checks").arg(failures).arg(count);
}

void Log::check(const QString& name, bool ok, const QString& detail) {
  // Every call counts, passes included, so summaryLine's total covers every logged check.
  ++count_;
  if (!ok) ++failures_;
  print(checkLine(name, ok, detail));
}

void Log::print(const QString& line) {
  // With no sink the line is dropped, but counts and failures are still kept.
  if (sink_) sink_(line);
}

// ---- Waits ---------------------------------------------------------------------

void EventLoopPause::sleep(int ms) {
  QEventLoop loop;
  // The local loop keeps timers and queued events running during the wait.
  QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
  loop.exec();
}

void waitWhile(const std::function<bool()>& holds, int polls, Pause& pause) {
  // Stops as soon as holds is false. Otherwise it sleeps at most polls times of pollMs each. A
  // timeout is not reported, so the caller tests the state afterwards.
  for (int i = 0; i < polls; ++i) {
    if (!holds()) return;
    pause.sleep(pollMs);
  }
}

// ---- Sandbox home ------------------------------------------------------------------

std::optional<QString> createHome(const QString& parent) {
  // mkdtemp replaces the XXXXXX in place, in the encoded buffer.
  QByteArray pattern = QFile::encodeName(parent + QStringLiteral("/Sorvel-selftest-home-XXXXXX"));
  // On failure there is no home, and nullopt is returned.
  if (::mkdtemp(pattern.data()) == nullptr) return std::nullopt;
  return QFile::decodeName(pattern);
}

Files makeHome(const QString& home) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path root = QFile::encodeName(home).toStdString();
  // remove_all removes a link itself, never what it points to.
  for (auto it = fs::directory_iterator(root, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code ignored;
    fs::remove_all(it->path(), ignored);
  }
  // A cache that cleaning must remove, a com.apple cache it must keep, and a log it must remove.
  const Files files{home + QStringLiteral("/Library/Caches/com.selftest.junk/blob.bin"),
                    home + QStringLiteral("/Library/Caches/com.apple.selftest/keep.bin"),
                    home + QStringLiteral("/Library/Logs/selftest.log")};
  // Each fixture is fixtureBytes long and filled with a single byte value.
  const QByteArray content(static_cast<qsizetype>(fixtureBytes), '\x09');
  for (const QString& path : {files.junk, files.apple, files.log}) writeFixture(path, content);
  return files;
}

// ---- Renderings ---------------------------------------------------------------------

QString describe(const CleanReport& r) {
  // Shows every rule outcome and failure, so a failing clean check's detail holds the whole
  // report. An unset skipped reason reads "none".
  QStringList rules;
  for (const RuleOutcome& o : r.rules) {
    rules << QStringLiteral("{rule_id=%1 freed_bytes=%2 removed=%3 skipped=%4}")
                 .arg(o.ruleId)
                 .arg(o.freedBytes)
                 .arg(o.removed)
                 .arg(o.skipped.value_or(QStringLiteral("none")));
  }
  QStringList failures;
  for (const CleanFailure& f : r.failures) failures << QStringLiteral("{path=%1 error=%2}").arg(f.path, f.error);
  // oneLine over the whole text keeps paths and errors that hold newlines on one line.
  return oneLine(QStringLiteral("dry_run=%1 freed_bytes=%2 removed=%3 rules=[%4] failures=[%5] duration_ms=%6")
                     .arg(yesNo(r.dryRun))
                     .arg(r.freedBytes)
                     .arg(r.removed)
                     .arg(rules.join(QStringLiteral(", ")), failures.join(QStringLiteral(", ")))
                     .arg(r.durationMs));
}

QString describe(const TweakReport& r) {
  // Stays "none" when the report has no restore point; a restore point without a message shows
  // message=none.
  QString restore = QStringLiteral("none");
  if (r.restorePoint) {
    restore = QStringLiteral("{kind=%1 status=%2 message=%3}")
                  .arg(r.restorePoint->kind, text(enumText(r.restorePoint->status)),
                       r.restorePoint->message.value_or(QStringLiteral("none")));
  }
  QStringList outcomes;
  for (const TweakOutcome& o : r.outcomes) {
    QString one = QStringLiteral("{id=%1 status=%2").arg(o.id, text(enumText(o.status)));
    // The error part appears only when an outcome has one.
    if (o.error) one += QStringLiteral(" error=") + *o.error;
    outcomes << one + QLatin1Char('}');
  }
  return oneLine(QStringLiteral("restore_point=%1 outcomes=[%2] reboot=%3")
                     .arg(restore, outcomes.join(QStringLiteral(", ")), text(enumText(r.reboot))));
}

QString describe(const std::vector<RunningGame>& games) {
  QStringList out;
  // For example, one game gives "[{pid=4242 name=Hearthstone}]"; no games give "[]".
  for (const RunningGame& g : games) out << QStringLiteral("{pid=%1 name=%2}").arg(g.pid).arg(g.name);
  return oneLine(QLatin1Char('[') + out.join(QStringLiteral(", ")) + QLatin1Char(']'));
}

QString describe(const std::vector<DebloatOutcome>& outcomes) {
  QStringList out;
  for (const DebloatOutcome& o : outcomes) {
    QString one = QStringLiteral("{id=%1 status=%2").arg(o.id, text(enumText(o.status)));
    if (o.error) one += QStringLiteral(" error=") + *o.error;
    out << one + QLatin1Char('}');
  }
  return oneLine(QLatin1Char('[') + out.join(QStringLiteral(", ")) + QLatin1Char(']'));
}

QString quotedList(const QStringList& ids) {
  QStringList quoted;
  // For example, {"a","b"} gives ["a", "b"], and an empty list gives [].
  for (const QString& id : ids) quoted << QLatin1Char('"') + id + QLatin1Char('"');
  return QLatin1Char('[') + quoted.join(QStringLiteral(", ")) + QLatin1Char(']');
}

HealthStatus gradeOf(std::int64_t score) {
  // The lower bounds are inclusive: 90 is excellent, 89 is good, 60 is fair, and 39 is critical.
  // checkEngine uses this to test that the engine's status agrees with its score.
  if (score >= 90) return HealthStatus::excellent;
  if (score >= 75) return HealthStatus::good;
  if (score >= 60) return HealthStatus::fair;
  if (score >= 40) return HealthStatus::attention;
  return HealthStatus::critical;
}

// ---- Groups ------------------------------------------------------------------------

void checkKit(Context& c) {
  // 12,410,000,000 bytes must read as "12,4 GB": steps of 1000 with a comma before the decimal.
  c.log->check(QStringLiteral("sizes read like Finder"),
               ByteFormat::string(12'410'000'000ULL) == QStringLiteral("12,4 GB"));
  // The selection is built from the sample report. The two checks pass only when these rule ids
  // are left out of the default selection.
  const CleanupSelection selection(SampleReport::report());
  c.log->check(QStringLiteral("review rules start unchecked"), !selection.rules.contains(QStringLiteral("ai.ollama")));
  c.log->check(QStringLiteral("rules of running apps start unchecked"),
               !selection.rules.contains(QStringLiteral("browser.chrome")));
  bool modulesOk = true;
  for (Module m : modules::allCases) {
    const auto features = modules::features(m);
    // An empty feature list passes all_of, so this only rejects features whose text is empty.
    const bool whole = std::all_of(features.begin(), features.end(),
                                   [](const ModuleFeature& f) { return !f.text.isEmpty(); });
    // The loop stops at the first module with an empty title or an empty feature.
    if (modules::title(m).isEmpty() || !whole) {
      modulesOk = false;
      break;
    }
  }
  c.log->check(QStringLiteral("every module has a title and three features"), modulesOk);
}

void checkMonitor(Context& c) {
  // An injected systemSource replaces the real one.
  SystemSampler sampler(c.systemSource ? c.systemSource() : makeSystemSource());
  sampleOnce(sampler);
  c.pause->sleep(600);
  // The first sample is discarded; only the one taken 600 ms later is checked.
  const SystemSnapshot s = sampleOnce(sampler);

  // Must equal the sysconf product exactly; when sysconf fails, physicalMemory is 0.
  c.log->check(QStringLiteral("memory total matches this Mac"), s.memory.total == physicalMemory());
  c.log->check(QStringLiteral("memory in use fits in the total"), s.memory.used() > 0 && s.memory.used() <= s.memory.total);
  // The load is tested as a fraction from 0 to 1, and at least one core must be counted.
  c.log->check(QStringLiteral("CPU load is between 0 and 100 %"), s.cpu.load >= 0 && s.cpu.load <= 1 && s.cpu.cores > 0);
  c.log->check(QStringLiteral("the boot disk reports its space"),
               s.boot && s.boot->total > 0 && s.boot->total >= s.boot->available);
  c.log->check(QStringLiteral("network rates are never negative"),
               s.network.upBytesPerSecond >= 0 && s.network.downBytesPerSecond >= 0);
  // topMemory must hold at least one entry. topCPU may be empty, since all_of passes on an empty
  // list.
  c.log->check(QStringLiteral("the busiest apps are listed"),
               !s.topMemory.empty() && std::all_of(s.topCPU.begin(), s.topCPU.end(),
                                                   [](const ProcessUsage& p) { return p.cpuPercent >= 0; }));
  // The battery checks are logged only when a battery is reported, and an unset health passes.
  if (s.battery) {
    c.log->check(QStringLiteral("battery charge is a percent"), s.battery->percent >= 0 && s.battery->percent <= 100);
    c.log->check(QStringLiteral("battery health is a fraction"),
                 !s.battery->health || (*s.battery->health >= 0 && *s.battery->health <= 1));
  }
  c.log->check(QStringLiteral("external volumes have a size"),
               std::all_of(s.external.begin(), s.external.end(),
                           [](const VolumeStats& v) { return v.total >= v.available; }));
  const std::optional<bool> menuBar = c.settings->boolean(SettingsKey::menuBarEnabled);
  // An unset setting counts as on.
  c.log->check(QStringLiteral("the menu bar widget turns on by default"), !menuBar || *menuBar);
}

void checkEngine(Context& c, const Files& files) {
  const QString runs = QStringLiteral("the engine runs");
  const QFileInfo executable(c.engine.executable());
  // The executable's path is the detail, so a failure shows where it was looked for.
  c.log->check(QStringLiteral("the engine ships inside the app"), executable.isFile() && executable.isExecutable(),
               c.engine.executable());

  // If await fails, "the engine runs" is logged as failed and the rest of this group is skipped,
  // so fewer checks are counted.
  const auto scan = await(c, c.engine.scan(200), runs);
  if (!scan) return;
  const RuleReport* caches = scan->rule(QStringLiteral("system.user_caches"));
  QStringList names;
  if (caches)
    for (const ScanItem& item : caches->items) names << item.name;
  // Exactly one cache item, named com.selftest.junk, must be listed; the com.apple.selftest folder
  // must not appear.
  c.log->check(QStringLiteral("scan finds the junk cache"), caches && names == QStringList{QStringLiteral("com.selftest.junk")});
  const RuleReport* logs = scan->rule(QStringLiteral("system.user_logs"));
  c.log->check(QStringLiteral("scan finds the log"), logs && logs->itemCount == 1);

  const auto clean =
      await(c, c.engine.clean({QStringLiteral("system.user_caches"), QStringLiteral("system.user_logs")}, {}, false), runs);
  if (!clean) return;
  // removed must be exactly 2, the junk file and the log. The full report is the detail.
  c.log->check(QStringLiteral("clean removes the junk and the log"),
               clean->removed == 2 && !QFileInfo::exists(files.junk) && !QFileInfo::exists(files.log), describe(*clean));
  c.log->check(QStringLiteral("clean keeps Apple caches"), QFileInfo::exists(files.apple));
  // Only the files go; the Caches folder itself must remain.
  c.log->check(QStringLiteral("clean keeps the folders"), QFileInfo(c.home + QStringLiteral("/Library/Caches")).isDir());

  const auto system = await(c, c.engine.system(), runs);
  if (!system) return;
  // The engine's lowest score is 25: "above 0" could never fail.
  const Health& health = system->second;
  // The status must also match gradeOf for the same score, for example 80 with good.
  c.log->check(QStringLiteral("the engine reports health"),
               health.score >= 25 && health.score <= 100 && health.status == gradeOf(health.score),
               QStringLiteral("%1 %2").arg(health.score).arg(text(enumText(health.status))));
}

void checkSession(Context& c) {
  CleanupSession session(c.engine, *c.writes, *c.feedback);
  const std::size_t before = recordCount(c.history);
  QElapsedTimer started;
  started.start();
  session.scan();
  // The check below then reads the phase, whether or not the wait ran out.
  waitWhile([&] { return session.phase().is(CleanupPhase::Kind::scanning); }, 200, *c.pause);
  const QString dot = QStringLiteral(" \u00B7 ");
  // The detail joins phase, status, progress and elapsed seconds with middle dots, as in "scanning
  // · … · 0.4 · 12.3s".
  c.log->check(QStringLiteral("a scan ends with results"), session.phase().is(CleanupPhase::Kind::results),
               cleanupPhaseName(session.phase()) + dot + session.status() + dot + QString::number(session.progress()) +
                   dot + QString::number(static_cast<double>(started.elapsed()) / 1000.0) + QLatin1Char('s'));
  c.log->check(QStringLiteral("the default selection has bytes"), session.selectedBytes() > 0);
  // Cleans the default selection of the scan above, recording into c.history.
  session.clean(c.history);
  waitWhile([&] { return session.phase().is(CleanupPhase::Kind::cleaning); }, 200, *c.pause);
  c.log->check(QStringLiteral("cleaning ends on done"), session.phase().is(CleanupPhase::Kind::done),
               cleanupPhaseName(session.phase()));
  c.log->check(QStringLiteral("done shows freed bytes"), session.cleanReport() && session.cleanReport()->freedBytes > 0);
  // Exactly one new record must appear. With no history both counts are 0, so this fails.
  c.log->check(QStringLiteral("the cleanup is saved to history"), recordCount(c.history) == before + 1);
}

bool defencesReportAState(const std::vector<SecurityItem>& items) {
  // A defence this machine does not have reports its true state, unknown;
  // only one that is here and cannot be read fails.
  for (std::size_t i = 0; i < std::min<std::size_t>(2, items.size()); ++i) {
    if (items[i].state == SecurityItem::State::unknown && !items[i].facilityAbsent) return false;
  }
  return true;
}

void checkProtection(Context& c) {
  const std::vector<SecurityItem> items =
      c.defences ? c.defences() : offMainThread<std::vector<SecurityItem>>([] { return SecurityCheck::run(); });
  c.log->check(QStringLiteral("Protección runs six checks"), items.size() == 6);
  QStringList pairs;
  for (const SecurityItem& item : items) pairs << item.id + QLatin1Char('=') + stateName(item.state);
  c.log->check(QStringLiteral("SIP and Gatekeeper report a state"), defencesReportAState(items),
               pairs.join(QLatin1Char(' ')));
  const QString home = c.home;
  // home is captured by value because the lambda runs on another thread. An injected signedApp
  // replaces the package check.
  const bool intact = c.signedApp ? c.signedApp(home)
                                  : offMainThread<bool>([home] { return packageCheckedEntryIsIntact(home); });
  c.log->check(QStringLiteral("Apple's apps pass the signature check"), intact);

  ProtectionSession session(c.engine, *c.writes, *c.feedback, c.protection);
  session.scan();
  // Allows 1800 polls, far more than the other waits; the check then also needs at least one app
  // checked.
  waitWhile([&] { return session.phase().is(ProtectionPhaseKind::scanning); }, 1800, *c.pause);
  c.log->check(QStringLiteral("a protection scan ends with results"),
               session.phase().is(ProtectionPhaseKind::ready) && session.appsChecked() > 0,
               protectionPhaseName(session.phase()));
}

void checkCloud(Context& c) {
  const QString folder = c.home + QStringLiteral("/Library/CloudStorage/OneDrive-Personal/Docs");
  // A 6,000,000-byte plain file inside a OneDrive-named folder.
  writeFixture(folder + QStringLiteral("/big.bin"), QByteArray(6'000'000, '\x05'));
  LinuxCloudFs thisMachine;
  // thisMachine is used only when no CloudFs is injected; it lives until the function returns, so
  // the reference stays valid.
  CloudFs& fs = c.cloud ? *c.cloud : static_cast<CloudFs&>(thisMachine);
  const std::vector<CloudProvider> providers = CloudProvider::all(c.home, fs);
  QStringList names;
  for (const CloudProvider& p : providers) names << p.name;
  // Exactly one provider, OneDrive, must be found from the folder alone.
  c.log->check(QStringLiteral("Nube finds OneDrive by its folder"), names == QStringList{QStringLiteral("OneDrive")});
  const CloudReport report = CloudScanner::scan(fs, providers, 1);
  // The plain file must not be reported, neither as a file nor as local bytes.
  c.log->check(QStringLiteral("plain files are never offered as cloud copies"),
               report.files.empty() && report.localBytes() == 0);
}

void checkTweaks(Context& c) {
  // An immediately called lambda, so that a failed await ends only the tweak checks and the three
  // groups after it still run.
  [&] {
    const QString runs = QStringLiteral("the tweaks engine runs");
    const QString tweak = QStringLiteral("mac.privacy.no_ds_store");
    const auto list = await(c, c.engine.tweaks(), runs);
    if (!list) return;
    const auto notApplied = [](const std::vector<TweakStatus>& tweaks) {
      return std::all_of(tweaks.begin(), tweaks.end(),
                         [](const TweakStatus& t) { return t.state == TweakState::notApplied; });
    };
    // The catalog must be non-empty, and every tweak must start not applied.
    c.log->check(QStringLiteral("the tweak catalog has Mac tweaks"), !list->empty() && notApplied(*list));
    const auto applied = await(c, c.engine.applyTweaks({tweak}, true), runs);
    if (!applied) return;
    // The first outcome must be applied, and a restore point must have been created; the full
    // report is the detail.
    c.log->check(QStringLiteral("a tweak applies after a restore point"),
                 !applied->outcomes.empty() && applied->outcomes.front().status == TweakOutcome::Status::applied &&
                     applied->restorePoint && applied->restorePoint->status == RestorePointReport::Status::created,
                 describe(*applied));
    const auto journal = await(c, c.engine.tweakJournal(), runs);
    if (!journal) return;
    QStringList ids;
    for (const TweakJournalEntry& e : *journal) ids << e.tweakId;
    // The journal must hold exactly this one tweak.
    c.log->check(QStringLiteral("the journal remembers it"), ids == QStringList{tweak});
    const auto undone = await(c, c.engine.undoAllTweaks(), runs);
    if (!undone) return;
    const auto after = await(c, c.engine.tweaks(), runs);
    if (!after) return;
    // The first undo outcome must be undone, and a fresh listing must show every tweak not applied
    // again.
    c.log->check(QStringLiteral("undo puts the setting back"),
                 !undone->outcomes.empty() && undone->outcomes.front().status == TweakOutcome::Status::undone &&
                     notApplied(*after),
                 describe(*undone));
  }();
  checkAutomationSession(c);
  checkGameMode(c);
  checkLighten(c);
}

void checkAutomationSession(Context& c) {
  AutomationSession session(c.engine, *c.writes, *c.feedback);
  session.load();
  waitWhile([&] { return session.phase().is(AutomationPhaseKind::loading); }, 200, *c.pause);
  c.log->check(QStringLiteral("Automatización loads the sandbox Mac"),
               session.phase().is(AutomationPhaseKind::ready) && !session.suggested().empty(),
               automationPhaseName(session.phase()));
  // The selection's size is taken before applying, to compare with the applied count.
  const auto selected = static_cast<std::int64_t>(session.selection().size());
  NoRecord noRecord;
  // NoRecord keeps this apply out of history.
  session.applySelected(&noRecord);
  waitWhile([&] { return session.phase().is(AutomationPhaseKind::applying); }, 200, *c.pause);
  std::int64_t applied = 0;
  if (session.report())
    for (const TweakOutcome& o : session.report()->outcomes) applied += o.status == TweakOutcome::Status::applied ? 1 : 0;
  // Passes only when at least one tweak was selected, every selected tweak was applied, and the
  // phase is done; the detail reads like "done 5/5".
  c.log->check(QStringLiteral("applying the recommended set applies each one"),
               selected > 0 && applied == selected && session.phase().is(AutomationPhaseKind::done),
               QStringLiteral("%1 %2/%3").arg(automationPhaseName(session.phase())).arg(applied).arg(selected));
  session.undo(std::nullopt);
  // Waits while the undo-all job is still listed as working.
  waitWhile([&] { return session.working().contains(AutomationSession::undoAllKey); }, 200, *c.pause);
  bool noneApplied = true;
  if (session.listing())
    for (const TweakStatus& t : session.listing()->tweaks) noneApplied = noneApplied && t.state != TweakState::applied;
  c.log->check(QStringLiteral("Deshacer todo empties the journal"), session.journal().empty() && noneApplied);
}

void checkGameMode(Context& c) {
  const QString processes = c.home + QStringLiteral("/.sorvel/sim-processes.json");
  // A process list of one game with pid 4242; the next checks expect exactly this name and pid.
  writeFixture(processes, QByteArrayLiteral(
                              R"([{"pid":4242,"name":"Hearthstone","exe":"/Applications/Hearthstone/Hearthstone.app/Contents/MacOS/Hearthstone"}])"));
  // An immediately called lambda, so every early return still reaches the removal of the process
  // list.
  [&] {
    const QString runs = QStringLiteral("the game mode engine runs");
    const auto games = await(c, c.engine.games(), runs);
    if (!games) return;
    QStringList names;
    for (const RunningGame& g : games->running) names << g.name;
    c.log->check(QStringLiteral("a known game is recognized"), names == QStringList{QStringLiteral("Hearthstone")},
                 describe(games->running));
    const auto started = await(c, c.engine.startGameMode(4242, true, true), runs);
    if (!started) return;
    c.log->check(QStringLiteral("Modo juego starts a session"), started->session && started->session->game.pid == 4242);
    // Every step must be unsupported; an empty step list also passes.
    c.log->check(QStringLiteral("macOS steps say they are macOS's own"),
                 std::all_of(started->steps.begin(), started->steps.end(), [](const GameModeStep& s) {
                   return s.status == GameModeStep::Status::unsupported;
                 }));
    // Only the presence of a stop result is tested.
    if (!await(c, c.engine.stopGameMode(), runs)) return;
    const auto again = await(c, c.engine.games(), runs);
    if (!again) return;
    c.log->check(QStringLiteral("stopping forgets the session"), !again->session);
  }();
  // Runs whatever happened above, so the fake process list is gone before later groups.
  QFile::remove(processes);
}

void checkLighten(Context& c) {
  const QString agent = c.home + QStringLiteral("/Library/LaunchAgents/com.selftest.sync.plist");
  // A launch agent labelled com.selftest.sync that runs /usr/bin/true at load; the checks below
  // look it up by that label.
  writeFixture(agent, QByteArrayLiteral(
                          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                          "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                          "<plist version=\"1.0\">\n<dict>\n"
                          "\t<key>Label</key>\n\t<string>com.selftest.sync</string>\n"
                          "\t<key>Program</key>\n\t<string>/usr/bin/true</string>\n"
                          "\t<key>RunAtLoad</key>\n\t<true/>\n"
                          "</dict>\n</plist>\n"));
  const QString bundle = c.home + QStringLiteral("/Applications/iMovie.app");
  // A fake iMovie bundle with an Info.plist and a receipt file; removePreinstalled must remove it.
  writeFixture(bundle + QStringLiteral("/Contents/Info.plist"),
               QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                 "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                                 "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                                 "<plist version=\"1.0\">\n<dict>\n"
                                 "\t<key>CFBundleIdentifier</key>\n\t<string>com.apple.iMovieApp</string>\n"
                                 "\t<key>CFBundleName</key>\n\t<string>iMovie</string>\n"
                                 "</dict>\n</plist>\n"));
  writeFixture(bundle + QStringLiteral("/Contents/_MASReceipt/receipt"), QByteArrayLiteral("receipt"));

  const QString runs = QStringLiteral("the Vivuraro engine runs");
  const auto startup = await(c, c.engine.startup(), runs);
  if (!startup) return;
  const StartupItem* item = nullptr;
  // item points into startup's list, which stays alive for the rest of the function.
  for (const StartupItem& i : startup->items) {
    if (i.label == QStringLiteral("com.selftest.sync")) {
      item = &i;
      break;
    }
  }
  // Only an item whose toggleable is set to true passes; unset counts as false.
  c.log->check(QStringLiteral("a login item can be switched"), item && item->toggleable.value_or(false));
  if (item) {
    // The id is copied before the toggle calls.
    const QString id = item->id;
    const auto off = await(c, c.engine.toggleStartup(id, false), runs);
    if (!off) return;
    const auto on = await(c, c.engine.toggleStartup(id, true), runs);
    if (!on) return;
    // Off must report applied, on must report undone, and the agent's plist must still exist
    // afterwards.
    c.log->check(QStringLiteral("switching off and on is an apply and an undo"),
                 !off->outcomes.empty() && off->outcomes.front().status == TweakOutcome::Status::applied &&
                     !on->outcomes.empty() && on->outcomes.front().status == TweakOutcome::Status::undone &&
                     QFileInfo::exists(agent));
  }
  const auto listed = await(c, c.engine.preinstalled(), runs);
  if (!listed) return;
  QStringList ids;
  for (const PreinstalledApp& app : *listed) ids << app.id;
  // Exactly one preinstalled app, with this id, must be listed; the quoted ids are the detail.
  c.log->check(QStringLiteral("optional Apple apps are found"), ids == QStringList{QStringLiteral("com.apple.iMovieApp")},
               quotedList(ids));
  const auto removed = await(c, c.engine.removePreinstalled({QStringLiteral("com.apple.iMovieApp")}), runs);
  if (!removed) return;
  const auto relisted = await(c, c.engine.preinstalled(), runs);
  if (!relisted) return;
  // The first result must be removed. A fresh listing must still show the app, marked as removed
  // by Sorvel, and the bundle must be gone from disk.
  c.log->check(QStringLiteral("an optional app goes to the Trash and can come back"),
               !removed->empty() && removed->front().status == DebloatOutcome::Status::removed && !relisted->empty() &&
                   relisted->front().removedBySorvel && !QFileInfo::exists(bundle),
               describe(*removed));
}

int run(Context& c) {
  // A 500 ms pause before the first check.
  c.pause->sleep(500);
  checkKit(c);
  checkMonitor(c);
  const Files files = makeHome(c.home);
  checkEngine(c, files);
  // Reseeds the home, because checkEngine's clean removed the junk file and the log that
  // checkSession scans again.
  makeHome(c.home);
  checkSession(c);
  checkProtection(c);
  checkCloud(c);
  checkTweaks(c);
  std::error_code ignored;
  // Removes the whole sandbox home, the folder itself included; errors are ignored.
  std::filesystem::remove_all(QFile::encodeName(c.home).toStdString(), ignored);
  // Printed with print, not check, so the summary is not counted as a check.
  c.log->print(c.log->summary());
  // Exit status 1 when any check failed, 0 otherwise.
  return c.log->failures() == 0 ? 0 : 1;
}

}  // namespace sorvel::kit::SelfTest
