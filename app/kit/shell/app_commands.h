#pragma once
// The rules behind the application's menu commands and its two
// confirmations: when "Analizar", "Limpiar…" and "Detener" are enabled (they
// act on the cleanup session whichever module is shown), the texts of the
// clean and uninstall confirmations, and whether closing the main window
// quits the application.
#include <QString>

namespace sorvel::kit {

class AppModel;
class CleanupSession;
class AppsSession;
class Settings;

namespace AppCommands {

// "Analizar": unless a scan or a clean runs.
bool canAnalyze(const CleanupSession& session);
// "Limpiar…": on results with selected bytes.
bool canClean(const CleanupSession& session);
// "Detener": while a scan or a clean runs.
bool canStop(const CleanupSession& session);

// "¿Limpiar 1,2 GB?"
QString cleanConfirmTitle(const CleanupSession& session);
// Empty without a report; otherwise the sentences that apply, joined by spaces.
QString cleanConfirmMessage(const CleanupSession& session);
// "¿Desinstalar 1 app?", "¿Desinstalar 3 apps?"
QString uninstallConfirmTitle(const AppsSession& session);
QString uninstallConfirmMessage(const AppsSession& session);

// Closing the main window quits unless the tray icon keeps the application
// reachable: "menuBarEnabled" on (true when missing or not a boolean) and a
// system tray there to show it in. Without a tray the application never
// runs on unseen.
bool quitsWhenMainWindowCloses(const Settings& settings, bool trayAvailable);

}  // namespace AppCommands

}  // namespace sorvel::kit
