#include "kit/spacemap/sunburst_geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sorvel::kit {

namespace {
constexpr double fullTurn = 2 * std::numbers::pi;
constexpr unsigned white = 0xFFFFFF;

double total(std::uint64_t bytes) { return bytes <= 1 ? 1.0 : static_cast<double>(bytes); }
}  // namespace

SunburstRadii SunburstRadii::forSide(double side) { return {0.2 * side, 0.36 * side, 0.49 * side}; }

unsigned sunburstColor(const LensNode& child, std::size_t index) {
  return child.isOther() ? white : SunburstLayout::palette[index % SunburstLayout::palette.size()];
}

double sunburstShare(std::uint64_t bytes, std::uint64_t parentBytes) {
  return static_cast<double>(bytes) / total(parentBytes);
}

double sunburstProgress(double seconds) {
  const double t = std::clamp(seconds / sunburstUnfold, 0.0, 1.0);
  return 1 - std::pow(1 - t, 3);
}

SunburstLayout::SunburstLayout(const LensNode& node) {
  const double whole = total(node.bytes);
  double a = 0;
  for (std::size_t i = 0; i < node.children.size(); ++i) {
    const LensNode& child = node.children[i];
    const unsigned rgb = sunburstColor(child, i);
    const double span = static_cast<double>(child.bytes) / whole * fullTurn;
    ring_[0].push_back(static_cast<std::uint32_t>(slices_.size()));
    slices_.push_back({&child, a, a + span, 1, rgb, child.isOther() ? otherInnerOpacity : 1.0});
    double b = a;
    for (const LensNode& g : child.children) {
      const double gSpan = span * static_cast<double>(g.bytes) / total(child.bytes);
      ring_[1].push_back(static_cast<std::uint32_t>(slices_.size()));
      if (g.isOther())
        slices_.push_back({&g, b, b + gSpan, 2, white, otherOuterOpacity});
      else
        slices_.push_back({&g, b, b + gSpan, 2, rgb, outerOpacity});
      b += gSpan;
    }
    a += span;
  }
}

SunburstHit SunburstLayout::hit(QPointF offset, const SunburstRadii& radii) const {
  SunburstHit out;
  const double d = std::hypot(offset.x(), offset.y());
  if (d < radii.inner) {
    out.where = SunburstHit::Where::hole;
    return out;
  }
  if (d >= radii.outer) return out;
  out.where = SunburstHit::Where::ring;
  out.ring = d < radii.middle ? 1 : 2;
  double theta = std::atan2(offset.y(), offset.x()) + std::numbers::pi / 2;
  if (theta < 0) theta += fullTurn;
  out.angle = theta;

  // Within a ring the slices follow each other without overlapping: the one
  // holding θ is the last to start at or before it, empty slices skipped.
  const auto& ring = ring_[static_cast<std::size_t>(out.ring - 1)];
  auto it = std::upper_bound(ring.begin(), ring.end(), theta,
                             [this](double t, std::uint32_t index) { return t < slices_[index].start; });
  while (it != ring.begin()) {
    const SunburstSlice& s = slices_[*--it];
    if (s.end <= s.start) continue;
    if (theta < s.end) out.slice = &s;
    break;
  }
  return out;
}

}  // namespace sorvel::kit
