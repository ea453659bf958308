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
    default: return {QStringLiteral("Sin decidir"), false};
  }
}

}  // namespace sorvel::kit::settings_page
