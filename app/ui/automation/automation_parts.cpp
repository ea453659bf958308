/*
 * Supplies small building blocks for the automation pages: label and fade helpers, an elided line,
 * a capsule chip, a state dot, an icon tile, an empty-state note, a titled card of keyed rows and
 * a checkbox that can be set quietly. Chip and StateDot paint with colours passed through faded(),
 * while Tile lowers the painter's opacity by the same fadedOpacity. TitledCard keeps rows_ and
 * looks_ as parallel vectors, one entry per row, extended in step by addRow and rebuilt together
 * by setRows, so rowShowing can match a row by key and look at the same index.
 */
#include "ui/automation/automation_parts.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QSignalBlocker>
#include <algorithm>
#include <cmath>
#include <utility>

#include "kit/automation/automation_words.h"
#include "ui/design/bleed.h"
#include "ui/design/drawing.h"
#include "ui/design/choreography.h"
#include "ui/design/icon_tile.h"
#include "ui/design/kit_icon.h"
#include "ui/design/leaving_focus.h"
#include "ui/design/tokens.h"

namespace sorvel::automation {

namespace Ink = design::Ink;
using design::KitType;

namespace {

using design::ceilInt;

}  // namespace

QColor faded(QColor color, bool fade) {
  // Multiplies the colour's existing alpha rather than replacing it, so an already translucent
  // colour fades further: an alpha of 0.5 ends at half of fadedOpacity.
  if (fade) color.setAlphaF(color.alphaF() * static_cast<float>(fadedOpacity));
  return color;
}

QLabel* textLabel(const QString& text, KitType type, const QColor& color, QWidget* parent, bool wrap) {
  // A wrapping label is as tall as its lines at the width it is given
  // (its size policy says so): taller, it would centre them in the room.
  // It may name a game or an application, one word wider than its line.
  if (wrap) return design::wrappingLabel(text, type, color, parent);
  return design::kitLabel(text, type, color, parent);
}

// ---- ElidedLine -------------------------------------------------------------

ElidedLine::ElidedLine(QString text, KitType type, QColor color, Qt::TextElideMode mode, QWidget* parent)
    : LineText(std::move(text), type, std::move(color), mode, parent) {
  // Ignored width lets the layout squeeze the line below its text width, which is when the elide
  // mode takes effect; Fixed height keeps it at its hint.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

// ---- Chip -------------------------------------------------------------------

Chip::Chip(QString text, bool fade, QWidget* parent) : QWidget(parent), text_(std::move(text)), fade_(fade) {
  design::installKitAccessibility();
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize Chip::sizeHint() const {
  const design::KitText line(text_, KitType::meta);
  // Text size in the meta type plus paddingX on both sides and paddingY above and below, passed
  // through ceilInt to get whole pixels.
  return {ceilInt(line.width() + 2 * paddingX), ceilInt(line.height() + 2 * paddingY)};
}

void Chip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The capsule fills the whole rect, so the shape follows the size the layout gives, which under
  // the Fixed policy is the size hint.
  p.fillPath(design::capsule(QRectF(rect())), faded(Ink::surface, fade_));
  const design::KitText line(text_, KitType::meta);
  p.setPen(faded(Ink::textSecondary, fade_));
  // The baseline sits at the top of a vertically centred text block plus its ascent; horizontally
  // the text starts after paddingX.
  line.draw(p, QPointF(paddingX, (height() - line.height()) / 2 + line.ascent()));
}

// ---- StateDot ----------------------------------------------------------------

StateDot::StateDot(kit::TweakState state, bool fits, bool fade, QWidget* parent)
    : QWidget(parent), applied_(state == kit::TweakState::applied && fits), fade_(fade) {
  design::installKitAccessibility();
  setFixedSize(20, 20);
}

// Mirrors the glyph chosen in paintEvent from the same applied_ flag, which is true only for an
// applied tweak that also fits.
QString StateDot::accessibleText() const {
  return applied_ ? QStringLiteral("Aplicado") : QStringLiteral("No se puede aplicar");
}

void StateDot::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // A check in the healthy colour when applied_, otherwise a minus in tertiary ink; both are faded
  // alike when fade_ is set.
  const QString symbol = applied_ ? design::KitIcon::mark(design::KitIcon::Mark::check).symbol()
                                  : design::KitIcon::feature(QStringLiteral("minus")).symbol();
  design::paintGlyph(p, QRectF(rect()), symbol, 12, QFont::Bold,
                     faded(applied_ ? design::Palette::healthExcellent : Ink::textTertiary, fade_));
}

// ---- Tile -----------------------------------------------------------------------

Tile::Tile(QString symbol, double size, bool fade, QWidget* parent)
    : QWidget(parent), symbol_(std::move(symbol)), size_(size), fade_(fade) {
  design::installKitAccessibility();
  // Fixed to its own hint, a square of side size_, so layouts never stretch the painted tile.
  setFixedSize(sizeHint());
}

QSize Tile::sizeHint() const { return {ceilInt(size_), ceilInt(size_)}; }

void Tile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Fading lowers the whole painter's opacity here, since paintIconTile picks its own colours from
  // the automation palette.
  if (fade_) p.setOpacity(fadedOpacity);
  design::paintIconTile(p, QRectF(0, 0, size_, size_), design::KitIcon::feature(symbol_),
                        design::WorldPalette::automation);
}

