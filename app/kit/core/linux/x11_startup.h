#pragma once
// An X desktop's startup notification, used for a window that comes forward
// on behalf of a start other than its own process's: the running copy's
// main window, shown for a later start that handed its request over.
//
// The start's id (DESKTOP_STARTUP_ID) names the user's action and its time
// ("…_TIME<timestamp>"). Before the window shows it is named by that id
// (`_NET_STARTUP_ID`), so that a window manager that keeps new windows from
// taking the focus from the user's work knows the window comes of the
// user's own start; once it shows, the start is ended for its launcher (the
// "remove" message, which ends a busy pointer or a spinning task) and the
// window manager is asked to activate the window as of the start's time
// (`_NET_ACTIVE_WINDOW` from an application), not of this process's last
// input, which may be long past.
//
// Each call opens a connection of its own to the display named by DISPLAY
// and closes it before it returns; without a display it does nothing. Any
// thread.
#include <QString>
#include <cstdint>

namespace sorvel::kit::X11Startup {

// The time of the user's action the id names ("_TIME" and its digits, the
// last such part); 0 (the server's "now") when it names none.
std::uint32_t timeOf(const QString& startupId);

// Names `window` by the start `startupId`, before it shows.
void name(std::uint32_t window, const QString& startupId);

// Ends the start `startupId` for its launcher and asks the window manager to
// activate `window` as of the start's time.
void complete(std::uint32_t window, const QString& startupId);

}  // namespace sorvel::kit::X11Startup
