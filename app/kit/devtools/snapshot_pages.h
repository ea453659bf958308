#pragma once
// The snapshot run's pages: each puts the app model into one known state
// from the canned samples (never a scan, never an engine call). A name that
// begins with "_" only prepares and is never captured; the page filter never
// skips it. Also the run's switches and the sample history.
//
// Main thread only.
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

#include "kit/monitor/widget_model.h"

namespace sorvel::kit {

class AppModel;
class HistoryStore;

namespace Snapshot {

inline const QString refusal = QStringLiteral("SNAPSHOT refused: set APP_STORE to a file in /tmp");

struct Page {
  QString name;
  std::function<void(AppModel&)> prepare;
};

// What the pages ask of the windows: the stand-alone menu-bar widget.
struct WidgetHooks {
  std::function<void(WidgetPage, AppModel&)> show;  // replaces the widget window
  std::function<void()> close;                      // nothing when none is shown
};

// The pages in run order, built afresh.
std::vector<Page> pages(const WidgetHooks& widget);
// The names of the captured pages, in order.
QStringList capturedNames(const WidgetHooks& widget);

// The cleanup session's four states: idle, scanning, results, done.
enum class CleanupPreset { idle, scanning, results, done };
void setCleanup(AppModel& model, CleanupPreset preset);
// The other module sessions back to idle, except one that is busy.
void resetModules(AppModel& model);
// Six records of the last weeks, into an empty history of a test store.
void insertSampleHistory(AppModel& model);

// ---- Switches ------------------------------------------------------------------

// APP_SNAPSHOT: the output folder; the run is on when it is set and not empty.
std::optional<QString> outputFolder();
// APP_SNAPSHOT_PAGES split at commas, empty pieces dropped, not trimmed;
// none (no filter) when unset or empty.
std::optional<QSet<QString>> pageFilter();
std::optional<QSet<QString>> pageFilter(const QString& value);
bool selected(const QString& name, const std::optional<QSet<QString>>& filter);
// The filter's names that name neither a captured page nor "settings".
QStringList unknownNames(const std::optional<QSet<QString>>& filter, const QStringList& captured);

}  // namespace Snapshot
}  // namespace sorvel::kit
