/*
 * Turns permission states and tray presence into the fixed Spanish texts the settings window
 * shows. Only granted disk access or authorised notifications come back with granted true; every
 * other case is false.
 */
#include "kit/settings/settings_page.h"

namespace sorvel::kit::settings_page {

PermissionValue fullDiskAccess(bool granted) {
  return granted ? PermissionValue{QStringLiteral("Concedido"), true}
                 : PermissionValue{QStringLiteral("No concedido"), false};
}

PermissionValue notifications(NotificationStatus status) {
  switch (status) {
    case NotificationStatus::authorized: return {QStringLiteral("Permitidos"), true};
    case NotificationStatus::denied: return {QStringLiteral("Desactivados"), false};
    case NotificationStatus::unavailable: return {QStringLiteral("No disponibles"), false};
    default: return {QStringLiteral("Sin decidir"), false};
  }
}

std::optional<QString> menuBarNote(bool trayAvailable) {
  // A present tray needs no note, so the caller gets nothing to draw.
  if (trayAvailable) return std::nullopt;
  return QStringLiteral("Este escritorio no tiene bandeja del sistema: Sorvel no puede aparecer en ella.");
}

}  // namespace sorvel::kit::settings_page
