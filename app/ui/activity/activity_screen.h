#pragma once
// The activity module's page: in one scrolling column, the header with the
// date of the first recorded cleanup, then two rows of cards: the machine's
// state (health word, score ring, computer name, disk) beside the space
// freed week by week, and the last cleanups beside the recommendations,
// the two cards of a row as wide whatever their texts.
// Nothing here starts work; only the recommendations act.
//
// The page reads the history store and the sessions and follows their
// changes; it keeps nothing of its own.
#include <QWidget>
#include <vector>

#include "kit/core/history.h"
#include "ui/design/figures.h"
#include "ui/design/surface.h"

class QLabel;
class QVBoxLayout;

namespace sorvel::kit {
class AppModel;
}

namespace sorvel::design {
class LineText;
class ScoreRing;
class WorldProgressBar;
}  // namespace sorvel::design

namespace sorvel::activity {

class FreedCard;
class HistoryCard;
class RecommendationsCard;

// The chrome of the page's cards: the content stacked 12 apart from the top,
// as wide as the card, 24 inside a resting surface of radius 28 that is
// stretched to the room it gets.
class ActivityCard : public design::SurfaceFrame {
  Q_OBJECT
 public:
  explicit ActivityCard(QWidget* parent = nullptr);
  QVBoxLayout* content() const { return content_; }

 private:
  QVBoxLayout* content_;
};

class StateCard : public ActivityCard {
  Q_OBJECT
 public:
  explicit StateCard(kit::AppModel& model, QWidget* parent = nullptr);
  QString word() const;
  QColor wordColor() const;
  QString computerName() const;
  design::LineText* computerNameLine() const { return name_; }
  design::ScoreRing* ring() const { return ring_; }
  // The disk block, hidden without a disk total.
  QWidget* disk() const { return disk_; }
  QString diskText() const;
  design::WorldProgressBar* diskBar() const { return bar_; }

 private:
  void refresh();

  kit::AppModel& model_;
  QLabel* word_;
  design::LineText* name_;
  design::ScoreRing* ring_;
  QWidget* disk_;
  QLabel* diskText_;
  design::WorldProgressBar* bar_;
};

class ActivityScreen : public QWidget {
  Q_OBJECT
 public:
  explicit ActivityScreen(kit::AppModel& model, QWidget* parent = nullptr);

  QLabel* title() const { return title_; }
  // "Desde el …", empty without records.
  QString since() const;
  StateCard* state() const { return state_; }
  FreedCard* freed() const { return freed_; }
  HistoryCard* history() const { return history_; }
  RecommendationsCard* recommendations() const { return recommendations_; }

 private:
  void refresh();

  kit::AppModel& model_;
  QLabel* title_;
  QLabel* since_;
  StateCard* state_;
  FreedCard* freed_;
  HistoryCard* history_;
  RecommendationsCard* recommendations_;
};

}  // namespace sorvel::activity
