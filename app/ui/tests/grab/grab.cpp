/*
 * Provides the shared harness for the window-grab tests. `GrabSetup` creates a temporary root,
 * points HOME, the XDG folders and the engine variable into it, and writes canned engine answers
 * as files under the engine home. It must be built before `ShellRig`, which constructs the
 * application with fixed services, a fixed tray and a fixed system sampler, and it restores the
 * environment once everything has ended. `Phases` puts the model's sessions into given states
 * without running any jobs. `settle` and `waitFor` drive the event loop and animations.
 * `visibleTexts` walks the accessibility tree to find texts and their rectangles, which
 * `clickText` then targets with synthetic mouse events.
 */
#include "grab.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QThread>
#include <QWidget>
#include <functional>

#include "fake_permissions.h"
#include "kit/automation/linux/linux_app_workspace.h"
#include "kit/core/app_closer.h"
#include "kit/core/feedback.h"
#include "kit/core/settings.h"
#include "kit/monitor/system_sampler.h"
#include "kit/monitor/volume_ejector.h"
#include "kit/samples/samples.h"
#include "ui/design/motion.h"
#include "ui/shell/main_window.h"
#include "ui/shell/sorvel_app.h"
#include "ui/shell/tray.h"

namespace sorvel::grab {

// The desktop's tray as a test sets it.
class FixedTray : public shell::TrayPlatform {
 public:
  explicit FixedTray(bool available) : available_(available) {}
  bool available() const override { return available_; }
  // The rig and the application share this object, so `ShellRig::setTrayAvailable` can change what
  // the application reads after it has been built.
  void set(bool available) { available_ = available; }

