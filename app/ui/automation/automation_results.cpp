#include "ui/automation/automation_results.h"

#include <QLayout>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>
#include <vector>

#include "kit/automation/automation_words.h"
#include "kit/core/motion_preference.h"
#include "kit/core/run_switches.h"
#include "ui/automation/automation_parts.h"
#include "ui/automation/backups_view.h"
#include "ui/automation/game_mode_tab.h"
#include "ui/automation/lighten_tab.h"
#include "ui/automation/machine_card.h"
#include "ui/automation/tweak_lists.h"
#include "ui/design/choreography.h"
#include "ui/design/item_row.h"
#include "ui/design/leaving_focus.h"
#include "ui/design/motion.h"
#include "ui/design/notice_line.h"
#include "ui/design/row_focus.h"
#include "ui/design/segmented_pills.h"
#include "ui/design/tokens.h"

namespace sorvel::automation {

namespace {

bool instant() { return kit::MotionPreference::current().reduceMotion() || kit::RunSwitches::snapshotRequested(); }

// Moves a widget's look from one step look to another along `animation`,
// then calls `done`; owned by the widget. Without motion it jumps there.
class LookMove : public QObject {
 public:
  LookMove(QWidget* widget, design::StepLook from, design::StepLook to, const design::Animation& animation,
           std::function<void()> done)
      : QObject(widget),
        widget_(widget),
        effect_(new design::StepEffect(widget)),
        from_(from),
        to_(to),
        done_(std::move(done)),
        progress_(0, [this] { stepped(); }) {
    setObjectName(QStringLiteral("automationLookMove"));
    effect_->setLook(from);
    widget->setGraphicsEffect(effect_);
    if (instant())
      progress_.jumpTo(1);
    else
      progress_.animateTo(1, animation);
  }

  static void cancelOn(QWidget* widget) {
    delete widget->findChild<LookMove*>(QStringLiteral("automationLookMove"), Qt::FindDirectChildrenOnly);
  }

 private:
  void stepped() {
    const double t = progress_.value();
    effect_->setLook({from_.offsetY + (to_.offsetY - from_.offsetY) * t, 0,
                      std::clamp(from_.opacity + (to_.opacity - from_.opacity) * t, 0.0, 1.0)});
    if (progress_.running()) return;
    if (to_ == design::StepLook{}) widget_->setGraphicsEffect(nullptr);
    std::function<void()> done = std::move(done_);
    deleteLater();
    if (done) done();
  }

  QWidget* widget_;
  design::StepEffect* effect_;
  design::StepLook from_, to_;
  std::function<void()> done_;
  design::AnimatedValue progress_;
};

// The first row: the machine card, then the tab pills, on one line at every
// width: the card takes what the pills leave past the row's spacing either
// side of a spacer of at least 16 px, and cuts its lines where they do not
// fit. (The pills never move under the card: at the width where they would,
// the tab below would jump by a line and the pills across the row.)
class FirstRowLayout : public design::ItemRow {
 public:
  explicit FirstRowLayout(QWidget* parent) : ItemRow(AutomationResults::spacing, parent) {}

  Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
  QSize sizeHint() const override {
    if (!card()) return {};
    return {card()->sizeHint().width() + (pills() ? gap() + pills()->sizeHint().width() : 0), height()};
  }
  QSize minimumSize() const override {
    if (!card()) return {};
    return {card()->minimumSize().width() + (pills() ? gap() + pills()->minimumSize().width() : 0), height()};
  }
  void setGeometry(const QRect& rect) override {
    QLayout::setGeometry(rect);
    if (!card()) return;
    const int cardHeight = card()->sizeHint().height();
    if (!pills()) {
      card()->setGeometry({rect.topLeft(), QSize(rect.width(), cardHeight)});
      return;
    }
    const QSize pillsSize = pills()->sizeHint();
    const int height = std::max(cardHeight, pillsSize.height());
    card()->setGeometry({QPoint(rect.x(), rect.y() + (height - cardHeight) / 2),
                         QSize(rect.width() - gap() - pillsSize.width(), cardHeight)});
    pills()->setGeometry(
        {QPoint(rect.right() + 1 - pillsSize.width(), rect.y() + (height - pillsSize.height()) / 2), pillsSize});
  }

 private:
  QLayoutItem* card() const { return itemAt(0); }
  QLayoutItem* pills() const { return itemAt(1); }
  int gap() const { return 2 * spacing() + 16; }
  int height() const {
    const int cardHeight = card()->sizeHint().height();
    return pills() ? std::max(cardHeight, pills()->sizeHint().height()) : cardHeight;
  }
};

const design::Animation tabSpring = design::Motion::spring(0.4, 0.9);

}  // namespace

// The room of the tab's view: every child fills it, so a leaving view and
// the arriving one overlap while they cross. A view that is leaving keeps
// the size it had: the room may change as it goes (the orb's room given to
// the tabs without an orb), and it is not to reach into what the new room
// takes.
class AutomationResults::TabArea : public QWidget {
 public:
  explicit TabArea(QWidget* parent) : QWidget(parent) {}
  void leave(QWidget* view) { view->setProperty(leavingKey, true); }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    for (QObject* child : children())
      if (auto* widget = qobject_cast<QWidget*>(child); widget && !widget->property(leavingKey).toBool())
        widget->setGeometry(rect());
  }

