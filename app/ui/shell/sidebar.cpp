#include "ui/shell/sidebar.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QSvgRenderer>
#include <cmath>

#include "kit/core/run_switches.h"
#include "ui/design/drawing.h"
#include "ui/design/hero_art.h"
#include "ui/design/kit_type.h"
#include "ui/design/leaving_focus.h"
#include "ui/design/live_clock.h"
#include "ui/design/tokens.h"
#include "ui/shell/sidebar_icons.h"

namespace sorvel::shell {
namespace {

// The column's insets and the rows' places.
constexpr int columnPadding = 12;
constexpr int brandTop = 44;
constexpr int brandSize = 28;
constexpr int brandBelow = 16;
constexpr int itemSpacing = 4;
constexpr int firstRowY = brandTop + brandSize + brandBelow + itemSpacing;
constexpr int pillBelow = 16;
constexpr double rowRadius = 12;

QString statusWord(std::optional<kit::HealthStatus> status) {
  return status ? kit::title(*status) : QStringLiteral("…");
}

// A mark growing in from (and shrinking away to) this share of its size.
constexpr double badgeFromScale = 0.4;

// Over the rows and transparent to the pointer: the rows' badges, which
// reach past a row's top edge into the space above it.
class BadgeLayer : public QWidget {
 public:
  BadgeLayer(const std::vector<SidebarRow*>& rows, QWidget* parent)
      : QWidget(parent), rows_(rows), clock_(new design::LiveClock(this)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    clock_->setWanted(false);
  }
  // The spinners' clock: it moves while a spinner is wanted and may turn.
  design::LiveClock* clock() const { return clock_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    for (const SidebarRow* row : rows_) {
      if (!row->drawsBadge()) continue;
      p.setOpacity(row->isEnabled() ? 1.0 : 0.4);
      row->paintBadge(p, QPointF(row->pos()) + row->iconRect().topRight(), clock_->wallTime());
    }
  }

 private:
  const std::vector<SidebarRow*>& rows_;
  design::LiveClock* clock_;
};

}  // namespace

// ---- Health pill ----------------------------------------------------------

HealthPill::HealthPill(QWidget* parent) : QWidget(parent) {
  design::installKitAccessibility();
  setFixedHeight(height);
}

void HealthPill::setStatus(std::optional<kit::HealthStatus> status) {
  if (status == status_) return;
  status_ = status;
  updateGeometry();
  update();
  design::announceChange(this);
}

QString HealthPill::text() const { return QStringLiteral("Salud: ") + statusWord(status_); }

QColor HealthPill::dotColor() const {
  return status_ ? design::Palette::healthColor(*status_) : design::Ink::textTertiary;
}

QSize HealthPill::sizeHint() const {
  const design::KitText t(text(), design::KitType::meta);
  return {static_cast<int>(std::ceil(12 + 8 + 8 + t.width() + 12)), height};
}

void HealthPill::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.fillPath(design::capsule(r), design::Ink::surface);
  p.setPen(QPen(design::Ink::stroke, 1));
  p.drawPath(design::capsule(r));
  const QPointF dot(12 + 4, height / 2.0);
  QColor glow = dotColor();
  glow.setAlphaF(glow.alphaF() * 0.8f);
  QPainterPath circle;
  circle.addEllipse(dot, 4, 4);
  design::paintBlurredShape(p, circle, glow, 4, {});
  p.fillPath(circle, dotColor());
  const design::KitText t(text(), design::KitType::meta);
  p.setPen(design::Ink::textSecondary);
  t.draw(p, QPointF(12 + 8 + 8, (height + t.ascent() - t.descent()) / 2.0));
}

// ---- Row ------------------------------------------------------------------

SidebarRow::SidebarRow(kit::Module module, QWidget* parent)
    : KitButton(parent),
      module_(module),
      presence_(0,
                [this] {
                  // A mark that has gone is forgotten.
                  if (!badge_ && !presence_.running() && presence_.value() <= 0) drawn_.reset();
                  emit badgeRedraw();
                }),
      arc_(0, [this] { emit badgeRedraw(); }),
      hover_(0, [this] { update(); }) {
  setText(kit::modules::title(module));
  // A click leaves the focus on the row clicked; Tab stops on the selected
  // row alone (`setSelectedRow`), so the column is one stop.
  setFocusPolicy(Qt::ClickFocus);
  setFixedHeight(rowHeight);
  if (auto key = kit::modules::shortcut(module)) setToolTip(QStringLiteral("Ctrl+") + *key);
}

void SidebarRow::keyPressEvent(QKeyEvent* event) {
  // The arrows are the column's (Up and Down choose a row), not a button's
  // way of moving the focus on.
  switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right: event->ignore(); return;
    default: KitButton::keyPressEvent(event);
  }
}

