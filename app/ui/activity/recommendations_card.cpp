#include "ui/activity/recommendations_card.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QShowEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "kit/cloud/cloud_session.h"
#include "kit/core/wall_clock.h"
#include "kit/protection/protection_session.h"
#include "kit/shell/app_model.h"
#include "ui/design/choreography.h"
#include "ui/design/focus_ring.h"
#include "ui/design/hero_art.h"
#include "ui/design/keyed_rows.h"
#include "ui/design/kit_icon.h"
#include "ui/design/kit_type.h"
#include "ui/design/line_text.h"
#include "ui/design/row_focus.h"
#include "ui/design/tokens.h"

namespace sorvel::activity {

namespace Ink = design::Ink;
using design::KitType;
using Recommendation = kit::Activity::Recommendation;

namespace {

design::Art artOf(Recommendation::Art art) {
  switch (art) {
    case Recommendation::Art::tuneup: return design::Art::module(kit::Module::tuneup);
    case Recommendation::Art::protection: return design::Art::module(kit::Module::protection);
    case Recommendation::Art::cloud: return design::Art::module(kit::Module::cloud);
    case Recommendation::Art::activity: return design::Art::module(kit::Module::activity);
    case Recommendation::Art::diskAccess: return design::Art::topic(design::Art::Topic::diskAccess);
    case Recommendation::Art::notifications: return design::Art::topic(design::Art::Topic::notifications);
  }
  return design::Art::module(kit::Module::activity);
}

// The corners of a row's focus ring.
constexpr double rowRadius = 8;

// A whole row as one button; what it holds does not take the clicks.
class RowButton : public QAbstractButton {
 public:
  RowButton(const Recommendation& item, QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(item.title);
    // As wide as the card makes it: the detail wraps to the row's width.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(12);
    row->addWidget(new design::ArtIcon(artOf(item.art), design::WorldPalette::activity, 32, this), 0,
                   Qt::AlignVCenter);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    auto* title = new QLabel(item.title, this);
    design::styleLabel(title, KitType::label, Ink::textPrimary);
    // At most two lines, the second ending in "…" when the sentence goes on.
    auto* detail = new design::ClampedText(item.detail, KitType::meta, Ink::textTertiary, 2, this);
    texts->addWidget(title);
    texts->addWidget(detail);
    row->addLayout(texts, 1);
    auto* chevron = new design::KitIconView(design::KitIcon::mark(design::KitIcon::Mark::chevron), 11,
                                            QFont::DemiBold, this);
    chevron->setColor(Ink::textTertiary);
    row->addWidget(chevron, 0, Qt::AlignVCenter);
    for (QWidget* child : findChildren<QWidget*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The icon and the chevron reach the row's ends.
    design::ringOverParts(this, rowRadius);
  }

 protected:
  void paintEvent(QPaintEvent*) override {}
};

}  // namespace

RecommendationsCard::RecommendationsCard(kit::AppModel& model, QWidget* parent)
    : ActivityCard(parent), model_(model), entrance_(new design::ListEntrance(this)) {
  title_ = design::headingLabel(QStringLiteral("Recomendaciones"), KitType::headline, Ink::textPrimary, this);
  content()->addWidget(title_);
  design::takeListEnds(this, [this] { return rows_; });
  for (kit::ModuleSession* source : std::initializer_list<kit::ModuleSession*>{&model_.protection(), &model_.cloud()}) {
    connect(source, &kit::ModuleSession::phaseChanged, this, &RecommendationsCard::refresh);
    connect(source, &kit::ModuleSession::changed, this, &RecommendationsCard::refresh);
  }
  connect(&model_.permissions(), &kit::PermissionCenter::fullDiskAccessChanged, this, &RecommendationsCard::refresh);
  connect(&model_.permissions(), &kit::PermissionCenter::notificationsChanged, this, &RecommendationsCard::refresh);
  refresh();
}

void RecommendationsCard::showEvent(QShowEvent* event) {
  ActivityCard::showEvent(event);
  // A centre nothing has asked yet says "not determined" whatever the
  // system would answer.
  if (!event->spontaneous()) model_.permissions().refresh();
}

void RecommendationsCard::setRecords(const std::vector<kit::CleanupRecord>& records) {
  records_ = records;
  refresh();
}

void RecommendationsCard::refresh() {
  std::vector<Recommendation> items =
      kit::Activity::recommendations(kit::Activity::inputsOf(model_, records_, kit::WallClock::now()));
  if (items == items_ && !rows_.empty()) return;
  // A step is known by its title.
  const std::vector<Recommendation> before = std::exchange(items_, std::move(items));
  std::vector<design::KeyedRow> leaving;
  for (std::size_t n = 0; n < rows_.size() && n < before.size(); ++n) leaving.push_back({before[n].title, rows_[n]});
  rows_.clear();
  std::vector<design::KeyedRow> made;
  for (std::size_t n = 0; n < items_.size(); ++n) {
    const Recommendation& item = items_[n];
    auto* row = new RowButton(item, this);
    connect(row, &QAbstractButton::clicked, this,
            [this, action = item.action] { kit::Activity::perform(action, model_); });
    content()->addWidget(row);
    // Shown now (a layout would show it a turn later), so that the focus
    // can go to it at once.
    row->setVisible(true);
    // The rows the card shows with its page enter one after another; rows
    // made later, for a step that comes or goes while the page is on
    // screen, show at once.
    entrance_->enter(row, static_cast<int>(n));
    rows_.push_back(row);
    made.push_back({item.title, row});
  }
  // A keyboard user stays on the same step, else goes to the one now in its
  // place (or before it), else to the card's title.
  design::replaceRows(leaving, made, title_);
}

QWidget* RecommendationsCard::row(const QString& title) const {
  for (std::size_t n = 0; n < items_.size() && n < rows_.size(); ++n)
    if (items_[n].title == title) return rows_[n];
  return nullptr;
}

}  // namespace sorvel::activity

#include "moc_recommendations_card.cpp"
