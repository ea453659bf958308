/*
 * Draws the freed-space card and the last-cleanups card for the activity page. FreedCard puts a
 * BigNumber total above a FreedChart. The chart takes the weekly buckets built from the records,
 * scales them against gigabyte tick values derived from the tallest week, and grows its bars from
 * zero the first time it is shown. HistoryCard rebuilds up to five rows from the first records at
 * each setRecords call. It staggers in only the records it has not shown before.
 */
#include "ui/activity/freed_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "kit/cleanup/cleanup_texts.h"
#include "kit/core/byte_format.h"
#include "kit/core/motion_preference.h"
#include "ui/design/choreography.h"
#include "ui/design/drawing.h"
#include "ui/design/figures.h"
#include "ui/design/kit_type.h"
#include "ui/design/tokens.h"

namespace sorvel::activity {

namespace Ink = design::Ink;
using design::KitText;
using design::KitType;

namespace {

constexpr double axisGap = 6;     // between the plot and the y labels
constexpr double labelBand = 18;  // the dates under the bars
constexpr double barGap = 0.28;   // of a week's width, between bars

}  // namespace

// grown_ starts at 0 and repaints the chart on every change, so bars stay flat until the first
// show animates it to 1.
FreedChart::FreedChart(QWidget* parent) : QWidget(parent), grown_(0, [this] { update(); }) {
  design::installKitAccessibility();
  setFixedHeight(chartHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // Ticks for zero bytes give the axis labels before any week arrives.
  ticks_ = kit::Activity::gbTicks(0);
}

void FreedChart::setWeeks(std::vector<kit::Activity::Week> weeks) {
  // Equal weeks skip both the tick recomputation and the repaint.
  if (weeks == weeks_) return;
  weeks_ = std::move(weeks);
  std::uint64_t tallest = 0;
  // The tallest week decides the ticks, and the last tick becomes the top of the scale.
  for (const auto& week : weeks_) tallest = std::max(tallest, week.bytes);
  ticks_ = kit::Activity::gbTicks(tallest);
  update();
}

std::vector<std::pair<int, QString>> FreedChart::axisLabels() const {
  std::vector<std::pair<int, QString>> labels;
  // Only every other week gets a date: eight weeks are labelled at 0, 2, 4 and 6.
  for (std::size_t i = 0; i < weeks_.size(); i += 2)
    labels.emplace_back(static_cast<int>(i), kit::Activity::axisDate(weeks_[i].start));
  return labels;
}

std::vector<FreedChart::Label> FreedChart::labels() const {
  std::vector<Label> out;
  const QRectF plot = plotRect();
  // Without ticks the top is taken as 1, so the division below stays defined.
  const double top = static_cast<double>(ticks_.values.empty() ? 1 : ticks_.values.back());
  // Keeps a box of the line inside the chart, moving it no more than it must.
  const auto inside = [this](QRectF box) {
    // The max with 0 keeps clamp's upper bound at or above its lower one, so a box wider than the
    // chart sits at 0.
    box.moveLeft(std::clamp(box.left(), 0.0, std::max(0.0, width() - box.width())));
    box.moveTop(std::clamp(box.top(), 0.0, std::max(0.0, height() - box.height())));
    return box;
  };
  for (std::int64_t value : ticks_.values) {
    const KitText text(kit::Activity::gbLabel(value), KitType::meta);
    // Value 0 lands on the plot bottom and the top tick on the plot top: with the plot spanning y
    // 4 to 104 and a top tick of 10, the value 5 gives y = 54.
    const double y = plot.bottom() - plot.height() * static_cast<double>(value) / top;
    // Centred on its grid line.
    const double baseline = y + (text.ascent() - text.descent()) / 2;
    // Tick labels sit axisGap to the right of the plot, in the band kept by plotRect.
    out.push_back({text.text(), inside({plot.right() + axisGap, baseline - text.ascent(), text.width(), text.height()})});
  }
  // The max with 1 avoids dividing by zero when there are no weeks.
  const double slot = plot.width() / std::max<double>(1, static_cast<double>(weeks_.size()));
  for (const auto& [week, date] : axisLabels()) {
    const KitText text(date, KitType::meta);
    // Dates sit on the chart's bottom edge, one pixel up, below the plot's labelBand.
    const double baseline = height() - text.descent() - 1;
    // Each date is centred under its week's slot and then pushed inside the chart if it would
    // overflow.
    out.push_back({date, inside({plot.left() + slot * week + (slot - text.width()) / 2, baseline - text.ascent(),
                                 text.width(), text.height()})});
  }
  return out;
}

QString FreedChart::accessibleText() const {
  QStringList parts;
  for (const auto& week : weeks_)
    parts << kit::Activity::axisDate(week.start) + QStringLiteral(": ") + kit::ByteFormat::string(week.bytes);
  return parts.join(QStringLiteral(", "));
}

double FreedChart::labelWidth() const {
  double widest = 0;
  for (std::int64_t value : ticks_.values)
    widest = std::max(widest, KitText(kit::Activity::gbLabel(value), KitType::meta).width());
  return widest;
}

QRectF FreedChart::plotRect() const {
  // The plot starts 4 below the top, stops labelBand above the bottom, and leaves the widest tick
  // label plus axisGap on the right: a width of 300 with 30-wide labels gives a plot width of 264.
  return {0, 4, std::max(0.0, width() - labelWidth() - axisGap), std::max(0.0, height() - labelBand - 4)};
}

QRectF FreedChart::barRect(int week) const {
  // Out-of-range weeks and an empty tick list give an empty rect, which paintEvent skips.
  if (week < 0 || week >= static_cast<int>(weeks_.size()) || ticks_.values.empty()) return {};
  const QRectF plot = plotRect();
  const double slot = plot.width() / static_cast<double>(weeks_.size());
  const double top = static_cast<double>(ticks_.values.back());
  // Bytes become decimal gigabytes for comparison with the tick values: 2.5e9 bytes against a top
  // tick of 5 fills half the plot height at full growth.
  const double gb = static_cast<double>(weeks_[std::size_t(week)].bytes) / 1e9;
  // The clamp caps a bar at the plot top, and grown_ scales every bar together during the
  // entrance.
  const double h = top > 0 ? plot.height() * std::clamp(gb / top, 0.0, 1.0) * grown_.value() : 0;
  if (h <= 0) return {};
  // Bars take 72% of their slot and are centred in it.
  const double w = slot * (1 - barGap);
  return {plot.left() + slot * week + (slot - w) / 2, plot.bottom() - h, w, h};
}

void FreedChart::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Only the first show grows the bars; showing the card again keeps them at full height.
  if (appeared_) return;
  appeared_ = true;
  // With reduced motion the bars appear at full height at once.
  if (kit::MotionPreference::current().reduceMotion())
    grown_.jumpTo(1);
  else
    grown_.animateTo(1, design::Motion::spring(0.9, 0.8).delayed(0.3));
}

void FreedChart::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF plot = plotRect();
  const double top = static_cast<double>(ticks_.values.empty() ? 1 : ticks_.values.back());
  for (std::int64_t value : ticks_.values) {
    const double y = plot.bottom() - plot.height() * static_cast<double>(value) / top;
    p.fillRect(QRectF(plot.left(), y, plot.width(), 1), Ink::stroke);
  }
  const design::WorldColors& world = design::WorldPalette::cleanup;
  for (int i = 0; i < static_cast<int>(weeks_.size()); ++i) {
    const QRectF bar = barRect(i);
    // Weeks with nothing freed, and every bar before growth starts, draw nothing.
    if (bar.isEmpty()) continue;
    QLinearGradient fill(bar.topLeft(), bar.bottomLeft());
    fill.setColorAt(0, world.glow);
    fill.setColorAt(1, world.to);
    // The radius is at most half the bar's height, so short bars still get a valid rounded shape.
    p.fillPath(design::continuousRect(bar, std::min(4.0, bar.height() / 2)), fill);
  }
  p.setPen(Ink::textTertiary);
  for (const Label& label : labels()) {
    const KitText line(label.text, KitType::meta);
    line.draw(p, {label.box.left(), label.box.top() + line.ascent()});
  }
}

