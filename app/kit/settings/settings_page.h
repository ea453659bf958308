#pragma once
// What the settings window says beside its controls: each permission row's
// value and whether it shows as granted, and the line under the menu-bar
// switch where the desktop has no tray.
#include <QString>
#include <optional>

#include "kit/core/permission_center.h"

namespace sorvel::kit::settings_page {

struct PermissionValue {
  QString text;
  bool granted;  // drawn green, else in the secondary colour
  bool operator==(const PermissionValue&) const = default;
};

// "Concedido" or "No concedido".
PermissionValue fullDiskAccess(bool granted);
// "Permitidos" when authorised, "Desactivados" when denied, "No disponibles"
// where the desktop has no notification service, "Sin decidir" for every
// other status (provisional included).
PermissionValue notifications(NotificationStatus status);

// Under "Mostrar Sorvel en la barra de menús": none while the desktop has a
// tray; without one, that the widget cannot appear here.
std::optional<QString> menuBarNote(bool trayAvailable);

}  // namespace sorvel::kit::settings_page
