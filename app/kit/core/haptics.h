#pragma once
// The haptic feedback that ends a destructive job (the level-change
// pattern). Linux desktops have no trackpad haptics to drive, so `NoHaptics`
// performs nothing there; a platform with haptics implements `Haptics`
// behind the same call. Tests count calls with `HapticLog`.
namespace sorvel::kit {

class Haptics {
 public:
  virtual ~Haptics() = default;
  // The level-change pattern, performed now.
  virtual void levelChange() = 0;
};

class NoHaptics final : public Haptics {
 public:
  void levelChange() override {}
};

class HapticLog final : public Haptics {
 public:
  void levelChange() override { ++performed; }
  int performed = 0;
};

}  // namespace sorvel::kit
