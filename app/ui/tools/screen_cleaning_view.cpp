/*
 * Draws one black screen of the cleaning mode, with the tools artwork, a title and an exit hint in
 * a column held centred by a stretch above and below. A single AnimatedValue drives two separate
 * opacity effects: the text block follows its value and the artwork follows half of it. The first
 * show starts the dimming, a mouse press returns everything to full strength, and setLocked only
 * swaps the hint's wording.
 */
#include "ui/tools/screen_cleaning_view.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QVBoxLayout>

#include "ui/design/hero_art.h"
#include "ui/design/kit_type.h"
#include "ui/design/tokens.h"

namespace sorvel::tools {

namespace {

// White with the given alpha: the title uses 0.7 and the hint 0.5, on top of whatever the opacity
// effect applies.
QColor white(double alpha) { return QColor::fromRgbF(1, 1, 1, static_cast<float>(alpha)); }

// The locked hint names the chord that ends the mode on this system: a Linux
// keyboard has no ⌘, and Ctrl + Esc is the exit here (Super + Esc works too).
QString hintText(bool locked) {
#ifdef __APPLE__
  const QString exit = QStringLiteral("El teclado está bloqueado. Pulsa ⌘ + Esc para salir.");
#else
  const QString exit = QStringLiteral("El teclado está bloqueado. Pulsa Ctrl + Esc para salir.");
#endif
  // The locked wording names the exit chord; the unlocked one offers Esc and suggests how to lock
  // the keyboard.
  return locked ? exit
                : QStringLiteral("Pulsa Esc para salir. Activa Accesibilidad para bloquear también el teclado.");
}

}  // namespace

ScreenCleaningView::ScreenCleaningView(bool locked, QWidget* parent)
    : QWidget(parent), locked_(locked), opacity_(1, [this] { opacityChanged(); }) {
  // paintEvent fills the whole rect with black, so Qt need not clear the background before
  // painting.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // The artwork and the texts fade apart, each with its own effect: Qt draws
  // an effect nested in another one wrongly.
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(16);
  column->addStretch(1);
  art_ = new design::HeroArt(design::Art::module(kit::Module::tools), design::WorldPalette::tools,
                             design::HeroArt::Mode::idle, 140, this);
  art_->setGraphicsEffect(new QGraphicsOpacityEffect(art_));
  column->addWidget(art_, 0, Qt::AlignHCenter);
  content_ = new QWidget(this);
  auto* texts = new QVBoxLayout(content_);
  texts->setContentsMargins(0, 0, 0, 0);
  texts->setSpacing(16);
  auto* title = new QLabel(QStringLiteral("Modo limpieza de pantalla"), content_);
  design::styleLabel(title, design::KitType::title, white(0.7));
  texts->addWidget(title, 0, Qt::AlignHCenter);
  hint_ = new QLabel(hintText(locked), content_);
  design::styleLabel(hint_, design::KitType::body, white(0.5));
  texts->addWidget(hint_, 0, Qt::AlignHCenter);
  content_->setGraphicsEffect(new QGraphicsOpacityEffect(content_));
  column->addWidget(content_, 0, Qt::AlignHCenter);
  column->addStretch(1);
  // Applies the starting opacity to both effects now, so the artwork shows at artOpacity (0.5)
  // from the first frame.
  opacityChanged();
}

void ScreenCleaningView::setLocked(bool locked) {
  locked_ = locked;
  // Changes only the flag and the text; the fade state is not touched.
  hint_->setText(hintText(locked));
}

void ScreenCleaningView::opacityChanged() {
  // Both casts rely on the constructor having given each widget a QGraphicsOpacityEffect;
  // replacing either effect would break them. At the dimmed value 0.08, the texts sit at 0.08 and
  // the artwork at 0.5 × 0.08 = 0.04.
  static_cast<QGraphicsOpacityEffect*>(content_->graphicsEffect())->setOpacity(opacity_.value());
  static_cast<QGraphicsOpacityEffect*>(art_->graphicsEffect())->setOpacity(artOpacity * opacity_.value());
}

void ScreenCleaningView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
}

void ScreenCleaningView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // faded_ makes the fade run on the first show only; hiding and showing the view again starts no
  // new fade.
  if (faded_) return;
  faded_ = true;
  // Runs from the current value to 0.08 over 1.2 s after a 3 s delay, so it ends 4.2 s after the
  // show.
  opacity_.animateTo(dimmed, design::Motion::easeInOut(fadeSeconds).delayed(fadeDelay));
}

void ScreenCleaningView::mousePressEvent(QMouseEvent* event) {
  QWidget::mousePressEvent(event);
  // Returns to 1 at once; because faded_ is already set, nothing dims the view again.
  opacity_.jumpTo(1);
}

}  // namespace sorvel::tools

#include "moc_screen_cleaning_view.cpp"
