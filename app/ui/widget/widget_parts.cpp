/*
 * Builds the parts of the widget's tiles and detail pages: figure text that fits itself and can
 * roll between values, glowing status words, tiles with an icon, title, figure, detail and
 * optional footer, tip cards, detail headers, and process rows and lists. A changed word reaches
 * the screen through fadeChange or through FitText's roll. A changed FitText or GlowText word is
 * also passed to announceChange. Tiles and tip cards paint their surface through surface_.paint,
 * given the values their look depends on (hover, or world). ProcessList shows at most six
 * ProcessRow widgets and keeps each one by process id, so a sample that only reorders processes
 * moves rows instead of recreating them.
 */
#include "ui/widget/widget_parts.h"

#include <QBoxLayout>
#include <QEnterEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QShortcut>
#include <cmath>
#include <map>

#include "kit/core/desktop_entry.h"
#include "kit/core/motion_preference.h"
#include "ui/design/bleed.h"
#include "ui/design/choreography.h"
#include "ui/design/drawing.h"
#include "ui/design/file_icons.h"
#include "ui/design/hero_art.h"
#include "ui/design/kit_icon.h"
#include "ui/design/row_focus.h"
#include "ui/design/small_spinner.h"

namespace sorvel::widget {

namespace Ink = design::Ink;
using design::KitType;
namespace WT = kit::WidgetTexts;

namespace {
using design::ceilInt;
}  // namespace

// Maps a detail tone to its ink. The return after the switch covers a value outside the listed
// enumerators.
QColor toneColor(WT::Tone tone) {
  switch (tone) {
    case WT::Tone::secondary:
      return Ink::textSecondary;
    case WT::Tone::tertiary:
      return Ink::textTertiary;
    case WT::Tone::warning:
      return Ink::warning;
    case WT::Tone::danger:
      return Ink::danger;
  }
  return Ink::textSecondary;
}

// FitText

FitText::FitText(QString text, KitType type, QColor color, double minScale, QWidget* parent)
    : QWidget(parent),
      text_(std::move(text)),
      type_(type),
      color_(std::move(color)),
      minScale_(minScale),
      roll_(1, [this] {
        // A roll's tail moves the figures by slivers of a pixel and their
        // opacity by less than a grey level: only a step of a quarter device
        // pixel or of one level, or the end, is drawn.
        const double step = std::min(1.0 / 255, 0.25 / std::max(1.0, height() * paintedRatio_));
        // The repaint threshold is the smaller of one grey level and a quarter device pixel of
        // travel. For example, at height 20 and ratio 2 that is min(1/255 ≈ 0.0039, 0.25 / 40 =
        // 0.00625) = 0.0039. Once the roll stops, the last frame is always drawn.
        if (!roll_.running() || std::abs(roll_.value() - paintedRoll_) >= step) update();
      }) {
  design::installKitAccessibility();
  setAttribute(Qt::WA_TranslucentBackground);
  // It fits itself to less height than its line's, down to its ink's.
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
}

void FitText::setText(const QString& text) {
  // Unchanged text returns before any relayout, repaint or announcement.
  if (text == text_) return;
  text_ = text;
  updateGeometry();
  update();
  design::announceChange(this);
}

void FitText::roll(const QString& text, double numeric) {
  // The figure is stored even when the text has not changed, so the next roll's direction compares
  // against the latest value.
  const double before = numeric_;
  numeric_ = numeric;
  if (text == text_) return;
  const QString old = text_;
  setText(text);
  // There is no roll when the figure is unchanged, the widget is hidden, or motion is instant;
  // jumping to 1 makes paintEvent draw the new text alone.
  if (numeric == before || !isVisible() || instantMotion()) {
    roll_.jumpTo(1);
    return;
  }
  previous_ = old;
  // Travel is +1 for a rising figure: the old tail moves up and out while the new one rises from
  // below. A falling figure moves the other way.
  direction_ = numeric > before ? 1 : -1;
  // Restarting from 0 lets a roll that begins mid-animation start from the text that was just
  // replaced.
  roll_.jumpTo(0);
  roll_.animateTo(1, figureSpring);
}

// Finishing on hide means the text is drawn at rest when the widget shows again.
void FitText::hideEvent(QHideEvent*) { roll_.finish(); }

void FitText::setColor(const QColor& color) {
  if (color == color_) return;
  color_ = color;
  update();
}

QSize FitText::sizeHint() const {
  const design::KitText line(text_, type_, true);
  return {ceilInt(line.width()), ceilInt(line.height())};
}

QSize FitText::minimumSizeHint() const {
  // It shrinks to its smallest scale, then cuts a name at its end (a
  // letter and "…" at the least), and needs the ink's height only (see
  // paintEvent), not the line's leading.
  const design::KitText line(text_, type_, true);
  // The least height is the ink only: cap height plus descent, without the ascent above capitals
  // or the line's leading.
  const double ink = QFontMetricsF(line.font()).capHeight() + line.descent();
  // "W…" measures the narrowest a cut name can be: one wide letter and the ellipsis.
  const double least = design::KitText(QStringLiteral("W…"), type_).width();
  // For example, with minScale 0.7, a 100 px line and a 30 px "W…", the minimum width is min(100,
  // 30) × 0.7 = 21.
  return {ceilInt(std::min(line.width(), least) * minScale_), ceilInt(ink * minScale_)};
}

void FitText::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const design::KitText line(text_, type_, true);
  // Shrinks to fit the width, and the height with the line's own leading
  // left out: the cap height and the descent must show.
  const QFontMetricsF metrics(line.font());
  const double inkHeight = metrics.capHeight() + line.descent();
  // The scale fits the width first (80 px for a 100 px line gives 0.8), then the height against
  // the ink (20 px for 28 px of ink gives 0.714). The result never goes below minScale, so with
  // minScale 0.7 the scale here is 0.714.
  double scale = std::min(1.0, width() / std::max(line.width(), 1.0));
  scale = std::max(minScale_, std::min(scale, height() / std::max(inkHeight, 1.0)));
  p.setPen(color_);
  p.scale(scale, scale);
  // The box height is expressed in scaled units, so the baseline and roll travel are measured in
  // the same coordinates as the drawing.
  const double boxHeight = height() / scale;
  // This centres the ink in the box: the cap height above the baseline and the descent below it
  // are split evenly around the middle.
  const QPointF baseline(0, (boxHeight + metrics.capHeight() - line.descent()) / 2);
  const double t = roll_.value();
  // The roll value and pixel ratio last painted are saved so the roll's tick callback can skip
  // steps too small to see.
  paintedRoll_ = t;
  paintedRatio_ = devicePixelRatioF();
  // At minScale the line can still be wider than the widget; then the text is cut with an ellipsis
  // and drawn without a roll.
  if (line.width() * scale > width()) {
    // Too long even at its smallest (a disk's name): cut at its end.
    design::KitText(design::elidedText(text_, line.font(), width() / scale), type_, true).draw(p, baseline);
    return;
  }
  // With the roll finished, or nothing to roll from, the whole text is drawn in one piece.
  if (t >= 1 || previous_.isEmpty()) {
    line.draw(p, baseline);
    return;
  }
  // The common start stands; the rest of each figure travels one line.
  qsizetype same = 0;
  while (same < text_.size() && same < previous_.size() && text_[same] == previous_[same]) ++same;
  const design::KitText head(text_.left(same), type_, true);
  head.draw(p, baseline);
  const QPointF tail = baseline + QPointF(head.width(), 0);
  const double travel = boxHeight * direction_;
  // The clip hides the travelling tails once they leave the box.
  p.setClipRect(QRectF(0, 0, width() / scale, boxHeight));
  p.setOpacity(std::clamp(1 - t, 0.0, 1.0));
  design::KitText(previous_.mid(same), type_, true).draw(p, tail - QPointF(0, travel * t));
  p.setOpacity(std::clamp(t, 0.0, 1.0));
  design::KitText(text_.mid(same), type_, true).draw(p, tail + QPointF(0, travel * (1 - t)));
}

