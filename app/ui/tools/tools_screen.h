#pragma once
// The tools module's page: the title, the search field, and one card per
// tool in adaptive columns (at least 260 wide, 16 apart), the favourites
// first. A card's star adds it to the favourites or takes it out, and the
// cards then regroup as the design kit's grid does; its button runs the
// tool. A maintenance tool's card shows its job running, done or failed
// (saying why) for the rest of the run; one whose program this machine
// lacks is drawn at 0.55, says so, and its button cannot be pressed. The
// page has the programs looked for again each time it is shown.
//
// The page keeps the query alone; the favourites are read from the settings
// at every change and every tool's rule is the kit's (`kit::tools`).
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>
#include <functional>
#include <map>

#include "kit/tools/tools.h"
#include "ui/design/adaptive_grid.h"
#include "ui/design/choreography.h"
#include "ui/design/controls.h"
#include "ui/design/icon_tile.h"
#include "ui/design/kit_icon.h"
#include "ui/design/motion.h"
#include "ui/design/notice_line.h"
#include "ui/design/small_spinner.h"
#include "ui/design/surface.h"

namespace sorvel::kit {
class AppModel;
}

namespace sorvel::tools {

// The favourite star of the tool called `tool`: filled in the tools world's
// glow for a favourite, hollow otherwise. Its tooltip says "Quitar de
// favoritas" or "Añadir a favoritas"; to a reader it names its tool
// ("Añadir Vaciar la Papelera a favoritas"). A stop of Tab's, toggled by
// Space.
class FavoriteStar : public design::KitButton {
  Q_OBJECT
 public:
  explicit FavoriteStar(QString tool, QWidget* parent = nullptr);
  void setFavorite(bool favorite);
  bool favorite() const { return favorite_; }
  QSize sizeHint() const override { return {20, 20}; }
  QString accessibleText() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString tool_;
  bool favorite_ = false;
};

class ToolCard : public design::SurfaceFrame {
  Q_OBJECT
 public:
  ToolCard(kit::AppModel& model, kit::Tool tool, QWidget* parent = nullptr);
  kit::Tool tool() const { return tool_; }
  void setFavorite(bool favorite) { star_->setFavorite(favorite); }
  bool favorite() const { return star_->favorite(); }
  FavoriteStar* star() const { return star_; }
  design::LinkButton* button() const { return button_; }
  // The job's state word shown, empty without one.
  QString stateText() const;
  bool busy() const { return busy_ != nullptr && busy_->isVisibleTo(this); }
  // The detail line shown: the tool's detail, or why it cannot run or failed.
  QString detailText() const { return detail_->text(); }
  // Drawn faded: the tool cannot run on this machine.
  bool dimmed() const { return opacity() < 1; }
  void refresh();

  static constexpr int minimumHeight = 200;
  static constexpr double dimmedOpacity = 0.55;

 signals:
  void favoriteToggled();

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  kit::AppModel& model_;
  kit::Tool tool_;
  FavoriteStar* star_;
  design::IconTile* tile_;
  QLabel* title_;
  QLabel* detail_;
  design::LinkButton* button_;
  design::SmallSpinner* busy_ = nullptr;  // for a tool that runs a job
  design::NoticeLine* done_;
  design::NoticeLine* failed_;
  design::HoverGrowth* growth_;
};

// The cards in the design kit's adaptive columns: as many columns of at
// least 260 as fit, 16 apart, rows 16 apart and as tall as their tallest
// card (200 at least), 24 below. A resize that changes the number of
// columns, and a star that changes the order, regroup the cards as the kit
// regroups.
class ToolsGrid : public design::AdaptiveGrid {
  Q_OBJECT
 public:
  explicit ToolsGrid(QWidget* parent = nullptr);
  void add(ToolCard* card);
  // Shows these cards in this order; with `animate`, they regroup.
  void arrange(const std::vector<kit::Tool>& order, bool animate);
  const std::vector<kit::Tool>& order() const { return order_; }
  ToolCard* card(kit::Tool tool) const;
  // The number of columns at `width`, and now.
  static int columns(int width);
  using AdaptiveGrid::columns;

  static constexpr int minimumColumn = 260;
  static constexpr int spacing = 16;
  static constexpr int bottom = 24;

  // A card's height may have changed (its texts did): rows are measured
  // again.
  void cardChanged() { itemsChanged(); }

 private:
  std::map<kit::Tool, ToolCard*> cards_;
  std::vector<kit::Tool> order_;
};

class ToolsScreen : public QWidget {
  Q_OBJECT
 public:
  explicit ToolsScreen(kit::AppModel& model, QWidget* parent = nullptr);

  // The title "Herramientas" alone (its subtitle stands under it).
  QWidget* title() const { return title_; }
  QLineEdit* search() const { return search_; }
  ToolsGrid* grid() const { return grid_; }
  // The words shown when no tool matches, hidden otherwise.
  QLabel* noMatch() const { return noMatch_; }
  // "Ninguna herramienta coincide con «…»."
  static QString noMatchText(const QString& query);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void refresh(bool animate);

  kit::AppModel& model_;
  QWidget* title_;
  QWidget* heading_;  // the title and its subtitle
  QLineEdit* search_;
  QScrollArea* scroller_;
  ToolsGrid* grid_;
  QLabel* noMatch_;
};

}  // namespace sorvel::tools
