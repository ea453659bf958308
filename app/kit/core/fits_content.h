#pragma once
// How tall a scrolling page is: as tall as its content, rounded up to the
// next whole pixel, at most `max`; taller content scrolls inside that.
//
// The page starts without a height (it lays out at its natural height); the
// first measurement fixes it, and a later measurement changes it only when
// its rounded value differs from the stored one by a whole pixel or more,
// so the window does not follow sub-pixel jitter of its content.
#include <optional>

namespace sorvel::kit {

class FitsContent {
 public:
  explicit FitsContent(int max) : max_(max) {}

  // A new measurement of the content's height; true when the stored height
  // changed.
  bool measure(double contentHeight);
  // The stored height (the rounded content height), none before the first
  // measurement.
  std::optional<int> height() const { return height_; }
  // The page's height: min(max, stored height), none while nothing is stored.
  std::optional<int> frameHeight() const;
  int max() const { return max_; }

 private:
  int max_;
  std::optional<int> height_;
};

}  // namespace sorvel::kit
