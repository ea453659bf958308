/*
 * Shows the current onboarding card over the main window, on a blurred and darkened snapshot of
 * the window. sync follows the model. When a step appears, it snapshots the backdrop, fades in,
 * starts permission watching and creates a card. When the step changes, replaceCard paints a
 * grabbed image of the old card rising and fading while the new card scales and fades in through
 * CardEffect. When onboarding ends, it fades out and hides. Three AnimatedValue members, fade_,
 * leave_ and enter_, drive all of this, and their callbacks clean up once each animation settles.
 * Focus is remembered on showing and given back on closing, Tab cycles within the card, Return
 * presses the primary button, and mouse input is swallowed.
 */
#include "ui/settings/onboarding_overlay.h"

#include <QGraphicsEffect>
#include <QKeyEvent>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <utility>

#include "kit/shell/app_model.h"
#include "ui/design/drawing.h"
#include "ui/design/leaving_focus.h"
#include "ui/design/live_clock.h"
#include "ui/settings/onboarding_card.h"

namespace sorvel::settings {

namespace {

// How a card changes when the step does.
const design::Animation stepChange = design::Motion::spring(0.5, 0.86);
// New cards start at 92% of their size; a leaving card's image rises 12 pixels; the shadow has a
// blur of 40 and sits 20 pixels lower.
constexpr double enterScale = 0.92;
constexpr double leaveRise = 12;
constexpr double shadowRadius = 40;
constexpr QPointF shadowOffset{0, 20};
// The overlay's own fade when a card comes over the window.
const design::Animation overlayFade = design::Motion::easeInOut(0.3);

}  // namespace

// The entering card, scaled about its centre and faded.
class CardEffect : public QGraphicsEffect {
 public:
  explicit CardEffect(QObject* parent) : QGraphicsEffect(parent) {}
  // Every change asks for a repaint, so each animation frame redraws the card.
  void setLook(double scale, double opacity) {
    scale_ = scale;
    opacity_ = opacity;
    update();
  }

 protected:
  void draw(QPainter* painter) override {
    QPoint offset;
    // NoPad gives the source's exact bounds, and offset says where they sit in logical
    // coordinates.
    const QPixmap picture = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    if (picture.isNull()) return;
    const QRectF box(offset, picture.deviceIndependentSize());
    painter->save();
    painter->setOpacity(painter->opacity() * opacity_);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    // Translating, scaling and translating back scales about the centre. At 0.92, a 560-wide card
    // loses 22.4 pixels on each side.
    painter->translate(box.center());
    painter->scale(scale_, scale_);
    painter->translate(-box.center());
    painter->drawPixmap(offset, picture);
    painter->restore();
  }

