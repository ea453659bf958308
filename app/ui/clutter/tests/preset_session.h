#pragma once
// Desorden's session for page tests: it never reaches an engine (the
// presets fill it), keeps its settings in a folder of its own and reads a
// fixed time (13 December 2026, 10:00 UTC).
#include <QDate>
#include <QDateTime>
#include <QTemporaryDir>
#include <QTime>
#include <memory>

#include "kit/clutter/clutter_session.h"
#include "kit/core/engine_client.h"
#include "kit/core/feedback.h"
#include "kit/core/settings.h"
#include "kit/core/wall_clock.h"
#include "kit/core/write_queue.h"

namespace sorvel::clutter::testing {

struct PresetSession {
  QTemporaryDir dir;
  kit::Settings settings{dir.filePath(QStringLiteral("settings.json"))};
  kit::Feedback feedback{settings, std::make_shared<kit::SoundLog>()};
  kit::WriteQueue queue;
  kit::ClutterSession session{kit::EngineClient(dir.filePath(QStringLiteral("no-engine"))), queue, feedback};
  kit::WallClock::Fixed clock{QDateTime(QDate(2026, 12, 13), QTime(10, 0), Qt::UTC)};
};

}  // namespace sorvel::clutter::testing
