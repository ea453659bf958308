// The widget model over a scripted source: when it samples, what it keeps,
// how it folds health, measures folders, ejects and quits.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <set>

#include "fake_engine.h"
#include "kit/monitor/widget_model.h"

namespace sorvel::kit {
namespace {

using testing::waitUntil;

using testing::spin;

// Hands out the snapshots a test scripted, in order, then repeats the last;
// a sample asked with processes carries one process row unless the script
// gave its lists.
class ScriptedSource : public SystemSource {
 public:
  struct Log {
    std::mutex mutex;
    std::deque<SystemSnapshot> script;
    SystemSnapshot last;
    std::vector<bool> asked;  // `processes` of every sample, in order
    std::vector<qint64> at;   // milliseconds since the log was made
    QElapsedTimer clock;

    std::size_t count() {
      std::lock_guard lock(mutex);
      return asked.size();
    }
    std::vector<bool> processes() {
      std::lock_guard lock(mutex);
      return asked;
    }
  };
  explicit ScriptedSource(std::shared_ptr<Log> log) : log_(std::move(log)) {}

  SystemSnapshot sample(bool processes, int limit) override {
    std::lock_guard lock(log_->mutex);
    log_->asked.push_back(processes);
    log_->at.push_back(log_->clock.elapsed());
    if (!log_->script.empty()) {
      log_->last = log_->script.front();
      log_->script.pop_front();
    }
    SystemSnapshot s = log_->last;
    if (!processes) s.topMemory = s.topCPU = {};
    if (processes && limit > 0 && s.topMemory.empty())
      s.topMemory = s.topCPU = {ProcessUsage{"pid:7", "siete", std::nullopt, {7}, 70, 7, true}};
    return s;
  }

 private:
  std::shared_ptr<Log> log_;
};

SystemSnapshot loadOf(double load, double up = 0) {
  SystemSnapshot s;
  s.cpu.load = load;
  s.network.upBytesPerSecond = up;
  return s;
}

struct RecordingCloser : AppCloser {
  std::vector<std::vector<RunningApp>> calls;
  std::set<std::int32_t> windowless;  // processes no request reaches
  void quit(const std::vector<RunningApp>& apps, std::function<void()>) override { calls.push_back(apps); }
  std::vector<bool> reachable(const std::vector<RunningApp>& apps) override {
    std::vector<bool> out;
    for (const RunningApp& app : apps)
      out.push_back(std::any_of(app.pids.begin(), app.pids.end(), [&](std::int32_t pid) { return !windowless.contains(pid); }));
    return out;
  }
};

struct StubFinder : AppFinder {
  std::vector<RunningApp> running;
  bool offersQuit(const ProcessUsage& row) override { return row.isMine && row.appPath; }
  std::vector<RunningApp> runningApps(const ProcessUsage& row) override { return offersQuit(row) ? running : std::vector<RunningApp>{}; }
};

struct StubEjector : VolumeEjector {
  bool succeed = true;
  std::vector<QString> ejected;
  void eject(const VolumeStats& v, std::function<void(bool)> done) override {
    ejected.push_back(v.path);
    QMetaObject::invokeMethod(QCoreApplication::instance(), [done, ok = succeed] { done(ok); }, Qt::QueuedConnection);
  }
};

struct Harness {
  std::shared_ptr<ScriptedSource::Log> log = std::make_shared<ScriptedSource::Log>();
  std::shared_ptr<StubFinder> finder = std::make_shared<StubFinder>();
  std::shared_ptr<RecordingCloser> closer = std::make_shared<RecordingCloser>();
  std::shared_ptr<StubEjector> ejector = std::make_shared<StubEjector>();
  QDateTime clock = QDateTime(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC);
  std::vector<WidgetModel::Folder> homeFolders;
  QString home;
  std::unique_ptr<WidgetModel> model;

