#include "ui/design/aura.h"

#include <QPainter>
#include <QRandomGenerator>
#include <QWidget>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <vector>

#include "kit/core/kit_clock.h"
#include "kit/core/run_switches.h"
#include "ui/design/drawing.h"
#include "ui/design/live_clock.h"

namespace sorvel::design {

namespace {

AuraColor auraColor(const QColor& c) {
  const QColor rgb = c.toRgb();
  return {rgb.redF(), rgb.greenF(), rgb.blueF(), 1.0f};
}

std::optional<quint32>& seedOverride() {
  static std::optional<quint32> seed;
  return seed;
}

// The program's maths, on the CPU, in float as the GPU computes it.
inline float fract(float x) { return x - std::floor(x); }
inline float mixf(float a, float b, float w) { return a + (b - a) * w; }
inline float smooth(float a, float b, float x) {
  const float s = std::clamp((x - a) / (b - a), 0.0f, 1.0f);
  return s * s * (3 - 2 * s);
}
inline float hash(float x, float y) { return fract(std::sin(x * 127.1f + y * 311.7f) * 43758.5453f); }
// floor(x) as an integer, for an x well inside the integers' range.
inline int floorInt(float x) {
  const int i = static_cast<int>(x);
  return x < static_cast<float>(i) ? i - 1 : i;
}

// The hashes of one octave's lattice for one frame: neighbouring pixels
// share most of their corners, so a frame hashes each corner once rather
// than once per pixel and octave.
class Lattice {
 public:
  // Widens the lattice to the cell of (x, y) and its far corners.
  void cover(float x, float y) {
    const int ix = floorInt(x), iy = floorInt(y);
    x0_ = std::min(x0_, ix), y0_ = std::min(y0_, iy);
    x1_ = std::max(x1_, ix + 1), y1_ = std::max(y1_, iy + 1);
  }
  // Hashes every corner covered.
  void fill() {
    if (x1_ < x0_) return;
    width_ = x1_ - x0_ + 1;
    cells_.resize(static_cast<std::size_t>(width_) * static_cast<std::size_t>(y1_ - y0_ + 1));
    float* cell = cells_.data();
    for (int iy = y0_; iy <= y1_; ++iy)
      for (int ix = x0_; ix <= x1_; ++ix) *cell++ = hash(static_cast<float>(ix), static_cast<float>(iy));
  }
  // `noise` at (x, y), with its corners from the lattice: the same numbers.
  float noise(float x, float y) const {
    const int i = floorInt(x), j = floorInt(y);
    const float fx = x - static_cast<float>(i), fy = y - static_cast<float>(j);
    const float ux = fx * fx * (3 - 2 * fx), uy = fy * fy * (3 - 2 * fy);
    const float* corner = &cells_[static_cast<std::size_t>((j - y0_) * width_ + (i - x0_))];
    return mixf(mixf(corner[0], corner[1], ux), mixf(corner[width_], corner[width_ + 1], ux), uy);
  }

