// The speed module's session: analysis, the ticked jobs, runs, the tools
// page's single jobs and the removal of login items.
#include <QTimer>
#include <algorithm>
#include <memory>

#include "kit/core/run_switches.h"
#include "kit/samples/samples.h"
#include "kit/speed/maintenance_runner.h"
#include "kit/speed/maintenance_session.h"

namespace sorvel::kit {

MaintenanceSession::MaintenanceSession(EngineClient engine, WriteQueue& writes, const Feedback& feedback,
                                       QObject* parent)
    : ModuleSession(parent),
      engine_(std::move(engine)),
      writes_(&writes),
      feedback_(&feedback),
      startupRemovals_(*this, engine_, writes,
                       [](const StartupItem& item) { return item.ownerApp.value_or(item.name); }) {}

void MaintenanceSession::analyze() {
  if (phase_.is(MaintenancePhaseKind::probing) || phase_.is(MaintenancePhaseKind::running)) return;
  setPhase(MaintenancePhaseKind::probing);
  setNotice(std::nullopt);
  removedSinceAnalysis_.clear();

  struct Analysis {
    std::optional<MaintenanceProbe> probe;
    std::optional<std::vector<StartupItem>> items;
    bool waited = false;
  };
  auto analysis = std::make_shared<Analysis>();
  const auto finish = [this, analysis]() {
    if (!analysis->probe || !analysis->items || !analysis->waited) return;
    std::vector<StartupItem> items = *analysis->items;
    // A listing taken before a removal ended would bring the item back.
    std::erase_if(items, [this](const StartupItem& item) { return removedSinceAnalysis_.contains(item.id); });
    write(startup_, std::move(items));
    write(probe_, analysis->probe);
    write(missing_, analysis->probe->missing);
    setSelected(analysis->probe->initialSelection());
    setPhase(MaintenancePhaseKind::ready);
  };
  MaintenanceRunner::probe(this, [analysis, finish](const MaintenanceProbe& probe) {
    analysis->probe = probe;
    finish();
  });
  engine_.startup().onFinished(this, [analysis, finish](const EngineResult<StartupReport>& report) {
    analysis->items = report.value ? report.value->items : std::vector<StartupItem>{};
    finish();
  });
  QTimer::singleShot(minimumAnalysisMs, this, [analysis, finish]() {
    analysis->waited = true;
    finish();
  });
}

void MaintenanceSession::toggle(MaintenanceTask task) {
  if (probe_ && probe_->unavailable().contains(task)) return;
  QSet<MaintenanceTask> next = selected_;
  if (!next.remove(task)) next.insert(task);
  setSelected(std::move(next));
}

void MaintenanceSession::runSelected() {
  std::vector<MaintenanceTask> tasks;
  for (MaintenanceTask task : maintenance_task::allCases) {
    if (selected_.contains(task)) tasks.push_back(task);
  }
  if (tasks.empty()) return;
  if (phase_.is(MaintenancePhaseKind::probing) || phase_.is(MaintenancePhaseKind::running)) return;
  setPhase(MaintenancePhaseKind::running);
  setNotice(std::nullopt);
  MaintenanceRunner::perform(tasks, this, [this, tasks](const MaintenanceRunner::Performed& performed) {
    if (performed.cancelled) {
      setNotice(QStringLiteral("Cancelaste la contraseña: no se ejecutó ninguna tarea de administrador."));
      setPhase(MaintenancePhaseKind::ready);
      return;
    }
    write(ran_, tasks);
    write(succeeded_, performed.succeeded);
    write(failures_, performed.why);
    setPhase(MaintenancePhaseKind::done);
    feedback_->cleanFinished();
  });
}

void MaintenanceSession::reset() {
  if (phase_.is(MaintenancePhaseKind::probing) || phase_.is(MaintenancePhaseKind::running)) return;
  setPhase(MaintenancePhaseKind::idle);
  setNotice(std::nullopt);
}

void MaintenanceSession::runTool(MaintenanceTask task) {
  if (const auto it = toolStates_.constFind(task); it != toolStates_.cend() && *it == ToolState::running) return;
  QHash<MaintenanceTask, ToolState> next = toolStates_;
  next.insert(task, ToolState::running);
  write(toolStates_, std::move(next));
  MaintenanceRunner::perform({task}, this, [this, task](const MaintenanceRunner::Performed& performed) {
    const bool ok = performed.succeeded.contains(task);
    QHash<MaintenanceTask, QString> why = toolFailures_;
    if (ok) {
      why.remove(task);
    } else {
      why.insert(task, performed.cancelled ? MaintenanceWhy::cancelled()
                                           : performed.why.value(task, MaintenanceWhy::interrupted()));
    }
    write(toolFailures_, std::move(why));
    QHash<MaintenanceTask, ToolState> after = toolStates_;
    after.insert(task, ok ? ToolState::done : ToolState::failed);
    write(toolStates_, std::move(after));
  });
}

void MaintenanceSession::checkPrograms() {
  if (RunSwitches::snapshotRequested()) return;
  write(missing_, maintenance_task::missingPrograms());
}

void MaintenanceSession::removeStartup(const StartupItem& item) {
  const QString id = item.id;
  startupRemovals_.remove(item, [this, id] {
    if (phase_.is(MaintenancePhaseKind::probing)) removedSinceAnalysis_.insert(id);
    std::vector<StartupItem> left = startup_;
    std::erase_if(left, [&](const StartupItem& s) { return s.id == id; });
    return assignChanged(startup_, std::move(left));
  });
}

void MaintenanceSession::show(MaintenancePhase phase, std::optional<MaintenanceProbe> probe,
                              QSet<MaintenanceTask> succeeded) {
  const bool ready = phase.is(MaintenancePhaseKind::ready);
  setPhase(std::move(phase));
  write(probe_, probe);
  const QSet<MaintenanceTask> recommended = probe ? probe->recommended() : QSet<MaintenanceTask>();
  setSelected(recommended);
  std::vector<MaintenanceTask> ran;
  for (MaintenanceTask task : maintenance_task::allCases) {
    if (recommended.contains(task)) ran.push_back(task);
  }
  write(ran_, std::move(ran));
  write(succeeded_, std::move(succeeded));
  write(failures_, QHash<MaintenanceTask, QString>());
  write(startup_, ready ? SampleModules::startup().items : std::vector<StartupItem>{});
}

std::vector<StartupItem> MaintenanceSession::startupRows(std::vector<StartupItem> items) {
  const auto key = [](const StartupItem& item) { return item.name.normalized(QString::NormalizationForm_C).toUcs4(); };
  std::stable_sort(items.begin(), items.end(), [&](const StartupItem& a, const StartupItem& b) {
    if (a.removable != b.removable) return a.removable;
    return key(a) < key(b);
  });
  return items;
}

}  // namespace sorvel::kit

// MaintenanceSession is declared in maintenance_session.h.
#include "moc_maintenance_session.cpp"
