/*
 * Maps a System Settings link to a desktop settings page by scanning a fixed table of offers. It
 * returns the first offer whose link matches, whose desktop appears in XDG_CURRENT_DESKTOP, and
 * whose program and desktop entry are both installed.
 */
#include "kit/core/linux/desktop_settings.h"

#include <QProcess>
#include <QStandardPaths>

#include <array>

namespace sorvel::kit::DesktopSettings {
namespace {

// One page of one settings program: shown for `link` on the desktops named,
// when `entry` is installed among the applications.
struct Offer {
  const char* link;
  std::array<const char*, 2> desktops;
  const char* program;
  const char* argument;
  const char* entry;
};

constexpr std::array<Offer, 2> offers{{
    {"x-apple.systempreferences:com.apple.preference.security?Privacy_Camera", {"GNOME", "Unity"},
     "gnome-control-center", "camera", "gnome-camera-panel.desktop"},
    {"x-apple.systempreferences:com.apple.preference.security?Privacy_Microphone", {"GNOME", "Unity"},
     "gnome-control-center", "microphone", "gnome-microphone-panel.desktop"},
}};

// True when any of the offer's desktop names is among the session's; for example, "ubuntu:GNOME"
// matches through GNOME.
bool runsOn(const Offer& offer, const QStringList& desktops) {
  for (const char* name : offer.desktops) {
    if (desktops.contains(QLatin1String(name))) return true;
  }
  return false;
}

}  // namespace

std::optional<Page> pageFor(const QString& link) {
  // Empty segments are skipped, so an unset variable gives an empty list and no offer matches.
  const QStringList desktops = qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'), Qt::SkipEmptyParts);
  for (const Offer& offer : offers) {
    if (link != QLatin1String(offer.link) || !runsOn(offer, desktops)) continue;
    const QString program = QStandardPaths::findExecutable(QString::fromLatin1(offer.program));
    // A missing program or entry moves on to the next offer, so another offer for the same link
    // could still match.
    if (program.isEmpty()) continue;
    if (QStandardPaths::locate(QStandardPaths::ApplicationsLocation, QString::fromLatin1(offer.entry)).isEmpty())
      continue;
    return Page{program, {QString::fromLatin1(offer.argument)}};
  }
  return std::nullopt;
}

bool open(const Page& page) { return QProcess::startDetached(page.program, page.arguments); }

}  // namespace sorvel::kit::DesktopSettings