// GlowText

namespace {
// The glow's blur radius. Its spread sets the room kept on every side.
constexpr double statusGlow = 8;
}

GlowText::GlowText(QString text, QColor color, QWidget* parent)
    : QWidget(parent), text_(std::move(text)), color_(std::move(color)) {
  design::installKitAccessibility();
  setAttribute(Qt::WA_TranslucentBackground);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  // The glow's room on every side, which the words around close up over.
  const int m = static_cast<int>(margin());
  // The bleed lets the glow paint into the space of neighbouring widgets.
  design::setBleed(this, QMargins(m, m, m, m));
}

double GlowText::margin() { return design::blurSpread(statusGlow); }

void GlowText::set(const QString& text, const QColor& color) {
  if (text == text_ && color == color_) return;
  const bool wordChanged = text != text_;
  const auto apply = [&] {
    text_ = text;
    color_ = color;
    updateGeometry();
    update();
  };
  // A colour change alone applies at once, without a fade.
  if (!wordChanged) {
    apply();
    return;
  }
  // A new word fades in place, and assistive technology is told of the change.
  fadeChange(this, contentFade, apply);
  design::announceChange(this);
}

QSize GlowText::sizeHint() const {
  const design::KitText line(text_, KitType::title);
  // The size includes the glow's room on both sides of the line.
  return {ceilInt(line.width() + 2 * margin()), ceilInt(line.height() + 2 * margin())};
}

