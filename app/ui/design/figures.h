#pragma once
// The figures every result and detail page repeats: the big byte figure
// that counts up when a page opens (`BigNumber`), a byte counter in any type
// style (`CountingBytes`) and the thin progress bar of a running job
// (`WorldProgressBar`).
//
// Sizes are always written by ByteFormat, so a figure reads "12,4 GB"
// whatever the user's own settings. Figures never fail: a value that is not
// finite or is negative shows 0, one of 2^64 or more the largest count.
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>

#include "ui/design/accessibility.h"
#include "ui/design/kit_type.h"
#include "ui/design/motion.h"
#include "ui/design/tokens.h"

namespace sorvel::design {

// A byte count to show for an animated (or any) value: rounded half away
// from zero, clamped to what a count can hold.
std::uint64_t figureBytes(double value);

// The number a rolling figure shows: an animated value whose changes run
// from the old number to the new one instead of jumping there, and which
// may count up from zero when its widget first shows. It jumps instead
// when the user asked for less motion, in a snapshot run, and while the
// widget is not visible (nothing would be seen rolling). `changed` runs at
// every step, to redraw or re-text the widget. Owned by the widget.
//
// A reader hears a figure at the number it ends on, from the first step of a
// roll or a count on, and is told once when that number changes, never the
// numbers on the way: a widget that says the number it draws is named
// through `tellAs`.
class RollingFigure : public QObject {
  Q_OBJECT
 public:
  RollingFigure(QWidget* host, double value, std::function<void()> changed);
  // The number shown now, and the one it rolls to.
  double value() const { return value_.value(); }
  double target() const { return value_.target(); }
  bool rolling() const { return value_.running(); }

  void jumpTo(double value);
  void rollTo(double value, const Animation& animation);
  // Rolls from `from` to the number it shows now (one it has just jumped
  // to), where it would roll at all.
  void rollFrom(double from, const Animation& animation);
  // The first time the widget shows, the figure runs from zero up to its
  // number along `animation`, after the widget's inherited entrance delay;
  // a figure of zero, or one that would jump, shows its number at once.
  void countUpOnShow(const Animation& animation);
  // Names the widget for a reader after the number the figure ends on, in
  // `words` (its text as drawn at that number), now and whenever that number
  // changes.
  void tellAs(std::function<QString(double)> words);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Whether figures jump now (less motion, or a snapshot run).
  static bool still();
  void tell();

  QWidget* host_;
  AnimatedValue value_;
  std::optional<Animation> countUp_;
  std::function<QString(double)> words_;
};

// The big figure: an optional prefix, the number in the `number` style and
// its unit in the `title` style on one baseline, a caption under them.
// With `countsUp`, it counts from zero to its bytes when first shown (after
// the inherited entrance delay), unless the bytes are 0, the user asked for
// less motion, or a snapshot run is on. Later changes of the bytes roll from
// the old figure to the new one. A reader hears its bytes, not the figure
// on its way to them.
class BigNumber : public QWidget, public KitAccessible {
  Q_OBJECT
 public:
  BigNumber(std::uint64_t bytes, std::optional<QString> prefix, QString caption, bool countsUp,
            QWidget* parent = nullptr);

  void setBytes(std::uint64_t bytes);
  std::uint64_t bytes() const { return bytes_; }
  // The texts drawn now (they roll while the figure counts).
  QString numberText() const;
  QString unitText() const;
  bool counting() const { return figure_->rolling(); }

  // The widest figure of its unit, so that counting never cuts it; it
  // cannot be drawn smaller.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }
  QAccessible::Role accessibleRole() const override { return QAccessible::StaticText; }
  // Prefix, bytes and caption read as one element.
  QString accessibleText() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:

  std::uint64_t bytes_;
  std::optional<QString> prefix_;
  QString caption_;
  RollingFigure* figure_;
};

// A byte counter in one type style with equal-width digits ("340 MB"). A
// reader hears the value it rolls to.
class CountingBytes : public QWidget, public KitAccessible {
  Q_OBJECT
 public:
  CountingBytes(double value, KitType type, QWidget* parent = nullptr);
  // Shows `value` at once.
  void setValue(double value);
  // Rolls to `value` along `animation` (at once when motion is reduced).
  void animateTo(double value, const Animation& animation);
  QString text() const;

  // As wide as its widest figure of up to three digits ("88,8 MB"), so that
  // a figure rolling to another keeps its place; wider for a wider one.
  QSize sizeHint() const override;
  // The figure it shows now and the one it rolls to, whole: where room is
  // short it may have no more.
  QSize minimumSizeHint() const override;
  QAccessible::Role accessibleRole() const override { return QAccessible::StaticText; }
  QString accessibleText() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // Tells a reader where the value it rolls to is another than `before`'s.
  void toldFrom(double before);

  KitType type_;
  AnimatedValue value_;
};

// A 6 px capsule bar: the track, and a fill from the world's `from` to its
// `glow` as wide as the value (clamped to 0…1), never narrower than a 6 px
// dot. Changes of the value ease out over 0.25 s.
class WorldProgressBar : public QWidget, public KitAccessible {
  Q_OBJECT
 public:
  WorldProgressBar(double value, const WorldColors& world, QWidget* parent = nullptr);
  void setValue(double value);
  double value() const { return value_; }
  void setWorld(const WorldColors& world);
  // The fill's width now.
  double fillWidth() const;

  QSize sizeHint() const override { return {120, 6}; }
  QSize minimumSizeHint() const override { return {6, 6}; }
  QAccessible::Role accessibleRole() const override { return QAccessible::ProgressBar; }
  // The whole percent reached: "45 %", never above "100 %".
  QString accessibleValue() const override;
  // That percent as a number from 0 to 100.
  std::optional<AccessibleRange> accessibleRange() const override;

  static constexpr double barHeight = 6;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double value_;
  WorldColors world_;
  AnimatedValue fraction_;
};

}  // namespace sorvel::design
