#pragma once
// Who may use the camera, the microphone, the screen and the other private
// services: the granted (service, application) pairs, or none when they
// cannot be read, which is not the same as nothing granted.
//
//   macOS  the user's privacy database (TCC.db, SQLite), read-only, one
//          query over the eleven services of PrivacyGrants::services
//   Linux  the desktop portal's permission store on the session bus:
//          camera ("devices", "camera"), microphone ("devices",
//          "microphone") and screen capture ("screenshot", "screenshot"),
//          reported under the same service ids as on macOS
//
// Every call blocks (a database read, bus calls with a time limit each):
// run it off the main thread. Any thread; nothing is shared between calls.
#include <QDBusConnection>
#include <QString>

#include <optional>
#include <vector>

#include "kit/protection/protection.h"

namespace sorvel::kit::PrivacyGrants {

using Grants = std::optional<std::vector<PermissionGrant>>;

// ---- macOS: the privacy database --------------------------------------------

// "<home>/Library/Application Support/com.apple.TCC/TCC.db".
QString databasePath(const QString& home);
// The one query: allowed entries (auth_value 2) of the eleven services, by
// service, then client.
QString query();
// The grants in the database at `path`, in the query's order. None when it
// cannot be opened, the query cannot be prepared, or reading fails part way
// (a partial list would pass for the whole); rows with a NULL column are
// skipped.
Grants readDatabase(const QString& path);
inline Grants read(const QString& home) { return readDatabase(databasePath(home)); }

// ---- Linux: the portal's permission store --------------------------------------

inline constexpr int portalLimitMs = 10000;

// The grants in the permission store, sorted by service, then client; none
// when the bus or the store is not there, or a call fails or passes
// `limitMs`. A table or entry the store does not have grants nothing.
Grants readPortal(const QDBusConnection& bus, int limitMs = portalLimitMs);

// ---- This system -----------------------------------------------------------------

// macOS: the database of `home`; Linux: the session bus's store.
Grants readForSystem(const QString& home);

// Whether full disk access would let grants that could not be read be read:
// on macOS the database is kept from applications without it; the portal's
// store answers, or not, whatever the application may read.
bool diskAccessReadsGrants();

}  // namespace sorvel::kit::PrivacyGrants