void GlowText::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const design::KitText line(text_, KitType::title);
  // A word wider than the room left beside the ring is drawn smaller, whole,
  // rather than cut off.
  const double room = width() - 2 * margin();
  // The shrink is anchored at the text's left edge and vertical middle. The room > 0 check keeps a
  // zero or negative scale out.
  if (line.width() > room && room > 0) {
    const double scale = room / line.width();
    p.translate(margin(), height() / 2.0);
    p.scale(scale, scale);
    p.translate(-margin(), -height() / 2.0);
  }
  const QPointF baseline(margin(), margin() + line.ascent());
  QPainterPath word;
  word.addText(baseline, line.font(), text_);
  QColor glow = color_;
  // The glow is the text colour at half opacity, painted under the word's outline.
  glow.setAlphaF(0.5f);
  glow_.paint(p, word, glow, statusGlow);
  p.setPen(color_);
  line.draw(p, baseline);
}

// ChevronButton

ChevronButton::ChevronButton(const QString& tileTitle, QWidget* parent) : KitButton(parent) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setTileTitle(tileTitle);
}

void ChevronButton::setTileTitle(const QString& title) {
  name_ = WT::openAccessibleName(title);
  setToolTip(WT::openTooltip(title));
}

void ChevronButton::setTileHover(double amount) {
  // An equal amount returns early, so a hover animation that settles does not keep repainting the
  // chevron.
  if (amount == tileHover_) return;
  tileHover_ = amount;
  update();
}

void ChevronButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The chevron follows the whole tile's hover, not its own: a 10 pt glyph that blends from
  // tertiary to primary text.
  design::paintGlyph(p, QRectF(rect()), design::KitIcon::mark(design::KitIcon::Mark::chevron).symbol(), 10,
                     QFont::DemiBold, design::mix(Ink::textTertiary, Ink::textPrimary, tileHover_));
}

// WidgetTile

