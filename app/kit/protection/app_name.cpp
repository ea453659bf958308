/*
 * Resolves a display name and icon for a privacy-grant client, preferring the matching desktop
 * entry found through the XDG application folders. Clients are checked against a strict character
 * set before any file lookup. Without an entry, the name is derived from the identifier's pieces.
 */
#include "kit/protection/app_name.h"

#include <QStandardPaths>
#include <QStringList>

#include "kit/core/desktop_entry.h"

namespace sorvel::kit::AppName {
namespace {

// Empty text, spaces, slashes and non-ASCII letters all fail, so no client can steer the lookup to
// another directory.
bool isDesktopId(const QString& client) {
  if (client.isEmpty()) return false;
  for (const QChar c : client) {
    const char16_t u = c.unicode();
    const bool allowed = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '.' ||
                         u == '_' || u == '-';
    if (!allowed) return false;
  }
  return true;
}

}  // namespace

std::optional<QString> entryPath(const QString& client) {
  if (!isDesktopId(client)) return std::nullopt;
  const QString path =
      QStandardPaths::locate(QStandardPaths::ApplicationsLocation, client + QStringLiteral(".desktop"));
  if (path.isEmpty()) return std::nullopt;
  return path;
}

QString fromIdentifier(const QString& client) {
  static const QStringList generic{QStringLiteral("desktop"), QStringLiteral("app"),  QStringLiteral("mac"),
                                   QStringLiteral("macos"),   QStringLiteral("client"), QStringLiteral("xos"),
                                   QStringLiteral("osx")};
  const QStringList pieces = client.split(QLatin1Char('.'), Qt::SkipEmptyParts);
  QString name = client;
  // Walks pieces from the end, so "org.foo.xos" skips "xos" and yields "Foo".
  for (auto it = pieces.crbegin(); it != pieces.crend(); ++it) {
    if (!generic.contains(it->toLower())) {
      name = *it;
      break;
    }
  }
  // If every piece is generic, the whole client keeps its dots: "mac.app" → "Mac.app".
  if (!name.isEmpty()) name[0] = name[0].toUpper();
  return name;
}

QString of(const QString& client) {
  if (const auto entry = entryPath(client)) {
    const auto name = DesktopEntry::fileValue(*entry, QStringLiteral("Name"));
    // A blank Name counts as missing and falls back to the identifier rule.
    if (name && !name->trimmed().isEmpty()) return name->trimmed();
  }
  return fromIdentifier(client);
}

QString iconName(const QString& client) {
  if (const auto entry = entryPath(client)) {
    const auto icon = DesktopEntry::fileValue(*entry, QStringLiteral("Icon"));
    if (icon) return icon->trimmed();
  }
  return {};
}

QString ofFinding(const QString& path, const QString& name) {
  if (path.endsWith(QStringLiteral(".desktop"))) {
    const auto entryName = DesktopEntry::fileValue(path, QStringLiteral("Name"));
    if (entryName && !entryName->trimmed().isEmpty()) return entryName->trimmed();
  }
  return name;
}

}  // namespace sorvel::kit::AppName