FreedCard::FreedCard(QWidget* parent) : ActivityCard(parent) {
  chart_ = new FreedChart(this);
  content()->addWidget(chart_);
}

void FreedCard::setRecords(const std::vector<kit::CleanupRecord>& records, const QDateTime& now) {
  const std::uint64_t total = kit::Activity::totalFreed(records);
  const bool has = !records.empty();
  // The figure is rebuilt the first time and whenever records appear or disappear, because only
  // then does its caption change.
  if (!total_ || has != hasRecords_) {
    // The caption is fixed at creation: a new one replaces the figure.
    auto* figure =
        new design::BigNumber(total, std::nullopt,
                              has ? QStringLiteral("liberados en total") : QStringLiteral("Aún no has limpiado con Sorvel"),
                              true, this);
    if (total_) {
      content()->replaceWidget(total_, figure);
      design::retire(total_);
    } else {
      // The first figure is inserted above the chart.
      content()->insertWidget(0, figure);
    }
    total_ = figure;
    hasRecords_ = has;
  }
  // The byte total is updated on every call, including when the figure is reused.
  total_->setBytes(total);
  chart_->setWeeks(kit::Activity::weeks(records, now));
}

HistoryCard::HistoryCard(QWidget* parent) : ActivityCard(parent) {
  content()->addWidget(kitLabel(QStringLiteral("Últimas limpiezas"), KitType::headline, Ink::textPrimary, this));
  empty_ = kitLabel(QStringLiteral("Cuando limpies, verás aquí cuánto liberaste y cuándo."), KitType::body,
                 Ink::textTertiary, this);
  empty_->setWordWrap(true);
  content()->addWidget(empty_);
}