 private:
  double scale_ = 1;
  double opacity_ = 1;
};

OnboardingOverlay::OnboardingOverlay(kit::AppModel& model, QWidget* window)
    : QWidget(window),
      model_(model),
      fade_(1,
            [this] {
              // Closing finishes only once the fade has stopped at 0. If sync clears closing_ in
              // the meantime, the overlay is not hidden.
              if (closing_ && !fade_.running() && fade_.value() <= 0) finishClosing();
              update();
            }),
      leave_(1,
             [this] {
               // The old card's image is dropped once the leave animation has settled at 1.
               if (leave_.value() >= 1 && !leave_.running()) leaving_ = QImage();
               update();
             }),
      enter_(1, [this] {
        if (entering_) {
          const double t = enter_.value();
          // The scale runs from 0.92 at t = 0 to 1 at t = 1, so t = 0.5 gives 0.96. The opacity is
          // clamped because of spring overshoot.
          entering_->setLook(design::LiveClock::reduceMotion() ? 1 : enterScale + (1 - enterScale) * t, std::clamp(t, 0.0, 1.0));
          if (!enter_.running() && card_) card_->setGraphicsEffect(nullptr);  // deletes the effect
          // entering_ still points at the effect that was just deleted, so it must be cleared in
          // the same step.
          if (!enter_.running()) entering_ = nullptr;
        }
        update();
      }) {
  setObjectName(QStringLiteral("onboarding"));
  // A strong focus policy lets the overlay hold focus itself while a card changes.
  setFocusPolicy(Qt::StrongFocus);
  // Mouse events that reach the overlay are not passed on to the window underneath.
  setAttribute(Qt::WA_NoMousePropagation);
  connect(&model_, &kit::AppModel::onboardingChanged, this, &OnboardingOverlay::sync);
  // This is queued, so a stale backdrop is taken again only after the running animations have come
  // to rest.
  connect(&design::Animator::instance(), &design::Animator::rested, this, &OnboardingOverlay::retakeBackdrop,
          Qt::QueuedConnection);
  // The flag changes just before the step when a card is shown alone: read both once settled.
  connect(&model_, &kit::AppModel::onboardingIsSingleChanged, this, &OnboardingOverlay::sync, Qt::QueuedConnection);
  // The overlay is hidden first so that sync sees it as appearing and runs the full entry.
  hide();
  sync();
}

OnboardingOverlay::~OnboardingOverlay() { setWatching(false); }

void OnboardingOverlay::setWatching(bool on) {
  // The guard keeps startWatching and stopWatching strictly paired.
  if (on == watching_) return;
  watching_ = on;
  if (on)
    model_.permissions().startWatching();
  else
    model_.permissions().stopWatching();
}

void OnboardingOverlay::sync() {
  const auto step = model_.onboarding();
  if (!step) {
    // A fade-out already under way is left to run.
    if (closing_) return;
    shownStep_.reset();
    // The overlay fades out only when it is visible, has a card and motion is allowed; otherwise
    // it hides at once.
    const bool fadeOut = isVisible() && card_ && !design::LiveClock::reduceMotion();
    leaving_ = QImage();
    if (card_ && fadeOut) {
      card_->setGraphicsEffect(nullptr);  // deletes a running entrance's effect
      leaving_ = card_->grab().toImage();
      leavingRect_ = QRectF(card_->geometry());
      // leave_ is set to 0 without an animation, so the old card's image stays fully opaque and
      // fades only with fade_.
      leave_.jumpTo(0);
    }
    // Before the card hides: Qt would hand the focus on to whatever comes
    // next, or leave it on the hidden button.
    giveBackFocus();
    if (card_) {
      // Hidden now, deleted later (its own button may be what closed it):
      // a deletion still pending when the overlay shows again, as under a
      // nested event loop, must not bring the old card back behind the new.
      card_->hide();
      card_->deleteLater();
    }
    card_ = nullptr;
    entering_ = nullptr;
    setWatching(false);
    if (!fadeOut) {
      finishClosing();
      return;
    }
    closing_ = true;
    // While fading out, the overlay lets clicks through to the window.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    fade_.animateTo(0, overlayFade);
    return;
  }
  // This is read before show, because whether the overlay is appearing changes the steps below.
  const bool appearing = isHidden();
  if (closing_) {
    // Shown again while it fades out: it comes back from where the fade is.
    closing_ = false;
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    leaving_ = QImage();
    // The fade turns back from its current value rather than from 0.
    fade_.animateTo(1, overlayFade);
    noteFocusBefore();
    setWatching(true);
  }
  if (appearing) {
    // The snapshot is taken while the overlay is still hidden; takeBackdrop also skips the overlay
    // itself.
    takeBackdrop();
    // What is on its way behind (a page coming in, the sidebar's highlight)
    // is taken again once it rests.
    backdropStale_ = true;
    if (design::LiveClock::reduceMotion())
      fade_.jumpTo(1);
    else {
      fade_.jumpTo(0);
      fade_.animateTo(1, overlayFade);
    }
    show();
    raise();
    noteFocusBefore();
    setWatching(true);
  }
  // The card is replaced when the step or the single flag differs from what is shown, or when
  // there is no card yet.
  if (shownStep_ != step || shownSingle_ != model_.onboardingIsSingle() || !card_)
    replaceCard(*step, model_.onboardingIsSingle());
}

void OnboardingOverlay::noteFocusBefore() {
  focusWanted_ = true;
  QWidget* focused = window()->focusWidget();
  // Focus is recorded only when it is outside the overlay, so reopening keeps the focus from
  // before the first opening.
  if (focused != this && !isAncestorOf(focused)) focusBefore_ = focused;
}

void OnboardingOverlay::giveBackFocus() {
  focusWanted_ = false;
  const QPointer<QWidget> before = std::exchange(focusBefore_, nullptr);
  QWidget* focused = window()->focusWidget();
  // Focus is moved back only if it is on the overlay or inside it; focus already elsewhere is left
  // alone.
  if (!focused || (focused != this && !isAncestorOf(focused))) return;
  // Nothing before: the window itself, as the window opened.
  (before && before->isVisible() && before->isEnabled() ? before.get() : window())->setFocus(Qt::OtherFocusReason);
}

QWidget* OnboardingOverlay::entryPlace() const {
  if (!card_) return nullptr;
  // The primary button is preferred when it takes Tab; otherwise the card's arrival place is used.
  if (QWidget* primary = card_->primaryButton(); primary && design::takesTab(primary)) return primary;
  return design::arrivalPlace(card_);
}

void OnboardingOverlay::finishClosing() {
  closing_ = false;
  setAttribute(Qt::WA_TransparentForMouseEvents, false);
  leaving_ = QImage();
  hide();
}

void OnboardingOverlay::replaceCard(kit::OnboardingStep step, bool single) {
  // The old shown step is saved before it is overwritten and is passed to the new card for its
  // dots, except when the card is shown alone.
  const std::optional<kit::OnboardingStep> previous = shownStep_;
  const QPointer<OnboardingCard> old = card_;
  if (old) {
    old->setGraphicsEffect(nullptr);  // deletes the entrance effect
    entering_ = nullptr;
    leaving_ = old->grab().toImage();
    leavingRect_ = QRectF(old->geometry());
    // The old card animates away only when the overlay is visible and the grab produced an image;
    // otherwise its image is discarded.
    if (isVisible() && !leaving_.isNull()) {
      leave_.jumpTo(0);
      leave_.animateTo(1, stepChange);
    } else {
      leaving_ = QImage();
    }
  }
  shownStep_ = step;
  shownSingle_ = single;
  card_ = new OnboardingCard(model_, step, single, screenCleaning_, single ? std::nullopt : previous, this);
  // The filter lets layout and resize events from the card centre it again.
  card_->installEventFilter(this);
  enter_.jumpTo(0);
  entering_ = new CardEffect(card_);
  // Under reduced motion the card only fades, using easeOut, and is never scaled.
  entering_->setLook(design::LiveClock::reduceMotion() ? 1 : enterScale, 0);
  card_->setGraphicsEffect(entering_);
  enter_.animateTo(1, design::LiveClock::reduceMotion() ? design::Motion::easeOut(0.3) : stepChange);
  card_->show();
  placeCard();
  // The focus goes from the card that went (or from below, when the overlay
  // came) straight to the new card, never waiting on the backdrop.
  const bool takesFocus = std::exchange(focusWanted_, false) || design::holdsFocus(this);
  if (takesFocus) {
    if (QWidget* place = entryPlace()) place->setFocus(Qt::OtherFocusReason);
  }
  // The old card is hidden only after focus has moved to the new card, so Qt does not pass focus
  // somewhere else.
  if (old) {
    old->hide();
    old->deleteLater();
  }
}

void OnboardingOverlay::placeCard() {
  if (!card_) return;
  const QSize size = card_->sizeHint();
  // The card is centred on its size hint; integer division rounds the offset down.
  const QRect box((width() - size.width()) / 2, (height() - size.height()) / 2, size.width(), size.height());
  card_->setGeometry(box);
  const double spread = design::blurSpread(shadowRadius);
  const QRectF bounds =
      QRectF(QPointF(0, 0), QSizeF(size)).adjusted(-spread, -spread, spread, spread).translated(shadowOffset);
  // The blurred shadow is rendered again only when the card's size changes; the extra pixel covers
  // rounding.
  if (shadow_.isNull() || shadow_.size() != bounds.size().toSize() + QSize(1, 1)) {
    shadow_ = QImage(bounds.size().toSize() + QSize(1, 1), QImage::Format_ARGB32_Premultiplied);
    shadow_.fill(Qt::transparent);
    QPainter p(&shadow_);
    p.translate(-bounds.topLeft());
    design::paintBlurredShape(p, design::continuousRect(QRectF(QPointF(0, 0), QSizeF(size)), OnboardingCard::radius),
                              QColor::fromRgbF(0, 0, 0, 0.5f), shadowRadius, shadowOffset);
  }
  // The image is drawn from the card's top-left, moved by the bounds' offset so that it includes
  // the spread and the drop.
  shadowOrigin_ = QPointF(box.topLeft()) + bounds.topLeft();
  update();
}

void OnboardingOverlay::behindChanged() {
  if (isHidden()) return;
  backdropStale_ = true;
  // Nothing moving: the rest has already come.
  if (design::Animator::instance().idle()) QTimer::singleShot(0, this, &OnboardingOverlay::retakeBackdrop);
}

void OnboardingOverlay::retakeBackdrop() {
  if (!backdropStale_) return;
  backdropStale_ = false;
  // A stale flag is consumed even while hidden; the next appearance takes its own snapshot anyway.
  if (!isVisible()) return;
  takeBackdrop();
  update();
}

void OnboardingOverlay::takeBackdrop() {
  QWidget* window = parentWidget();
  if (!window || window->size().isEmpty()) {
    backdrop_ = QImage();
    return;
  }
  QImage shot(window->size(), QImage::Format_ARGB32_Premultiplied);
  shot.fill(Qt::transparent);
  {
    QPainter p(&shot);
    for (QObject* child : window->children()) {
      auto* widget = qobject_cast<QWidget*>(child);
      // The window's visible child widgets are rendered, excluding the overlay and separate
      // windows, into a transparent image, which is then blurred.
      if (!widget || widget == this || widget->isHidden() || widget->isWindow()) continue;
      widget->render(&p, widget->pos(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    }
  }
  backdrop_ = design::blurred(shot, backdropBlur);
}

OnboardingCard* OnboardingOverlay::card() const { return card_; }

void OnboardingOverlay::pressPrimary() {
  // Return does nothing between the model ending onboarding and the card going away.
  if (card_ && model_.onboarding()) card_->pressPrimary();
}

void OnboardingOverlay::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Everything painted by the overlay is scaled by fade_, including the leaving image and the
  // shadow.
  p.setOpacity(std::clamp(fade_.value(), 0.0, 1.0));
  if (!backdrop_.isNull()) p.drawImage(QPointF(0, 0), backdrop_);
  p.fillRect(rect(), QColor::fromRgbF(0, 0, 0, static_cast<float>(backdropOpacity)));
  if (!leaving_.isNull()) {
    const double t = std::clamp(leave_.value(), 0.0, 1.0);
    p.save();
    p.setOpacity(p.opacity() * (1 - t));
    // The leaving image rises by up to 12 pixels as it fades; under reduced motion it only fades.
    p.drawImage(leavingRect_.translated(0, design::LiveClock::reduceMotion() ? 0 : -leaveRise * t).topLeft(), leaving_);
    p.restore();
  }
  if ((card_ || closing_) && !shadow_.isNull()) {
    // The shadow fades in with the entering card. The card itself is a child widget and is painted
    // above this.
    p.setOpacity(p.opacity() * std::clamp(enter_.value(), 0.0, 1.0));
    p.drawImage(shadowOrigin_, shadow_);
  }
}

void OnboardingOverlay::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The backdrop is taken again only while visible, but the card is re-centred in every case.
  if (isVisible()) takeBackdrop();
  placeCard();
}

bool OnboardingOverlay::eventFilter(QObject* watched, QEvent* event) {
  if (watched == card_ && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize))
    QMetaObject::invokeMethod(this, &OnboardingOverlay::placeCard, Qt::QueuedConnection);
  return QWidget::eventFilter(watched, event);
}