 private:
  int x0_ = std::numeric_limits<int>::max(), y0_ = std::numeric_limits<int>::max();
  int x1_ = std::numeric_limits<int>::min(), y1_ = std::numeric_limits<int>::min();
  int width_ = 0;
  std::vector<float> cells_;
};

// `fbm` at each point (xs[i], ys[i]), into `out`: the same numbers, one
// lattice per octave for all of them. Its loops run wider where the
// processor has AVX2 (without fused multiply-adds: the same numbers still).
__attribute__((target_clones("avx2", "default"))) void fbmAll(const std::vector<float>& xs, const std::vector<float>& ys,
                                                            std::vector<float>& out) {
  std::array<Lattice, 5> octaves;
  auto next = [](float& x, float& y) {
    const float nx = 1.6f * x - 1.2f * y + 3.1f, ny = 1.2f * x + 1.6f * y + 3.1f;
    x = nx, y = ny;
  };
  for (std::size_t i = 0; i < xs.size(); ++i) {
    float x = xs[i], y = ys[i];
    for (Lattice& lattice : octaves) {
      lattice.cover(x, y);
      next(x, y);
    }
  }
  for (Lattice& lattice : octaves) lattice.fill();
  for (std::size_t i = 0; i < xs.size(); ++i) {
    float x = xs[i], y = ys[i], value = 0, amplitude = 0.5f;
    for (const Lattice& lattice : octaves) {
      value += amplitude * lattice.noise(x, y);
      next(x, y);
      amplitude *= 0.5f;
    }
    out[i] = value;
  }
}

}  // namespace

AuraTarget auraTarget(const WorldColors& world, bool busy, bool lifted) {
  return {{auraColor(world.from), auraColor(world.glow), auraColor(world.to)},
          busy,
          lifted,
          static_cast<float>(1 / auraScale)};
}

float auraIntensityLevel(const AuraTarget& target) {
  if (target.busy) return 1.15f;
  return target.lifted ? 1.05f : 0.85f;
}

double auraTickSeconds(double lastTime, double timestamp) {
  if (lastTime == 0) return 1.0 / 30;
  const double d = timestamp - lastTime;
  return d <= 0 ? 0 : std::min(d, 0.1);
}

AuraMotion AuraMotion::start(const AuraTarget& target, float flowStart) {
  AuraMotion m;
  m.flow = flowStart;
  m.colors = target.colors;
  m.intensity = auraIntensityLevel(target);
  return m;
}

double AuraMotion::step(const AuraTarget& target, double timestamp) {
  const double dt = auraTickSeconds(lastTime, timestamp);
  lastTime = timestamp;
  clock += dt;
  flow += static_cast<float>(dt * (target.busy ? 1.0 : 1.0 / 3));
  const float k = static_cast<float>(1 - std::exp(-dt / 0.15));
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < 4; ++i) colors[c][i] += k * (target.colors[c][i] - colors[c][i]);
  intensity += static_cast<float>(1 - std::exp(-dt / 0.12)) * (auraIntensityLevel(target) - intensity);
  return dt;
}

void AuraMotion::jumpTo(const AuraTarget& target) {
  colors = target.colors;
  intensity = auraIntensityLevel(target);
}

bool AuraMotion::settled(const AuraTarget& target) const {
  constexpr float near = 1.0f / 512;
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < 3; ++i)
      if (std::abs(colors[c][i] - target.colors[c][i]) > near) return false;
  return std::abs(intensity - auraIntensityLevel(target)) <= near;
}

AuraUniforms AuraMotion::uniforms(float inner) const {
  const float breath = static_cast<float>((std::sin(2 * M_PI * clock / 4.2) + 1) / 2);
  return {flow, intensity, inner, breath, colors[0], colors[1], colors[2]};
}

float auraFlowStart(std::optional<quint32> seed) {
  if (seed) return static_cast<float>(QRandomGenerator(*seed).bounded(40.0));
  return static_cast<float>(QRandomGenerator::global()->bounded(40.0));
}

void setAuraSeed(std::optional<quint32> seed) { seedOverride() = seed; }

QImage renderAuraCpu(const AuraUniforms& u, int side) {
  QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return {};
  image.fill(0);
  const float turnCos = std::cos(u.flow * 0.22f), turnSin = std::sin(u.flow * 0.22f);
  const float lowest = u.inner - 0.10f;
  // The pixels of the ring: no light inside the orb or beyond the square's
  // circle, which stay clear.
  struct Pixel {
    int x, y;
    float r, tx, ty;
  };
  std::vector<Pixel> pixels;
  pixels.reserve(static_cast<std::size_t>(side) * static_cast<std::size_t>(side));
  for (int y = 0; y < side; ++y) {
    const float py = 1 - 2 * (static_cast<float>(y) + 0.5f) / static_cast<float>(side);
    for (int x = 0; x < side; ++x) {
      const float px = 2 * (static_cast<float>(x) + 0.5f) / static_cast<float>(side) - 1;
      const float r = std::sqrt(px * px + py * py);
      if (r <= lowest || r >= 1) continue;
      pixels.push_back({x, y, r, turnCos * px - turnSin * py, turnSin * px + turnCos * py});
    }
  }
  const std::size_t n = pixels.size();
  std::vector<float> xs(n), ys(n), warps(n), details(n);
  for (std::size_t i = 0; i < n; ++i) xs[i] = 2.2f * pixels[i].tx, ys[i] = 2.2f * pixels[i].ty + 0.15f * u.flow;
  fbmAll(xs, ys, warps);
  for (std::size_t i = 0; i < n; ++i) {
    xs[i] = 3.4f * pixels[i].tx + 1.7f * warps[i] - 0.35f * u.flow;
    ys[i] = 3.4f * pixels[i].ty + 1.7f * warps[i];
  }
  fbmAll(xs, ys, details);
  for (std::size_t i = 0; i < n; ++i) {
    const auto [x, y, r, tx, ty] = pixels[i];
    const float warp = warps[i], detail = details[i];
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    const float outside = std::max(r - u.inner, 0.0f);
    const float ring = std::exp(-outside * (7.0f - 4.5f * detail)) * smooth(u.inner - 0.10f, u.inner + 0.015f, r);
    const float light = ring * (0.35f + 1.1f * detail) * u.intensity * (0.9f + 0.2f * u.breath);
    const float around = 0.5f + 0.5f * std::sin(std::atan2(ty, tx) + 2.4f * warp);
    const float lit = std::clamp(light, 0.0f, 1.0f);
    const float alpha = lit * (1 - smooth(0.72f, 1.0f, r));
    const float a1 = smooth(0, 0.55f, around), a2 = smooth(0.55f, 1, around);
    int out[3];
    for (int c = 0; c < 3; ++c) {
      const float colour = mixf(mixf(u.c0[c], u.c1[c], a1), u.c2[c], a2) + 0.45f * lit * lit * lit;
      out[c] = static_cast<int>(std::lround(std::clamp(colour, 0.0f, 1.0f) * alpha * 255));
    }
    line[x] = qRgba(out[0], out[1], out[2], static_cast<int>(std::lround(alpha * 255)));
  }
  return image;
}

