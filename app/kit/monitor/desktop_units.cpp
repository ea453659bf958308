/*
 * Turns the systemd unit names in a /proc cgroup file into candidate application ids. `unitOf`
 * walks each relevant cgroup path from its innermost part outwards. `unitFromName` accepts only
 * "app-" scopes and services, strips their instance part, and undoes systemd's hex escapes.
 */
#include "kit/monitor/desktop_units.h"

#include <QStandardPaths>

namespace sorvel::kit::DesktopUnits {
namespace {

// systemd's "\x2d" escapes.
QString unescape(std::string_view text) {
  // Example: "org\x2dfoo" gives "org-foo". A backslash not followed by x and two hex digits is
  // kept as it is.
  QByteArray out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
      bool ok = false;
      const int v = QByteArray(text.data() + i + 2, 2).toInt(&ok, 16);
      if (ok) {
        out += static_cast<char>(v);
        i += 3;
        continue;
      }
    }
    out += text[i];
  }
  return QString::fromUtf8(out);
}

std::optional<Unit> unitFromName(std::string_view unit) {
  if (unit.substr(0, 4) != "app-") return std::nullopt;
  std::string_view body = unit.substr(4);
  if (body.ends_with(".scope")) {
    body.remove_suffix(6);
    const auto dash = body.rfind('-');  // the instance's number or random part
    if (dash == std::string_view::npos || dash == 0) return std::nullopt;
    body = body.substr(0, dash);
  } else if (body.ends_with(".service")) {
    body.remove_suffix(8);
    const auto at = body.find('@');
    if (at != std::string_view::npos) body = body.substr(0, at);
  } else {
    return std::nullopt;
  }
  if (body.empty()) return std::nullopt;
  Unit u;
  u.name = QString::fromUtf8(unit.data(), static_cast<qsizetype>(unit.size()));
  // "launcher-ID": a dash in an id itself is escaped, so the first raw dash ends the launcher.
  const auto dash = body.find('-');
  // The id after the launcher is tried first, then the whole body, in case there was no launcher.
  if (dash != std::string_view::npos && dash + 1 < body.size()) u.ids.push_back(unescape(body.substr(dash + 1)));
  u.ids.push_back(unescape(body));
  return u;
}

}  // namespace

// Lines without a second colon, or with other controllers, are skipped. Within a path, parts are
// tried from the last slash backwards, so the deepest app unit is returned.
std::optional<Unit> unitOf(std::string_view cgroupText) {
  // cgroup v2 ("0::/path") or v1's "name=systemd" hierarchy; the innermost app unit wins.
  while (!cgroupText.empty()) {
    const auto nl = cgroupText.find('\n');
    std::string_view line = cgroupText.substr(0, nl);
    cgroupText = nl == std::string_view::npos ? std::string_view() : cgroupText.substr(nl + 1);
    const auto first = line.find(':');
    const auto second = first == std::string_view::npos ? first : line.find(':', first + 1);
    if (second == std::string_view::npos) continue;
    const std::string_view controllers = line.substr(first + 1, second - first - 1);
    if (!controllers.empty() && controllers != "name=systemd") continue;
    std::string_view path = line.substr(second + 1);
    while (!path.empty()) {
      const auto slash = path.rfind('/');
      const std::string_view part = slash == std::string_view::npos ? path : path.substr(slash + 1);
      if (auto u = unitFromName(part)) return u;
      if (slash == std::string_view::npos) break;
      path = path.substr(0, slash);
    }
  }
  return std::nullopt;
}

QStringList standardApplicationDirs() {
  return QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
}

}  // namespace sorvel::kit::DesktopUnits
