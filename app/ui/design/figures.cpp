/*
 * Widgets that show byte counts and progress, with numbers that roll between values.
 * `RollingFigure` sits on a host widget and drives its animated value, jumping straight to the
 * target when motion is reduced, when a snapshot is requested, or while the host is hidden.
 * `BigNumber` and `CountingBytes` paint the rolling value, rounded to whole bytes by `figureBytes`
 * and formatted by `kit::ByteFormat`. What they expose to assistive technology comes from the
 * target value, not the current frame. `WorldProgressBar` eases a fraction clamped to 0…1 and
 * paints it as a gradient capsule on a track.
 */
#include "ui/design/figures.h"

#include <QChildEvent>
#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QRegularExpression>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <limits>

#include "kit/core/byte_format.h"
#include "kit/core/run_switches.h"
#include "ui/design/drawing.h"
#include "ui/design/kit_icon.h"
#include "ui/design/live_clock.h"

namespace sorvel::design {

namespace {

// The widest texts a figure's number and unit can take, so a rolling
// figure never outgrows the room it was given.
double widestNumber() {
  // Measures the two sample texts given here in the number type; `BigNumber::sizeHint` reserves
  // that much, so its hint does not follow the value.
  return std::max({KitText(QStringLiteral("888"), KitType::number).width(),
                   KitText(QStringLiteral("88,8"), KitType::number).width()});
}
double widestUnit() {
  double w = 0;
  for (const char* unit : {"B", "KB", "MB", "GB", "TB"})
    w = std::max(w, KitText(QString::fromLatin1(unit), KitType::title).width());
  return w;
}
constexpr double rowSpacing = 8, captionSpacing = 4;
}  // namespace

// NaN, infinities, zero and negatives all give 0. Otherwise the value is rounded to the nearest
// byte, so 1023.6 gives 1024, and anything at 2^64 or above saturates at the largest value.
std::uint64_t figureBytes(double value) {
  if (!std::isfinite(value) || value <= 0) return 0;
  const double rounded = std::round(value);
  // 2^64 is exactly representable; anything from there on is too large.
  if (rounded >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(rounded);
}

// RollingFigure

RollingFigure::RollingFigure(QWidget* host, double value, std::function<void()> changed)
    : QObject(host), host_(host), value_(value, std::move(changed)) {}

bool RollingFigure::still() { return LiveClock::reduceMotion() || kit::RunSwitches::snapshotRequested(); }

void RollingFigure::jumpTo(double value) {
  value_.jumpTo(value);
  tell();
}

// A hidden host jumps, because no one would see the roll. An unchanged target starts nothing, so a
// roll already running keeps going.
void RollingFigure::rollTo(double value, const Animation& animation) {
  // A count-up still running turns towards the new number from where it is.
  if (still() || !host_->isVisible())
    value_.jumpTo(value);
  else if (value != value_.target())
    value_.animateTo(value, animation);
  tell();
}

// Replays a roll from `from` up to the value already set. Nothing happens when rolling is off or
// `from` already equals the target.
void RollingFigure::rollFrom(double from, const Animation& animation) {
  if (still() || !host_->isVisible() || from == value_.target()) return;
  const double to = value_.target();
  value_.jumpTo(from);
  value_.animateTo(to, animation);
}

void RollingFigure::tellAs(std::function<QString(double)> words) {
  words_ = std::move(words);
  tell();
}

// Reads the target, not the current frame, so a reader hears the final number rather than one
// caught mid-roll.
void RollingFigure::tell() {
  if (words_) setReaderName(host_, words_(value_.target()));
}

// Only the first call arms the count-up. The filter then waits for the host's next Show.
void RollingFigure::countUpOnShow(const Animation& animation) {
  if (countUp_) return;
  countUp_ = animation;
  host_->installEventFilter(this);
}

// Removes itself on the first Show, so the count-up runs once. A zero figure has nothing to count.
// The event is passed on, not consumed.
bool RollingFigure::eventFilter(QObject* watched, QEvent* event) {
  if (watched == host_ && event->type() == QEvent::Show) {
    host_->removeEventFilter(this);
    const double figure = value_.target();
    if (figure != 0 && !still()) {
      value_.jumpTo(0);
      value_.animateTo(figure, countUp_->delayed(countUp_->delay + entranceDelay(host_)));
    }
  }
  return QObject::eventFilter(watched, event);
}

// BigNumber

BigNumber::BigNumber(std::uint64_t bytes, std::optional<QString> prefix, QString caption, bool countsUp,
                     QWidget* parent)
    : QWidget(parent),
      bytes_(bytes),
      prefix_(std::move(prefix)),
      caption_(std::move(caption)),
      figure_(new RollingFigure(this, static_cast<double>(bytes), [this] { update(); })) {
  installKitAccessibility();
  setAttribute(Qt::WA_TranslucentBackground);
  if (countsUp) figure_->countUpOnShow(Motion::countUp);
}

// Painting reads the rolling value, while `accessibleText` reads `bytes_`, the settled one.
QString BigNumber::numberText() const { return kit::ByteFormat::parts(figureBytes(figure_->value())).value; }
QString BigNumber::unitText() const { return kit::ByteFormat::parts(figureBytes(figure_->value())).unit; }

void BigNumber::setBytes(std::uint64_t bytes) {
  if (bytes == bytes_) return;
  // Announces only when the spoken text changes, not on every byte.
  const QString before = accessibleText();
  bytes_ = bytes;
  figure_->rollTo(static_cast<double>(bytes), Motion::figureRoll);
  updateGeometry();
  if (accessibleText() != before) announceChange(this);
}

// The row is sized for the widest number and unit, so it keeps its width while the figure rolls. A
// longer caption widens it.
QSize BigNumber::sizeHint() const {
  double row = widestNumber() + rowSpacing + widestUnit();
  if (prefix_) row += KitText(*prefix_, KitType::title).width() + rowSpacing;
  const KitText number(QStringLiteral("0"), KitType::number), caption(caption_, KitType::body);
  const double height = number.height() + (caption_.isEmpty() ? 0 : captionSpacing + caption.height());
  return {ceilInt(std::max(row, caption.width())), ceilInt(height)};
}

QString BigNumber::accessibleText() const {
  QString figure = kit::ByteFormat::string(bytes_);
  if (prefix_) figure = *prefix_ + QLatin1Char(' ') + figure;
  return caption_.isEmpty() ? figure : figure + QStringLiteral(", ") + caption_;
}

void BigNumber::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const KitText number(numberText(), KitType::number), unit(unitText(), KitType::title);
  // Prefix, number and unit all share the number's baseline; the caption sits below the number's
  // full height.
  const double baseline = number.ascent();
  double x = 0;
  if (prefix_) {
    const KitText prefix(*prefix_, KitType::title);
    p.setPen(Ink::textSecondary);
    prefix.draw(p, QPointF(x, baseline));
    x += prefix.width() + rowSpacing;
  }
  p.setPen(Ink::textPrimary);
  number.draw(p, QPointF(x, baseline));
  x += number.width() + rowSpacing;
  unit.draw(p, QPointF(x, baseline));
  if (!caption_.isEmpty()) {
    const KitText caption(caption_, KitType::body);
    p.setPen(Ink::textSecondary);
    caption.draw(p, QPointF(0, number.height() + captionSpacing + caption.ascent()));
  }
}

// CountingBytes

CountingBytes::CountingBytes(double value, KitType type, QWidget* parent)
    : QWidget(parent), type_(type), value_(value, [this] { update(); }) {
  installKitAccessibility();
  setAttribute(Qt::WA_TranslucentBackground);
}

void CountingBytes::setValue(double value) {
  const double before = value_.target();
  value_.jumpTo(value);
  updateGeometry();
  toldFrom(before);
}

void CountingBytes::animateTo(double value, const Animation& animation) {
  const double before = value_.target();
  if (LiveClock::reduceMotion())
    value_.jumpTo(value);
  else
    value_.animateTo(value, animation);
  updateGeometry();
  toldFrom(before);
}

// Compares whole bytes, so a change smaller than a rounding step is not announced.
void CountingBytes::toldFrom(double before) {
  if (figureBytes(before) != figureBytes(value_.target())) announceChange(this);
}

QString CountingBytes::text() const { return kit::ByteFormat::string(figureBytes(value_.value())); }

QString CountingBytes::accessibleText() const { return kit::ByteFormat::string(figureBytes(value_.target())); }

QSize CountingBytes::sizeHint() const {
  // Takes the wider of the sample text and the current text, so a larger figure still gets its
  // full width.
  const KitText widest(QStringLiteral("88,8 MB"), type_, true), now(text(), type_, true);
  return {ceilInt(std::max(widest.width(), now.width())), ceilInt(now.height())};
}

QSize CountingBytes::minimumSizeHint() const {
  // Covers both the frame showing now and the target, so neither end of a roll is cut.
  const KitText now(text(), type_, true), to(kit::ByteFormat::string(figureBytes(value_.target())), type_, true);
  return {ceilInt(std::max(now.width(), to.width())), ceilInt(now.height())};
}

void CountingBytes::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const KitText line(text(), type_, true);
  p.setPen(Ink::textPrimary);
  line.draw(p, QPointF(0, (height() - line.height()) / 2 + line.ascent()));
}

