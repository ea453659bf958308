#include "kit/core/linux/canberra_sounds.h"

#include <canberra.h>

namespace sorvel::kit {

CanberraSounds::CanberraSounds() = default;

CanberraSounds::~CanberraSounds() {
  if (context_) ca_context_destroy(context_);
}

void CanberraSounds::play(const QString& name) {
  const QString id = SystemSounds::themeEventId(name);
  if (id.isEmpty() || failed_) return;
  // The context opens the sound server on first use, not at start-up.
  if (!context_ && ca_context_create(&context_) != CA_SUCCESS) {
    context_ = nullptr;
    failed_ = true;
    return;
  }
  const QByteArray event = id.toUtf8();
  const QByteArray description = name.toUtf8();
  // Asynchronous: returns once the sound is queued; failures (no server, no
  // such event in the theme) are silence.
  ca_context_play(context_, 0, CA_PROP_EVENT_ID, event.constData(), CA_PROP_EVENT_DESCRIPTION, description.constData(),
                  nullptr);
}

}  // namespace sorvel::kit