  explicit Harness(std::vector<WidgetModel::Folder> folders = {}, QString homePath = "/nonexistent-home")
      : homeFolders(std::move(folders)), home(std::move(homePath)) {
    log->clock.start();
    WidgetModel::Services s;
    s.source = std::make_unique<ScriptedSource>(log);
    s.apps = finder;
    s.closer = closer;
    s.ejector = ejector;
    s.homeFolders = [this] { return homeFolders; };
    s.homePath = home;
    s.now = [this] { return clock; };
    s.timing = {70, 200, 15, 150};
    model = std::make_unique<WidgetModel>(std::move(s));
  }
  ~Harness() { model->stop(false); }
  void script(std::initializer_list<SystemSnapshot> snapshots) {
    std::lock_guard lock(log->mutex);
    log->script.insert(log->script.end(), snapshots);
  }
};

// Counts how many samples run at once and where they run.
struct CheckingSource : SystemSource {
  std::atomic<int> inside{0};
  std::atomic<int> overlaps{0};
  std::atomic<int> onMainThread{0};
  std::atomic<int> calls{0};
  SystemSnapshot sample(bool, int) override {
    if (inside.fetch_add(1) > 0) ++overlaps;
    if (QThread::currentThread() == QCoreApplication::instance()->thread()) ++onMainThread;
    QThread::msleep(3);
    SystemSnapshot s;
    s.cpu.cores = ++calls;
    --inside;
    return s;
  }
};

TEST(SystemSampler, OneSampleAtATimeOffTheMainThread) {
  auto owned = std::make_unique<CheckingSource>();
  CheckingSource& source = *owned;  // the sampler owns it from here on
  std::vector<int> order;
  {
    SystemSampler sampler(std::move(owned));
    QObject context;
    auto gone = std::make_unique<QObject>();
    for (int i = 0; i < 8; ++i) {
      sampler.sample(false, 6, &context, [&](SystemSnapshot s) {
        EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
        order.push_back(s.cpu.cores);
      });
    }
    bool reached = false;
    sampler.sample(false, 6, gone.get(), [&](SystemSnapshot) { reached = true; });
    gone.reset();  // its answer is dropped
    ASSERT_TRUE(waitUntil([&] { return order.size() == 8 && source.calls == 9; }));
    spin(20);
    EXPECT_FALSE(reached);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(source.overlaps, 0);
    EXPECT_EQ(source.onMainThread, 0);
  }
}

TEST(WidgetModel, SamplesOnlyWhileStarted) {
  Harness h;
  WidgetModel& m = *h.model;
  EXPECT_EQ(m.cpuHistory(), std::vector<double>(40, 0.0));
  EXPECT_FALSE(m.snapshot());
  QSignalSpy running(&m, &WidgetModel::isRunningChanged);

  h.script({loadOf(0.23), loadOf(0.5)});
  m.start();
  m.start();  // one loop
  ASSERT_TRUE(waitUntil([&] { return h.log->count() >= 4; }));
  EXPECT_EQ(running.count(), 1);
  EXPECT_TRUE(m.isRunning());
  {
    std::lock_guard lock(h.log->mutex);
    // 0.7 s, then the period, scaled; coarse timers may fire 5 % early.
    EXPECT_GE(h.log->at[1] - h.log->at[0], 63);
    EXPECT_LT(h.log->at[1] - h.log->at[0], 180);
    EXPECT_GE(h.log->at[2] - h.log->at[1], 185);
    EXPECT_GE(h.log->at[3] - h.log->at[2], 185);
  }
  EXPECT_EQ(m.cpuHistory().front(), 0.23);  // the first sample filled the line flat
  EXPECT_EQ(m.cpuHistory().back(), 0.5);

  m.stop(false);
  EXPECT_FALSE(m.isRunning());
  const std::size_t stoppedAt = h.log->count();
  spin(450);
  EXPECT_EQ(h.log->count(), stoppedAt);  // nothing samples while stopped
}

TEST(WidgetModel, LoopSampleArrivingAfterStopIsDropped) {
  Harness h;
  h.script({loadOf(0.4)});
  h.model->start();
  h.model->stop(false);  // the first sample is on its way
  ASSERT_TRUE(waitUntil([&] { return h.log->count() == 1; }));
  spin(30);
  EXPECT_FALSE(h.model->snapshot());
}

TEST(WidgetModel, HistoriesSeedOnlyUntilTheFirstNonZeroValue) {
  Harness h;
  WidgetModel& m = *h.model;
  QSignalSpy up(&m, &WidgetModel::upHistoryChanged);
  // An idle network, then traffic, then idle for a whole history, then a burst.
  std::vector<SystemSnapshot> samples{loadOf(0, 0), loadOf(0, 0), loadOf(0, 500)};
  for (int i = 0; i < 41; ++i) samples.push_back(loadOf(0, 0));
  samples.push_back(loadOf(0, 9000));
  for (const auto& s : samples) h.script({s});
  for (std::size_t i = 0; i < samples.size(); ++i) {
    h.model->setPage(WidgetPage::memory);
    h.model->setPage(WidgetPage::overview);
    ASSERT_TRUE(waitUntil([&] { return up.count() == static_cast<int>(i) + 1; }));
    if (i == 1) {
      EXPECT_EQ(m.upHistory(), std::vector<double>(40, 0.0));
    }
    if (i == 2) {
      EXPECT_EQ(m.upHistory(), std::vector<double>(40, 500.0));
    }
  }
  std::vector<double> expected(39, 0.0);
  expected.push_back(9000);
  EXPECT_EQ(m.upHistory(), expected);  // the burst is one point, not a flat line
  EXPECT_EQ(m.cpuHistory(), std::vector<double>(40, 0.0));
}

TEST(WidgetModel, PagesAskForProcessesAndKeepThem) {
  Harness h;
  WidgetModel& m = *h.model;
  QSignalSpy page(&m, &WidgetModel::pageChanged);
  m.setPage(WidgetPage::memory);
  ASSERT_TRUE(waitUntil([&] { return h.log->count() == 1; }));
  m.setPage(WidgetPage::memory);  // already shown: nothing
  m.setPage(WidgetPage::cpu);
  ASSERT_TRUE(waitUntil([&] { return h.log->count() == 2; }));
  for (const WidgetPage p : {WidgetPage::disk, WidgetPage::devices, WidgetPage::overview}) m.setPage(p);
  spin(60);
  EXPECT_EQ(h.log->processes(), (std::vector<bool>{true, true}));
  EXPECT_EQ(page.count(), 5);
  ASSERT_TRUE(m.snapshot());
  EXPECT_EQ(m.snapshot()->topMemory.size(), 1u);  // applied although the loop never ran

  h.script({loadOf(0.9)});
  m.start();  // on the overview: no processes, but the earlier lists stay
  ASSERT_TRUE(waitUntil([&] { return m.snapshot()->cpu.load == 0.9; }));
  EXPECT_EQ(h.log->processes()[2], false);
  EXPECT_EQ(m.snapshot()->topMemory.size(), 1u);
  EXPECT_EQ(m.snapshot()->topCPU.size(), 1u);

  m.setPage(WidgetPage::disk);
  m.stop(false);
  EXPECT_EQ(m.page(), WidgetPage::disk);
  const std::size_t before = h.log->count();
  m.stop(true);
  EXPECT_EQ(m.page(), WidgetPage::overview);
  spin(40);
  EXPECT_EQ(h.log->count(), before);  // closing samples nothing
  EXPECT_EQ(toString(WidgetPage::devices), "devices");
  EXPECT_EQ(widgetPageFromString("cpu"), WidgetPage::cpu);
  EXPECT_EQ(widgetPageFromString("CPU"), std::nullopt);
}

// A row whose application no request to quit reaches (it has no window)
// offers no quit, and its quit asks nothing; once a window of it opens, the
// next sample offers it, though its lists are the same as before.
TEST(WidgetModel, OnlyARowWhoseApplicationTheCloserReachesOffersAQuit) {
  Harness h;
  WidgetModel& m = *h.model;
  const QString notasEntry = "/usr/share/applications/notas.desktop", visorEntry = "/usr/share/applications/visor.desktop";
  const ProcessUsage notas{notasEntry, "Notas", notasEntry, {40, 41}, 9, 0, true};
  const ProcessUsage visor{visorEntry, "Visor", visorEntry, {50}, 5, 0, true};
  SystemSnapshot lists;
  lists.topMemory = lists.topCPU = {notas, visor};
  h.script({lists});
  h.closer->windowless = {41, 50};
  h.finder->running = {RunningApp{"Visor", visorEntry, {50}}};
  QSignalSpy changed(&m, &WidgetModel::snapshotChanged);
  m.setPage(WidgetPage::memory);
  ASSERT_TRUE(waitUntil([&] { return changed.count() == 1; }));
  EXPECT_TRUE(m.offersQuit(notas));
  EXPECT_FALSE(m.offersQuit(visor));
  EXPECT_TRUE(m.runningApps(visor).empty());
  m.quit(visor);
  EXPECT_TRUE(h.closer->calls.empty());
  EXPECT_FALSE(m.message());

  h.closer->windowless = {41};
  m.setPage(WidgetPage::cpu);
  ASSERT_TRUE(waitUntil([&] { return changed.count() == 2; }));
  EXPECT_EQ(h.log->count(), 2u);
  EXPECT_TRUE(m.offersQuit(visor));
  EXPECT_EQ(m.runningApps(visor), h.finder->running);
}

TEST(WidgetModel, HealthFoldsTheEngineScore) {
  Harness h;
  WidgetModel& m = *h.model;
  const Health engine70{HealthStatus::fair, 70, {}};
  EXPECT_EQ(m.health(std::nullopt), (QuickHealth::Result{HealthStatus::good, 80, {}}));
  EXPECT_EQ(m.health(engine70), (QuickHealth::Result{HealthStatus::fair, 70, {}}));

  SystemSnapshot s;
  s.boot = VolumeStats{"Disco", "/", 100, 25, false};  // 92, no reason
  s.battery = BatteryStats{80, false, false, std::nullopt, std::nullopt, 0.7};
  h.script({s});
  m.setPage(WidgetPage::memory);
  ASSERT_TRUE(waitUntil([&] { return m.snapshot().has_value(); }));
  using R = QuickHealth::Reason;
  EXPECT_EQ(m.health(std::nullopt), (QuickHealth::Result{HealthStatus::good, 87, {R::batteryWorn}}));
  EXPECT_EQ(m.health(engine70), (QuickHealth::Result{HealthStatus::fair, 70, {R::batteryWorn}}));
  EXPECT_EQ(m.health(Health{HealthStatus::good, 87, {}}), (QuickHealth::Result{HealthStatus::good, 87, {R::batteryWorn}}));
  EXPECT_EQ(m.health(Health{HealthStatus::excellent, 95, {}}), (QuickHealth::Result{HealthStatus::good, 87, {R::batteryWorn}}));
}

TEST(WidgetModel, FoldersMeasureOneByOneThenSort) {
  QTemporaryDir home;
  const auto fill = [&](const QString& name, int files) {
    QDir().mkpath(home.filePath(name));
    for (int i = 0; i < files; ++i) {
      QFile f(home.filePath(name + "/f" + QString::number(i)));
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(QByteArray(10'000, 'x'));
    }
  };
  fill("Documents", 5);
  fill("Downloads", 5);
  fill(".local/share", 20);
  fill("Music", 0);

  Harness h({
                {"Documentos", home.filePath("Documents"), std::nullopt},
                {"Descargas", home.filePath("Downloads"), std::nullopt},
                {"Escritorio", home.path(), std::nullopt},  // the home itself: counts as missing
                {"Películas", home.filePath("Movies"), std::nullopt},
                {"Música", home.filePath("Music"), std::nullopt},
                {"Imágenes", home.filePath("Pictures"), std::nullopt},
                {"Biblioteca", home.filePath(".local/share"), std::nullopt},
            },
            home.path());
  WidgetModel& model = *h.model;

  QSignalSpy folders(&model, &WidgetModel::foldersChanged);
  model.measureFolders(false);
  EXPECT_TRUE(model.measuringFolders());
  ASSERT_EQ(model.folders().size(), 7u);
  EXPECT_FALSE(model.folders()[0].bytes);
  ASSERT_TRUE(waitUntil([&] { return !model.measuringFolders(); }));
  EXPECT_EQ(folders.count(), 1 + 7 + 1);  // the fresh list, one size at a time, the sorted list
  QStringList order;
  for (const auto& f : model.folders()) order << f.name;
  EXPECT_EQ(order, (QStringList{"Biblioteca", "Documentos", "Descargas", "Escritorio", "Películas", "Música", "Imágenes"}));
  EXPECT_GT(*model.folders()[0].bytes, *model.folders()[1].bytes);
  EXPECT_EQ(model.folders()[1].bytes, model.folders()[2].bytes);
  EXPECT_EQ(model.folders()[3].bytes, 0u);
  EXPECT_EQ(model.foldersMeasuredAt(), h.clock);

  // Fresh for 600 s unless forced.
  h.clock = h.clock.addSecs(599);
  model.measureFolders(false);
  EXPECT_FALSE(model.measuringFolders());
  model.measureFolders(true);
  EXPECT_TRUE(model.measuringFolders());
  // Cut short by closing the panel: the sizes not measured stay absent, and
  // such a list is not fresh, so the next unforced call measures again.
  model.stop(true);
  EXPECT_FALSE(model.measuringFolders());
  spin(50);
  EXPECT_FALSE(model.folders()[6].bytes);
  model.measureFolders(false);
  EXPECT_TRUE(model.measuringFolders());
  ASSERT_TRUE(waitUntil([&] { return !model.measuringFolders(); }));
  EXPECT_EQ(model.folders()[0].name, "Biblioteca");

  model.showSampleFolders();
  EXPECT_EQ(model.folders()[0], (WidgetModel::Folder{"Biblioteca", "/home/muestra/Biblioteca", 61'400'000'000}));
  EXPECT_EQ(model.folders()[6].bytes, 840'000'000u);
  model.measureFolders(false);  // the canned sizes count as fresh
  EXPECT_FALSE(model.measuringFolders());
}

TEST(WidgetModel, QuitAndEjectMessages) {
  Harness h;
  WidgetModel& m = *h.model;
  const ProcessUsage notas{"/usr/share/applications/notas.desktop", "Notas", QString("/usr/share/applications/notas.desktop"),
                           {40, 41}, 1, 0, true};

  m.quit(notas);  // nothing of it runs any more
  EXPECT_TRUE(h.closer->calls.empty());
  EXPECT_FALSE(m.message());

  h.finder->running = {RunningApp{"Notas", *notas.appPath, {40, 41}}};
  auto theirs = notas;
  theirs.isMine = false;
  EXPECT_FALSE(m.offersQuit(theirs));
  m.quit(theirs);
  EXPECT_TRUE(h.closer->calls.empty());

  EXPECT_TRUE(m.offersQuit(notas));
  m.quit(notas);
  ASSERT_EQ(h.closer->calls.size(), 1u);
  EXPECT_EQ(h.closer->calls[0], h.finder->running);
  EXPECT_EQ(m.message(), QString("Cerrando Notas…"));
  spin(100);
  EXPECT_TRUE(m.message());
  ASSERT_TRUE(waitUntil([&] { return !m.message() && h.log->count() == 1; }));  // cleared, then a sample

  const VolumeStats copias{"Copias", "/media/u/Copias", 10, 5, true};
  h.ejector->succeed = false;
  m.eject(copias);
  ASSERT_TRUE(waitUntil([&] { return m.message().has_value(); }));
  EXPECT_EQ(m.message(), QString("No se pudo expulsar Copias: puede que una app lo esté usando."));
  spin(60);
  EXPECT_EQ(h.log->count(), 1u);  // no sample after a failure
  h.ejector->succeed = true;
  m.eject(copias);
  ASSERT_TRUE(waitUntil([&] { return h.log->count() == 2; }));  // a sample refreshes the list
  EXPECT_EQ(m.message(), QString("Copias se ha expulsado. Ya puedes desconectarlo."));
  EXPECT_EQ(h.ejector->ejected, (std::vector<QString>{"/media/u/Copias", "/media/u/Copias"}));
}

}  // namespace
}  // namespace sorvel::kit

namespace sorvel::kit {
namespace {

// Sets environment variables for one test and puts the old values back.
class ScopedEnv {
 public:
  void set(const char* name, const QByteArray& value) {
    saved_.emplace_back(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
    qputenv(name, value);
  }
  ~ScopedEnv() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) {
        qputenv(it->first, *it->second);
      } else {
        qunsetenv(it->first);
      }
    }
  }

 private:
  std::vector<std::pair<const char*, std::optional<QByteArray>>> saved_;
};

TEST(WidgetModel, StandardFoldersAndAHomeStandingInForOne) {
  QTemporaryDir home;
  ScopedEnv env;
  env.set("HOME", home.path().toUtf8());
  env.set("XDG_CONFIG_HOME", home.filePath(".config").toUtf8());
  env.set("XDG_DATA_HOME", home.filePath("data").toUtf8());
  QDir().mkpath(home.filePath(".config"));
  QFile dirs(home.filePath(".config/user-dirs.dirs"));
  ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
  dirs.write("XDG_DESKTOP_DIR=\"$HOME/\"\nXDG_DOCUMENTS_DIR=\"$HOME/Documentos\"\n");
  dirs.close();

  const auto folders = WidgetModel::standardHomeFolders();
  QStringList names;
  for (const auto& f : folders) names << f.name;
  EXPECT_EQ(names, (QStringList{"Documentos", "Descargas", "Escritorio", "Películas", "Música", "Imágenes", "Biblioteca"}));
  EXPECT_EQ(folders[0].path, home.filePath("Documentos"));
  EXPECT_EQ(folders[2].path, home.path());
  EXPECT_EQ(folders[6].path, home.filePath("data"));

  // The desktop set to the home itself measures as missing, not as the whole home.
  QFile big(home.filePath("big"));
  ASSERT_TRUE(big.open(QIODevice::WriteOnly));
  big.write(QByteArray(200'000, 'x'));
  big.close();
  WidgetModel::Services services;
  services.source = std::make_unique<ScriptedSource>(std::make_shared<ScriptedSource::Log>());
  services.homePath = home.path();
  WidgetModel model(std::move(services));
  model.measureFolders(true);
  ASSERT_TRUE(waitUntil([&] { return !model.measuringFolders(); }));
  for (const auto& f : model.folders()) EXPECT_EQ(f.bytes, 0u) << f.name.toStdString();
}

}  // namespace
}  // namespace sorvel::kit