WidgetTile::WidgetTile(const WT::Tile& tile, QWidget* footer, QWidget* parent)
    : QWidget(parent), tile_(tile), footer_(footer), hover_(0, [this] {
        // Each hover tick also passes the amount to the chevron, so both fade together.
        open_->setTileHover(hover_.value());
        update();
      }) {
  setAttribute(Qt::WA_TranslucentBackground);
  setFixedHeight(fixedHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  icon_ = new design::IconTile(design::KitIcon::feature(tile.symbol), design::world(tile.world), 20, this);
  // The disk's title is its volume's name: cut at its end where it has no room.
  title_ = new design::LineText(tile.title, KitType::meta, Ink::textSecondary, Qt::ElideRight, this);
  open_ = new ChevronButton(tile.title, this);
  // The chevron is shown only when the tile has something to open.
  open_->setVisible(tile.opens.has_value());
  connect(open_, &QAbstractButton::clicked, this, &WidgetTile::openClicked);
  value_ = new FitText(tile.value, KitType::title, Ink::textPrimary, 0.7, this);
  // Rolling to the text the tile already shows only records the figure, so the first real change
  // has a direction to roll in.
  value_->roll(tile.value, tile.numeric);
  detail_ = kitLabel(tile.detail, KitType::meta, toneColor(tile.detailTone), this);
  // The footer is reparented here so that resizeEvent can place it.
  if (footer_) footer_->setParent(this);
}

// The column is placed by hand so that it fits the tile's fixed height
// exactly: padding 12, the top row (20), the figure (shrunk to fit 26), the
// detail line and the footer (20) at the foot.
void WidgetTile::resizeEvent(QResizeEvent*) {
  const int pad = 12, w = width() - 2 * pad;
  icon_->setGeometry(pad, pad, 20, 20);
  // The title's width is w minus the icon and its gap (28), minus the chevron and its gap (28)
  // when the chevron shows. For example, a 200 px tile gives w = 176 and a title 120 wide.
  const int openW = open_->isVisible() ? 20 : 0;
  open_->setGeometry(width() - pad - 20, pad, 20, 20);
  title_->setGeometry(pad + 28, pad, std::max(0, w - 28 - (openW ? openW + 8 : 0)), 20);
  // The figure sits 2 below the 20 px top row.
  value_->setGeometry(pad, pad + 20 + 2, w, valueHeight);
  const int detailTop = pad + 20 + 2 + valueHeight;
  // The detail line fills the space between the figure and the footer's top.
  detail_->setGeometry(pad, detailTop, w, footerTop - detailTop);
  if (footer_) footer_->setGeometry(pad, footerTop, w, footerHeight);
}

void WidgetTile::setTile(const WT::Tile& tile) {
  if (tile == tile_) return;
  if (tile.symbol != tile_.symbol) icon_->setIcon(design::KitIcon::feature(tile.symbol));
  if (tile.world != tile_.world) icon_->setWorld(design::world(tile.world));
  if (tile.title != tile_.title) {
    title_->setText(tile.title);
    open_->setTileTitle(tile.title);
  }
  // isVisibleTo reads the chevron's own flag even while the tile is hidden. The layout is redone
  // by hand because resizeEvent is the tile's only layout.
  if (open_->isVisibleTo(this) != tile.opens.has_value()) {
    open_->setVisible(tile.opens.has_value());
    resizeEvent(nullptr);
  }
  value_->roll(tile.value, tile.numeric);
  // The detail fades only when its text or tone differs, and its style is set inside the fade so
  // both change together.
  if (tile.detail != tile_.detail || tile.detailTone != tile_.detailTone)
    fadeChange(detail_, figureSpring, [&] {
      detail_->setText(tile.detail);
      design::styleLabel(detail_, KitType::meta, toneColor(tile.detailTone));
    });
  // tile_ is stored last, because each comparison above needs the previous tile.
  tile_ = tile;
}

void WidgetTile::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The hover amount is what surface_ is given; the painter lambda draws a fill and stroke with a
  // 16 px corner radius.
  surface_.paint(painter, *this, {hover_.value()}, [this](QPainter& p) {
    design::paintSurfaceFill(p, QRectF(rect()), false, hover_.value(), 16);
    design::paintSurfaceStroke(p, QRectF(rect()), false, 16);
  });
}

void WidgetTile::enterEvent(QEnterEvent* event) {
  // The hover state is set before easing, then the event goes on to QWidget.
  hovering_ = true;
  easeHover(hover_, true);
  QWidget::enterEvent(event);
}

void WidgetTile::leaveEvent(QEvent* event) {
  hovering_ = false;
  easeHover(hover_, false);
  QWidget::leaveEvent(event);
}

// Artwork

QWidget* makeArtIcon(std::optional<kit::Module> art, kit::Module world, double size, QWidget* parent) {
  // Without a module's art, the tile falls back to the device topic's picture.
  const design::Art picture = art ? design::Art::module(*art) : design::Art::topic(design::Art::Topic::device);
  auto* icon = new design::ArtIcon(picture, design::world(world), size, parent);
  // Fixing the icon at its own hint keeps layouts from stretching the art.
  icon->setFixedSize(icon->sizeHint());
  return icon;
}

// TipCard

