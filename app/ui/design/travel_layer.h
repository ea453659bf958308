#pragma once
// Content on its way in or out of its place, drawn over everything between
// it and the area it may travel in: a login item's row going out to the
// leading edge passes over its card's inset, its edge and what lies beyond,
// fading as it goes, instead of being cut at the card's inner edge. What it
// draws goes with it, a spinner turning in it included.
//
// A page's area is a travel area (`setTravelArea`, the shell's page area);
// where none holds the widget, its window is. Each area has one top layer,
// shown only while something travels in it. A travelling widget is drawn
// there, not in place, from a picture of it taken at each change of its
// look: where its place in its parent and its offset put it once the
// frame's layouts have settled, as faint as its look and the looks of the
// step effects holding it say. Nothing
// clips it but the area, and, across their height only, the scrolled
// views it is in (what they hide above and below stays hidden).
//
// Main thread only.
#include <QImage>
#include <QPointer>
#include <QRegion>
#include <QWidget>
#include <vector>

namespace sorvel::design {

class StepEffect;

// Lets content travel anywhere in `area` (see above).
void setTravelArea(QWidget* area);

// The top layer of a travel area.
class TravelLayer : public QWidget {
  Q_OBJECT
 public:
  // The layer of the area `widget` travels in, made when first asked; none
  // for a widget that is not in a window yet (it is drawn in place).
  static TravelLayer* of(QWidget* widget);

  // Draws `effect`'s widget with its look from now on, from a picture
  // taken now: to be called at each change of its look.
  void follow(StepEffect& effect);
  // No longer draws it.
  void forget(const StepEffect& effect);
  // Whether it draws `effect`'s widget.
  bool carries(const StepEffect& effect) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit TravelLayer(QWidget* area);
  struct Traveller;
  // Puts each traveller where its widget stands now and repaints what
  // changed.
  void place();
  void place(Traveller& traveller);
  struct Traveller {
    QPointer<StepEffect> effect;
    QPointer<QWidget> widget;
    QImage picture;
    QPointF at;         // its picture's top left, in the layer
    double opacity = 1;
    QRegion clip;       // where it may show, in the layer
    QRect drawn;        // what it covers, in the layer
  };
  void drop(std::vector<Traveller>::iterator it);

  std::vector<Traveller> travellers_;
};

}  // namespace sorvel::design
