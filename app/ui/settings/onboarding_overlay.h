#pragma once
// The onboarding over the main window while the app model holds a step:
// a backdrop (black at 0.45 over a blurred copy of the window, taken when
// the overlay appears and again once everything moving has come to rest,
// and when the page behind changes) and the
// step's card centred on it, fading in over 0.3 s and out the same way. A
// new step replaces the card: the old one moves 12 px up and fades, the new
// one grows from 0.92 and fades in (only the fades when the user asked for
// less motion; then the overlay goes at once).
//
// While a card is shown it alone takes clicks and Return (its primary
// button): the backdrop swallows every click and wheel, and the window
// hands Return to `pressPrimary`. The permission centre is watched (read
// every second) exactly while the overlay shows. Once the model holds no
// step the card is gone: while the overlay fades out, showing a picture of
// it, clicks pass to the window.
//
// The keyboard focus goes into each card that comes, on its primary button
// (else its first control), and Tab stays among the card's controls. When
// the overlay goes, the focus goes back to the control that held it before
// the overlay came, where that still stands, else to the window itself, as
// in a window just opened: the next Tab starts from the window's beginning.
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <optional>

#include "kit/settings/onboarding_card.h"
#include "ui/design/motion.h"

namespace sorvel::kit {
class AppModel;
}

namespace sorvel::settings {

class OnboardingCard;
class CardEffect;

class OnboardingOverlay : public QWidget {
  Q_OBJECT
 public:
  // A child of `window`, covering it (the window sets its geometry).
  OnboardingOverlay(kit::AppModel& model, QWidget* window);
  ~OnboardingOverlay() override;

  // What the accessibility card calls, after closing, to start the
  // screen-cleaning mode.
  void setScreenCleaning(kit::OnboardingCardModel::ScreenCleaning start) { screenCleaning_ = std::move(start); }

  OnboardingCard* card() const;
  // Presses the card's primary button; nothing without a card.
  void pressPrimary();
  // Shows, replaces or removes the card as the model says.
  void sync();
  // What the window shows behind the card changed (another module's page):
  // the blurred copy is taken again once everything moving rests.
  void behindChanged();

  static constexpr double backdropOpacity = 0.45;
  static constexpr double backdropBlur = 24;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Tab moves among the card's controls only: the window below is out of reach.
  bool focusNextPrevChild(bool next) override;

 private:
  // The control of the card the focus goes to when the card comes.
  QWidget* entryPlace() const;
  // Notes where the focus stood, once, before the overlay takes it.
  void noteFocusBefore();
  // Gives the focus back as the overlay goes (see above).
  void giveBackFocus();
  void takeBackdrop();
  void retakeBackdrop();  // when stale
  void placeCard();
  void replaceCard(kit::OnboardingStep step, bool single);
  void setWatching(bool on);
  void finishClosing();

  kit::AppModel& model_;
  kit::OnboardingCardModel::ScreenCleaning screenCleaning_;
  QPointer<OnboardingCard> card_;
  std::optional<kit::OnboardingStep> shownStep_;
  bool shownSingle_ = false;
  bool watching_ = false;
  // The control that held the focus before the overlay came; whether the
  // next card takes the focus (the overlay came or came back).
  QPointer<QWidget> focusBefore_;
  bool focusWanted_ = false;
  QImage backdrop_;
  bool backdropStale_ = false;  // the window behind changed since it was taken
  QImage shadow_;  // the card's shadow, drawn once per card size
  QPointF shadowOrigin_;
  design::AnimatedValue fade_;  // the overlay's own fade, in and out
  bool closing_ = false;        // fading out, no card left
  // The card that went, as it looked, moving up and fading (or, while the
  // overlay closes, fading with it).
  QImage leaving_;
  QRectF leavingRect_;
  design::AnimatedValue leave_;
  CardEffect* entering_ = nullptr;
  design::AnimatedValue enter_;
};

}  // namespace sorvel::settings
