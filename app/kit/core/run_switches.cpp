#include "kit/core/run_switches.h"

#include <QCoreApplication>

namespace sorvel::kit::RunSwitches {

bool selfTest(const QStringList& arguments) { return arguments.contains(QStringLiteral("--selftest")); }

bool selfTest() {
  if (QCoreApplication::instance() == nullptr) return false;
  return selfTest(QCoreApplication::arguments());
}

bool snapshotRequested() { return !qEnvironmentVariableIsEmpty("APP_SNAPSHOT"); }

bool silent() { return selfTest() || snapshotRequested(); }

}  // namespace sorvel::kit::RunSwitches
