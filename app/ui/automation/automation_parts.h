#pragma once
// The small views the automation page's tabs are made of: labels in the
// kit's type, a one-line label that elides, the chip, the state mark, the
// empty note, the titled card that backups and lightening share, check
// boxes and switches that carry their row's name, and the scrolling column
// that builds its rows as they come into view.
//
// Every text is plain text and is also its widget's accessible name.
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>
#include <functional>
#include <vector>

#include "kit/core/tweaks.h"
#include "ui/design/accessibility.h"
#include "ui/design/choreography.h"
#include "ui/design/controls.h"
#include "ui/design/kit_type.h"
#include "ui/design/line_text.h"
#include "ui/design/row_focus.h"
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
// card surface of radius 18. Its rows are made anew on each answer of the
// session: a row holding the keyboard focus hands it to the card as the
// rows go, and the card to the row made in its place (the next one, where
// that row is gone).
class TitledCard : public design::SurfaceFrame {
  Q_OBJECT
 public:
  TitledCard(const QString& title, const QString& symbol, QWidget* parent = nullptr);
  // The title, a heading to assistive technology.
  QLabel* heading() const { return heading_; }
  // Shows a trailing text at the heading's end (LightenCard's count).
  void setTrailing(const QString& text);
  QLabel* trailing() const { return trailing_; }
  // Appends a row. A row that keeps room around what it shows (a pill's
  // shadow) reaches `bleed` past its box and lies under the other rows.
  void addRow(QWidget* row, QMargins bleed = {});
  // Removes every row (not the heading).
  void clearRows();
  QVBoxLayout* column() const { return column_; }

  static constexpr int padding = 16;
  static constexpr int spacing = 12;
  static constexpr double radius = 18;

 private:
  QVBoxLayout* column_;
  QLabel* heading_ = nullptr;
  QLabel* trailing_ = nullptr;
  std::vector<QWidget*> rows_;
  int focusedRow_ = -1;  // the row that held the focus when the rows were cleared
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

// A scrolling column whose rows are made only as they come into view (and a
// screenful ahead), then kept: a long list costs what its first screen
// costs until the user scrolls. Scroll bars are hidden; the wheel and the
// keys scroll. Rows take the column's width, `spacing` apart, with
// `bottomPadding` under the last.
//
// Rows are known by their keys. The column replaces its rows in one step,
// making none while it takes the old ones away, and stays scrolled where it
// was. A row holding the keyboard focus hands it to the column first, and
// the column to the new row of the same key once it is made
// (leaving_focus.h). Tab and Shift+Tab walk every row in order, rows not
// made yet included, each scrolled into view as it takes the focus
// (row_focus.h).
//
// A row's own staggered entrance plays only with the rows the column first
// shows; a row made later (scrolled to, or made again for the session's
// answer) shows at once (choreography.h, ListEntrance).
class LazyColumn : public QScrollArea {
  Q_OBJECT
 public:
  using MakeRow = std::function<QWidget*(QWidget* parent)>;
  struct Row {
    QString key;
    MakeRow make;
  };
  LazyColumn(int spacing, int bottomPadding, QWidget* parent = nullptr);

  // Replaces every row.
  void setRows(std::vector<Row> rows);
  int rowCount() const { return static_cast<int>(rows_.size()); }
  int builtCount() const { return static_cast<int>(built_.size()); }
  // Row `index` once it is made, else null.
  QWidget* builtRow(int index) const;
  // The rows made so far, in order.
  const std::vector<QWidget*>& builtRows() const { return built_; }
  // Row `index`, made if it is not yet, scrolled wholly into view (its top
  // at the view's top when it is taller); none while the column has no room.
  QWidget* bringRow(int index);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  bool focusNextPrevChild(bool next) override;

 private:
  // What the column is doing with its rows: making rows waits while it
  // makes or replaces them (a scroll their changes cause comes back here).
  enum class Work { idle, building, replacing };

  // Makes the rows down to a screenful below the view, and at least
  // through row `through`.
  void buildInView(int through = -1);
  int rowHeight(QWidget* row, int width) const;

  int spacing_;
  QWidget* content_;
  QVBoxLayout* layout_;
  std::vector<Row> rows_;
  std::vector<QWidget*> built_;
  int builtHeight_ = 0;  // the made rows' height with their spacing, at builtWidth_
  int builtWidth_ = -1;
  Work work_ = Work::idle;
  design::ListEntrance* entrance_;
  design::RowFocus focus_;
};

}  // namespace sorvel::automation