// WorldProgressBar

namespace {
// Holds the fraction to 0…1: -0.2 gives 0 and 1.5 gives 1.
double clampFraction(double value) {
  if (!(value > 0)) return 0;  // also not a number
  return std::min(value, 1.0);
}
}  // namespace

WorldProgressBar::WorldProgressBar(double value, const WorldColors& world, QWidget* parent)
    : QWidget(parent), value_(value), world_(world), fraction_(clampFraction(value), [this] { update(); }) {
  installKitAccessibility();
  setAttribute(Qt::WA_TranslucentBackground);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void WorldProgressBar::setValue(double value) {
  const QString before = accessibleValue();
  value_ = value;
  // A hidden bar jumps to the new fill, so it shows the fill at once when it appears.
  if (LiveClock::reduceMotion() || !isVisible())
    fraction_.jumpTo(clampFraction(value));
  else
    fraction_.animateTo(clampFraction(value), Motion::progress);
  if (accessibleValue() != before) announceChange(this);
}

void WorldProgressBar::setWorld(const WorldColors& world) {
  world_ = world;
  update();
}

// Never narrower than `barHeight`, so even an empty bar shows a round end of fill.
double WorldProgressBar::fillWidth() const { return std::max(barHeight, width() * fraction_.value()); }

namespace {
// Whole percents reached, from the clamped value: 0.29 reads 29 (not a
// binary-rounding 28) and 1.5 reads 100, as full as the fill.
int wholePercent(double value) { return static_cast<int>(std::floor(clampFraction(value) * 100 + 1e-9)); }
}  // namespace

QString WorldProgressBar::accessibleValue() const {
  return QString::number(wholePercent(value_)) + QStringLiteral(" %");
}

std::optional<AccessibleRange> WorldProgressBar::accessibleRange() const {
  return AccessibleRange{static_cast<double>(wholePercent(value_)), 0, 100};
}

void WorldProgressBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The track is centred vertically. The gradient spans only the filled part, so its far colour
  // always sits at the fill's leading edge.
  const QRectF track(0, (height() - barHeight) / 2, width(), barHeight);
  p.fillPath(capsule(track), Ink::surfaceSelected);
  const QRectF fill(track.left(), track.top(), std::min(fillWidth(), track.width()), barHeight);
  QLinearGradient gradient(fill.topLeft(), fill.topRight());
  gradient.setColorAt(0, world_.from);
  gradient.setColorAt(1, world_.glow);
  p.fillPath(capsule(fill), gradient);
}

}  // namespace sorvel::design

#include "moc_figures.cpp"