bool OnboardingOverlay::focusNextPrevChild(bool next) {
  if (!card_) return false;
  QList<QWidget*> chain;
  for (QWidget* w : card_->findChildren<QWidget*>())
    if (design::takesTab(w)) chain << w;
  if (chain.isEmpty()) return true;
  const qsizetype at = chain.indexOf(focusWidget());
  const qsizetype n = chain.size();
  // Tab wraps around: with 4 targets, next from index 3 goes to 0, and previous from index 0 gives
  // (0 + 3) % 4 = 3.
  const qsizetype to = at < 0 ? (next ? 0 : n - 1) : (at + (next ? 1 : n - 1)) % n;
  chain[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  // Returning true even with no targets keeps Tab from leaving the card.
  return true;
}

void OnboardingOverlay::keyPressEvent(QKeyEvent* event) {
  // The keypad modifier is ignored, so the keypad's Enter also presses the primary button.
  const auto mods = event->modifiers() & ~Qt::KeypadModifier;
  if (mods == Qt::NoModifier && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
    pressPrimary();
    return;
  }
  QWidget::keyPressEvent(event);
}

// The backdrop takes every click and wheel and does nothing with it.
void OnboardingOverlay::mousePressEvent(QMouseEvent* event) { event->accept(); }
void OnboardingOverlay::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }
void OnboardingOverlay::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }
void OnboardingOverlay::mouseMoveEvent(QMouseEvent* event) { event->accept(); }
void OnboardingOverlay::wheelEvent(QWheelEvent* event) { event->accept(); }

}  // namespace sorvel::settings

#include "moc_onboarding_overlay.cpp"
