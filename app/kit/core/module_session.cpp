#include "kit/core/module_session.h"

// ModuleSession only declares signals; its meta-object code lives here.
#include "moc_module_session.cpp"
