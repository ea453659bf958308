#pragma once
// What the permissions page of the settings window reads off the
// permission centre: each row's value and whether it shows as granted.
#include <QString>

#include "kit/core/permission_center.h"

namespace sorvel::kit::settings_page {

struct PermissionValue {
  QString text;
  bool granted;  // drawn green, else in the secondary colour
  bool operator==(const PermissionValue&) const = default;
};

// "Concedido" or "No concedido".
PermissionValue fullDiskAccess(bool granted);
// "Permitidos" when authorised, "Desactivados" when denied, "Sin decidir"
// for every other status (provisional included).
PermissionValue notifications(NotificationStatus status);

}  // namespace sorvel::kit::settings_page