 private:
  bool available_;
};

namespace {

// A file that cannot be opened reads as empty. For example, a missing runs file counts as zero
// begin and zero ready lines.
QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Missing parent folders are created first. If the file cannot be opened, the test is marked
// failed but carries on.
void writeAll(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) ADD_FAILURE() << "cannot write " << path.toStdString();
  f.write(bytes);
}

// The canned good answer of every subcommand the shell's start-up asks.
const std::vector<std::pair<const char*, const char*>> cannedAnswers{
    {"rules", "rules"}, {"scan", "scan_report"}, {"clean", "clean_report"}, {"system", "system"}, {"games", "games"}};

// Every call returns the same snapshot, and the second argument is ignored. When processes are
// asked for, six entries go into both top lists in falling order: i = 1 gives 999,000,000 bytes
// and 55%, and i = 6 gives 994,000,000 bytes and 30%.
class FixedSource : public kit::SystemSource {
 public:
  kit::SystemSnapshot sample(bool processes, int) override {
    kit::SystemSnapshot s;
    s.memory = {16ull << 30, 6ull << 30, 2ull << 30, 1ull << 30, 4ull << 30, kit::MemoryPressure::normal};
    s.cpu = {0.37, 8, kit::ThermalLevel::nominal};
    s.boot = kit::VolumeStats{QStringLiteral("Macintosh HD"), QStringLiteral("/"), 500'000'000'000,
                              100'000'000'000, false};
    s.network = {1500, 250'000};
    if (processes) {
      for (int i = 1; i <= 6; ++i) {
        kit::ProcessUsage p;
        p.id = QStringLiteral("pid:%1").arg(i);
        p.name = QStringLiteral("Proceso %1").arg(i);
        p.pids = {i};
        p.memory = std::uint64_t(1000 - i) * 1'000'000;
        p.cpuPercent = 60 - 5 * i;
        s.topMemory.push_back(p);
        s.topCPU.push_back(p);
      }
    }
    return s;
  }
};

// No process offers to quit, the closer never calls its completion callback, and the ejector
// reports failure at once by calling `done(false)`.
struct NoFinder : kit::AppFinder {
  bool offersQuit(const kit::ProcessUsage&) override { return false; }
  std::vector<kit::RunningApp> runningApps(const kit::ProcessUsage&) override { return {}; }
};
struct NoCloser : kit::AppCloser {
  void quit(const std::vector<kit::RunningApp>&, std::function<void()>) override {}
};
struct NoEjector : kit::VolumeEjector {
  void eject(const kit::VolumeStats&, std::function<void(bool)> done) override { done(false); }
};

}  // namespace

// Returns a factory that builds a fresh set of services on each call, so each model gets its own
// source. The 1,000,000 ms sample period and second-sample delay keep timed sampling from firing
// during a test, and the fixed clock and system name keep the grabs repeatable.
std::function<kit::WidgetModel::Services()> fixedWidget(const QString& home) {
  return [home] {
    kit::WidgetModel::Services s;
    s.source = std::make_unique<FixedSource>();
    s.apps = std::make_shared<NoFinder>();
    s.closer = std::make_shared<NoCloser>();
    s.ejector = std::make_shared<NoEjector>();
    s.homePath = home;
    s.homeFolders = [] { return std::vector<kit::WidgetModel::Folder>{}; };
    s.now = [] { return QDateTime(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC); };
    s.systemName = [] { return QStringLiteral("Debian GNU/Linux 12"); };
    s.timing.secondSampleMs = 1000000;
    s.timing.periodMs = 1000000;
    return s;
  };
}

// ---- Setup -------------------------------------------------------------------

GrabSetup::GrabSetup(Engine engine) : dir_(QStringLiteral("/tmp/sorvel-grab-XXXXXX")) {
  EXPECT_TRUE(dir_.isValid());
  QDir(root()).mkpath(QStringLiteral("home"));
  // Before overwriting a variable, this records its earlier value, or the fact that it was unset,
  // so the destructor can put back exactly what was there.
  const auto set = [this](const char* name, const QByteArray& value) {
    saved_.emplace_back(QByteArray(name), qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
    qputenv(name, value);
  };
  set("APP_STORE", store().toUtf8());
  set("APP_HOME", home().toUtf8());
  set("HOME", home().toUtf8());
  set("XDG_CONFIG_HOME", (root() + QStringLiteral("/config")).toUtf8());
  set("XDG_DATA_HOME", (root() + QStringLiteral("/data")).toUtf8());
  set("XDG_CACHE_HOME", (root() + QStringLiteral("/cache")).toUtf8());
  set("SORVEL_ENGINE", engine == Engine::fake ? QByteArray(SORVEL_FAKE_ENGINE) : QByteArray(SORVEL_ENGINE_PATH));
  // Only the fake engine gets canned answers. Each subcommand's result file is written to `<engine
  // home>/<subcommand>/stdout`.
  if (engine == Engine::fake) {
    for (const auto& [sub, result] : cannedAnswers)
      answer(QString::fromLatin1(sub), readAll(QStringLiteral(SORVEL_RESULTS "/") + QLatin1String(result) + ".json"));
  }
}

// The counts are compared rather than paired, so the wait ends once the runs file has as many
// "ready " lines as "begin " lines, or after 3 s. Variables are restored in reverse order, so a
// variable set twice ends with the value saved before its first change.
GrabSetup::~GrabSetup() {
  // Lets every fake engine started so far end before its folder goes.
  QDeadlineTimer deadline(3000);
  while (!deadline.hasExpired()) {
    const QString runs = QString::fromUtf8(readAll(engineHome() + QStringLiteral("/runs")));
    if (runs.count(QStringLiteral("begin ")) <= runs.count(QStringLiteral("ready "))) break;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
    if (it->second)
      qputenv(it->first.constData(), *it->second);
    else
      qunsetenv(it->first.constData());
  }
}

QString GrabSetup::home() const { return root() + QStringLiteral("/home"); }
QString GrabSetup::store() const { return root() + QStringLiteral("/Sorvel.store"); }
QString GrabSetup::settingsPath() const { return root() + QStringLiteral("/config/Sorvel/settings.json"); }
// The engine home is the test home, so answers live under `<root>/home/<subcommand>/`.
QString GrabSetup::engineHome() const { return home(); }

// Each call rewrites the whole file, so a later answer for the same subcommand replaces the
// earlier one, as the speed test does when it switches from "refused" to "removed".
void GrabSetup::answer(const QString& subcommand, const QByteArray& stdoutBytes) const {
  writeAll(engineHome() + QLatin1Char('/') + subcommand + QStringLiteral("/stdout"), stdoutBytes);
}

void GrabSetup::stall(const QString& subcommand, int seconds) const {
  writeAll(engineHome() + QLatin1Char('/') + subcommand + QStringLiteral("/sleep"), QByteArray::number(seconds));
}

void GrabSetup::hold(const QString& subcommand, double seconds) const {
  writeAll(engineHome() + QLatin1Char('/') + subcommand + QStringLiteral("/hold"), QByteArray::number(seconds));
}

// Takes the first word after "begin " on each line of the runs file. For example, "begin scan x"
// gives "scan". A subcommand appears once for each time it was started.
QStringList GrabSetup::started() const {
  QStringList out;
  for (const QString& line : QString::fromUtf8(readAll(engineHome() + QStringLiteral("/runs"))).split(QLatin1Char('\n')))
    if (line.startsWith(QLatin1String("begin "))) out << line.mid(6).section(QLatin1Char(' '), 0, 0);
  return out;
}

// ---- A desktop application beside the test -------------------------------------

StandInApplication::StandInApplication() : dir_(QStringLiteral("/tmp/sorvel-stand-in-XXXXXX")) {
  // The program is a copy of /bin/sleep, started with 600 as its argument, and a desktop entry
  // under share/applications names it.
  EXPECT_TRUE(dir_.isValid());
  const QString program = dir_.filePath(QStringLiteral("bin/notas-de-prueba"));
  QDir().mkpath(QFileInfo(program).path());
  EXPECT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), program));
  QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  writeAll(dir_.filePath(QStringLiteral("share/applications/org.example.Notas.desktop")),
           "[Desktop Entry]\nType=Application\nName=Notas de prueba\nIcon=accessories-text-editor\n"
           "Exec=notas-de-prueba %F\n");
  // `dataDirs_` records whether the variable was set at all, so the destructor can unset it again.
  // A set but empty value still counts as set here, but `after` then falls back to the default
  // folders.
  if (qEnvironmentVariableIsSet("XDG_DATA_DIRS")) dataDirs_ = qgetenv("XDG_DATA_DIRS");
  // The folders the machine reads when the variable is unset come after it.
  const QByteArray after = dataDirs_ && !dataDirs_->isEmpty() ? *dataDirs_ : QByteArray("/usr/local/share:/usr/share");
  qputenv("XDG_DATA_DIRS", dir_.filePath(QStringLiteral("share")).toUtf8() + ':' + after);
  // Installed where the entry's bare program is looked for.
  path_ = qgetenv("PATH");
  // The program's folder goes first on PATH, so the entry's bare `Exec` name resolves to this
  // copy.
  qputenv("PATH", QFileInfo(program).path().toUtf8() + ':' + path_);
  program_ = std::make_unique<QProcess>();
  program_->start(program, {QStringLiteral("600")});
  EXPECT_TRUE(program_->waitForStarted());
}

