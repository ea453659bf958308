/*
 * Stores a page's height in whole pixels. `measure` rounds up and ignores changes under a pixel,
 * and `frameHeight` caps the stored value at `max`.
 */
#include "kit/core/fits_content.h"

#include <algorithm>
#include <cmath>

namespace sorvel::kit {

bool FitsContent::measure(double contentHeight) {
  if (!std::isfinite(contentHeight) || contentHeight < 0) return false;
  const int watched = static_cast<int>(std::ceil(contentHeight));
  // Before anything is stored, the comparison is against 0, so a first measurement of 0 stores
  // nothing and the height stays none.
  if (std::abs(watched - height_.value_or(0)) < 1) return false;
  height_ = watched;
  return true;
}

std::optional<int> FitsContent::frameHeight() const {
  if (!height_) return std::nullopt;
  return std::min(max_, *height_);
}

}  // namespace sorvel::kit
