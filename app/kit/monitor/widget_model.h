#pragma once
// The state behind the menu-bar widget: the latest sample of the machine,
// four rolling histories of 40 values for the sparklines, the page shown,
// the measured home folders, and the one-line message of the last eject or
// quit.
//
// Everything lives on the main thread. The model samples only while it is
// started (the panel is visible): at once, again 0.7 s later, then every 2 s
// after each sample has arrived. Process lists are read only on the memory
// and processor pages. A field's change signal fires only when an assigned
// value differs from the one held; a history changed in place always
// signals, once per sample.
#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>
#include <QThreadPool>
#include <QTimer>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "kit/core/app_closer.h"
#include "kit/core/engine_models.h"
#include "kit/monitor/linux_processes.h"
#include "kit/monitor/monitor_math.h"
#include "kit/monitor/system_sampler.h"
#include "kit/monitor/volume_ejector.h"

namespace sorvel::kit {

enum class WidgetPage { overview, memory, cpu, disk, devices };
inline constexpr std::array<WidgetPage, 5> allWidgetPages{WidgetPage::overview, WidgetPage::memory, WidgetPage::cpu,
                                                          WidgetPage::disk, WidgetPage::devices};
QString toString(WidgetPage page);
std::optional<WidgetPage> widgetPageFromString(const QString& name);

class WidgetModel : public QObject {
  Q_OBJECT

 public:
  static constexpr int historyLength = 40;
  static constexpr int processLimit = 6;
  // How long an unforced folder measurement stays fresh.
  static constexpr int foldersFreshSeconds = 600;

  // One measured home folder; its path is its identity.
  struct Folder {
    QString name;  // Spanish, as the disk page shows it
    QString path;
    std::optional<std::uint64_t> bytes;  // none while not measured
    bool operator==(const Folder&) const = default;
  };

  struct Timing {
    int secondSampleMs = 700;
    int periodMs = 2000;
    int resampleMs = 150;      // after a page change or an eject
    int quitMessageMs = 1500;  // how long "Cerrando …" stays before the next sample
  };

  struct Services {
    std::unique_ptr<SystemSource> source;
    std::shared_ptr<AppFinder> apps;
    std::shared_ptr<AppCloser> closer;
    std::shared_ptr<VolumeEjector> ejector;
    // The home folders to measure, in display order, without sizes.
    std::function<std::vector<Folder>()> homeFolders;  // `standardHomeFolders` when empty
    QString homePath;  // a folder equal to it counts as missing; the user's home when empty
    std::function<QDateTime()> now;
    // The operating system's name and version for the header's device line
    // ("Debian GNU/Linux 12"); none when empty.
    std::function<QString()> systemName;
    Timing timing;
  };
  // This machine's sources, with the application's quit layer; the
  // system's name from os-release.
  static Services realServices(std::shared_ptr<AppCloser> closer);
  // Documentos, Descargas, Escritorio, Películas, Música, Imágenes and
  // Biblioteca (the data home) at the user's standard locations.
  static std::vector<Folder> standardHomeFolders();

  explicit WidgetModel(Services services, QObject* parent = nullptr);
  ~WidgetModel() override;

  const std::optional<SystemSnapshot>& snapshot() const { return snapshot_; }
  const std::vector<double>& cpuHistory() const { return cpu_.values; }
  const std::vector<double>& memoryHistory() const { return memory_.values; }
  const std::vector<double>& upHistory() const { return up_.values; }
  const std::vector<double>& downHistory() const { return down_.values; }
  bool isRunning() const { return running_; }
  const std::vector<Folder>& folders() const { return folders_; }
  bool measuringFolders() const { return measuringFolders_; }
  const std::optional<QDateTime>& foldersMeasuredAt() const { return foldersMeasuredAt_; }
  const std::optional<QString>& message() const { return message_; }
  WidgetPage page() const { return page_; }
  // The system's name from the services, asked once, when first wanted;
  // empty without it.
  const QString& systemName() const;

  // Switching to the memory or processor page samples 0.15 s later, so its
  // process lists need not wait for the next loop sample.
  void setPage(WidgetPage page);

  // Starts sampling unless it runs.
  void start();
  // Stops sampling and any folder measurement; `closing` also returns to
  // the overview. A loop sample still on its way is dropped.
  void stop(bool closing);

  // The health for the header: the engine's record when its score is lower
  // than the quick score of the latest sample (with the quick reasons), the
  // quick health otherwise; without a sample the engine's record, or good 80.
  QuickHealth::Result health(const std::optional<Health>& engine) const;

  // Measures the home folders one at a time, off the main thread, unless a
  // complete measurement is under 600 s old (`force` measures anyway).
  void measureFolders(bool force);
  // Canned folder sizes for page snapshots.
  void showSampleFolders();
  // Ejects an external volume and says how it went in `message`.
  void eject(const VolumeStats& volume);
  // Asks the applications of a process row to quit (politely).
  void quit(const ProcessUsage& row);
  // Whether a row offers "quit" (cheap; the page asks for every row): the
  // finder offers it, and the closer's request reached the row's
  // application when the sample that listed it was taken (one look at the
  // desktop's windows per sample of the process lists).
  bool offersQuit(const ProcessUsage& row) const;
  // What `quit` would ask to quit now: the row's applications that the
  // closer's request reaches.
  std::vector<RunningApp> runningApps(const ProcessUsage& row) const;

 signals:
  void snapshotChanged();
  void cpuHistoryChanged();
  void memoryHistoryChanged();
  void upHistoryChanged();
  void downHistoryChanged();
  void isRunningChanged();
  void foldersChanged();
  void measuringFoldersChanged();
  void foldersMeasuredAtChanged();
  void messageChanged();
  void pageChanged();

 private:
  struct History {
    std::vector<double> values = std::vector<double>(historyLength, 0.0);
    bool seeded = false;  // a non-zero value has arrived
  };

  void tick();  // one sample outside the loop, always applied
  void loopTick(int generation, bool first);
  void apply(SystemSnapshot sample);
  // Looks at which rows of `sample` offering a quit the closer cannot
  // reach; true when they differ from the last look's.
  bool lookAtQuitOffers(const SystemSnapshot& sample);
  static void push(History& history, double value);
  void resampleSoon();
  void measureFolder(int generation, std::size_t index);
  void cancelFolders();
  void setRunning(bool running);
  void setMeasuringFolders(bool measuring);
  void setFoldersMeasuredAt(std::optional<QDateTime> at);
  void setMessage(std::optional<QString> message);
  QDateTime now() const;

  Services services_;
  SystemSampler sampler_;
  std::optional<SystemSnapshot> snapshot_;
  QSet<QString> unreachable_;  // ids of the rows whose quit the last look found unreachable
  History cpu_, memory_, up_, down_;
  bool running_ = false;
  std::vector<Folder> folders_;
  bool measuringFolders_ = false;
  std::optional<QDateTime> foldersMeasuredAt_;
  std::optional<QString> message_;
  WidgetPage page_ = WidgetPage::overview;
  mutable std::optional<QString> systemName_;

  int loopGeneration_ = 0;  // a loop sample of an older generation is dropped
  QTimer loopTimer_;
  int folderGeneration_ = 0;
  std::shared_ptr<std::atomic<bool>> folderCancel_;
  QThreadPool folderWorker_;
};

}  // namespace sorvel::kit
