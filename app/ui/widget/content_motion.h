#pragma once
// How the widget's contents change in motion, beside the kit's entrances
// and slides: a figure that rolls its changed characters (`RollingLabel`),
// content that cross-fades from its old picture to its new one
// (`fadeChange`), and the eased hover of the widget's tiles and buttons.
//
// A change is drawn by an effect on the widget only while it moves; the
// effect is removed when it ends, so a widget at rest draws exactly as it
// would without any motion. A change shows at once while the widget is
// hidden, when the user asked for less motion, in a snapshot run, or while
// another effect (an entrance) is on the widget. Hiding the widget ends a
// change under way. Main thread only.
#include <QColor>
#include <QLabel>
#include <functional>

#include "ui/design/kit_type.h"
#include "ui/design/motion.h"

namespace sorvel::widget {

// Whether changes show at once: motion reduced, or a snapshot run.
bool instantMotion();

// The cross-fade of content replaced in place: the status word, the tip.
inline const design::Animation contentFade = design::Motion::easeInOut(0.35);
// A sample's new figures: a tile, a process row, the memory and processor
// pages, the disk's free space.
inline const design::Animation figureSpring = design::Motion::spring(0.35, 0.85);
// The home folders' sizes coming in, and their final sorting.
inline const design::Animation folderSpring = design::Motion::spring(0.5, 0.85);

// Eases a hover amount to 1 or 0 with `Motion::hover` (at once when motion
// is reduced).
void easeHover(design::AnimatedValue& amount, bool hovering);

// Runs `change`, which alters what `widget` shows; the old picture fades
// out over the new one fading in, along `animation`. A change that comes
// while another is fading starts from the look the widget has by then.
void fadeChange(QWidget* widget, const design::Animation& animation, const std::function<void()>& change);

// Whether a change is drawn on `widget` now.
bool changing(const QWidget* widget);

// A one-line label that shows a figure. When the number behind the figure
// changes, the characters past the first one that differs roll: the old
// ones leave upwards and the new ones come up from below when the number
// grew, the other way when it fell; the common start stands. A figure that
// comes where none was shown rises into place.
class RollingLabel : public QLabel {
  Q_OBJECT
 public:
  RollingLabel(design::KitType type, const QColor& color, const design::Animation& animation,
               QWidget* parent = nullptr);
  // Shows `text`, the figure of `numeric`; rolls when the text and the
  // number both changed.
  void roll(const QString& text, double numeric);

 private:
  design::Animation animation_;
  double numeric_ = 0;
};

}  // namespace sorvel::widget
