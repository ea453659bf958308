#pragma once
// The switches a run of the application was started with that change how
// the rest of it behaves: the self-test ("--selftest") and the snapshot run
// (APP_SNAPSHOT). While either is active, sounds stay silent; during a
// snapshot run animation holds and the start-up requests are skipped.
//
// Both are read anew at each call, so a test can set them around the code it
// checks.
#include <QStringList>

namespace sorvel::kit::RunSwitches {

// The process was started with the argument "--selftest" (the application's
// arguments; false before the application object exists).
bool selfTest();
bool selfTest(const QStringList& arguments);

// A snapshot run is requested: APP_SNAPSHOT is set and not empty.
bool snapshotRequested();

// Sounds are off for this run: a self-test or a snapshot run.
bool silent();

}  // namespace sorvel::kit::RunSwitches
