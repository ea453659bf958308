#pragma once
// The three shared controls: a round check box for selection toggles, a
// quiet text link for secondary actions and a gradient pill for primary
// actions. Pages keep their own labels and actions and choose the control
// (and, for two of them, the module's colour world).
//
// Each is a QAbstractButton: clicks, keyboard activation, the enabled flag
// and the pressed state behave as Qt's buttons do. The hit area and the
// hover that changes their looks are the painted shape, not the rectangle,
// and so is the focus ring shown while the keyboard has brought the focus
// there (focus_ring.h). Labels are plain text.
#include <QAbstractButton>
#include <QBoxLayout>
#include <QImage>
#include <QLineEdit>
#include <QMargins>
#include <vector>

#include "ui/design/accessibility.h"
#include "ui/design/focus_ring.h"
#include "ui/design/motion.h"
#include "ui/design/tokens.h"

namespace sorvel::design {

// A button whose hover follows its painted shape, and which draws its focus
// ring over what it paints.
class KitButton : public QAbstractButton, public KitAccessible {
  Q_OBJECT
 public:
  explicit KitButton(QWidget* parent = nullptr);
  // The pointer is over the painted shape.
  bool hovering() const { return hovering_; }
  QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
  QString accessibleText() const override { return text(); }
  // Return and Enter click it as Space does, for a button whose action is
  // its row's own (show this app, show this file): left to the window,
  // Return presses the page's action orb instead.
  void setTakesReturn(bool takes = true) { takesReturn_ = takes; }
  // Its focus ring: by default the capsule of its whole rectangle; a button
  // of another shape gives its own.
  virtual FocusRing focusRing() const;

 protected:
  // Called when the hover or the pressed state changes.
  virtual void lookChanged() { update(); }
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void setHovering(bool hovering);
  bool hovering_ = false;
  bool takesReturn_ = false;
};

// A toggle: the round mark, then its label 8 px to the right. Clicking the
// mark or the label flips it. Says "Marcado" or "Sin marcar".
class RoundCheckbox : public KitButton {
  Q_OBJECT
 public:
  explicit RoundCheckbox(const QString& label, const WorldColors& world, QWidget* parent = nullptr);
  void setWorld(const WorldColors& world);
  // Draws the whole control at this opacity (a row shown faded), on top
  // of the dimming of a disabled one.
  void setOpacity(double opacity);
  double opacity() const { return opacity_; }
  QSize sizeHint() const override;
  QAccessible::Role accessibleRole() const override { return QAccessible::CheckBox; }
  QString accessibleValue() const override;
  // The mark's circle.
  FocusRing focusRing() const override;

  static constexpr double markSize = 20;
  static constexpr double spacing = 8;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void checkStateSet() override;

 private:
  WorldColors world_;
  double opacity_ = 1;
};

// A quiet capsule link: label-style text, 12 px either side, 28 px high.
// It asks for its whole label and takes no less, unless it may be cut: then,
// narrower, it keeps its padding and cuts its label at its end, down to the
// label's first letter and "…". Its accessible name is the whole label.
class LinkButton : public KitButton {
  Q_OBJECT
 public:
  explicit LinkButton(const QString& label, QWidget* parent = nullptr);
  void setCuttable(bool cuttable = true);
  bool cuttable() const { return cuttable_; }
  // The label as drawn at the current width.
  QString shownText() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  // Draws the whole button at this opacity (a row shown faded).
  void setOpacity(double opacity);
  double opacity() const { return opacity_; }
  // The capsule.
  FocusRing focusRing() const override;

  static constexpr double capsuleHeight = 28;
  static constexpr double padding = 12;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& pos) const override;
  void lookChanged() override;

 private:
  AnimatedValue hover_;  // 0 → 1 as the pointer comes over
  double opacity_ = 1;
  bool cuttable_ = false;
};

// The primary action: a gradient capsule at least 220 × 44 with a white
// headline label, a sheen, a border and a coloured shadow. The widget keeps
// `room()` around the pill for its shadow and its hover growth: `pillRect()`
// is the pill itself. Placed with `addPill` (or in a `pillRow`), a layout
// sees the pill alone and the room reaches past its box, so pills line up
// with their neighbours and keep the spacing around them.
class PillButton : public KitButton {
  Q_OBJECT
 public:
  explicit PillButton(const QString& label, const WorldColors& world, QWidget* parent = nullptr);
  void setWorld(const WorldColors& world);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }
  QRectF pillRect() const;
  // Around the pill in the room it keeps, as the orb's ring goes around its
  // disc: inside the pill's own edge it would hardly show on its gradient.
  FocusRing focusRing() const override;
  static constexpr double ringGap = 4;
  // The scale the pill is drawn at now (0.97 pressed, 1.02 hovered, else 1).
  double scale() const { return scale_.value(); }

  static constexpr double minWidth = 220;
  static constexpr double minHeight = 44;
  static constexpr double padding = 24;
  static QMarginsF margins();
  // The margins in whole pixels: what the widget keeps around the pill.
  static QMargins room();

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& pos) const override;
  void lookChanged() override;

 private:
  double targetScale() const;
  void paintPill(QPainter& painter);
  const QImage& shadow(double radius);

  WorldColors world_;
  AnimatedValue scale_;
  AnimatedValue hover_;  // 0 → 1: sheen and shadow of the hovered pill
  QImage shadow_;
  double shadowRadius_ = -1;
  QSizeF shadowSize_;
};

// Adds `pill` to `layout` so that the layout places the pill itself, at its
// size hint where `alignment` says, and its room reaches past that box into
// what the layout's widget keeps around it. The pill lies under the widgets
// beside it, which keep their clicks where its room covers them.
void addPill(QBoxLayout* layout, PillButton* pill, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);

// A row under `parent` for a pill and what stands beside it: `pill` at its
// leading edge, then `beside` 12 after it, centred on the pill, all with
// `top` above them. The row keeps the pill's room around itself: place it
// with `addBleeding(layout, row, PillButton::room())`. Like the pill, it lies
// under its neighbours.
QWidget* pillRow(PillButton* pill, const std::vector<QWidget*>& beside, int top, QWidget* parent);

// The text of a search field on the page's own quiet surface: no frame,
// clear behind, the body type in the primary ink, `placeholder` in the
// tertiary. A reader names it after its placeholder, without the "…" that
// only says there is something to type ("Buscar apps…": "Buscar apps").
void styleSearchText(QLineEdit* field, const QString& placeholder);

}  // namespace sorvel::design
