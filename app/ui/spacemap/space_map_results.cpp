#include "ui/spacemap/space_map_results.h"

#include <algorithm>
#include <cmath>

#include "kit/spacemap/space_map_session.h"
#include "kit/spacemap/sunburst_geometry.h"
#include "ui/design/bleed.h"
#include "ui/design/choreography.h"
#include "ui/design/give_way.h"
#include "ui/spacemap/breadcrumbs.h"
#include "ui/spacemap/center_label.h"
#include "ui/spacemap/node_list.h"
#include "ui/spacemap/sunburst.h"

namespace sorvel::spacemap {

double SpaceMapResults::glowMargin() { return Sunburst::margin(); }

SpaceMapResults::SpaceMapResults(kit::SpaceMapSession& session, QWidget* parent)
    : QWidget(parent),
      session_(&session),
      crumbs_(new Breadcrumbs(this)),
      label_(new CenterLabel(this)),
      list_(new NodeList(this)) {
  setAttribute(Qt::WA_TranslucentBackground);
  const int m = static_cast<int>(std::ceil(glowMargin()));
  design::setBleed(this, QMargins(m, 0, 0, m));
  connect(crumbs_, &Breadcrumbs::go, this, [this](int position) {
    if (static_cast<std::size_t>(position) < session_->stack().size()) session_->goTo(position);
  });
  connect(list_, &NodeList::toggleRequested, this, [this](const kit::LensNode& child) { session_->toggle(child); });
  connect(list_, &NodeList::openRequested, this, [this](const kit::LensNode& child) { session_->open(child); });

  connect(session_, &kit::SpaceMapSession::stackChanged, this, &SpaceMapResults::stackChanged);
  connect(session_, &kit::SpaceMapSession::selectionChanged, this, &SpaceMapResults::selectionChanged);
  connect(session_, &kit::SpaceMapSession::loadingPathChanged, this, &SpaceMapResults::describe);
  connect(session_, &kit::SpaceMapSession::lastTrashChanged, this,
          [this] { list_->setLastTrash(session_->lastTrash()); });
  stackChanged();
  list_->setLastTrash(session_->lastTrash());
  design::staggerIn(crumbs_, 0);
}

double SpaceMapResults::chartTop() const { return crumbs_->sizeHint().height() + spacing; }

double SpaceMapResults::chartSide() const {
  const QRect box = rect().marginsRemoved(design::bleedOf(this));
  const int listClaim = std::max(list_->minimumSizeHint().width(), list_->wholeWidth());
  const double across =
      std::max<double>(box.width() - chartSpacing - listClaim,
                       Sunburst::side - design::giveWay(*this) * (Sunburst::side - leastSide));
  const double down = box.height() - chartTop();
  return std::clamp(std::min(across, down), static_cast<double>(leastSide), Sunburst::side);
}

QRectF SpaceMapResults::chartFrame() const {
  const double side = chartSide();
  return {design::bleedOf(this).left() * 1.0, chartTop(), side, side};
}

QSize SpaceMapResults::sizeHint() const {
  const QMargins bleed = design::bleedOf(this);
  return {static_cast<int>(std::ceil(bleed.left() + Sunburst::side + chartSpacing + 360)),
          static_cast<int>(std::ceil(chartTop() + Sunburst::side + bleed.bottom()))};
}

QSize SpaceMapResults::minimumSizeHint() const {
  const QMargins bleed = design::bleedOf(this);
  return {bleed.left() + leastSide + chartSpacing + list_->minimumSizeHint().width(),
          static_cast<int>(std::ceil(chartTop())) + leastSide + bleed.bottom()};
}

void SpaceMapResults::stackChanged() {
  const kit::LensNode* current = session_->current();
  const bool shown = current != nullptr;
  crumbs_->setVisible(shown);
  label_->setVisible(shown);
  list_->setVisible(shown);
  if (!shown) {
    delete chart_;
    chart_ = nullptr;
    return;
  }
  crumbs_->setStack(session_->stack());
  // A new chart for every node shown, so each one unfolds afresh; on a
  // navigation it takes the place of the one before.
  if (!chart_ || chart_->node() != *current) {
    Sunburst* before = chart_;
    chart_ = new Sunburst(*current, this);
    if (before) {
      before->goOut(navigation);
      chart_->comeIn(navigation);
    }
    chart_->setSelection(session_->selection());
    connect(chart_, &Sunburst::hoveredChanged, this, [this](const kit::LensNode* node) {
      hovered_ = node ? std::optional<kit::LensNode>(*node) : std::nullopt;
      describe();
    });
    connect(chart_, &Sunburst::openRequested, this, [this](const kit::LensNode& node) { session_->open(node); });
    connect(chart_, &Sunburst::upRequested, this, [this] {
      const int up = std::max(0, static_cast<int>(session_->stack().size()) - 2);
      if (static_cast<std::size_t>(up) < session_->stack().size()) session_->goTo(up);
    });
    chart_->lower();
    chart_->show();
    list_->setNode(*current);
  }
  selectionChanged();
  describe();
  place();
}

void SpaceMapResults::selectionChanged() {
  if (chart_) chart_->setSelection(session_->selection());
  list_->setSelection(session_->selection(), session_->selectedBytes());
  place();  // for a ticked size wider than the room the list keeps for it
}

void SpaceMapResults::describe() {
  const kit::LensNode* current = session_->current();
  if (!current) return;
  label_->describe(hovered_ ? *hovered_ : *current, session_->stack().size() == 1, session_->loadingPath().has_value());
}

void SpaceMapResults::place() {
  const QRectF frame = chartFrame();
  const double m = glowMargin();
  const double bottom = height() - design::bleedOf(this).bottom();
  crumbs_->setGeometry(
      QRectF(frame.left(), 0, std::max(0.0, width() - frame.left()), crumbs_->sizeHint().height()).toRect());
  if (chart_) {
    chart_->setSide(frame.width());
    chart_->setGeometry(frame.adjusted(-m, -m, m, m).toAlignedRect());
  }
  label_->setHole(kit::SunburstRadii::forSide(frame.width()).inner);
  const QSize labelSize = label_->sizeHint();
  label_->setGeometry(QRectF(frame.center().x() - labelSize.width() / 2.0,
                             frame.center().y() - labelSize.height() / 2.0, labelSize.width(), labelSize.height())
                          .toRect());
  const double listX = frame.right() + chartSpacing;
  list_->setGeometry(
      QRectF(listX, frame.top(), std::max(0.0, width() - listX), std::max(0.0, bottom - frame.top())).toRect());
  list_->raise();
  crumbs_->raise();
  label_->raise();
}

void SpaceMapResults::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place();
}

}  // namespace sorvel::spacemap

#include "moc_space_map_results.cpp"
