#pragma once
// Every session the app model owns, in one include.
#include "kit/apps_session.h"
#include "kit/automation_session.h"
#include "kit/cleanup_session.h"
#include "kit/cloud_session.h"
#include "kit/clutter_session.h"
#include "kit/disk_sessions.h"
#include "kit/protection_sessions.h"
#include "kit/space_map_session.h"
#include "kit/write_queue.h"
