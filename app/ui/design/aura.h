#pragma once
// The orb's aura: a living ring of coloured light behind the action orb,
// born at the orb's edge, flickering with noise, drifting faster while work
// runs, brighter while the pointer is over the orb, breathing slowly.
//
// One fragment program draws it, in two ports that compute the same maths:
// GLSL, run through an offscreen OpenGL context and read back into an image
// (`AuraRenderer`, the live picture), and C++ in float (`renderAuraCpu`, the
// still picture of a snapshot run, which needs no GPU). When no OpenGL
// context can be made or the program does not build, there is no renderer for
// the whole run and every orb draws `Aurora`, a turning, breathing, blurred
// ring of the world's colours, instead.
//
// `OrbAura` is what the orb paints behind its disc: the live aura when a
// renderer exists, `Aurora` otherwise, and in a snapshot run the still
// (drawn by the CPU port, so snapshots look the same with and without a GPU).
// It animates on the shared live clock of its host (at most thirty frames a
// second, none while paused) and eases its colours and brightness toward a
// new target.
//
// Main thread only.
#include <QColor>
#include <QImage>
#include <QObject>
#include <QPointF>
#include <array>
#include <cstddef>
#include <memory>
#include <optional>

#include "ui/design/tokens.h"

class QPainter;
class QWidget;

namespace sorvel::design {

class LiveClock;

using AuraColor = std::array<float, 4>;  // red, green, blue in sRGB, and 1

// The program's inputs, laid out as the program's uniform block.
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

// The OpenGL port: one offscreen context and program for the process.
class AuraRenderer {
 public:
  // The renderer, made at the first call; none when the context or the
  // program could not be made (then never again for the run).
  static AuraRenderer* shared();
  // Tests can forbid the renderer, as on a machine without OpenGL; it is
  // then absent until allowed again.
  static void setAllowed(bool allowed);

  // One frame, side × side, or a null image when drawing failed.
  QImage render(const AuraUniforms& uniforms, int side);

  ~AuraRenderer();
  struct Gl;

 private:
  AuraRenderer() = default;
  std::unique_ptr<Gl> gl_;
};

// The fallback without a renderer: a conic gradient of `from`, `glow`, `to`
// round the centre, blurred by 28, breathing between 0.55 and 0.85 opacity
// every 4.2 s (0.7 with motion reduced) and turning once every 18 s (not at
// all with motion reduced).
struct AuroraLook {
  double opacity;
  double degrees;  // clockwise
};
AuroraLook auroraLook(double wallSeconds, bool reduceMotion);
// Paints the fallback filling the square `side` about `centre`.
void paintAurora(QPainter& painter, QPointF centre, double side, const WorldColors& world, double wallSeconds);

// The aura an orb paints behind its disc. Its host repaints on `clock`.
class OrbAura {
 public:
  OrbAura(QWidget* host, LiveClock* clock, double orbSize);
  void setTarget(const WorldColors& world, bool busy, bool lifted);
  const AuraTarget& target() const { return target_; }
  const WorldColors& world() const { return world_; }
  // Which picture it paints.
  enum class Kind { live, still, aurora };
  Kind kind() const;
  // The square the aura covers: 1.9 × the orb, or the orb + 48 for Aurora.
  double side() const;
  const AuraMotion& motion() const { return motion_; }

  // Advances the live aura by one tick and renders its frame.
  void tick();
  void paint(QPainter& painter, QPointF centre);

 private:
  void renderFrame(double ratio);

  QWidget* host_;
  LiveClock* clock_;
  double orbSize_;
  WorldColors world_;
  AuraTarget target_;
  AuraMotion motion_;
  QImage frame_;
  bool frameStale_ = true;
};

}  // namespace sorvel::design
