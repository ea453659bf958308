#pragma once
// Every session the app model owns, in one include.
#include "kit/apps/apps_session.h"
#include "kit/automation/automation_session.h"
#include "kit/cleanup/cleanup_session.h"
#include "kit/cloud/cloud_session.h"
#include "kit/clutter/clutter_session.h"
#include "kit/core/write_queue.h"
#include "kit/spacemap/space_map_session.h"
#include "kit/speed/maintenance_session.h"