void SidebarRow::setSelectedRow(bool selected) {
  if (selected == selected_) return;
  selected_ = selected;
  setFocusPolicy(selected ? Qt::StrongFocus : Qt::ClickFocus);
  update();
  design::announceSelected(this);
}

void SidebarRow::setBadge(std::optional<kit::SidebarBadge> badge) {
  if (badge == badge_) return;
  const bool hadProgress = drawsBadge() && drawn_->progress;
  const QString said = accessibleDescription();
  badge_ = badge;
  if (badge) {
    drawn_ = badge;
    // Only a progress that changes eases; a new mark or the spinner shows its arc at once.
    if (hadProgress && badge->progress)
      moveTo(arc_, badgeArc(*badge), design::Motion::progress);
    else
      arc_.jumpTo(badgeArc(*badge));
  }
  moveTo(presence_, badge ? 1 : 0, design::Motion::press);
  emit badgeRedraw();
  // A busy badge's progress moves many times a run; its word seldom does.
  if (accessibleDescription() != said) design::announceDescription(this);
}

void SidebarRow::lookChanged() {
  design::animateIfShown(hover_, hovering() ? 1 : 0, design::Motion::hover, this);
  update();
}

double SidebarRow::hoverFill() const {
  if (selected_ || !isEnabled()) return 0;
  return isDown() ? 1 : hover_.value();
}

void SidebarRow::moveTo(design::AnimatedValue& value, double target, const design::Animation& animation) {
  if (kit::RunSwitches::snapshotRequested())
    value.jumpTo(target);
  else
    design::animateIfShown(value, target, animation, this);
}

design::FocusRing SidebarRow::focusRing() const { return {QRectF(rect()), rowRadius}; }

QRectF SidebarRow::iconRect() const { return {8, (rowHeight - iconSize) / 2.0, iconSize, iconSize}; }

double SidebarRow::badgeArc(const kit::SidebarBadge& badge) {
  if (!badge.progress) return 0.3;
  return std::max(std::min(*badge.progress, 1.0), 0.04);
}

double SidebarRow::spinnerAngle(double seconds) { return std::fmod(seconds * 300.0, 360.0); }

QString SidebarRow::accessibleValue() const {
  QStringList parts;
  if (selected_) parts << QStringLiteral("Seleccionado");
  if (const QString badge = accessibleDescription(); !badge.isEmpty()) parts << badge;
  return parts.join(QStringLiteral(", "));
}

QString SidebarRow::accessibleDescription() const {
  if (!badge_) return {};
  return badge_->kind == kit::SidebarBadge::Kind::ready ? QStringLiteral("Resultados listos")
                                                        : QStringLiteral("Trabajando");
}

void SidebarRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (!isEnabled()) p.setOpacity(0.4);
  const QRectF shape = QRectF(rect());
  if (const double fill = hoverFill(); fill > 0) {
    QColor hover = design::Ink::surfaceHover;
    hover.setAlphaF(hover.alphaF() * float(fill));
    p.fillPath(design::continuousRect(shape, rowRadius), hover);
  }

  const QRectF icon = iconRect();
  // The module's artwork, drawn once and kept (made ahead where the build
  // made it); its glow reaches past the icon.
  const double ratio = devicePixelRatioF();
  const qint64 artKey = design::ArtCache::generation();
  if (art_.isNull() || art_.devicePixelRatio() != ratio || artKey != artKey_) {
    art_ = SidebarIcons::prepared(module_, ratio);
    if (art_.isNull()) art_ = artPicture(module_, ratio);
    artKey_ = artKey;
  }
  const QSizeF artBox = icon.size() + QSizeF(2, 2) * artMargin;
  p.drawImage(QRectF(icon.center() - QPointF(artBox.width(), artBox.height()) / 2, artBox), art_);

  QFont font = design::kitFont(design::KitType::label);
  font.setWeight(selected_ ? QFont::DemiBold : QFont::Medium);
  p.setFont(font);
  p.setPen(selected_ ? design::Ink::textPrimary : design::Ink::textSecondary);
  const QRectF textRect(icon.right() + 12, 0, width() - icon.right() - 12 - 8, rowHeight);
  p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, text());
}

QImage SidebarRow::artPicture(kit::Module module, double ratio) {
  const QSizeF artBox = QSizeF(iconSize, iconSize) + QSizeF(2, 2) * artMargin;
  return design::artIconPicture(design::Art::module(module), design::world(module), iconSize, artBox, ratio);
}