QImage auraStill(const AuraTarget& target, int side) {
  static std::map<std::pair<QByteArray, int>, QImage> stills;
  const QByteArray key(reinterpret_cast<const char*>(&target.colors), sizeof(target.colors));
  const auto k = std::make_pair(key + char(target.busy) + char(target.lifted) +
                                    QByteArray(reinterpret_cast<const char*>(&target.inner), sizeof(float)),
                                side);
  if (auto it = stills.find(k); it != stills.end()) return it->second;
  const AuraUniforms u{7.0f, auraIntensityLevel(target), target.inner, 0.5f,
                       target.colors[0], target.colors[1], target.colors[2]};
  QImage still = renderAuraCpu(u, side);
  if (!still.isNull()) stills[k] = still;
  return still;
}

namespace {
// A premultiplied picture enlarged twice in each direction, smoothly: each
// new pixel mixes the nearest old one (3/4) with its next neighbour on each
// axis (1/4), the bilinear weights of pixel centres.
QImage doubled(const QImage& small) {
  const int w = small.width(), h = small.height();
  QImage big(2 * w, 2 * h, QImage::Format_ARGB32_Premultiplied);
  std::vector<std::uint16_t> across(static_cast<std::size_t>(2 * w) * 4 * static_cast<std::size_t>(h));
  for (int y = 0; y < h; ++y) {
    const uchar* in = small.constScanLine(y);
    std::uint16_t* out = &across[static_cast<std::size_t>(y) * 8 * static_cast<std::size_t>(w)];
    for (int x = 0; x < w; ++x) {
      const uchar* here = in + 4 * x;
      const uchar* before = in + 4 * std::max(x - 1, 0);
      const uchar* after = in + 4 * std::min(x + 1, w - 1);
      for (int c = 0; c < 4; ++c) {
        out[8 * x + c] = static_cast<std::uint16_t>(3 * here[c] + before[c]);
        out[8 * x + 4 + c] = static_cast<std::uint16_t>(3 * here[c] + after[c]);
      }
    }
  }
  const std::size_t row = static_cast<std::size_t>(w) * 8;
  for (int y = 0; y < h; ++y) {
    const std::uint16_t* here = &across[static_cast<std::size_t>(y) * row];
    const std::uint16_t* before = &across[static_cast<std::size_t>(std::max(y - 1, 0)) * row];
    const std::uint16_t* after = &across[static_cast<std::size_t>(std::min(y + 1, h - 1)) * row];
    uchar* top = big.scanLine(2 * y);
    uchar* bottom = big.scanLine(2 * y + 1);
    for (std::size_t i = 0; i < row; ++i) {
      top[i] = static_cast<uchar>((3 * here[i] + before[i] + 8) >> 4);
      bottom[i] = static_cast<uchar>((3 * here[i] + after[i] + 8) >> 4);
    }
  }
  return big;
}
}  // namespace

// OrbAura

OrbAura::OrbAura(QWidget* host, LiveClock* clock, double orbSize)
    : host_(host), clock_(clock), orbSize_(orbSize) {
  motion_ = AuraMotion::start(target_, auraFlowStart(seedOverride()));
  QObject::connect(clock, &LiveClock::movingChanged, host, [this](bool moving) {
    if (moving) motion_.lastTime = 0;  // a resume starts with one frame's step
  });
}

