#pragma once
// The running desktop's own settings pages for the matters the application
// sends a user to, named by their System Settings links. A Linux desktop has
// no address for such a page: one is reachable only where the desktop's
// settings program is installed and offers it.
//
//   GNOME, Unity   "gnome-control-center PANEL", offered while the panel's
//                  desktop entry "gnome-PANEL-panel.desktop" is installed
//                  (the panels come and go between versions):
//                    camera       the camera's privacy link
//                    microphone   the microphone's privacy link
//
// No other matter (full disk access, accessibility, the defences, screen
// capture) has a page on these desktops: whoever would open one shows no
// button. The desktops are the entries of XDG_CURRENT_DESKTOP, the program
// is looked up on PATH and the desktop entries in the XDG data folders, all
// at every call.
#include <QString>
#include <QStringList>

#include <optional>

namespace sorvel::kit::DesktopSettings {

struct Page {
  QString program;  // absolute, as found on PATH
  QStringList arguments;

  bool operator==(const Page&) const = default;
};

// The page that shows the matter of `link` here, or none.
std::optional<Page> pageFor(const QString& link);

// Starts the page's program detached from this process, with an argument
// vector (never a shell line); false when it could not be started.
bool open(const Page& page);

}  // namespace sorvel::kit::DesktopSettings