void SidebarRow::paintBadge(QPainter& p, QPointF corner, double wallSeconds) const {
  if (!drawsBadge()) return;
  const double presence = presence_.value();
  p.save();
  p.setOpacity(p.opacity() * std::clamp(presence, 0.0, 1.0));
  p.translate(corner);
  const double scale = badgeFromScale + (1 - badgeFromScale) * presence;
  p.scale(scale, scale);
  if (drawn_->kind == kit::SidebarBadge::Kind::ready) {
    QPainterPath dot;
    dot.addEllipse(QPointF(0, 0), 4, 4);
    design::paintBlurredShape(p, dot, design::world(module_).glow, 4, {});
    p.fillPath(dot, Qt::white);
    p.restore();
    return;
  }
  const double r = badgeDisc / 2;
  QColor deep = design::Ink::canvasDeep;
  deep.setAlphaF(0.8f);
  p.setPen(Qt::NoPen);
  p.setBrush(deep);
  p.drawEllipse(QPointF(0, 0), r, r);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(design::white(0.25), badgeLine));
  p.drawEllipse(QPointF(0, 0), r, r);
  const double start = drawn_->progress ? 0 : spinnerAngle(wallSeconds);
  p.setPen(QPen(Qt::white, badgeLine, Qt::SolidLine, Qt::RoundCap));
  // Qt's angles run counter-clockwise from three o'clock; ours clockwise from the top.
  p.drawArc(QRectF(-r, -r, 2 * r, 2 * r), static_cast<int>((90 - start) * 16),
            static_cast<int>(-arc_.value() * 360 * 16));
  p.restore();
}

// ---- Column ---------------------------------------------------------------

Sidebar::Sidebar(QWidget* parent) : QWidget(parent), highlightY_(firstRowY, [this] { update(); }) {
  setFixedWidth(width);
  // The column takes the focus (on its selected row) by a click anywhere on
  // it, and by Tab; it draws no focus of its own: the row holding it draws
  // its ring over the highlight.
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_TranslucentBackground);
  for (kit::Module m : kit::modules::allCases) {
    auto* row = new SidebarRow(m, this);
    row->setGeometry(columnPadding, firstRowY + static_cast<int>(rows_.size()) * (SidebarRow::rowHeight + itemSpacing),
                     width - 2 * columnPadding, SidebarRow::rowHeight);
    connect(row, &QAbstractButton::clicked, this, [this, m] { emit selected(m); });
    rows_.push_back(row);
  }
  rows_.front()->setSelectedRow(true);
  setFocusProxy(rows_.front());
  badges_ = new BadgeLayer(rows_, this);
  for (SidebarRow* row : rows_)
    connect(row, &SidebarRow::badgeRedraw, this, [this, row] { badges_->update(badgeBounds(row)); });
  pill_ = new HealthPill(this);
  auto* brand = new QLabel(QStringLiteral("Sorvel"), this);
  design::styleLabel(brand, design::KitType::headline, design::Ink::textPrimary);
  brand->adjustSize();
  brand->move(columnPadding + 12 + brandSize + 8, brandTop + (brandSize - brand->height()) / 2);
  // The spinners turn on the badges' own clock, which stops them in a
  // background window, under less motion and in a snapshot run, and starts
  // them again when that changes; a tick repaints their marks alone.
  spinner_ = static_cast<BadgeLayer*>(badges_)->clock();
  spinner_->setOnTick([this] {
    for (SidebarRow* row : rows_)
      if (row->badge() && row->badge()->kind == kit::SidebarBadge::Kind::busy && !row->badge()->progress)
        badges_->update(badgeBounds(row));
  });
  badges_->raise();
}

QRect Sidebar::badgeBounds(const SidebarRow* row) const {
  // The disc with its stroke, or the dot with its glow, and room for the
  // spring's overshoot.
  const QPointF corner = QPointF(row->pos()) + row->iconRect().topRight();
  constexpr double reach = 20;
  return QRectF(corner - QPointF(reach, reach), QSizeF(2 * reach, 2 * reach)).toAlignedRect();
}

SidebarRow* Sidebar::row(kit::Module module) const { return rows_[kit::modules::position(module)]; }

double Sidebar::highlightTarget() const {
  return firstRowY + kit::modules::position(selection_) * (SidebarRow::rowHeight + itemSpacing);
}

void Sidebar::setSelection(kit::Module module) {
  if (module == selection_) return;
  row(selection_)->setSelectedRow(false);
  selection_ = module;
  row(selection_)->setSelectedRow(true);
  // The focus the column takes is on the row it has chosen (the one a
  // reader names): Up and Down move it with the selection.
  const bool focused = design::holdsFocus(this);
  setFocusProxy(row(selection_));
  if (focused) row(selection_)->setFocus(Qt::OtherFocusReason);
  if (design::LiveClock::reduceMotion() || !isVisible())
    highlightY_.jumpTo(highlightTarget());
  else
    highlightY_.animateTo(highlightTarget(), design::Motion::selection);
}