void OrbAura::setTarget(const WorldColors& world, bool busy, bool lifted) {
  const AuraTarget target = auraTarget(world, busy, lifted);
  const bool first = world_ == WorldColors{};
  world_ = world;
  if (target == target_) return;
  target_ = target;
  if (first) motion_.jumpTo(target_);
  // A moving aura eases from what it shows, from its next tick on; a still
  // one shows the new target at its next paint.
  if (!clock_->moving() || frame_.isNull()) frameStale_ = true;
}

OrbAura::Kind OrbAura::kind() const { return kit::RunSwitches::snapshotRequested() ? Kind::still : Kind::live; }

double OrbAura::side() const { return auraScale * orbSize_; }

QImage OrbAura::drawKey(double ratio) {
  if (!clock_->moving()) motion_.jumpTo(target_);
  // Drawn at half the screen's pixels and enlarged smoothly: the ring is a
  // soft glow, and its finest noise is a few pixels wide.
  return renderAuraCpu(motion_.uniforms(target_.inner),
                       static_cast<int>(auraScale * orbSize_ * ratio * liveAuraScale));
}

void OrbAura::show(const QImage& picture, double ratio) {
  if (picture.isNull()) return;
  frame_ = picture;
  frame_.setDevicePixelRatio(ratio);
  frameStale_ = false;
}

void OrbAura::renderFrame(double ratio) {
  key_ = earlier_ = doubled(drawKey(ratio));  // the small picture is half the screen's pixels
  sinceKey_ = restKeyTicks;  // a tick that mixes draws a second frame first
  show(key_, ratio);
}

void OrbAura::tick() {
  if (kind() != Kind::live) return;
  motion_.step(target_, kit::kitClock().monotonicSeconds());
  const double ratio = host_->devicePixelRatioF();
  if (!motion_.settled(target_) || key_.isNull() || key_.size() != earlier_.size()) {
    renderFrame(ratio);
    return;
  }
  const int keyTicks = target_.busy ? busyKeyTicks : restKeyTicks;
  if (++sinceKey_ >= keyTicks) {
    earlier_ = key_;
    key_ = doubled(drawKey(ratio));
    sinceKey_ = 0;
    if (key_.size() != earlier_.size()) {
      renderFrame(ratio);
      return;
    }
  }
  // From the frame before the last to the last, an equal share per tick,
  // mixed at the screen's pixels: the two frames are enlarged once each.
  const int w = 256 * (sinceKey_ + 1) / keyTicks;
  if (frame_.size() != key_.size() || !frame_.isDetached()) frame_ = QImage(key_.size(), QImage::Format_ARGB32_Premultiplied);
  const int bytes = key_.width() * 4;
  for (int y = 0; y < key_.height(); ++y)
    mixBytes(earlier_.constScanLine(y), key_.constScanLine(y), frame_.scanLine(y), bytes, w);
  show(frame_, ratio);
}

void OrbAura::paint(QPainter& painter, QPointF centre) {
  switch (kind()) {
    case Kind::still: {
      // 2 × 1.9 × the orb's size in pixels, shown at scale 2.
      QImage still = auraStill(target_, static_cast<int>(2 * auraScale * orbSize_));
      still.setDevicePixelRatio(2);
      const double s = still.width() / 2.0;
      painter.drawImage(QRectF(centre.x() - s / 2, centre.y() - s / 2, s, s), still);
      return;
    }
    case Kind::live: {
      const double ratio = painter.device()->devicePixelRatioF();
      if (frame_.isNull() || frameStale_ || frame_.devicePixelRatio() != ratio) renderFrame(ratio);
      const double s = auraScale * orbSize_;
      if (painter.worldTransform().type() <= QTransform::TxTranslate) {
        const double shown = frame_.width() / frame_.devicePixelRatio();  // within a pixel of s
        drawImageInBands(painter, QPointF(centre.x() - shown / 2, centre.y() - shown / 2), frame_);
        return;
      }
      painter.save();
      painter.setRenderHint(QPainter::SmoothPixmapTransform);
      painter.drawImage(QRectF(centre.x() - s / 2, centre.y() - s / 2, s, s), frame_);
      painter.restore();
      return;
    }
  }
}

}  // namespace sorvel::design
