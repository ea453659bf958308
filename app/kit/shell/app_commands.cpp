/*
 * Derives menu-command availability and confirmation texts from the cleanup and apps sessions
 * without changing them. Each function reads a session's phase, selection or report and returns a
 * flag or a Spanish string. Cleaning needs both the results phase and a nonzero selected byte
 * count, so canClean is false during a scan, after results with nothing selected, and once done.
 */
#include "kit/shell/app_commands.h"

#include <QStringList>

#include "kit/core/byte_format.h"
#include "kit/core/settings.h"
#include "kit/shell/app_model.h"

namespace sorvel::kit::AppCommands {

bool canAnalyze(const CleanupSession& session) { return !session.phase().isBusy(); }

bool canClean(const CleanupSession& session) {
  return session.phase().is(CleanupPhase::Kind::results) && session.selectedBytes() > 0;
}

bool canStop(const CleanupSession& session) { return session.phase().isBusy(); }

QString cleanConfirmTitle(const CleanupSession& session) {
  return QStringLiteral("¿Limpiar ") + ByteFormat::string(session.selectedBytes()) + QStringLiteral("?");
}

QString cleanConfirmMessage(const CleanupSession& session) {
  if (!session.report()) return {};
  const ScanReport& report = *session.report();
  QStringList sentences{QStringLiteral("Se borran cachés y registros que las apps vuelven a crear.")};
  // The permanent-removal sentence is added before the Trash one, so the message reads: base
  // sentence, then the permanent one, then the Trash one.
  if (session.selection().includesPermanentRemoval(report))
    sentences << QStringLiteral("Lo que está en la Papelera se borra para siempre.");
  // The loop stops at the first selected rule whose disposal is the Trash, so that sentence
  // appears at most once however many such rules are selected.
  for (const RuleReport& rule : report.rules) {
    if (session.selection().contains(rule) && rule.disposal == Disposal::trash) {
      sentences << QStringLiteral("Los modelos de IA van a la Papelera, por si los necesitas.");
      break;
    }
  }
  return sentences.join(QLatin1Char(' '));
}

QString uninstallConfirmTitle(const AppsSession& session) {
  const auto n = session.selected().size();
  // Only a count of exactly one takes the singular; zero falls through to the plural, giving
  // "¿Desinstalar 0 apps?".
  if (n == 1) return QStringLiteral("¿Desinstalar 1 app?");
  return QStringLiteral("¿Desinstalar ") + QString::number(n) + QStringLiteral(" apps?");
}

QString uninstallConfirmMessage(const AppsSession& session) {
  return QStringLiteral("Las apps y los restos marcados van a la Papelera (") +
         ByteFormat::string(session.selectedBytes()) + QStringLiteral("). Puedes recuperarlos desde allí.");
}

bool quitsWhenMainWindowCloses(const Settings& settings, bool trayAvailable) {
  // True unless both hold, so with the widget switched on but no tray, closing still quits.
  return !(settings.menuBarEnabled() && trayAvailable);
}

}  // namespace sorvel::kit::AppCommands
