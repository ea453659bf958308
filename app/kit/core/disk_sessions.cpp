#include "kit/core/disk_sessions.h"

// ModuleSession only declares signals; its meta-object code lives here.
#include "moc_disk_sessions.cpp"