TipCard::TipCard(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TranslucentBackground);
  setMinimumHeight(72);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
  row_ = new QHBoxLayout(this);
  row_->setContentsMargins(12, 12, 12, 12);
  row_->setSpacing(12);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  title_ = kitLabel(QString(), KitType::label, Ink::textPrimary, this);
  QFont bold = title_->font();
  bold.setWeight(QFont::DemiBold);
  title_->setFont(bold);
  // An Ignored horizontal policy keeps a long title or body from widening the card; the body wraps
  // instead.
  title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  body_ = kitLabel(QString(), KitType::meta, Ink::textSecondary, this);
  body_->setWordWrap(true);
  body_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Minimum);
  texts->addWidget(title_);
  texts->addWidget(body_);
  row_->addLayout(texts, 1);
}

void TipCard::setTip(const WT::Tip& tip) {
  // The first call always builds, even when the tip equals the default-constructed tip_.
  if (built_ && tip == tip_) return;
  // The art and the action are rebuilt only when the title, art, world or action changes; a
  // body-only change just sets the text.
  const bool replace =
      !built_ || tip.title != tip_.title || tip.art != tip_.art || tip.world != tip_.world || tip.action != tip_.action;
  const auto apply = [&] {
    tip_ = tip;
    title_->setText(tip.title);
    body_->setText(tip.body);
    if (replace) rebuild();
    update();
  };
  // Another title is another tip: it takes the card's place with a fade.
  if (built_ && tip.title != tip_.title)
    fadeChange(this, contentFade, apply);
  else
    apply();
  built_ = true;
}

void TipCard::rebuild() {
  // Deleting a null pointer does nothing, so the first rebuild needs no check.
  delete art_;
  art_ = makeArtIcon(tip_.art, tip_.world, 40, this);
  // The art goes to the row's front, left of the texts, and the action is appended after them.
  row_->insertWidget(0, art_);
  art_->show();
  delete action_;
  action_ = nullptr;
  if (tip_.action) {
    action_ = new TileButton(*tip_.action, Ink::textPrimary, this);
    // tip_.run is read when the click happens, so the button emits the run of the tip shown at
    // that time.
    connect(action_, &QAbstractButton::clicked, this, [this] { emit actionClicked(tip_.run); });
    row_->addWidget(action_);
    action_->show();
  }
}

void TipCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The world is what surface_ is given, so a change of world repaints the card's gradient.
  surface_.paint(painter, *this, {static_cast<double>(tip_.world)}, [this](QPainter& p) {
    const QRectF r(rect());
    const design::WorldColors& w = design::world(tip_.world);
    QColor from = w.from, to = w.to;
    // A diagonal tint of the world's colours, from 0.22 to 0.1 opacity.
    from.setAlphaF(0.22f);
    to.setAlphaF(0.1f);
    QLinearGradient fill(r.topLeft(), r.bottomRight());
    fill.setColorAt(0, from);
    fill.setColorAt(1, to);
    p.fillPath(design::continuousRect(r, 16), fill);
    design::strokeInside(p, r, 16, Ink::stroke, 1);
  });
}

// DetailHeader

DetailHeader::DetailHeader(const QString& title, std::optional<QString> trailing, QWidget* parent) : QWidget(parent) {
  setFixedHeight(fixedHeight);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  back_ = new GlyphButton(design::KitIcon::feature(QStringLiteral("chevron.left")), 12, QFont::DemiBold,
                          QStringLiteral("Volver"), this);
  connect(back_, &QAbstractButton::clicked, this, &DetailHeader::back);
  // Escape goes back while the page is shown (a popup window would close instead).
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  // With WindowShortcut, Escape works from anywhere in the header's window, not only when the back
  // button has focus.
  escape->setContext(Qt::WindowShortcut);
  connect(escape, &QShortcut::activated, back_, &QAbstractButton::click);
  title_ = kitLabel(title, KitType::headline, Ink::textPrimary, this);
  trailing_ = kitLabel(trailing.value_or(QString()), KitType::meta, Ink::textTertiary, this);
  // Without trailing text the label is hidden; the stretch keeps it at the row's right end when
  // shown.
  trailing_->setVisible(trailing.has_value());
  row->addWidget(back_);
  row->addWidget(title_);
  row->addStretch(1);
  row->addWidget(trailing_);
}

