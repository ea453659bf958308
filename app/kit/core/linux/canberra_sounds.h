#pragma once
// The desktop's event sounds played through libcanberra: a sound name is
// mapped to its freedesktop sound-theme event id (SystemSounds::themeEventId:
// "Glass" → "message", "Hero" → "complete") and handed to the sound server
// without waiting. An unknown name, a theme without the event, or no sound
// server plays nothing.
#include "kit/core/feedback.h"

struct ca_context;

namespace sorvel::kit {

class CanberraSounds final : public NamedSounds {
 public:
  CanberraSounds();
  ~CanberraSounds() override;
  CanberraSounds(const CanberraSounds&) = delete;
  CanberraSounds& operator=(const CanberraSounds&) = delete;

  void play(const QString& name) override;

 private:
  ca_context* context_ = nullptr;
  bool failed_ = false;
};

}  // namespace sorvel::kit
