#pragma once
// The small views the widget's pages are made of: a one-line figure that
// shrinks to fit, the glowing status word, the small spinner, the overview
// tile, the tip card, and the detail pages' header, section label, waiting
// line, process row and process list.
//
// Every text they paint is also their accessible name, so a screen reader
// (and a test) finds it. Labels show plain text only.
#include <QBoxLayout>
#include <QLabel>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "kit/monitor/widget_model.h"
#include "kit/monitor/widget_texts.h"
#include "ui/design/accessibility.h"
#include "ui/design/choreography.h"
#include "ui/design/icon_tile.h"
#include "ui/design/kit_type.h"
#include "ui/design/line_text.h"
#include "ui/design/surface.h"
#include "ui/design/tokens.h"
#include "ui/widget/content_motion.h"
#include "ui/widget/gauges.h"
#include "ui/widget/widget_buttons.h"

class QHBoxLayout;
class QVBoxLayout;

namespace sorvel::widget {

// The colour of a tone.
QColor toneColor(kit::WidgetTexts::Tone tone);

// One line in a kit style with equal-width digits, shrunk down to
// `minScale` of its size when the width is short, and cut at its end with
// "…" when even that is too wide (a name in a figure's place). A figure set with `roll`
// rolls its changed characters: past the first one that differs, the old
// ones leave upwards and the new ones come up from below when the number
// grew (the other way when it fell), on a spring; at once with motion
// reduced or while hidden.
class FitText : public QWidget, public design::KitAccessible {
  Q_OBJECT
 public:
  FitText(QString text, design::KitType type, QColor color, double minScale, QWidget* parent = nullptr);
  void setText(const QString& text);
  void roll(const QString& text, double numeric);
  // How far a roll has come (1 when none runs).
  double rollProgress() const { return roll_.value(); }
  bool rolling() const { return roll_.running(); }
  void setColor(const QColor& color);
  const QString& text() const { return text_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  QAccessible::Role accessibleRole() const override { return QAccessible::StaticText; }
  QString accessibleText() const override { return text_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  QString text_;
  QString previous_;  // the figure rolling out
  double numeric_ = 0;
  double direction_ = 1;  // +1: the number grew, the characters move up
  design::KitType type_;
  QColor color_;
  double minScale_;
  design::AnimatedValue roll_;
  double paintedRoll_ = -1;  // how far the roll had come at the last paint
  double paintedRatio_ = 1;  // and the device pixel ratio
};

// A word in the `title` style with a glow of its own colour (radius 8),
// with room around it for the glow. A new word cross-fades with the old.
class GlowText : public QWidget, public design::KitAccessible {
  Q_OBJECT
 public:
  GlowText(QString text, QColor color, QWidget* parent = nullptr);
  void set(const QString& text, const QColor& color);
  const QString& text() const { return text_; }
  static double margin();
  QSize sizeHint() const override;
  QAccessible::Role accessibleRole() const override { return QAccessible::StaticText; }
  QString accessibleText() const override { return text_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
  QColor color_;
  GlowCache glow_;
};

// The plain chevron of a tile's open button: 20 × 20, the whole square hits.
class ChevronButton : public design::KitButton {
  Q_OBJECT
 public:
  ChevronButton(const QString& tileTitle, QWidget* parent = nullptr);
  void setTileTitle(const QString& title);
  // How far the tile has come from resting (0) to hovered (1): the chevron
  // goes from the tertiary ink to the primary one.
  void setTileHover(double amount);
  QSize sizeHint() const override { return {20, 20}; }
  QString accessibleText() const override { return name_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString name_;
  double tileHover_ = 0;
};

// One overview tile, exactly 104 high: icon tile, title and open button;
// the figure; the detail line; the footer at the foot. A new sample rolls
// the figure and cross-fades the detail line on the tile's spring; the
// hover look eases in and out.
class WidgetTile : public QWidget {
  Q_OBJECT
 public:
  WidgetTile(const kit::WidgetTexts::Tile& tile, QWidget* footer, QWidget* parent = nullptr);
  void setTile(const kit::WidgetTexts::Tile& tile);
  const kit::WidgetTexts::Tile& tile() const { return tile_; }
  ChevronButton* openButton() const { return open_; }
  QLabel* detailLabel() const { return detail_; }
  bool hovering() const { return hovering_; }
  // The hover look shown now, 0 at rest to 1 hovered.
  double hoverAmount() const { return hover_.value(); }
  static constexpr int fixedHeight = 104;
  static constexpr int valueHeight = 26;
  static constexpr int footerHeight = 20;
  static constexpr int footerTop = fixedHeight - 12 - footerHeight;

 signals:
  void openClicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  kit::WidgetTexts::Tile tile_;
  QWidget* footer_;
  design::IconTile* icon_;
  design::LineText* title_;
  ChevronButton* open_;
  FitText* value_;
  QLabel* detail_;
  bool hovering_ = false;
  design::AnimatedValue hover_;
  PictureCache surface_;
};

// The artwork of a tip or an empty state: the module's, else the device's.
QWidget* makeArtIcon(std::optional<kit::Module> art, kit::Module world, double size, QWidget* parent);

// The overview's tip card: artwork, title, body, optional action button. A
// tip with another title replaces the card with a cross-fade; a new body
// alone updates it in place.
class TipCard : public QWidget {
  Q_OBJECT
 public:
  explicit TipCard(QWidget* parent = nullptr);
  void setTip(const kit::WidgetTexts::Tip& tip);
  const kit::WidgetTexts::Tip& tip() const { return tip_; }
  TileButton* actionButton() const { return action_; }

 signals:
  void actionClicked(const kit::WidgetTexts::TipRun& run);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void rebuild();
  kit::WidgetTexts::Tip tip_;
  PictureCache surface_;
  bool built_ = false;
  QHBoxLayout* row_;
  QWidget* art_ = nullptr;
  QLabel* title_;
  QLabel* body_;
  TileButton* action_ = nullptr;
};

// A detail page's header, 32 high: the back button (also Escape), the
// title, and an optional figure at the right.
class DetailHeader : public QWidget {
  Q_OBJECT
 public:
  DetailHeader(const QString& title, std::optional<QString> trailing, QWidget* parent = nullptr);
  void setTrailing(const std::optional<QString>& trailing);
  void setTitle(const QString& title);
  GlyphButton* backButton() const { return back_; }
  static constexpr int fixedHeight = 32;

 signals:
  void back();

 private:
  GlyphButton* back_;
  QLabel* title_;
  QLabel* trailing_;
};

// A section label, shown in capitals.
QLabel* sectionLabel(const QString& text, QWidget* parent);

// The waiting line: spinner and "Midiendo…", at least 120 high.
QWidget* measuringLine(QWidget* parent);

// The icon of a process row: the desktop entry's theme icon, or none.
QIcon processIcon(const kit::ProcessUsage& process);

// One busiest-process row, 40 high: icon, name and figure over a level bar,
// and "Salir" or an empty 44 × 20 area. A new share springs the bar and
// rolls the figure.
class ProcessRow : public QWidget {
  Q_OBJECT
 public:
  ProcessRow(const kit::ProcessUsage& process, const kit::WidgetTexts::RowFigure& figure, QColor tint, bool offersQuit,
             QWidget* parent = nullptr);
  void update(const kit::ProcessUsage& process, const kit::WidgetTexts::RowFigure& figure, bool offersQuit);
  const kit::ProcessUsage& process() const { return process_; }
  design::LineText* nameLine() const { return name_; }
  RollingLabel* valueLabel() const { return value_; }
  TileButton* quitButton() const { return quit_; }
  QWidget* quitArea() const { return quitArea_; }
  LevelBar* bar() const { return bar_; }
  static constexpr int fixedHeight = 40;

 signals:
  void quitClicked(const kit::ProcessUsage& process);

 private:
  kit::ProcessUsage process_;
  QWidget* icon_;
  design::LineText* name_;
  RollingLabel* value_;
  LevelBar* bar_;
  QWidget* quitArea_;  // holds the button, or stays empty
  TileButton* quit_ = nullptr;
};

// Shows the first `count` of `items` as the first widgets of `layout`, one
// widget each, kept by identity from call to call: a widget shown for an
// item that is still there (`same`) is updated (`update`, with the item's
// place) and moved to that place; an item new to the list gets a widget
// from `make` (which starts its entrance); the widgets of items that left
// are retired. Returns the widgets in the items' order.
//
// With `glide`, a kept widget that moved glides from its old place to the
// new one along that animation, when the list kept its length (a list that
// grows or shrinks is laid out anew with its parent) and motion is on.
template <class Widget, class Item, class Same, class Make, class Update>
std::vector<Widget*> keepByIdentity(QBoxLayout* layout, std::vector<Widget*> shown, const std::vector<Item>& items,
                                    std::size_t count, Same same, Make make, Update update,
                                    const std::optional<design::Animation>& glide = std::nullopt) {
  const QWidget* column = layout->parentWidget();
  const bool glides = glide && shown.size() == count && column && column->isVisible() && !instantMotion();
  std::vector<std::pair<Widget*, int>> before;  // where each kept widget stands
  if (glides) {
    layout->activate();  // places what an earlier change left to be placed
    for (Widget* w : shown)
      if (w && w->isVisible()) before.emplace_back(w, w->y());
  }
  std::vector<Widget*> kept(count, nullptr);
  for (std::size_t i = 0; i < count; ++i) {
    auto found = std::find_if(shown.begin(), shown.end(), [&](Widget* w) { return w && same(w, items[i]); });
    if (found != shown.end()) kept[i] = std::exchange(*found, nullptr);
  }
  // The widgets of items that left go first: a newcomer shown beside them
  // would have the column laid out, for a moment, one widget too long.
  for (Widget* gone : shown)
    if (gone) design::retire(gone);
  for (std::size_t i = 0; i < count; ++i) {
    Widget* widget = kept[i];
    if (widget)
      update(widget, i);
    else
      widget = kept[i] = make(i);
    if (layout->indexOf(widget) != static_cast<int>(i)) {
      layout->removeWidget(widget);
      layout->insertWidget(static_cast<int>(i), widget);
    }
    widget->show();
  }
  if (glides && !before.empty()) {
    layout->activate();
    for (auto [widget, y] : before) {
      // A widget still entering, or gone, stays as it is.
      if (!widget->parentWidget() || widget->graphicsEffect() || widget->y() == y) continue;
      design::glideFrom(widget, QPointF(0, y - widget->y()), *glide);
    }
  }
  return kept;
}

// The busiest-process card: up to six rows, or the waiting line. A row
// stays with its process from sample to sample, gliding to its new place.
// The first rows the card shows enter one after another; a process that
// joins the card later shows at once in its place. Home and End take the
// keyboard focus to the first and the last row's "Salir".
class ProcessList : public QWidget {
  Q_OBJECT
 public:
  using Measure = std::function<kit::WidgetTexts::RowFigure(const kit::ProcessUsage&, const kit::ProcessUsage&)>;
  ProcessList(kit::WidgetModel& widget, QColor tint, Measure measure, QWidget* parent = nullptr);
  void setProcesses(const std::vector<kit::ProcessUsage>& processes);
  std::vector<ProcessRow*> rows() const { return rows_; }

 private:
  kit::WidgetModel& widget_;
  QColor tint_;
  Measure measure_;
  QVBoxLayout* layout_;
  design::SurfaceFrame* card_;
  QVBoxLayout* cardLayout_;
  QWidget* waiting_;
  std::vector<ProcessRow*> rows_;  // in the list's order
  design::ListEntrance* entrance_;
};

}  // namespace sorvel::widget
