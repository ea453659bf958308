#include "ui/design/aura.h"

#include <QConicalGradient>
#include <QHash>
#include <QOffscreenSurface>
#include <QOpenGLBuffer>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QPainter>
#include <QRandomGenerator>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <map>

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
inline float noise(float x, float y) {
  const float ix = std::floor(x), iy = std::floor(y);
  const float fx = x - ix, fy = y - iy;
  const float ux = fx * fx * (3 - 2 * fx), uy = fy * fy * (3 - 2 * fy);
  return mixf(mixf(hash(ix, iy), hash(ix + 1, iy), ux), mixf(hash(ix, iy + 1), hash(ix + 1, iy + 1), ux), uy);
}
inline float fbm(float x, float y) {
  float value = 0, amplitude = 0.5f;
  for (int octave = 0; octave < 5; ++octave) {
    value += amplitude * noise(x, y);
    const float nx = 1.6f * x - 1.2f * y + 3.1f, ny = 1.2f * x + 1.6f * y + 3.1f;
    x = nx, y = ny;
    amplitude *= 0.5f;
  }
  return value;
}

// The same maths in GLSL. Colours are clamped before they are premultiplied:
// the whitening can push a component above 1, and a premultiplied component
// above its alpha is no colour at all (blending turns it into garbage).
const char* const fragmentBody = R"(
uniform float flow;
uniform float intensity;
uniform float inner;
uniform float breath;
uniform vec4 c0;
uniform vec4 c1;
uniform vec4 c2;
varying vec2 uv;

float hash(vec2 p) { return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453); }
float noise(vec2 p) {
  vec2 i = floor(p);
  vec2 f = p - i;
  vec2 u = f * f * (3.0 - 2.0 * f);
  return mix(mix(hash(i), hash(i + vec2(1.0, 0.0)), u.x), mix(hash(i + vec2(0.0, 1.0)), hash(i + vec2(1.0, 1.0)), u.x), u.y);
}
float fbm(vec2 p) {
  float value = 0.0;
  float amplitude = 0.5;
  for (int octave = 0; octave < 5; ++octave) {
    value += amplitude * noise(p);
    p = vec2(1.6 * p.x - 1.2 * p.y + 3.1, 1.2 * p.x + 1.6 * p.y + 3.1);
    amplitude *= 0.5;
  }
  return value;
}
vec2 turn(vec2 p, float a) { return vec2(cos(a) * p.x - sin(a) * p.y, sin(a) * p.x + cos(a) * p.y); }

void main() {
  vec2 p = uv;
  float r = length(p);
  vec2 turned = turn(p, flow * 0.22);
  float warp = fbm(2.2 * turned + vec2(0.0, 0.15 * flow));
  float detail = fbm(3.4 * turned + vec2(1.7 * warp) - vec2(0.35 * flow, 0.0));
  float outside = max(r - inner, 0.0);
  float ring = exp(-outside * (7.0 - 4.5 * detail)) * smoothstep(inner - 0.10, inner + 0.015, r);
  float light = ring * (0.35 + 1.1 * detail) * intensity * (0.9 + 0.2 * breath);
  float around = 0.5 + 0.5 * sin(atan(turned.y, turned.x) + 2.4 * warp);
  vec3 colour = mix(mix(c0.rgb, c1.rgb, smoothstep(0.0, 0.55, around)), c2.rgb, smoothstep(0.55, 1.0, around));
  float lit = clamp(light, 0.0, 1.0);
  colour = clamp(colour + 0.45 * lit * lit * lit, 0.0, 1.0);
  float alpha = lit * (1.0 - smoothstep(0.72, 1.0, r));
  gl_FragColor = vec4(colour * alpha, alpha);
}
)";

const char* const vertexBody = R"(
attribute vec2 corner;
varying vec2 uv;
void main() {
  uv = corner;
  gl_Position = vec4(corner, 0.0, 1.0);
}
)";

