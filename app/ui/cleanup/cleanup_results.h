#pragma once
// The cleanup module's results: on the left the selected and found sizes
// over one card per visible rule; on the right the focused rule's details.
// A card's box selects or clears the whole rule; a click anywhere else on
// the card focuses it, which brings its details in from the right (the old
// panel leaves to the right as the new one arrives).
//
// Like the tune-up page it keeps nothing of its own: it reads the cleanup
// session and writes only its selection and focused rule.
#include <QPointer>
#include <QWidget>
#include <vector>

#include "kit/core/engine_models.h"
#include "ui/design/line_text.h"
#include "ui/cleanup/rule_details.h"
#include "ui/design/motion.h"

class QLabel;
class QVBoxLayout;

namespace sorvel::kit {
class AppModel;
class CleanupSession;
}  // namespace sorvel::kit

namespace sorvel::cleanup {

class HoverCard;
class RuleDetailPanel;

class RuleCard : public QWidget {
  Q_OBJECT
 public:
  RuleCard(kit::AppModel& model, kit::RuleReport rule, QWidget* parent = nullptr);
  const kit::RuleReport& rule() const { return rule_; }
  design::RoundCheckbox* checkbox() const { return checkbox_; }
  QWidget* focusArea() const { return focus_; }
  bool focused() const;
  QString secondLine() const { return secondLine_; }
  void refresh();

 private:
  kit::AppModel& model_;
  kit::RuleReport rule_;
  HoverCard* surface_;
  design::RoundCheckbox* checkbox_;
  QWidget* focus_;
  QString secondLine_;
};

class CleanupResults : public QWidget {
  Q_OBJECT
 public:
  explicit CleanupResults(kit::AppModel& model, QWidget* parent = nullptr);

  QString selectedText() const;
  QString foundText() const;
  const std::vector<RuleCard*>& cards() const { return cards_; }
  // The panel of the focused rule, none when no rule is focused.
  RuleDetailPanel* panel() const { return panel_; }

  static constexpr int listWidth = 360;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void refresh();
  void rebuildCards();
  void followFocus();

  kit::AppModel& model_;
  kit::CleanupSession& session_;
  QLabel* selected_;
  QLabel* found_;
  QVBoxLayout* cardsLayout_;
  QWidget* detailArea_;
  std::vector<RuleCard*> cards_;
  QPointer<RuleDetailPanel> panel_;
  std::optional<QString> panelRule_;
};

}  // namespace sorvel::cleanup