void HistoryCard::setRecords(const std::vector<kit::CleanupRecord>& records, const QDateTime& now) {
  // Takes at most the first five records in the order given.
  std::vector<kit::CleanupRecord> latest(records.begin(), records.begin() + std::min<std::size_t>(records.size(), 5));
  empty_->setVisible(latest.empty());
  // Every call drops the old rows and builds new ones.
  for (QWidget* row : rows_) design::retire(row);
  rows_.clear();
  for (std::size_t n = 0; n < latest.size(); ++n) {
    const kit::CleanupRecord& record = latest[n];
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    texts->addWidget(kitLabel(kit::Activity::historyDate(record.date, now), KitType::label, Ink::textPrimary, row));
    texts->addWidget(kitLabel(kit::CleanupTexts::itemCount(record.removed), KitType::meta, Ink::textTertiary, row));
    layout->addLayout(texts);
    layout->addStretch(1);
    // A freed byte count of zero or less is shown as 0 bytes.
    const std::uint64_t freed = record.freedBytes > 0 ? static_cast<std::uint64_t>(record.freedBytes) : 0;
    layout->addWidget(kitLabel(kit::ByteFormat::string(freed), KitType::label, Ink::textSecondary, row), 0,
                      Qt::AlignVCenter);
    content()->addWidget(row);
    // A record already shown keeps its finished entrance.
    if (std::find(shown_.begin(), shown_.end(), record) == shown_.end())
      design::staggerIn(row, static_cast<int>(n));
    rows_.push_back(row);
  }
  // Remembers this call's rows so the next call can tell which records are new.
  shown_ = std::move(latest);
}

std::vector<HistoryCard::RowTexts> HistoryCard::rows() const {
  std::vector<RowTexts> out;
  for (QWidget* row : rows_) {
    const QList<QLabel*> labels = row->findChildren<QLabel*>();
    // Each row is read as three labels (date, item count and size); rows with any other label
    // count are skipped.
    if (labels.size() == 3) out.push_back({labels[0]->text(), labels[1]->text(), labels[2]->text()});
  }
  return out;
}

// Gives empty text while any row is shown, because the empty label is then hidden.
QString HistoryCard::emptyText() const { return empty_->isVisibleTo(this) ? empty_->text() : QString(); }

}  // namespace sorvel::activity

#include "moc_freed_card.cpp"
