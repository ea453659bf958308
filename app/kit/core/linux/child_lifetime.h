#pragma once
// What makes the programs this process starts end with it, however it ends:
// its own quit, a crash, SIGKILL, the out-of-memory killer, a session ended
// hard. Nothing of them is left running with nobody to read it or stop it.
//
// The kernel tells a child of its parent's end only when asked in the child
// itself, between fork and exec, so each of these sets the process's child
// modifier (in place of any other): call it before the process starts.
#include <QProcess>

namespace sorvel::kit::ChildLifetime {

// The child is sent SIGTERM when the thread that starts it ends, so a child
// started from the main thread gets it when this process ends. The engine
// takes SIGTERM as a cancel: a clean or a move to the Trash stops after the
// item it is on and writes its report; any other job ends at once. A child
// whose starter has already gone by the time it would run ends before it
// runs.
void stopsWithStarter(QProcess& process);

// The child leads a process group of its own, which what it starts joins (a
// program it detaches, `( program & )`, too), and that whole group is killed
// (SIGKILL) when this process ends, whichever thread started it and however
// long that thread lives. A watch does it: a small shell, the child's own
// child and a member of the group, that waits on a pipe only this process
// holds open and is killed with the child when the child ends. A member that
// runs as another user (a program handed to pkexec, once past its password
// dialog) may not be killed: it finishes on its own, as it does when the
// application quits.
void groupEndsWithProcess(QProcess& process);

}  // namespace sorvel::kit::ChildLifetime
