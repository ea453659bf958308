#pragma once
// The activity page's recommendations: at most five next steps from the
// history, the protection check, the cloud scan and the permissions, each
// a row with its artwork, title, one-line reason and a chevron; a click
// switches modules, starts a scan or shows a permission card. With nothing
// pending, a single "Todo en orden" that does nothing. The rows the card
// first shows enter one after another; a step that comes while the page is
// on screen shows at once. Home and End take the focus to the first and the
// last step.
#include <QWidget>
#include <vector>

#include "kit/activity/activity.h"
#include "ui/design/choreography.h"
#include "ui/activity/activity_screen.h"

namespace sorvel::activity {

class RecommendationsCard : public ActivityCard {
  Q_OBJECT
 public:
  RecommendationsCard(kit::AppModel& model, QWidget* parent = nullptr);
  // The newest record first.
  void setRecords(const std::vector<kit::CleanupRecord>& records);
  const std::vector<kit::Activity::Recommendation>& items() const { return items_; }
  // The row of a title, for clicks.
  QWidget* row(const QString& title) const;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void refresh();

  kit::AppModel& model_;
  std::vector<kit::CleanupRecord> records_;
  std::vector<kit::Activity::Recommendation> items_;
  std::vector<QWidget*> rows_;
  QWidget* title_;
  design::ListEntrance* entrance_;
};

}  // namespace sorvel::activity
