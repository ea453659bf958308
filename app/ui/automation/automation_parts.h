#pragma once
// The small views the automation page's tabs are made of: labels in the
// kit's type, a one-line label that elides, the chip, the state mark, the
// empty note, the titled card that backups and lightening share, check
// boxes and switches that carry their row's name.
//
// Every text is plain text and is also its widget's accessible name.
#include <QLabel>
#include <QVBoxLayout>
#include <vector>

#include "kit/core/tweaks.h"
#include "ui/design/accessibility.h"
#include "ui/design/controls.h"
#include "ui/design/kit_type.h"
#include "ui/design/line_text.h"
#include "ui/design/keyed_rows.h"
#include "ui/design/surface.h"

namespace sorvel::automation {

// Rows that do not apply are drawn at this opacity: their own colours
// faded, painted straight onto the page (a layer per row would not draw
// inside the page's transitions, which draw their content through one).
inline constexpr double fadedOpacity = 0.6;
QColor faded(QColor color, bool fade);

// A label in a type style and colour; `wrap` lets it take as many lines as
// its width needs.
QLabel* textLabel(const QString& text, design::KitType type, const QColor& color, QWidget* parent, bool wrap = false);

// The kit's one-line text that gives up its width to the row around it:
// the row lays out as if it were not there and it elides in what is left.
class ElidedLine : public design::LineText {
  Q_OBJECT
 public:
  ElidedLine(QString text, design::KitType type, QColor color, Qt::TextElideMode mode, QWidget* parent = nullptr);
};

// A small capsule with a meta-style text: "Impacto alto", "Al reiniciar".
class Chip : public QWidget, public design::KitAccessible {
  Q_OBJECT
 public:
  explicit Chip(QString text, bool fade = false, QWidget* parent = nullptr);
  const QString& text() const { return text_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }
  QAccessible::Role accessibleRole() const override { return QAccessible::StaticText; }
  QString accessibleText() const override { return text_; }

  static constexpr double paddingX = 8;
  static constexpr double paddingY = 2;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
  bool fade_;
};

// The mark of a tweak that cannot be ticked, 20 × 20: the check of an
// applied tweak that fits ("Aplicado"), else a grey minus ("No se puede
// aplicar").
class StateDot : public QWidget, public design::KitAccessible {
  Q_OBJECT
 public:
  StateDot(kit::TweakState state, bool fits, bool fade = false, QWidget* parent = nullptr);
  bool applied() const { return applied_; }
  QSize sizeHint() const override { return {20, 20}; }
  QAccessible::Role accessibleRole() const override { return QAccessible::Graphic; }
  QString accessibleText() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool applied_;
  bool fade_;
};

// An icon tile that can be drawn faded.
class Tile : public QWidget, public design::KitAccessible {
  Q_OBJECT
 public:
  Tile(QString symbol, double size, bool fade = false, QWidget* parent = nullptr);
  const QString& symbol() const { return symbol_; }
  QSize sizeHint() const override;
  QAccessible::Role accessibleRole() const override { return QAccessible::Graphic; }
  bool decorative() const override { return true; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString symbol_;
  double size_;
  bool fade_;
};

// A note on a card in place of an empty list: a glyph and a wrapping text,
// the card at the top of all the room it is given.
class EmptyNote : public QWidget {
  Q_OBJECT
 public:
  EmptyNote(const QString& symbol, const QString& text, QWidget* parent = nullptr);
  QLabel* label() const { return label_; }

 private:
  QLabel* label_;
};

// A card with a heading (a 28-px tile, the title and an optional trailing
// text at the far end) and rows under it, all 12 apart, padded 16, on the
// card surface of radius 18. Its rows are made once (`addRow`), or anew on
// each answer of the session (`setRows`), known by the keys of what they
// show: a row that would show the same is kept as it is, so a reader on it
// hears nothing new; the focus a row that goes held moves once, to the new
// row of the same key, else to the row now in its place, else to the
// heading (keyed_rows.h).
class TitledCard : public design::SurfaceFrame {
  Q_OBJECT
 public:
  // A row, the key of what it shows and what it shows, in words (`look`;
  // none: never kept). A row that keeps room around what it shows (a
  // pill's shadow) reaches `bleed` past its box and lies under the other
  // rows.
  struct Row {
    QString key;
    QWidget* widget = nullptr;
    QMargins bleed = {};
    QString look = {};
  };

  TitledCard(const QString& title, const QString& symbol, QWidget* parent = nullptr);
  // The title, a heading to assistive technology.
  QLabel* heading() const { return heading_; }
  // Shows a trailing text at the heading's end (LightenCard's count).
  void setTrailing(const QString& text);
  QLabel* trailing() const { return trailing_; }
  // Appends a row, for a card whose rows are made once.
  void addRow(QWidget* row, QMargins bleed = {});
  // The row of `key` the card shows, where it shows `look`; else none.
  QWidget* rowShowing(const QString& key, const QString& look) const;
  // Replaces every row (not the heading) by `rows`, in one step: a row in
  // both is kept as it is and moved to its new place.
  void setRows(const std::vector<Row>& rows);
  QVBoxLayout* column() const { return column_; }

  static constexpr int padding = 16;
  static constexpr int spacing = 12;
  static constexpr double radius = 18;

 private:
  void place(QWidget* row, QMargins bleed);

  QVBoxLayout* column_;
  QLabel* heading_ = nullptr;
  QLabel* trailing_ = nullptr;
  std::vector<design::KeyedRow> rows_;
  std::vector<QString> looks_;  // of each row, in order
};

// A round check box without a visible label that tells assistive
// technology the name of what it ticks.
class NamedCheckbox : public design::RoundCheckbox {
  Q_OBJECT
 public:
  NamedCheckbox(QString name, const design::WorldColors& world, QWidget* parent = nullptr);
  QString accessibleText() const override { return name_; }
  // Shows `on` without emitting a toggle (the box follows a value kept elsewhere).
  void setOn(bool on);

 private:
  QString name_;
};

}  // namespace sorvel::automation