StandInApplication::~StandInApplication() {
  program_->kill();
  program_->waitForFinished();
  if (dataDirs_)
    qputenv("XDG_DATA_DIRS", *dataDirs_);
  else
    qunsetenv("XDG_DATA_DIRS");
  qputenv("PATH", path_);
}

// Lists the regular running apps the workspace reports, each by its name, otherwise its id,
// otherwise an empty string.
QStringList StandInApplication::shownByTheMachine() {
  kit::LinuxAppWorkspace machine(kit::LinuxAppWorkspace::Options{});
  QStringList names;
  for (const kit::WorkspaceApp& app : machine.runningApps())
    if (app.regular) names << app.name.value_or(app.id.value_or(QString()));
  return names;
}

// ---- Rig ---------------------------------------------------------------------

ShellRig::ShellRig(const GrabSetup& setup, const QByteArray& settingsJson, bool trayAvailable, QStringList arguments) {
  // The settings JSON is written before `Settings` reads it. The application receives raw pointers
  // to the settings and feedback, so those members must outlive `app_`.
  writeAll(setup.settingsPath(), settingsJson);
  settings_ = std::make_unique<kit::Settings>(setup.settingsPath());
  feedback_ = std::make_unique<kit::Feedback>(*settings_, std::make_shared<kit::SoundLog>());
  permissions_ = std::make_shared<kit::testing::FakePermissions>();
  tray_ = std::make_shared<FixedTray>(trayAvailable);
  app_ = std::make_unique<shell::SorvelApp>(arguments, kit::HistoryStore::open(setup.store()),
                                            kit::EngineClient::bundled(kit::Store::testHome()),
                                            machine_.services(settings_.get(), feedback_.get(), permissions_),
                                            tray_, fixedWidget(setup.home()));
}

