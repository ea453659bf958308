#pragma once
// The tune-up module's results: the module's artwork beside the bytes ready
// to clean, the health line and one summary card per rule category with
// findings. A card's box selects or clears the category's rules at once;
// "Revisar" leads to the cleanup module on the category's first rule.
//
// The page keeps nothing of its own: it reads the cleanup session on every
// change and writes only its selection and the app model's navigation.
#include <QWidget>
#include <vector>

#include "kit/core/engine_models.h"
#include "ui/design/line_text.h"

namespace sorvel::kit {
class AppModel;
class CleanupSession;
}  // namespace sorvel::kit

namespace sorvel::design {
class BigNumber;
class HeroArt;
class IconTile;
class NoticeLine;
class RoundCheckbox;
}  // namespace sorvel::design

class QLabel;
class QVBoxLayout;

namespace sorvel::cleanup {

class HoverCard;
class UnderlinedButton;

// One category's card: box, tile, title, the rules' titles, the warning,
// the size (selected bytes, else the whole size, dimmed) and "Revisar".
class CategorySummaryCard : public QWidget {
  Q_OBJECT
 public:
  CategorySummaryCard(kit::AppModel& model, kit::RuleCategory category, QWidget* parent = nullptr);
  kit::RuleCategory category() const { return category_; }
  void refresh();

  design::RoundCheckbox* checkbox() const { return checkbox_; }
  QString sizeText() const;
  QColor sizeColor() const;
  QString rulesText() const;
  // The line of the rules' titles.
  design::LineText* rulesLine() const { return rules_; }
  // The warning shown, or empty.
  QString notice() const;
  UnderlinedButton* review() const { return review_; }

 private:
  kit::AppModel& model_;
  kit::RuleCategory category_;
  HoverCard* surface_;
  design::RoundCheckbox* checkbox_;
  design::LineText* rules_;
  design::NoticeLine* notice_;
  QLabel* size_;
  UnderlinedButton* review_;
};

class TuneupResults : public QWidget {
  Q_OBJECT
 public:
  explicit TuneupResults(kit::AppModel& model, QWidget* parent = nullptr);

  design::BigNumber* figure() const { return figure_; }
  QString healthText() const;
  QColor healthColor() const;
  const std::vector<CategorySummaryCard*>& cards() const { return cards_; }

 private:
  void refresh();
  void rebuildCards();

  kit::AppModel& model_;
  kit::CleanupSession& session_;
  QWidget* column_;
  design::BigNumber* figure_;
  QWidget* dot_;
  QLabel* health_;
  QVBoxLayout* cardsLayout_;
  std::vector<CategorySummaryCard*> cards_;
};

}  // namespace sorvel::cleanup
