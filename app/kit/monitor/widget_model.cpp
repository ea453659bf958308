/*
 * Holds the widget's state on the main thread and runs its background work. A generation-guarded
 * loop asks the sampler for samples and hands each one to `apply`, which keeps old process lists,
 * rechecks which quit offers are reachable, replaces the snapshot and pushes the four histories.
 * Home folders are measured one at a time on a single-thread pool. Each result returns to the main
 * thread as a queued call and starts the next folder, and a generation counter plus a shared
 * cancel flag drop stale results. Eject and quit go through the injected services and report back
 * through `message`.
 */
#include "kit/monitor/widget_model.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QStandardPaths>

#include <unistd.h>

#include <algorithm>

#include "kit/monitor/folder_size.h"
#include "kit/monitor/widget_texts.h"
#ifndef __APPLE__
#include "kit/monitor/linux_processes.h"
#endif

namespace sorvel::kit {

QString toString(WidgetPage page) {
  switch (page) {
    case WidgetPage::overview: return QStringLiteral("overview");
    case WidgetPage::memory: return QStringLiteral("memory");
    case WidgetPage::cpu: return QStringLiteral("cpu");
    case WidgetPage::disk: return QStringLiteral("disk");
    case WidgetPage::devices: return QStringLiteral("devices");
  }
  // Reached only for a value outside the enum; it gives an empty name.
  return {};
}

// Matches by comparing with each page's name, so the match is exact and case-sensitive.
std::optional<WidgetPage> widgetPageFromString(const QString& name) {
  for (const WidgetPage p : allWidgetPages) {
    if (toString(p) == name) return p;
  }
  return std::nullopt;
}

std::vector<WidgetModel::Folder> WidgetModel::standardHomeFolders() {
  const auto at = [](QStandardPaths::StandardLocation location) {
    // Paths are cleaned so that `measureFolder` can compare them with the home path.
    return QDir::cleanPath(QStandardPaths::writableLocation(location));
  };
  return {
      {QStringLiteral("Documentos"), at(QStandardPaths::DocumentsLocation), std::nullopt},
      {QStringLiteral("Descargas"), at(QStandardPaths::DownloadLocation), std::nullopt},
      {QStringLiteral("Escritorio"), at(QStandardPaths::DesktopLocation), std::nullopt},
      {QStringLiteral("Películas"), at(QStandardPaths::MoviesLocation), std::nullopt},
      {QStringLiteral("Música"), at(QStandardPaths::MusicLocation), std::nullopt},
      {QStringLiteral("Imágenes"), at(QStandardPaths::PicturesLocation), std::nullopt},
      {QStringLiteral("Biblioteca"), at(QStandardPaths::GenericDataLocation), std::nullopt},
  };
}

// On Apple builds no finder or ejector is set, so no row offers quit and every eject reports
// failure.
WidgetModel::Services WidgetModel::realServices(std::shared_ptr<AppCloser> closer) {
  Services s;
  s.source = makeSystemSource();
#ifndef __APPLE__
  s.apps = std::make_shared<LinuxAppFinder>(
      LinuxAppFinder::Options{QStringLiteral("/proc"), DesktopUnits::standardApplicationDirs(), ::getuid(), ::getpid(), std::nullopt});
  s.ejector = std::make_shared<UDisksEjector>();
#endif
  s.closer = std::move(closer);
  s.homeFolders = &WidgetModel::standardHomeFolders;
  s.homePath = QDir::cleanPath(QDir::homePath());
  s.systemName = [] {
    const QString etc = QStringLiteral("/etc/os-release");
    // Uses /etc/os-release when it exists, and falls back to /usr/lib/os-release otherwise.
    return WidgetTexts::systemName(QFile::exists(etc) ? etc : QStringLiteral("/usr/lib/os-release"));
  };
  return s;
}

const QString& WidgetModel::systemName() const {
  // The result is cached even when it is empty, so the service is asked at most once.
  if (!systemName_) systemName_ = services_.systemName ? services_.systemName() : QString();
  return *systemName_;
}

WidgetModel::WidgetModel(Services services, QObject* parent)
    : QObject(parent),
      services_(std::move(services)),
      sampler_(services_.source ? std::move(services_.source) : makeSystemSource()) {
  if (!services_.homeFolders) services_.homeFolders = &WidgetModel::standardHomeFolders;
  if (!services_.now) services_.now = [] { return QDateTime::currentDateTimeUtc(); };
  if (services_.homePath.isEmpty()) services_.homePath = QDir::homePath();
  loopTimer_.setSingleShot(true);
  // `stop` stops the timer, so a timeout always belongs to the running loop.
  connect(&loopTimer_, &QTimer::timeout, this, [this] { loopTick(loopGeneration_, false); });
  folderWorker_.setMaxThreadCount(1);  // one folder at a time
}

WidgetModel::~WidgetModel() {
  // Cancelling first makes a running measurement stop early. Then `clear` drops queued tasks, and
  // `waitForDone` blocks until the running task returns.
  cancelFolders();
  folderWorker_.clear();
  folderWorker_.waitForDone();
}

QDateTime WidgetModel::now() const { return services_.now(); }

void WidgetModel::setPage(WidgetPage page) {
  if (page == page_) return;
  page_ = page;
  emit pageChanged();
  // Only these two pages read process lists, so only they need an early sample.
  if (page == WidgetPage::memory || page == WidgetPage::cpu) resampleSoon();
}

void WidgetModel::start() {
  if (running_) return;
  setRunning(true);
  // The generation is raised before the first tick, so callbacks left over from an earlier run are
  // stale.
  loopTick(++loopGeneration_, true);
}

void WidgetModel::stop(bool closing) {
  // Raising the generation makes a loop sample that is still in flight drop itself when it
  // arrives.
  ++loopGeneration_;
  loopTimer_.stop();
  cancelFolders();
  setMeasuringFolders(false);
  setRunning(false);
  if (closing && page_ != WidgetPage::overview) {
    page_ = WidgetPage::overview;
    emit pageChanged();
  }
}

void WidgetModel::loopTick(int generation, bool first) {
  const bool processes = page_ == WidgetPage::memory || page_ == WidgetPage::cpu;
  sampler_.sample(processes, processLimit, this, [this, generation, first](SystemSnapshot sample) {
    if (generation != loopGeneration_ || !running_) return;  // stopped meanwhile
    apply(std::move(sample));
    // The timer is restarted only after a sample arrives, so samples never overlap. The first
    // sample is followed 700 ms later by a second, and after that each one comes 2000 ms after the
    // previous one arrived.
    loopTimer_.start(first ? services_.timing.secondSampleMs : services_.timing.periodMs);
  });
}

void WidgetModel::tick() {
  const bool processes = page_ == WidgetPage::memory || page_ == WidgetPage::cpu;
  // No generation check, so the sample is applied even when stopped, and the loop timer is left
  // alone.
  sampler_.sample(processes, processLimit, this, [this](SystemSnapshot sample) { apply(std::move(sample)); });
}

void WidgetModel::resampleSoon() {
  QTimer::singleShot(services_.timing.resampleMs, this, [this] { tick(); });
}

void WidgetModel::apply(SystemSnapshot sample) {
  // Decided before the merge, so process lists that are carried over do not trigger another
  // reachability check.
  const bool processesRead = !sample.topMemory.empty() || !sample.topCPU.empty();
  // A sample taken off the memory and processor pages has empty process lists. It inherits the
  // previous lists so that they do not go blank; for example, going from cpu to overview keeps the
  // last top rows.
  SystemSnapshot next = sample.topMemory.empty() && snapshot_ && !snapshot_->topMemory.empty()
                            ? sample.keepingProcesses(*snapshot_)
                            : std::move(sample);
  const bool offersChanged = processesRead && lookAtQuitOffers(next);
  // A changed set of unreachable quit offers signals even when the snapshot itself is unchanged,
  // because offersQuit answers differently.
  if (snapshot_ != next || offersChanged) {
    snapshot_ = std::move(next);
    emit snapshotChanged();
  }
  // The histories advance on every sample, whether or not the snapshot changed.
  push(cpu_, snapshot_->cpu.load);
  emit cpuHistoryChanged();
  push(memory_, snapshot_->memory.usedFraction());
  emit memoryHistoryChanged();
  push(up_, snapshot_->network.upBytesPerSecond);
  emit upHistoryChanged();
  push(down_, snapshot_->network.downBytesPerSecond);
  emit downHistoryChanged();
}

void WidgetModel::push(History& history, double value) {
  if (!history.seeded) {
    // Until the first non-zero value the line stays flat at that value
    // instead of rising from zero; afterwards zeros are real readings.
    std::fill(history.values.begin(), history.values.end(), value);
    // Example: first value 0.3 makes all 40 values 0.3 and marks the history seeded. A first value
    // of 0 leaves it flat at 0 and still unseeded.
    history.seeded = value != 0;
    return;
  }
  history.values.push_back(value);
  // After a push there are 41 values; erasing the oldest one keeps exactly 40, because the vector
  // always starts at 40 and fill keeps its size.
  history.values.erase(history.values.begin(), history.values.end() - historyLength);
}

QuickHealth::Result WidgetModel::health(const std::optional<Health>& engine) const {
  if (!snapshot_) {
    QuickHealth::Result r;
    r.status = engine ? engine->status : HealthStatus::good;
    // The engine's score is clamped into int range. Without an engine record the result is good
    // with score 80.
    r.score = engine ? static_cast<int>(std::clamp<std::int64_t>(engine->score, INT32_MIN, INT32_MAX)) : 80;
    return r;
  }
  QuickHealth::Result quick = QuickHealth::evaluate(*snapshot_);
  // The engine wins only when it is strictly lower. Its status and score replace the quick ones,
  // but the quick reasons stay.
  if (engine && engine->score < quick.score) {
    quick.status = engine->status;
    quick.score = static_cast<int>(std::max<std::int64_t>(engine->score, INT32_MIN));
  }
  return quick;
}

void WidgetModel::measureFolders(bool force) {
  // Skips only when the last complete measurement is under 600 s old. An interrupted run leaves
  // some sizes unset, so the next call measures again.
  if (!force && foldersMeasuredAt_ && foldersMeasuredAt_->secsTo(now()) < foldersFreshSeconds && !folders_.empty() &&
      std::all_of(folders_.begin(), folders_.end(), [](const Folder& f) { return f.bytes.has_value(); })) {
    return;  // fresh and complete
  }
  // Cancelling before listing makes any result still in flight stale.
  cancelFolders();
  std::vector<Folder> fresh = services_.homeFolders();
  for (Folder& f : fresh) f.bytes.reset();
  if (folders_ != fresh) {
    folders_ = std::move(fresh);
    emit foldersChanged();
  }
  setMeasuringFolders(true);
  // The chain starts at index 0 with the generation that `cancelFolders` just raised.
  measureFolder(folderGeneration_, 0);
}

void WidgetModel::measureFolder(int generation, std::size_t index) {
  if (index >= folders_.size()) {
    // Sorts largest first. The sort is stable, so equal sizes keep display order; an unset size
    // counts as 0.
    std::stable_sort(folders_.begin(), folders_.end(),
                     [](const Folder& a, const Folder& b) { return a.bytes.value_or(0) > b.bytes.value_or(0); });
    emit foldersChanged();
    setFoldersMeasuredAt(now());
    setMeasuringFolders(false);
    return;
  }
  const QString path = folders_[index].path;
  const bool isHome = QDir::cleanPath(path) == QDir::cleanPath(services_.homePath) || path.isEmpty();
  QPointer<WidgetModel> self(this);
  // The cancel flag is captured as its own shared_ptr, so `cancelFolders` can still signal this
  // task after it replaces `folderCancel_`.
  folderWorker_.start([self, cancel = folderCancel_, path, isHome, generation, index] {
    FolderSize::lowerThreadPriority();
    // The home folder itself stands for a location the user does not have.
    const std::optional<std::uint64_t> size = isHome ? std::optional<std::uint64_t>(0) : FolderSize::allocated(path, cancel.get());
    // A cancelled task posts nothing, which ends this chain. A new measurement starts its own
    // chain.
    if (cancel->load()) return;
    QMetaObject::invokeMethod(
        self.data(),
        [self, size, generation, index] {
          // A stale generation, a destroyed model or a shorter list drops the result without
          // continuing the chain.
          if (!self || generation != self->folderGeneration_ || index >= self->folders_.size()) return;
          // A folder whose measurement gave no size shows as 0 bytes.
          self->folders_[index].bytes = size.value_or(0);
          emit self->foldersChanged();
          self->measureFolder(generation, index + 1);
        },
        Qt::QueuedConnection);
  });
}

void WidgetModel::cancelFolders() {
  // Sets the old flag for tasks that already hold it, then hands out a fresh flag for the next
  // chain.
  if (folderCancel_) folderCancel_->store(true);
  folderCancel_ = std::make_shared<std::atomic<bool>>(false);
  ++folderGeneration_;
}

void WidgetModel::showSampleFolders() {
  static const std::pair<const char*, std::uint64_t> canned[] = {
      {"Biblioteca", 61'400'000'000}, {"Películas", 38'200'000'000}, {"Descargas", 21'900'000'000},
      {"Imágenes", 9'800'000'000},    {"Documentos", 6'300'000'000}, {"Música", 2'100'000'000},
      {"Escritorio", 840'000'000},
  };
  std::vector<Folder> sample;
  for (const auto& [name, bytes] : canned) {
    const QString shown = QString::fromUtf8(name);
    sample.push_back({shown, QStringLiteral("/home/muestra/") + shown, bytes});
  }
  if (folders_ != sample) {
    folders_ = std::move(sample);
    emit foldersChanged();
  }
  // Every canned folder has a size, so an unforced `measureFolders` within 600 s afterwards does
  // nothing.
  setFoldersMeasuredAt(now());
}

void WidgetModel::eject(const VolumeStats& volume) {
  if (!services_.ejector) {
    // Without an ejector the failure message appears at once.
    setMessage(QStringLiteral("No se pudo expulsar ") + volume.name + QStringLiteral(": puede que una app lo esté usando."));
    return;
  }
  QPointer<WidgetModel> self(this);
  // The QPointer lets the callback do nothing if the model is destroyed before the eject finishes.
  services_.ejector->eject(volume, [self, name = volume.name](bool ok) {
    if (!self) return;
    if (ok) {
      self->setMessage(name + QStringLiteral(" se ha expulsado. Ya puedes desconectarlo."));
      // Resampling 150 ms later lets the device list drop the ejected volume.
      self->resampleSoon();
    } else {
      self->setMessage(QStringLiteral("No se pudo expulsar ") + name + QStringLiteral(": puede que una app lo esté usando."));
    }
  });
}

bool WidgetModel::lookAtQuitOffers(const SystemSnapshot& sample) {
  std::vector<RunningApp> offered;
  std::vector<QString> ids;
  // A row that appears in both lists is taken once, at its first occurrence, by id.
  for (const std::vector<ProcessUsage>* list : {&sample.topMemory, &sample.topCPU})
    for (const ProcessUsage& row : *list) {
      if (!services_.apps || !services_.apps->offersQuit(row)) continue;
      if (std::find(ids.begin(), ids.end(), row.id) != ids.end()) continue;
      offered.push_back({row.name, row.appPath.value_or(QString()), row.pids});
      ids.push_back(row.id);
    }
  QSet<QString> unreachable;
  if (services_.closer && !offered.empty()) {
    // The closer is asked once for the whole batch. `ids` and `offered` grew together, so their
    // indices line up with `reached`.
    const std::vector<bool> reached = services_.closer->reachable(offered);
    // Entries beyond the end of `reached` count as reachable.
    for (std::size_t i = 0; i < ids.size() && i < reached.size(); ++i)
      if (!reached[i]) unreachable.insert(ids[i]);
  }
  if (unreachable == unreachable_) return false;
  unreachable_ = std::move(unreachable);
  return true;
}

bool WidgetModel::offersQuit(const ProcessUsage& row) const {
  return services_.apps && services_.apps->offersQuit(row) && !unreachable_.contains(row.id);
}

std::vector<RunningApp> WidgetModel::runningApps(const ProcessUsage& row) const {
  std::vector<RunningApp> apps = services_.apps ? services_.apps->runningApps(row) : std::vector<RunningApp>{};
  if (apps.empty() || !services_.closer) return apps;
  const std::vector<bool> reached = services_.closer->reachable(apps);
  std::vector<RunningApp> kept;
  for (std::size_t i = 0; i < apps.size(); ++i)
    if (i >= reached.size() || reached[i]) kept.push_back(std::move(apps[i]));
  return kept;
}

void WidgetModel::quit(const ProcessUsage& row) {
  const std::vector<RunningApp> apps = runningApps(row);
  if (apps.empty() || !services_.closer) return;
  services_.closer->quit(apps, {});
  setMessage(QStringLiteral("Cerrando ") + row.name + QStringLiteral("…"));
  // With this model as the context, the timer callback cannot run after the model is destroyed.
  // After 1500 ms it clears the message and samples, so the quit app's rows leave the lists.
  QTimer::singleShot(services_.timing.quitMessageMs, this, [this] {
    setMessage(std::nullopt);
    tick();
  });
}

void WidgetModel::setRunning(bool running) {
  // The setters signal only on an actual change, as the header promises.
  if (running_ == running) return;
  running_ = running;
  emit isRunningChanged();
}

void WidgetModel::setMeasuringFolders(bool measuring) {
  if (measuringFolders_ == measuring) return;
  measuringFolders_ = measuring;
  emit measuringFoldersChanged();
}

void WidgetModel::setFoldersMeasuredAt(std::optional<QDateTime> at) {
  if (foldersMeasuredAt_ == at) return;
  foldersMeasuredAt_ = std::move(at);
  emit foldersMeasuredAtChanged();
}

void WidgetModel::setMessage(std::optional<QString> message) {
  if (message_ == message) return;
  message_ = std::move(message);
  emit messageChanged();
}

}  // namespace sorvel::kit

#include "moc_widget_model.cpp"
