#pragma once
// Two cards of the activity page that turn the history into figures: the
// total ever freed over a chart of the bytes freed in each of the last
// eight weeks, and the five latest cleanups.
#include <QDateTime>
#include <QWidget>
#include <vector>

#include "kit/activity/activity.h"
#include "kit/core/history.h"
#include "ui/activity/activity_screen.h"
#include "ui/design/motion.h"

class QLabel;

namespace sorvel::design {
class BigNumber;
}

namespace sorvel::activity {

// The bar chart: one bar per week, y ticks on whole gigabytes at the
// trailing side with their grid lines, a date under every second week. The
// bars rise from the baseline when the chart first shows.
class FreedChart : public QWidget, public design::KitAccessible {
  Q_OBJECT
 public:
  explicit FreedChart(QWidget* parent = nullptr);
  void setWeeks(std::vector<kit::Activity::Week> weeks);
  const std::vector<kit::Activity::Week>& weeks() const { return weeks_; }
  const kit::Activity::GbTicks& ticks() const { return ticks_; }
  // The labels under the bars, with the week they stand under.
  std::vector<std::pair<int, QString>> axisLabels() const;
  // A text the chart paints, and the box its line takes.
  struct Label {
    QString text;
    QRectF box;
  };
  // Every text as painted at the chart's size: the gigabytes beside their
  // grid lines, then the dates, each under the middle of its week. Each
  // lies inside the chart: one that would pass an edge (the first date of
  // a narrow chart, the top figure) moves in to stand at it.
  std::vector<Label> labels() const;
  // A bar's rectangle as drawn now (empty for 0 bytes or before it rose).
  QRectF barRect(int week) const;
  QRectF plotRect() const;

  QSize sizeHint() const override { return {320, chartHeight}; }
  // Room enough for a date under every second week.
  QSize minimumSizeHint() const override { return {240, chartHeight}; }
  QAccessible::Role accessibleRole() const override { return QAccessible::Chart; }
  QString accessibleText() const override;

  static constexpr int chartHeight = 120;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  double labelWidth() const;

  std::vector<kit::Activity::Week> weeks_;
  kit::Activity::GbTicks ticks_;
  bool appeared_ = false;
  design::AnimatedValue grown_;
};

class FreedCard : public ActivityCard {
  Q_OBJECT
 public:
  explicit FreedCard(QWidget* parent = nullptr);
  void setRecords(const std::vector<kit::CleanupRecord>& records, const QDateTime& now);
  design::BigNumber* total() const { return total_; }
  FreedChart* chart() const { return chart_; }

 private:
  design::BigNumber* total_ = nullptr;
  FreedChart* chart_;
  bool hasRecords_ = false;
};

class HistoryCard : public ActivityCard {
  Q_OBJECT
 public:
  explicit HistoryCard(QWidget* parent = nullptr);
  void setRecords(const std::vector<kit::CleanupRecord>& records, const QDateTime& now);
  // Each row's date, count and size.
  struct RowTexts {
    QString date;
    QString count;
    QString size;
  };
  std::vector<RowTexts> rows() const;
  QString emptyText() const;
  // The sentence shown while there is no cleanup.
  QLabel* emptyLine() const { return empty_; }

 private:
  std::vector<QWidget*> rows_;
  QLabel* empty_;
  std::vector<kit::CleanupRecord> shown_;
};

}  // namespace sorvel::activity