void DetailHeader::setTrailing(const std::optional<QString>& trailing) {
  trailing_->setText(trailing.value_or(QString()));
  trailing_->setVisible(trailing.has_value());
}

void DetailHeader::setTitle(const QString& title) { title_->setText(title); }

QLabel* sectionLabel(const QString& text, QWidget* parent) {
  // Section captions are always drawn in upper case, in the meta type.
  return kitLabel(text.toUpper(), KitType::meta, Ink::textTertiary, parent);
}

QWidget* measuringLine(QWidget* parent) {
  auto* line = new QWidget(parent);
  // The 120 px minimum height keeps the page's room while a measurement is pending.
  line->setMinimumHeight(120);
  auto* row = new QHBoxLayout(line);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  row->addStretch(1);
  row->addWidget(new design::SmallSpinner(16, line));
  row->addWidget(kitLabel(QStringLiteral("Midiendo…"), KitType::meta, Ink::textTertiary, line));
  row->addStretch(1);
  return line;
}

QIcon processIcon(const kit::ProcessUsage& process) {
  // A process without an application path gets a null icon, which makes its row draw the gear
  // glyph.
  if (!process.appPath) return {};
  // Entries change rarely; one read per entry file for the program's life.
  static std::map<QString, QIcon> cache;
  auto found = cache.find(*process.appPath);
  if (found != cache.end()) return found->second;
  QIcon icon;
  if (const auto entry = kit::DesktopEntry::read(*process.appPath)) icon = design::namedIcon(entry->icon);
  cache.emplace(*process.appPath, icon);
  return icon;
}

namespace {

// The row's icon: the application's, or the gear glyph.
class RowIcon : public QWidget, public design::KitAccessible {
 public:
  explicit RowIcon(QIcon icon, QWidget* parent) : QWidget(parent), icon_(std::move(icon)) {
    design::installKitAccessibility();
    setFixedSize(24, 24);
    setAttribute(Qt::WA_TranslucentBackground);
  }
  void setIcon(QIcon icon) {
    icon_ = std::move(icon);
    update();
  }
  bool showsGlyph() const { return icon_.isNull(); }
  QAccessible::Role accessibleRole() const override { return QAccessible::Graphic; }
  bool decorative() const override { return true; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!icon_.isNull())
      icon_.paint(&p, rect());
    else
      design::paintGlyph(p, QRectF(rect()), QStringLiteral("gearshape.2"), 14, QFont::Normal, Ink::textTertiary);
  }

 private:
  QIcon icon_;
};

}  // namespace

ProcessRow::ProcessRow(const kit::ProcessUsage& process, const WT::RowFigure& figure, QColor tint, bool offersQuit,
                       QWidget* parent)
    : QWidget(parent), process_(process) {
  setFixedHeight(fixedHeight);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  // The icon comes from processIcon; update() reloads it only when the application path changes.
  icon_ = new RowIcon(processIcon(process), this);
  row->addWidget(icon_);
  // The line and the bar, 2 apart, stand together in the middle of the row.
  auto* column = new QVBoxLayout;
  column->setSpacing(0);
  auto* line = new QHBoxLayout;
  line->setSpacing(8);
  // A program's name may be long: cut at its end where the row ends.
  name_ = new design::LineText(process.name, KitType::label, Ink::textPrimary, Qt::ElideRight, this);
  // Ignored width lets a long name be cut by its elision rather than widen the row.
  name_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  value_ = new RollingLabel(KitType::label, Ink::textSecondary, figureSpring, this);
  value_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  line->addWidget(name_, 1);
  line->addWidget(value_);
  column->addStretch(1);
  column->addLayout(line);
  column->addSpacing(2);
  bar_ = new LevelBar(figure.fraction, std::move(tint), 4, this);
  bar_->setSpring(figureSpring.response, figureSpring.damping);
  // The bar itself lines up with the line above; its glow reaches past.
  const QMarginsF glow = LevelBar::glowMargins();
  // Adding the bar with bleeding margins keeps it aligned with the line above while its glow
  // paints beyond.
  design::addBleeding(column, bar_, glow.toMargins());
  column->addStretch(1);
  row->addLayout(column, 1);
  quitArea_ = new QWidget(this);
  // The quit area keeps 44 × 20 even without a button, so names and figures line up across rows.
  quitArea_->setFixedSize(44, 20);
  auto* quitRow = new QHBoxLayout(quitArea_);
  quitRow->setContentsMargins(0, 0, 0, 0);
  row->addWidget(quitArea_);
  // The constructor ends with the same update every later sample goes through, so the first state
  // uses the same code.
  update(process, figure, offersQuit);
}

