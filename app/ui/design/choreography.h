#pragma once
// The motion grammar every page shares:
//
// - The page transition slides a whole module page in and out when another
//   module is picked, in the direction of travel (`pageIn`, `pageOut`,
//   reading the app model's one `StepDirection` when the change happens).
// - The phase transition swaps what a module page shows when its stage
//   changes (`phaseIn`, `phaseOut`), always as a forward step.
// - The staggered entrance lets cards, rows, headers and figures appear one
//   after another (`staggerIn`).
//
// A step moves content 44 px (new content from below and old content away
// upwards going forward; the other way going back), blurs it by 12 and
// fades it. When the user asked for less motion only the fade remains, still
// timed by the same curves, and staggered elements show at once.
//
// Every effect is one `StepEffect` (offset, then blur, then opacity) on the
// content widget, removed again once the content rests in place. Widgets
// draw inside their parent: a parent that shows transitions leaves room for
// the 44 px and the blur, or lets them be clipped at its edges.
#include <QGraphicsEffect>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <functional>
#include <optional>

#include "kit/core/stage.h"
#include "ui/design/motion.h"


namespace sorvel::design {

class TravelLayer;

// Where content is in a step transition.
enum class StepPhase { willAppear, identity, didDisappear };

struct StepLook {
  double offsetY = 0;  // pixels, positive downwards
  double blur = 0;     // blur radius
  double opacity = 1;
  double offsetX = 0;  // pixels, positive rightwards
  bool operator==(const StepLook&) const = default;
};

// The look of a step: `direction` +1 forward, -1 back, none for a phase
// change (which moves as +1).
StepLook stepLook(StepPhase phase, std::optional<double> direction, bool reduceMotion);

// An effect that may draw its widget away from the widget's rectangle
// (moved, blurred, grown). Qt repaints, when the look changes, only what the
// effect covers now, and when the widget goes or moves only its rectangle;
// so this has the window paint again everything it covered before too: at
// each change of look, when its widget is hidden, moved or resized, and when
// the effect goes. Its widget is its parent.
//
// Subclasses draw their widget from its picture (`sourcePixmap` in device
// coordinates), or as it is with `drawAsItIs`, never with `drawSource`:
// drawn straight, inside another effect's drawing (a kept still picture, a
// page's transition), the widget can land away from its place. A picture
// is drawn within the widget's mask where the widget stands (`clipToMask`):
// Qt would draw it whole.
class ReachingEffect : public QGraphicsEffect {
  Q_OBJECT
 public:
  ~ReachingEffect() override;

 protected:
  explicit ReachingEffect(QObject* parent);
  // After a change of look: the window paints again what the effect covered
  // and what it covers now.
  void lookChanged();
  // What `draw` does first: notes the window area it draws.
  void drawing();
  // Draws the widget where it stands, with nothing applied: only what the
  // painter's clip lets through is painted, with no picture made first
  // (unless something inside it has an effect of its own).
  void drawAsItIs(QPainter* painter);
  // Clips `painter`, in the widget's coordinates, to the widget's mask (a
  // card that passes under another where a grid regroups hides there).
  void clipToMask(QPainter* painter) const;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* widget() const;
  // Whether a widget below `w` that is shown has an effect of its own.
  static bool holdsEffects(const QWidget* w);
  // Where the effect draws now, in its window's coordinates.
  QRect reach();
  void repaint(const QRegion& area);

  QPointer<QWidget> watched_;
  QPointer<QWidget> top_;  // the window's child that holds the widget
  QRect reached_;
};

// Offset, blur and opacity applied to a widget, in that order.
class StepEffect : public ReachingEffect {
  Q_OBJECT
 public:
  explicit StepEffect(QObject* parent = nullptr);
  ~StepEffect() override;
  void setLook(const StepLook& look);
  const StepLook& look() const { return look_; }
  QRectF boundingRectFor(const QRectF& rect) const override;

  // The widget travels: it is drawn with its look in the top layer of the
  // area it travels in (travel_layer.h) instead of in place, where nothing
  // between clips it. Its blur is left out there.
  void setTravels(bool travels);
  bool travels() const { return travels_; }
  // The widget as it is, without its look, at the pixel ratio of its window.
  QImage pictureAsItIs();

 protected:
  void draw(QPainter* painter) override;

 private:
  StepLook look_;
  bool travels_ = false;
  QPointer<TravelLayer> layer_;  // while it travels
  bool takingPicture_ = false;
};

// A widget drawn scaled about its centre (a card growing under the
// pointer). At 1 it draws as it is.
class ScaleEffect : public ReachingEffect {
  Q_OBJECT
 public:
  explicit ScaleEffect(QObject* parent = nullptr);
  void setScale(double scale);
  double scale() const { return scale_; }
  QRectF boundingRectFor(const QRectF& rect) const override;

 protected:
  void draw(QPainter* painter) override;

 private:
  double scale_ = 1;
};

// Grows `widget` to `scale` about its centre while `on`, with
// `Motion::hover` (at once under reduced motion). Leaves an effect the
// widget already has (its entrance) alone until that one is gone.
class HoverGrowth : public QObject {
  Q_OBJECT
 public:
  HoverGrowth(QWidget* widget, double scale);
  void setOn(bool on);
  double amount() const { return amount_.value(); }