ShellRig::~ShellRig() {
  // The application is destroyed first and explicitly. The two settle passes then run its deferred
  // deletions while the services it used still exist.
  app_.reset();
  settle(2);
}

kit::AppModel& ShellRig::model() const { return app_->model(); }
void ShellRig::setTrayAvailable(bool available) { tray_->set(available); }
shell::MainWindow* ShellRig::mainWindow() const { return app_->mainWindow(); }

// ---- Phases ------------------------------------------------------------------

namespace Phases {

void scanning(kit::AppModel& model, double progress, QString status) {
  auto& s = model.session();
  // The found-bytes value is fixed at 1,234,000,000 whatever the progress.
  s.setPhase(kit::CleanupPhase::scanning());
  s.setProgress(progress);
  s.setStatus(std::move(status));
  s.setFoundBytes(1234000000);
}

// The selection is built from the same report that is stored, and the phase is set last, after the
// report and selection it shows.
void results(kit::AppModel& model) {
  auto& s = model.session();
  const kit::ScanReport report = kit::SampleReport::report();
  s.setReport(report);
  s.setSelection(kit::CleanupSelection(report));
  s.setPhase(kit::CleanupPhase::results());
}

void failed(kit::AppModel& model, kit::Module module, const QString& why) {
  // Tune-up and cleanup share the cleanup session. Tools and activity have no session, so asking
  // for either fails the test.
  switch (module) {
    case kit::Module::tuneup:
    case kit::Module::cleanup: model.session().setPhase(kit::CleanupPhase::failed(why)); return;
    case kit::Module::protection: model.protection().setPhase(kit::ProtectionPhase::failed(why)); return;
    case kit::Module::speed: model.maintenance().setPhase(kit::MaintenancePhase::failed(why)); return;
    case kit::Module::automation: model.automation().setPhase(kit::AutomationPhase::failed(why)); return;
    case kit::Module::apps: model.apps().setPhase(kit::AppsPhase::failed(why)); return;
    case kit::Module::clutter: model.clutter().setPhase(kit::ClutterPhase::failed(why)); return;
    case kit::Module::spacemap: model.spaceMap().setPhase(kit::SpaceMapPhase::failed(why)); return;
    case kit::Module::cloud: model.cloud().setPhase(kit::CloudPhase::failed(why)); return;
    case kit::Module::tools:
    case kit::Module::activity: ADD_FAILURE() << "this module has no session"; return;
  }
}

void health(kit::AppModel& model, kit::HealthStatus status) {
  model.session().setHealth(kit::SampleReport::health(status));
}

}  // namespace Phases

// ---- Grabbing ----------------------------------------------------------------

void settle(int passes) {
  for (int i = 0; i < passes; ++i) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    design::Animator::instance().finishAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// The condition is checked before any waiting, so one that already holds returns true at once.
// Otherwise the loop polls roughly every 2 to 22 ms and returns false once `timeoutMs` has passed.
bool waitFor(const std::function<bool()>& done, int timeoutMs) {
  QDeadlineTimer deadline(timeoutMs);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(2);
  }
  return true;
}

QImage grab(QWidget& window, const QString& name) {
  if (!window.isVisible()) window.show();
  settle();
  return grabPartWay(window, name);
}

// Unlike `grab`, this does not settle first, so it captures animations partway through. A device
// pixel ratio of 1 keeps image pixels equal to widget coordinates. A PNG is saved only when
// SORVEL_GRAB_DIR is set and not empty.
QImage grabPartWay(QWidget& window, const QString& name) {
  QImage image = window.grab().toImage().convertToFormat(QImage::Format_ARGB32);
  EXPECT_EQ(image.devicePixelRatio(), 1.0);
  if (const QString dir = qEnvironmentVariable("SORVEL_GRAB_DIR"); !dir.isEmpty()) {
    QDir().mkpath(dir);
    image.save(QDir(dir).filePath(name + QStringLiteral(".png")));
  }
  return image;
}

QColor colorAt(const QImage& image, QPoint at) { return image.pixelColor(at); }