 private:
  static constexpr const char* leavingKey = "automationTabLeaving";
};

AutomationResults::AutomationResults(kit::AutomationSession& session, kit::GameWatcher& watcher,
                                     kit::ModelContextProvider* recorder, QWidget* parent)
    : QWidget(parent),
      session_(session),
      watcher_(watcher),
      recorder_(recorder),
      firstRow_(new QWidget(this)),
      card_(new MachineCard(session, firstRow_)),
      area_(new TabArea(this)),
      shown_(session.tab()),
      notice_(new design::NoticeLine(QString(), design::Palette::healthGood, this)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(spacing);

  (new FirstRowLayout(firstRow_))->addWidget(card_);
  column->addWidget(firstRow_);
  design::staggerIn(firstRow_, 0);
  column->addWidget(area_, 1);
  column->addWidget(notice_, 0, Qt::AlignLeft);

  view_ = makeTab(shown_);
  view_->setGeometry(area_->rect());
  followTitles();
  notice_->setVisible(session_.notice().has_value());
  if (session_.notice()) notice_->setText(*session_.notice());

  connect(&session_, &kit::AutomationSession::tabChanged, this, &AutomationResults::followTab);
  connect(&session_, &kit::AutomationSession::listingChanged, this, &AutomationResults::followTitles);
  connect(&watcher_, &kit::GameWatcher::changed, this, &AutomationResults::followTitles);
  connect(&session_, &kit::AutomationSession::noticeChanged, this, &AutomationResults::followNotice);
}

bool AutomationResults::showsNotice() const { return !notice_->isHidden(); }

QWidget* AutomationResults::makeTab(kit::AutomationTab tab) {
  QWidget* view = nullptr;
  switch (tab) {
    case kit::AutomationTab::recommended: view = new RecommendedList(session_, area_); break;
    case kit::AutomationTab::settings: view = new SettingsList(session_, area_); break;
    case kit::AutomationTab::gameMode:
      view = new GameModeTab(watcher_, area_);
      view->setObjectName(QStringLiteral("gameModeTab"));
      break;
    case kit::AutomationTab::lighten: view = new LightenTab(session_, recorder_, area_); break;
    case kit::AutomationTab::backups: view = new BackupsView(session_, area_); break;
  }
  view->setGeometry(area_->rect());
  view->show();
  return view;
}

void AutomationResults::followTab() {
  if (session_.tab() == shown_) return;
  shown_ = session_.tab();
  QWidget* old = view_;
  view_ = makeTab(shown_);
  followSeenOrder();
  if (old) {
    // A keyboard user goes on in the new tab, not in the one fading away.
    design::handFocus(old, design::arrivalPlace(view_));
    area_->leave(old);
    old->setAttribute(Qt::WA_TransparentForMouseEvents);
    LookMove::cancelOn(old);
    new LookMove(old, {}, {tabTravel, 0, 0}, tabSpring, [old] { old->deleteLater(); });
  }
  new LookMove(view_, {tabTravel, 0, 0}, {}, tabSpring, {});
  if (pills_) pills_->setSelection(shown_);
}

void AutomationResults::followTitles() {
  const bool gameModeRuns = watcher_.session().has_value();
  const auto items = kit::AutomationWords::tabs(session_, gameModeRuns);
  QStringList titles;
  for (const auto& item : items) titles << item.second;
  if (titles == titles_ && pills_) return;
  titles_ = titles;
  if (pills_) {
    pills_->setItems(items);
    return;
  }
  pills_ = new design::SegmentedPills<kit::AutomationTab>(
      items, session_.tab(), [this](const kit::AutomationTab& tab) { session_.setTab(tab); }, firstRow_);
  firstRow_->layout()->addWidget(pills_);
  followSeenOrder();
}

void AutomationResults::followSeenOrder() {
  // The pills and a tab's view are each made after the other at times.
  design::chainInTurn({firstRow_, area_});
}

void AutomationResults::followNotice() {
  const auto& notice = session_.notice();
  // A notice still fading in is stopped where it is: a new one on the
  // spring fades in again from nothing, any other stands at once.
  const bool fading = notice_->graphicsEffect() != nullptr;
  LookMove::cancelOn(notice_);
  if (!notice) {
    notice_->setGraphicsEffect(nullptr);
    notice_->hide();
    return;
  }
  notice_->setText(*notice);
  if (!notice_->isHidden() && !fading) return;
  notice_->show();
  // An undo's or a login item's notice fades in on the spring of a change.
  if (session_.noticeSprings())
    new LookMove(notice_, {0, 0, 0}, {}, design::Motion::rearrange, {});
  else
    notice_->setGraphicsEffect(nullptr);
}

}  // namespace sorvel::automation

#include "moc_automation_results.cpp"