 private:
  void apply();

  QWidget* widget_;
  double scale_;
  AnimatedValue amount_;
};

// Page transitions: the arriving page rises (or drops) into place with
// `Motion::pageEnter`; the leaving page moves on with `Motion::pageExit`,
// then `removed` runs (typically deleting it).
void pageIn(QWidget* page, const kit::StepDirection& direction);
void pageOut(QWidget* page, const kit::StepDirection& direction, std::function<void()> removed,
             QWidget* comes = nullptr);

// Phase transitions: `Motion::phaseEnter` in, `Motion::phaseExit` out.
void phaseIn(QWidget* content);
void phaseOut(QWidget* content, std::function<void()> removed, QWidget* comes = nullptr);

// When the staggered element `index` of a group starts entering.
double staggerStart(double entranceDelay, int index);

// The staggered entrance: the first time `element` is shown it fades in,
// rises 14 px and sharpens from a blur of 4, on a spring (response 0.5,
// damping 0.85) that starts after the inherited entrance delay plus 0.06 s
// per index. It enters once; showing it again does not replay it.
void staggerIn(QWidget* element, int index);
// The same entrance once more, for a widget that now shows something else
// (a kept row of a list that started again).
void staggerAgain(QWidget* element, int index);
// Ends the staggered entrance of `element`, waiting or under way: it shows
// as it rests at once, and a later `staggerIn` does not replay it (a kept
// row that now shows a row scrolled into view).
void showAtOnce(QWidget* element);

// The staggered entrance of a list's rows. It belongs to what appears with
// a page or a phase: the rows a list first shows (and shows again when it
// starts again with other items) enter one after another, each at the
// index its list gives it (`enter`). A row that comes later, scrolled into
// view or joining a list already on screen, shows at once, as under
// reduced motion: where the user looks, a row is never an empty place
// waiting for its turn.
//
// The list's entrance lasts until it has shown rows on screen for one turn
// of the event loop (its first rows, and those a layout settling at once
// brings beside them). Main thread only.
class ListEntrance : public QObject {
  Q_OBJECT
 public:
  explicit ListEntrance(QWidget* list);
  // The list starts again: the rows it shows next enter.
  void restart();
  // Whether rows that come into the list now enter staggered.
  bool entering() const { return entering_; }
  // Row `index` comes into the list (made, or a kept row showing another
  // item): it enters while the list does, else shows at once.
  void enter(QWidget* row, int index);
  // The list shows what it holds now, even nothing (its empty state): its
  // entrance ends once it is on screen, so a first row that comes later
  // joins a list on screen and shows at once.
  void markShown();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Ends the entrance one turn after the list shows rows on screen.
  void endWhenSeen();

  QWidget* list_;
  bool entering_ = true;
  bool shown_ = false;        // rows entered since the list started
  bool ending_ = false;       // an end is on its way
  unsigned generation_ = 0;  // of the list's start
};

// Content that goes out (`pageOut`, `phaseOut`, `swapOut`, `slideOut`)
// first hands the keyboard focus, when it holds it, on (leaving_focus.h): a
// keyboard user stays on the page, not on what is fading away. Where it is
// told the content that `comes` in its place, already shown, the focus
// goes straight there: its first control, else its title, so that a
// reader is told of nothing without a name on the way. Otherwise it goes to
// the place near the content; and where it was left on the widget that
// holds the content (clicked there), a page or a phase that comes in
// (`pageIn`, `phaseIn`) takes it (`takeWaitingFocus`).

// Content that replaces other content in place (a list for another tab, a
// pane for another item): the new one comes `travel` px into place while
// fading in, the old one moves `travel` px away while fading out, then
// `removed` runs. Under reduced motion only the fade remains.
void swapIn(QWidget* content, QPointF travel, const Animation& animation);
void swapOut(QWidget* content, QPointF travel, const Animation& animation, std::function<void()> removed,
             QWidget* comes = nullptr);

// A row that joins or leaves a list: it comes in from the leading edge
// while fading in, or goes out to it while fading out, then `removed` runs.
// Under reduced motion only the fade remains.
void slideIn(QWidget* content, const Animation& animation);
void slideOut(QWidget* content, const Animation& animation, std::function<void()> removed);

// Content that moved to another place (a row of a list sorted anew): it is
// drawn where it stood, `from` px away, and glides to its new place. Under
// reduced motion it stands in its new place at once.
void glideFrom(QWidget* content, QPointF from, const Animation& animation);

// Takes content that is replaced off the screen and out of its parent's
// layout at once, and deletes it on the next turn of the event loop (it may
// be the button whose click is being handled). Content only deleted later
// would go on being drawn beside what replaced it until then. When it holds
// the keyboard focus it hands it first to `stays` (the next row that stays,
// the list's heading), by default to the place near it (leaving_focus.h:
// the next row's control, else the one before it, else a title around it);
// nothing scrolls.
void retire(QWidget* widget, QWidget* stays = nullptr);

}  // namespace sorvel::design
