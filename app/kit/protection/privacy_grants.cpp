#include "kit/protection/privacy_grants.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QMap>
#include <QStringList>

#include <sqlite3.h>

#include <algorithm>
#include <memory>

namespace sorvel::kit::PrivacyGrants {

QString databasePath(const QString& home) {
  return home + QStringLiteral("/Library/Application Support/com.apple.TCC/TCC.db");
}

QString query() {
  QStringList quoted;
  for (std::string_view service : services) {
    quoted << QLatin1Char('\'') + QLatin1String(service.data(), static_cast<qsizetype>(service.size())) +
                  QLatin1Char('\'');
  }
  return QStringLiteral("SELECT service, client FROM access WHERE auth_value = 2 AND service IN (") +
         quoted.join(QLatin1Char(',')) + QStringLiteral(") ORDER BY service, client");
}

Grants readDatabase(const QString& path) {
  sqlite3* db = nullptr;
  const QByteArray name = path.toUtf8();
  const int opened = sqlite3_open_v2(name.constData(), &db, SQLITE_OPEN_READONLY, nullptr);
  const std::unique_ptr<sqlite3, int (*)(sqlite3*)> connection(db, sqlite3_close);
  if (opened != SQLITE_OK || db == nullptr) return std::nullopt;

  sqlite3_stmt* statement = nullptr;
  const QByteArray text = query().toUtf8();
  if (sqlite3_prepare_v2(db, text.constData(), -1, &statement, nullptr) != SQLITE_OK || statement == nullptr) {
    return std::nullopt;
  }
  const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> prepared(statement, sqlite3_finalize);

  std::vector<PermissionGrant> grants;
  int step = SQLITE_ROW;
  while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
    const auto* service = sqlite3_column_text(statement, 0);
    const auto* client = sqlite3_column_text(statement, 1);
    if (service == nullptr || client == nullptr) continue;
    grants.push_back(PermissionGrant{QString::fromUtf8(reinterpret_cast<const char*>(service)),
                                     QString::fromUtf8(reinterpret_cast<const char*>(client))});
  }
  if (step != SQLITE_DONE) return std::nullopt;
  return grants;
}

namespace {

struct PortalEntry {
  const char* table;
  const char* id;
  const char* service;
};

constexpr PortalEntry portalEntries[] = {
    {"devices", "camera", "kTCCServiceCamera"},
    {"devices", "microphone", "kTCCServiceMicrophone"},
    {"screenshot", "screenshot", "kTCCServiceScreenCapture"},
};

}  // namespace

Grants readPortal(const QDBusConnection& bus, int limitMs) {
  if (!bus.isConnected()) return std::nullopt;
  std::vector<PermissionGrant> grants;
  for (const PortalEntry& entry : portalEntries) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.impl.portal.PermissionStore"),
        QStringLiteral("/org/freedesktop/impl/portal/PermissionStore"),
        QStringLiteral("org.freedesktop.impl.portal.PermissionStore"), QStringLiteral("Lookup"));
    call << QString::fromLatin1(entry.table) << QString::fromLatin1(entry.id);
    const QDBusMessage reply = bus.call(call, QDBus::Block, limitMs);
    if (reply.type() == QDBusMessage::ErrorMessage) {
      if (reply.errorName() == QLatin1String("org.freedesktop.portal.Error.NotFound")) continue;
      return std::nullopt;
    }
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
    const QVariant first = reply.arguments().constFirst();
    if (!first.canConvert<QDBusArgument>()) return std::nullopt;
    const auto permissions = qdbus_cast<QMap<QString, QStringList>>(first.value<QDBusArgument>());
    for (auto it = permissions.cbegin(); it != permissions.cend(); ++it) {
      if (it.key().isEmpty() || it.value().isEmpty() || it.value().constFirst() != QLatin1String("yes")) continue;
      grants.push_back(PermissionGrant{QString::fromLatin1(entry.service), it.key()});
    }
  }
  std::sort(grants.begin(), grants.end(), [](const PermissionGrant& a, const PermissionGrant& b) {
    return a.service != b.service ? a.service < b.service : a.client < b.client;
  });
  return grants;
}

Grants readForSystem(const QString& home) {
#ifdef __APPLE__
  return read(home);
#else
  (void)home;
  return readPortal(QDBusConnection::sessionBus());
#endif
}

bool diskAccessReadsGrants() {
#ifdef __APPLE__
  return true;
#else
  return false;
#endif
}

}  // namespace sorvel::kit::PrivacyGrants
