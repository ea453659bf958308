#pragma once
// The orb's aura: a living ring of coloured light behind the action orb,
// born at the orb's edge, flickering with noise, drifting faster while work
// runs, brighter while the pointer is over the orb, breathing slowly.
//
// Each pixel is one function of its place and a few inputs, the maths of a
// fragment program, computed in float on the processor (`renderAuraCpu`):
// the live ring at its own small size (half the screen's pixels, enlarged
// smoothly) and the still picture of a snapshot run at full size. Drawing it
// on the processor loads no graphics driver, which would take tens of
// megabytes and a noticeable part of the start.
//
// `OrbAura` is what the orb paints behind its disc: the live ring, or in a
// snapshot run the still. It animates on the shared live clock of its host
// and eases its colours and brightness toward a new target; once eased, it
// draws a new ring every few ticks only and mixes the last two in between
// (the ring drifts slowly).
//
// Main thread only.
#include <QColor>
#include <QImage>
#include <QObject>
#include <QPointF>
#include <array>
#include <cstddef>
#include <optional>

#include "ui/design/tokens.h"

class QPainter;
class QWidget;

namespace sorvel::design {

class LiveClock;

using AuraColor = std::array<float, 4>;  // red, green, blue in sRGB, and 1

// The ring's inputs, laid out as a fragment program's uniform block.
struct AuraUniforms {
  float flow = 0;       // drift of the noise
  float intensity = 0;  // brightness
  float inner = 0;      // the orb's radius as a fraction of the aura's half-width
  float breath = 0;     // 0 … 1
  AuraColor c0{};       // the world's `from`
  AuraColor c1{};       // its `glow`
  AuraColor c2{};       // its `to`
};
static_assert(sizeof(AuraUniforms) == 64);
static_assert(offsetof(AuraUniforms, flow) == 0 && offsetof(AuraUniforms, intensity) == 4 &&
              offsetof(AuraUniforms, inner) == 8 && offsetof(AuraUniforms, breath) == 12 &&
              offsetof(AuraUniforms, c0) == 16 && offsetof(AuraUniforms, c1) == 32 && offsetof(AuraUniforms, c2) == 48);

// What an aura shows: the world's three colours, whether the orb is busy or
// lifted (hovered or focused), and the orb's share of the aura.
struct AuraTarget {
  std::array<AuraColor, 3> colors{};
  bool busy = false;
  bool lifted = false;
  float inner = 0;
  bool operator==(const AuraTarget&) const = default;
};

// The side of an aura's square: 1.9 × the orb's diameter.
constexpr double auraScale = 1.9;
// The live aura's pixels per screen pixel.
constexpr double liveAuraScale = 0.5;
AuraTarget auraTarget(const WorldColors& world, bool busy, bool lifted);
// 1.15 busy, else 1.05 lifted, else 0.85.
float auraIntensityLevel(const AuraTarget& target);

// The time one tick advances: 1/30 s for the first tick (no previous one),
// nothing when the timestamp is not later than the last, at most 0.1 s.
double auraTickSeconds(double lastTime, double timestamp);

// The animation of one live aura.
struct AuraMotion {
  double lastTime = 0;  // timestamp of the last tick; 0 = none
  double clock = 0;     // animation seconds
  float flow = 0;
  std::array<AuraColor, 3> colors{};
  float intensity = 0;

  // Starts at the target's colours and level, with the flow at `flowStart`.
  static AuraMotion start(const AuraTarget& target, float flowStart);
  // One tick at the monotonic `timestamp`: the flow drifts (1 per second
  // busy, else 1/3), colours ease with a time constant of 0.15 s and the
  // brightness with 0.12 s. Returns the seconds advanced.
  double step(const AuraTarget& target, double timestamp);
  // Takes the target's colours and level at once (a paused aura).
  void jumpTo(const AuraTarget& target);
  // Whether the colours and level have eased to the target's (within what a
  // byte of colour shows).
  bool settled(const AuraTarget& target) const;
  // The breath (0 … 1, a 4.2 s period) and uniforms of the current frame.
  AuraUniforms uniforms(float inner) const;
};

// The flow's random start in [0, 40]: from `seed` when given, else random.
float auraFlowStart(std::optional<quint32> seed);
// Fixes the seed of every aura made from now on (none: random again).
void setAuraSeed(std::optional<quint32> seed);

// One frame on the CPU: side × side premultiplied pixels (B, G, R, A bytes),
// row 0 at the top of the ring.
QImage renderAuraCpu(const AuraUniforms& uniforms, int side);
// The still of a snapshot run: flow 7, breath 0.5, the target's level.
// Kept per target and side once drawn.
QImage auraStill(const AuraTarget& target, int side);

// The aura an orb paints behind its disc. Its host repaints on `clock`.
class OrbAura {
 public:
  OrbAura(QWidget* host, LiveClock* clock, double orbSize);
  void setTarget(const WorldColors& world, bool busy, bool lifted);
  const AuraTarget& target() const { return target_; }
  const WorldColors& world() const { return world_; }
  // Which picture it paints: the living ring, or the still of a snapshot
  // run.
  enum class Kind { live, still };
  Kind kind() const;
  // The square the aura covers: 1.9 × the orb.
  double side() const;
  const AuraMotion& motion() const { return motion_; }
  // The live frame it paints (empty before the first).
  const QImage& frame() const { return frame_; }
  bool settled() const { return motion_.settled(target_); }

  // Advances the live aura by one tick and shows its new frame. Once its
  // colours and brightness have eased to the target, a frame is drawn every
  // few ticks only (`restKeyTicks` of the calm clock at rest, 0.4 s;
  // `busyKeyTicks` of the full-rate clock while busy, 0.1 s) and the ticks
  // between show a mix of the last two: between two drawn frames the ring
  // drifts two pixels or so, which a mix shows as smoothly.
  void tick();
  static constexpr int restKeyTicks = 4;
  static constexpr int busyKeyTicks = 3;
  void paint(QPainter& painter, QPointF centre);

 private:
  // Draws the ring as it is now, at its own small size.
  QImage drawKey(double ratio);
  // Shows `picture`, at the screen's pixels.
  void show(const QImage& picture, double ratio);
  void renderFrame(double ratio);

  QWidget* host_;
  LiveClock* clock_;
  double orbSize_;
  WorldColors world_;
  AuraTarget target_;
  AuraMotion motion_;
  QImage frame_;  // what paints, at the screen's pixels
  bool frameStale_ = true;
  QImage key_, earlier_;  // the last two frames drawn while resting, enlarged
  int sinceKey_ = 0;
};

}  // namespace sorvel::design