void ProcessRow::update(const kit::ProcessUsage& process, const WT::RowFigure& figure, bool offersQuit) {
  if (process.appPath != process_.appPath) static_cast<RowIcon*>(icon_)->setIcon(processIcon(process));
  process_ = process;
  name_->setText(process.name);
  value_->roll(figure.value, figure.fraction);
  bar_->setFraction(figure.fraction);
  // The quit button is created on demand. It is shown explicitly when the row is already visible,
  // because a child added to a visible widget stays hidden until shown.
  if (offersQuit && !quit_) {
    quit_ = new TileButton(QStringLiteral("Salir"), Ink::textPrimary, quitArea_);
    quitArea_->layout()->addWidget(quit_);
    connect(quit_, &QAbstractButton::clicked, this, [this] { emit quitClicked(process_); });
    if (isVisible()) quit_->show();
  } else if (!offersQuit && quit_) {
    // Deleting the button also takes it out of quitArea_'s layout.
    delete quit_;
    quit_ = nullptr;
  }
  if (quit_) {
    quit_->setToolTip(QStringLiteral("Cerrar ") + process.name);
    design::nameItemAction(quit_, process.name);
    // "Salir" may be wider than the empty area it replaces.
    quitArea_->setFixedSize(std::max(44, quit_->sizeHint().width()), 20);
  } else {
    quitArea_->setFixedSize(44, 20);
  }
}

// ProcessList

ProcessList::ProcessList(kit::WidgetModel& widget, QColor tint, Measure measure, QWidget* parent)
    : QWidget(parent),
      widget_(widget),
      tint_(std::move(tint)),
      measure_(std::move(measure)),
      entrance_(new design::ListEntrance(this)) {
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(0, 0, 0, 0);
  waiting_ = measuringLine(this);
  layout_->addWidget(waiting_);
  card_ = new design::SurfaceFrame(16, this);
  cardLayout_ = new QVBoxLayout(card_);
  cardLayout_->setContentsMargins(12, 8, 12, 8);
  cardLayout_->setSpacing(0);
  design::takeListEnds(card_, [this] { return std::vector<QWidget*>(rows_.begin(), rows_.end()); });
  layout_->addWidget(card_);
  card_->hide();
}

void ProcessList::setProcesses(const std::vector<kit::ProcessUsage>& processes) {
  // At most six processes are shown; with none, the measuring line takes the card's place.
  const std::size_t count = std::min<std::size_t>(processes.size(), 6);
  waiting_->setVisible(count == 0);
  card_->setVisible(count != 0);
  // Rows are kept by their process: a sample that only reorders the list
  // moves them (a "Salir" under the pointer stays), and only a process new
  // to the list enters.
  const auto figure = [&](std::size_t i) { return measure_(processes[i], processes.front()); };
  rows_ = keepByIdentity(
      cardLayout_, std::move(rows_), processes, count,
      [](const ProcessRow* row, const kit::ProcessUsage& process) { return row->process().id == process.id; },
      [&](std::size_t i) {
        auto* row = new ProcessRow(processes[i], figure(i), tint_, widget_.offersQuit(processes[i]), card_);
        connect(row, &ProcessRow::quitClicked, this, [this](const kit::ProcessUsage& p) { widget_.quit(p); });
        // New rows enter staggered by their position, offset by 2.
        entrance_->enter(row, static_cast<int>(i) + 2);
        return row;
      },
      [&](ProcessRow* row, std::size_t i) { row->update(processes[i], figure(i), widget_.offersQuit(processes[i])); },
      figureSpring);
}

}  // namespace sorvel::widget

#include "moc_widget_parts.cpp"