// ---- EmptyNote ----------------------------------------------------------------

EmptyNote::EmptyNote(const QString& symbol, const QString& text, QWidget* parent) : QWidget(parent) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* card = new design::SurfaceFrame(18, this);
  auto* row = new QHBoxLayout(card);
  row->setContentsMargins(16, 16, 16, 16);
  row->setSpacing(12);
  auto* icon = new design::KitIconView(design::KitIcon::feature(symbol), 16, QFont::Normal, card);
  icon->setColor(design::Palette::healthExcellent);
  label_ = textLabel(text, KitType::body, Ink::textSecondary, card, true);
  row->addWidget(icon, 0, Qt::AlignTop);
  // The label takes the remaining width, and both are top-aligned so the icon sits beside the
  // first line of wrapped text.
  row->addWidget(label_, 1, Qt::AlignTop);
  outer->addWidget(card);
  // The stretch keeps the card at the top of whatever height the note is given.
  outer->addStretch(1);
}

// ---- TitledCard -----------------------------------------------------------------

TitledCard::TitledCard(const QString& title, const QString& symbol, QWidget* parent)
    : design::SurfaceFrame(radius, parent), column_(new QVBoxLayout(this)) {
  column_->setContentsMargins(padding, padding, padding, padding);
  column_->setSpacing(spacing);
  auto* heading = new QWidget(this);
  auto* row = new QHBoxLayout(heading);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  row->addWidget(new design::IconTile(design::KitIcon::feature(symbol), design::WorldPalette::automation, 28, heading));
  heading_ = design::headingLabel(title, KitType::headline, Ink::textPrimary, heading);
  row->addWidget(heading_);
  row->addStretch(1);
  // Built empty and hidden; setTrailing fills and shows it, and nothing in this code hides it
  // again.
  trailing_ = textLabel(QString(), KitType::meta, Ink::textTertiary, heading);
  trailing_->hide();
  row->addWidget(trailing_);
  column_->addWidget(heading);
  // Width may grow with the page; Maximum height lets the card shrink below its hint but never
  // grow past it.
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
}

void TitledCard::setTrailing(const QString& text) {
  trailing_->setText(text);
  trailing_->setVisible(true);
}

void TitledCard::place(QWidget* row, QMargins bleed) {
  // Qt hides a widget when it is reparented, so show() at the end is needed. A non-null bleed
  // routes the row through addBleeding, and lower() puts it beneath its siblings.
  row->setParent(this);
  if (bleed.isNull()) {
    column_->addWidget(row);
  } else {
    design::addBleeding(column_, row, bleed);
    row->lower();
  }
  row->show();
}

void TitledCard::addRow(QWidget* row, QMargins bleed) {
  place(row, bleed);
  rows_.push_back({QString(), row});
  // Rows added here get an empty key and look, so rowShowing never returns them.
  looks_.emplace_back();
}

QWidget* TitledCard::rowShowing(const QString& key, const QString& look) const {
  // An empty look matches nothing, which keeps keyless rows out of every lookup.
  if (look.isEmpty()) return nullptr;
  // Linear scan over the parallel vectors: the first row matching both key and look wins, so later
  // duplicates are never returned.
  for (std::size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].key == key && looks_[i] == look) return rows_[i].row;
  return nullptr;
}

void TitledCard::setRows(const std::vector<Row>& rows) {
  // The old rows leave the card's layout but stand where they are until
  // the focus has left them; the new ones come in their place, and a row
  // kept moves to its new one.
  for (const design::KeyedRow& old : rows_) column_->removeWidget(old.row);
  std::vector<design::KeyedRow> fresh;
  // Rebuilt in step with fresh so that index i in each still describes the same row.
  looks_.clear();
  for (const Row& row : rows) {
    place(row.widget, row.bleed);
    fresh.push_back({row.key, row.widget});
    looks_.push_back(row.look);
  }
  // std::exchange hands replaceRows the old rows while rows_ becomes the new list at the same
  // moment.
  design::replaceRows(std::exchange(rows_, fresh), fresh, heading_);
}

// ---- NamedCheckbox ---------------------------------------------------------------

NamedCheckbox::NamedCheckbox(QString name, const design::WorldColors& world, QWidget* parent)
    : design::RoundCheckbox(QString(), world, parent), name_(std::move(name)) {
  // Needed because setChecked does nothing on a button that is not checkable.
  setCheckable(true);
}

void NamedCheckbox::setOn(bool on) {
  // Returns early when already in that state; otherwise the blocker silences signals such as
  // toggled, so setting the box from data is not taken as a user click.
  if (isChecked() == on) return;
  const QSignalBlocker quiet(this);
  setChecked(on);
}

}  // namespace sorvel::automation

#include "moc_automation_parts.cpp"