bool& rendererAllowed() {
  static bool allowed = true;
  return allowed;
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
  for (int y = 0; y < side; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    const float py = 1 - 2 * (static_cast<float>(y) + 0.5f) / static_cast<float>(side);
    for (int x = 0; x < side; ++x) {
      const float px = 2 * (static_cast<float>(x) + 0.5f) / static_cast<float>(side) - 1;
      const float r = std::sqrt(px * px + py * py);
      // No light inside the orb or beyond the square's circle: clear.
      if (r <= lowest || r >= 1) continue;
      const float tx = turnCos * px - turnSin * py, ty = turnSin * px + turnCos * py;
      const float warp = fbm(2.2f * tx, 2.2f * ty + 0.15f * u.flow);
      const float detail = fbm(3.4f * tx + 1.7f * warp - 0.35f * u.flow, 3.4f * ty + 1.7f * warp);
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

// AuraRenderer

struct AuraRenderer::Gl {
  QOpenGLContext context;
  QOffscreenSurface surface;
  QOpenGLShaderProgram program;
  QOpenGLBuffer corners{QOpenGLBuffer::VertexBuffer};
  std::unique_ptr<QOpenGLFramebufferObject> target;
};

AuraRenderer::~AuraRenderer() {
  if (gl_ && gl_->context.makeCurrent(&gl_->surface)) {
    gl_->target.reset();
    gl_->corners.destroy();
    gl_->program.removeAllShaders();
    gl_->context.doneCurrent();
  }
}

void AuraRenderer::setAllowed(bool allowed) { rendererAllowed() = allowed; }

AuraRenderer* AuraRenderer::shared() {
  static AuraRenderer* renderer = [] () -> AuraRenderer* {
    auto gl = std::make_unique<Gl>();
    if (!gl->context.create()) return nullptr;
    gl->surface.setFormat(gl->context.format());
    gl->surface.create();
    if (!gl->surface.isValid() || !gl->context.makeCurrent(&gl->surface)) return nullptr;
    const QByteArray header = gl->context.isOpenGLES() ? "#version 100\nprecision highp float;\n" : "#version 120\n";
    const bool built = gl->program.addShaderFromSourceCode(QOpenGLShader::Vertex, header + vertexBody) &&
                       gl->program.addShaderFromSourceCode(QOpenGLShader::Fragment, header + fragmentBody);
    gl->program.bindAttributeLocation("corner", 0);
    if (!built || !gl->program.link()) {
      gl->context.doneCurrent();
      return nullptr;
    }
    static const float corners[8] = {-1, -1, 1, -1, -1, 1, 1, 1};
    if (!gl->corners.create() || !gl->corners.bind()) {
      gl->context.doneCurrent();
      return nullptr;
    }
    gl->corners.allocate(corners, sizeof(corners));
    gl->corners.release();
    gl->context.doneCurrent();
    auto* made = new AuraRenderer;
    made->gl_ = std::move(gl);
    return made;
  }();
  return rendererAllowed() ? renderer : nullptr;
}

QImage AuraRenderer::render(const AuraUniforms& u, int side) {
  if (side <= 0 || !gl_->context.makeCurrent(&gl_->surface)) return {};
  if (!gl_->target || gl_->target->size() != QSize(side, side)) {
    gl_->target.reset();
    gl_->target = std::make_unique<QOpenGLFramebufferObject>(side, side);
  }
  QImage frame;
  if (gl_->target->isValid() && gl_->target->bind()) {
    QOpenGLFunctions* f = gl_->context.functions();
    f->glViewport(0, 0, side, side);
    f->glDisable(GL_BLEND);
    f->glClearColor(0, 0, 0, 0);
    f->glClear(GL_COLOR_BUFFER_BIT);
    QOpenGLShaderProgram& program = gl_->program;
    program.bind();
    program.setUniformValue("flow", u.flow);
    program.setUniformValue("intensity", u.intensity);
    program.setUniformValue("inner", u.inner);
    program.setUniformValue("breath", u.breath);
    program.setUniformValue("c0", u.c0[0], u.c0[1], u.c0[2], u.c0[3]);
    program.setUniformValue("c1", u.c1[0], u.c1[1], u.c1[2], u.c1[3]);
    program.setUniformValue("c2", u.c2[0], u.c2[1], u.c2[2], u.c2[3]);
    gl_->corners.bind();
    program.enableAttributeArray(0);
    program.setAttributeBuffer(0, GL_FLOAT, 0, 2);
    f->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    program.disableAttributeArray(0);
    gl_->corners.release();
    program.release();
    // Read back with row 0 at the top (uv.y = +1), as the CPU port draws.
    frame = gl_->target->toImage(true).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    gl_->target->release();
  }
  gl_->context.doneCurrent();
  return frame;
}

// Aurora

AuroraLook auroraLook(double wallSeconds, bool reduceMotion) {
  if (reduceMotion) return {0.7, 0};
  const double breath = (std::sin(2 * M_PI * wallSeconds / 4.2) + 1) / 2;
  return {0.55 + 0.3 * breath, std::fmod(wallSeconds / 18, 1.0) * 360};
}

void paintAurora(QPainter& painter, QPointF centre, double side, const WorldColors& world, double wallSeconds) {
  // The blurred ring is round, so turning it blurred equals blurring it
  // turned: it is blurred once per world, side and screen density.
  const double ratio = painter.device()->devicePixelRatioF();
  const double spread = blurSpread(28);
  static QHash<QString, QImage> rings;
  const QString key = world.from.name() + world.glow.name() + world.to.name() + QString::number(side) + ':' +
                      QString::number(ratio);
  QImage ring = rings.value(key);
  if (ring.isNull()) {
    const double extent = side + 2 * spread;
    ring = QImage(QSize(static_cast<int>(std::ceil(extent * ratio)), static_cast<int>(std::ceil(extent * ratio))),
                  QImage::Format_ARGB32_Premultiplied);
    ring.fill(Qt::transparent);
    {
      QPainter p(&ring);
      p.setRenderHint(QPainter::Antialiasing);
      p.scale(ratio, ratio);
      const QPointF c(extent / 2, extent / 2);
      // Clockwise from 3 o'clock: from, glow, to, from (Qt's conical
      // gradients run counter-clockwise, so the stops are mirrored).
      QConicalGradient g(c, 0);
      g.setColorAt(0, world.from);
      g.setColorAt(1.0 / 3, world.to);
      g.setColorAt(2.0 / 3, world.glow);
      g.setColorAt(1, world.from);
      p.setPen(Qt::NoPen);
      p.setBrush(g);
      p.drawEllipse(c, side / 2, side / 2);
    }
    ring = blurred(ring, 28 * ratio);
    ring.setDevicePixelRatio(ratio);
    rings.insert(key, ring);
  }
  const AuroraLook look = auroraLook(wallSeconds, LiveClock::reduceMotion());
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.setOpacity(painter.opacity() * look.opacity);
  painter.translate(centre);
  painter.rotate(look.degrees);
  const double extent = side + 2 * spread;
  painter.drawImage(QRectF(-extent / 2, -extent / 2, extent, extent), ring);
  painter.restore();
}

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
  frameStale_ = true;
}

OrbAura::Kind OrbAura::kind() const {
  if (kit::RunSwitches::snapshotRequested()) return Kind::still;
  return AuraRenderer::shared() ? Kind::live : Kind::aurora;
}

double OrbAura::side() const { return kind() == Kind::aurora ? orbSize_ + 48 : auraScale * orbSize_; }

void OrbAura::renderFrame(double ratio) {
  AuraRenderer* renderer = AuraRenderer::shared();
  if (!renderer) return;
  if (!clock_->moving()) motion_.jumpTo(target_);
  const int pixels = static_cast<int>(auraScale * orbSize_ * ratio);
  QImage frame = renderer->render(motion_.uniforms(target_.inner), pixels);
  if (frame.isNull()) return;  // drawing failed: the next tick tries again
  frame.setDevicePixelRatio(ratio);
  frame_ = frame;
  frameStale_ = false;
}

void OrbAura::tick() {
  if (kind() != Kind::live) return;
  motion_.step(target_, kit::kitClock().monotonicSeconds());
  renderFrame(host_->devicePixelRatioF());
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
      painter.save();
      painter.setRenderHint(QPainter::SmoothPixmapTransform);
      painter.drawImage(QRectF(centre.x() - s / 2, centre.y() - s / 2, s, s), frame_);
      painter.restore();
      return;
    }
    case Kind::aurora:
      paintAurora(painter, centre, side(), world_, clock_->wallTime());
      return;
  }
}

}  // namespace sorvel::design
