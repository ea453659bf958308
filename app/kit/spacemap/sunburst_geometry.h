#pragma once
// The geometry of the space map's chart, apart from any drawing: a disc with
// a hole and two rings. The inner ring holds the children of the node shown,
// each an arc as wide as its share of the node's bytes; the outer ring holds
// each child's own children inside the child's arc. Angles are radians
// measured clockwise from 12 o'clock, 0 to 2π; children that do not fill the
// node leave an empty stretch before 12 o'clock.
//
// Colours are plain 0xRRGGBB values with an opacity, so that the chart and
// the node list agree on them without this file knowing any painting.
#include <QPointF>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "kit/core/module_models.h"

namespace sorvel::kit {

struct SunburstSlice {
  const LensNode* node = nullptr;  // points into the node the slices were made of
  double start = 0;
  double end = 0;
  int ring = 1;  // 1 inner, 2 outer
  unsigned rgb = 0;
  double opacity = 1;
};

// The radii of the chart for the smaller side of its frame.
struct SunburstRadii {
  double inner = 0;   // the hole
  double middle = 0;  // between the rings
  double outer = 0;   // the chart's edge
  static SunburstRadii forSide(double side);
  // Where each ring is drawn: gaps of 4 (hole to inner ring) and 3 (between
  // the rings) stay empty. For hit tests the gaps belong to the ring outside.
  double innerRingFrom() const { return inner + 4; }
  double outerRingFrom() const { return middle + 3; }
};

// Where a point of the chart lies.
struct SunburstHit {
  enum class Where { hole, ring, outside };
  Where where = Where::outside;
  int ring = 0;                          // for `ring`: 1 or 2
  double angle = 0;                      // for `ring`: clockwise from 12 o'clock
  const SunburstSlice* slice = nullptr;  // for `ring`: the slice there, if any
};

// The slices of one node, ready for drawing and hit tests. Keeps pointers
// into the node: the node must outlive it and stay unchanged.
class SunburstLayout {
 public:
  // The nine colours of the inner ring, by child position modulo nine; the
  // node list's dots and bars use the same.
  static constexpr std::array<unsigned, 9> palette{0x22D3EE, 0x2DD4BF, 0x38BDF8, 0x67E8F9, 0x5EEAD4,
                                                   0x0EA5E9, 0x14B8A6, 0x7DD3FC, 0x99F6E4};
  // White at these opacities for the folded node ("Otros").
  static constexpr double otherInnerOpacity = 0.18;
  static constexpr double otherOuterOpacity = 0.12;
  // A grandchild's opacity of its child's colour.
  static constexpr double outerOpacity = 0.62;
  // Slices narrower than this at the current progress are not drawn.
  static constexpr double thinnest = 0.004;

  SunburstLayout() = default;
  explicit SunburstLayout(const LensNode& node);

  // For each child in order, its inner slice, then its children's outer slices.
  const std::vector<SunburstSlice>& slices() const { return slices_; }

  // What lies at `offset` from the chart's centre. The full angles count,
  // whatever the progress of the unfolding; a slice too thin to draw is
  // still found.
  SunburstHit hit(QPointF offset, const SunburstRadii& radii) const;

 private:
  std::vector<SunburstSlice> slices_;
  std::array<std::vector<std::uint32_t>, 2> ring_;  // slice indices of each ring, starts ascending
};

// The colour of the child at `index` of its parent: its palette entry, or
// white for the folded node.
unsigned sunburstColor(const LensNode& child, std::size_t index);

// The share of its parent's bytes a child's bar and arc show (the parent's
// bytes taken as 1 when 0 or 1).
double sunburstShare(std::uint64_t bytes, std::uint64_t parentBytes);

// How far the chart has unfolded `seconds` after it appeared: a cubic
// ease-out over 0.9 s, 0 before, 1 from 0.9 s on.
double sunburstProgress(double seconds);

// The unfolding lasts this long; the chart is settled after `settleAfter`.
inline constexpr double sunburstUnfold = 0.9;
inline constexpr double sunburstSettleAfter = 1.0;

}  // namespace sorvel::kit