// Returns the largest single-channel difference and ignores alpha. For example, (10,20,30) against
// (15,18,50) gives 20.
int distance(const QColor& a, const QColor& b) {
  return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

bool near(const QColor& a, const QColor& b, int tolerance) { return distance(a, b) <= tolerance; }

// The rect is clipped to the image first, and the share is taken over the clipped area only. A
// rect lying wholly outside the image gives 0.
double shareNear(const QImage& image, const QRect& rect, const QColor& color, int tolerance) {
  const QRect r = rect.intersected(image.rect());
  if (r.isEmpty()) return 0;
  int hits = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) hits += near(image.pixelColor(x, y), color, tolerance);
  return double(hits) / (r.width() * r.height());
}

// Integer division truncates each channel. For example, red values 10 and 13 average to 11. An
// empty intersection returns a default, invalid QColor.
QColor averageIn(const QImage& image, const QRect& rect) {
  const QRect r = rect.intersected(image.rect());
  if (r.isEmpty()) return {};
  long red = 0, green = 0, blue = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) {
      const QColor c = image.pixelColor(x, y);
      red += c.red();
      green += c.green();
      blue += c.blue();
    }
  const long n = long(r.width()) * r.height();
  return QColor(int(red / n), int(green / n), int(blue / n));
}

// ---- Texts and input -----------------------------------------------------------

std::vector<VisibleText> visibleTexts(QWidget& window) {
  // Walks the tree depth first from the window and skips invisible nodes together with everything
  // below them. Rectangles are converted from global coordinates to window coordinates. A node's
  // name and its value become separate entries that share the same rectangle.
  std::vector<VisibleText> out;
  const QPoint origin = window.mapToGlobal(QPoint(0, 0));
  std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* a) {
    if (!a || a->state().invisible) return;
    const QRect rect = a->rect().translated(-origin);
    QString name = a->text(QAccessible::Name);
    // A button named after the item it acts on ("Quitar Spotify") shows its action alone.
    if (auto* button = qobject_cast<QAbstractButton*>(a->object());
        button && !button->text().isEmpty() && !button->accessibleName().isEmpty())
      name = button->text();
    if (!name.isEmpty()) out.push_back({name, rect});
    if (const QString value = a->text(QAccessible::Value); !value.isEmpty()) out.push_back({value, rect});
    for (int i = 0; i < a->childCount(); ++i) walk(a->child(i));
  };
  walk(QAccessible::queryAccessibleInterface(&window));
  return out;
}

QStringList textsOf(QWidget& window) {
  QStringList out;
  for (const VisibleText& t : visibleTexts(window)) out << t.text;
  return out;
}

// Returns the first match in walk order, so when a text appears twice, the earlier node's
// rectangle is used.
std::optional<QRect> rectOf(QWidget& window, const QString& text) {
  for (const VisibleText& t : visibleTexts(window))
    if (t.text == text) return t.rect;
  return std::nullopt;
}

std::ostream& operator<<(std::ostream& out, const Heard& heard) {
  return out << "role " << heard.role << " \"" << heard.name.toStdString() << '"';
}

// A null widget, or one with no accessible interface, gives a default `Heard`.
Heard heard(QWidget* widget) {
  QAccessibleInterface* face = widget ? QAccessible::queryAccessibleInterface(widget) : nullptr;
  return face ? Heard{face->role(), face->text(QAccessible::Name)} : Heard{};
}

// The click lands on the deepest child under the centre of the text's rectangle, or on the window
// when there is none. Press and release are delivered directly rather than queued. The function
// returns false only when the text is not found, not when the click has no effect.
bool clickText(QWidget& window, const QString& text) {
  const auto rect = rectOf(window, text);
  if (!rect) return false;
  const QPoint at = rect->center();
  QWidget* target = window.childAt(at);
  if (!target) target = &window;
  const QPointF local = target->mapFrom(&window, at);
  const QPointF global = window.mapToGlobal(at);
  QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(target, &press);
  QApplication::sendEvent(target, &release);
  settle();
  return true;
}

void pressKey(QWidget& window, int key, Qt::KeyboardModifiers modifiers) {
  // The key goes to the window's focus widget when it has one, and otherwise to the window itself.
  // A settle pass follows, so whatever the key triggers has run before the function returns.
  QWidget* target = window.focusWidget() ? window.focusWidget() : &window;
  QKeyEvent press(QEvent::KeyPress, key, modifiers);
  QKeyEvent release(QEvent::KeyRelease, key, modifiers);
  QApplication::sendEvent(target, &press);
  QApplication::sendEvent(target, &release);
  settle();
}

}  // namespace sorvel::grab
