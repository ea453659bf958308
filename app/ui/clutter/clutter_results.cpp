#include "ui/clutter/clutter_results.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "ui/design/choreography.h"
#include "ui/design/kit_type.h"

namespace sorvel::clutter {

namespace {

QString largeTitle(int n) { return QStringLiteral("Grandes y antiguos (%1)").arg(n); }
QString copiesTitle(int n) { return QStringLiteral("Duplicados (%1)").arg(n); }

// A tab change: the lists trade places 8 px apart on this spring.
const QPointF listTravel(0, 8);
const design::Animation tabSpring = design::Motion::spring(0.4, 0.9);

}  // namespace

ClutterResults::ClutterResults(kit::ClutterSession& session, QWidget* parent)
    : QWidget(parent),
      session_(session),
      figure_(new design::BigNumber(session.selectedBytes(), std::nullopt,
                                    QStringLiteral("seleccionados para la Papelera"), false, this)),
      header_(new QWidget(this)),
      shownTab_(session.tab()) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(spacing);
  // The row is aligned on the first text baseline: the pills' titles stand
  // on the figure's baseline.
  auto* row = new QHBoxLayout(header_);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(figure_, 0, Qt::AlignTop);
  row->addStretch(1);
  pillsColumn_ = new QVBoxLayout;
  const double figureBaseline = design::KitText(QStringLiteral("0"), design::KitType::number).ascent();
  pillsColumn_->setContentsMargins(
      0, std::max(0, static_cast<int>(std::lround(figureBaseline - design::SegmentedPillsView::baseline()))), 0, 0);
  pillsColumn_->addStretch(1);
  row->addLayout(pillsColumn_);
  column->addWidget(header_);
  design::staggerIn(header_, 0);
  connect(&session_, &kit::ClutterSession::changed, this, &ClutterResults::refresh);
  refresh();
  showTab();
}

void ClutterResults::refresh() {
  figure_->setBytes(session_.selectedBytes());
  const std::pair<int, int> counts{session_.large() ? int(session_.large()->files.size()) : 0,
                                   session_.duplicates() ? int(session_.duplicates()->groups.size()) : 0};
  // The pills' titles carry the counts.
  std::vector<design::SegmentedPills<kit::ClutterTab>::Item> items{
      {kit::ClutterTab::large, largeTitle(counts.first)}, {kit::ClutterTab::duplicates, copiesTitle(counts.second)}};
  if (!pills_) {
    pills_ = new design::SegmentedPills<kit::ClutterTab>(
        std::move(items), session_.tab(), [this](const kit::ClutterTab& tab) { session_.setTab(tab); }, header_);
    pillsColumn_->insertWidget(0, pills_, 0, Qt::AlignRight);
  } else if (counts != counts_) {
    pills_->setItems(std::move(items));
  }
  counts_ = counts;
  pills_->setSelection(session_.tab());
  if (session_.tab() != shownTab_) showTab();
}

void ClutterResults::showTab() {
  shownTab_ = session_.tab();
  auto* column = static_cast<QVBoxLayout*>(layout());
  QWidget* old = list_;
  if (shownTab_ == kit::ClutterTab::large)
    list_ = new LargeList(session_, this);
  else
    list_ = new DuplicateList(session_, this);
  if (old) {
    // The old list sinks away where it was, under the new one; a keyboard
    // user goes on in the new one.
    const QRect at = old->geometry();
    column->removeWidget(old);
    old->setGeometry(at);
    column->addWidget(list_, 1);
    list_->show();
    design::swapOut(old, listTravel, tabSpring, [old] { old->deleteLater(); }, list_);
  } else {
    column->addWidget(list_, 1);
    list_->show();
  }
  // The first list enters row by row with the page; later ones rise in.
  if (old) design::swapIn(list_, listTravel, tabSpring);
}

}  // namespace sorvel::clutter

#include "moc_clutter_results.cpp"