void Sidebar::setHealth(std::optional<kit::HealthStatus> status) {
  pill_->setStatus(status);
  pill_->adjustSize();
  pill_->move(columnPadding + 12, height() - pillBelow - HealthPill::height);
}

void Sidebar::setBadges(const QHash<kit::Module, kit::SidebarBadge>& badges) {
  for (SidebarRow* r : rows_) {
    auto it = badges.find(r->module());
    r->setBadge(it == badges.end() ? std::nullopt : std::optional(*it));
  }
  updateSpinner();
}

void Sidebar::step(int delta) {
  const int at = std::clamp(kit::modules::position(selection_) + delta, 0, static_cast<int>(rows_.size()) - 1);
  emit selected(kit::modules::allCases[at]);
}

void Sidebar::updateSpinner() {
  bool needed = false;
  for (SidebarRow* r : rows_)
    needed |= r->badge() && r->badge()->kind == kit::SidebarBadge::Kind::busy && !r->badge()->progress;
  spinner_->setWanted(needed);
}

bool Sidebar::spinning() const { return spinner_->moving(); }

void Sidebar::paintEvent(QPaintEvent* event) {
  // A badge's spinner repaints a few pixels many times a second: what lies
  // outside the repainted rectangle is not drawn at all (the brand's glow is
  // a blur).
  const QRect dirty = event->rect();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The one selection highlight, wherever it is on its way.
  const QRectF pill(columnPadding, highlightY_.value(), width - 2 * columnPadding, SidebarRow::rowHeight);
  if (dirty.intersects(pill.toAlignedRect())) {
    p.setOpacity(window() && window()->isActiveWindow() ? 1.0 : 0.6);
    p.fillPath(design::continuousRect(pill, rowRadius), design::Ink::surfaceSelected);
    design::strokeInside(p, pill, rowRadius, design::Ink::stroke, 1);
    p.setOpacity(1);
  }
  // The brand's icon, lit in the tune-up world's glow.
  constexpr double glowRadius = 6;
  const QRectF iconRect(columnPadding + 12, brandTop, brandSize, brandSize);
  const double spread = design::blurSpread(glowRadius);
  if (!dirty.intersects(iconRect.adjusted(-spread, -spread, spread, spread).toAlignedRect())) return;
  static QSvgRenderer icon(QStringLiteral(":/shell/sorvel.svg"));
  QColor glow = design::WorldPalette::tuneup.glow;
  glow.setAlphaF(0.5f);
  QPainterPath plate;
  plate.addRoundedRect(iconRect.adjusted(1, 1, -1, -1), 7, 7);
  design::paintBlurredShape(p, plate, glow, glowRadius, {});
  icon.render(&p, iconRect);
}

void Sidebar::keyPressEvent(QKeyEvent* event) {
  if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
    if (event->key() == Qt::Key_Up) return step(-1);
    if (event->key() == Qt::Key_Down) return step(+1);
  }
  QWidget::keyPressEvent(event);
}

QRect Sidebar::headerRect() { return QRect(0, 0, width, firstRowY - itemSpacing); }

void Sidebar::contextMenuEvent(QContextMenuEvent* event) {
  const bool fromKeyboard = event->reason() == QContextMenuEvent::Keyboard;
  if (!headerMenu_ || (!fromKeyboard && !headerRect().contains(event->pos()))) {
    QWidget::contextMenuEvent(event);
    return;
  }
  if (fromKeyboard)
    popupHeaderMenu();
  else
    headerMenu_->popup(event->globalPos());
  event->accept();
}

bool Sidebar::popupHeaderMenu() {
  if (!headerMenu_) return false;
  headerMenu_->popup(mapToGlobal(QPoint(columnPadding + 12, brandTop + brandSize)));
  return true;
}

bool Sidebar::event(QEvent* event) {
  // The selection highlight dims while the window is in the background (the
  // window's widgets are told so; only the window gets ActivationChange).
  // The spinners' clock follows the window's activation on its own.
  if (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate) update();
  if (event->type() == QEvent::Resize || event->type() == QEvent::Show) {
    if (badges_) badges_->setGeometry(rect());
    pill_->adjustSize();
    pill_->move(columnPadding + 12, height() - pillBelow - HealthPill::height);
  }
  return QWidget::event(event);
}

}  // namespace sorvel::shell

#include "moc_sidebar.cpp"
