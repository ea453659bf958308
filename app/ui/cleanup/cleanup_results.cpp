/*
 * Shows a cleanup report as a fixed-width column of rule cards beside a detail panel for the
 * focused rule. `CleanupResults` builds one `RuleCard` per visible rule in the session's report,
 * keeps the selected and found totals and every card's tick and focus mark up to date, and follows
 * the session's focused rule with a `RuleDetailPanel`. A card's box edits a copy of the selection
 * and hands it back to the session; a click on the rest of the card sets the focused rule. Panels
 * slide and fade through a `PanelMotion` child found by object name, and an event filter re-places
 * them whenever the detail area is resized.
 */
#include "ui/cleanup/cleanup_results.h"

#include <QAbstractButton>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>

#include "kit/cleanup/cleanup_session.h"
#include "kit/cleanup/cleanup_texts.h"
#include "kit/core/byte_format.h"
#include "kit/core/motion_preference.h"
#include "kit/shell/app_model.h"
#include "ui/cleanup/result_parts.h"
#include "ui/cleanup/rule_details.h"
#include "ui/design/choreography.h"
#include "ui/design/icon_tile.h"
#include "ui/design/keyed_rows.h"
#include "ui/design/kit_icon.h"
#include "ui/design/notice_line.h"
#include "ui/design/scrolling.h"
#include "ui/design/tokens.h"

namespace sorvel::cleanup {

namespace Ink = design::Ink;
using design::KitType;

namespace {

// The click area of a card beside its box: the whole rest of the card. It
// takes the width the card has, its texts cut to fit (a button would
// otherwise insist on the width of its whole texts).
class FocusArea : public QAbstractButton {
 public:
  explicit FocusArea(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    // As tall as its texts for the width it gets: a notice may take two lines.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  }

 protected:
  // Nothing is painted; the card's surface draws the focus through `showFocusOf`.
  void paintEvent(QPaintEvent*) override {}
};

// How far a panel is from resting: 0 in place, 1 gone 12 px to the right
// and clear. The panel is moved and faded as the value changes.
class PanelMotion : public QObject {
 public:
  static inline const QString name = QStringLiteral("panel-motion");
  // The motion is found as a direct child of the panel with the fixed name; a panel without one
  // gives null.
  static PanelMotion* of(QWidget* panel) {
    return static_cast<PanelMotion*>(panel->findChild<QObject*>(name, Qt::FindDirectChildrenOnly));
  }
  // Every step of `value_` calls `apply`, which moves and fades the panel; the opacity effect is
  // installed on the panel itself.
  PanelMotion(QWidget* panel, double from) : QObject(panel), panel_(panel), value_(from, [this] { apply(); }) {
    setObjectName(name);
    effect_ = new QGraphicsOpacityEffect(panel);
    panel->setGraphicsEffect(effect_);
    apply();
  }
  void animateTo(double target, bool instant, std::function<void()> done) {
    done_ = std::move(done);
    if (instant)
      value_.jumpTo(target);
    else
      value_.animateTo(target, design::Motion::spring(0.4, 0.9));
    // `apply` runs at once, so when the value is not running `done` is called here rather than at
    // a later step.
    apply();
  }
  void place(const QRect& rest) {
    rest_ = rest;
    apply();
  }

 private:
  void apply() {
    const double v = value_.value();
    // Example: v = 0.5 gives opacity 0.5 and a shift of lround(6) = 6 px; at v = 0 the effect is
    // switched off and the panel rests at `rest_`.
    effect_->setOpacity(std::clamp(1 - v, 0.0, 1.0));
    effect_->setEnabled(v > 0);
    panel_->setGeometry(rest_.translated(static_cast<int>(std::lround(12 * v)), 0));
    if (!value_.running() && done_) {
      // `done_` is cleared before it is called, so it runs once even if later steps call `apply`
      // again.
      auto done = std::move(done_);
      done_ = nullptr;
      done();
    }
  }
  QWidget* panel_;
  QGraphicsOpacityEffect* effect_;
  QRect rest_;
  std::function<void()> done_;
  design::AnimatedValue value_;
};

}  // namespace

RuleCard::RuleCard(kit::AppModel& model, kit::RuleReport rule, QWidget* parent)
    : QWidget(parent), model_(model), rule_(std::move(rule)) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  surface_ = new HoverCard(14, this);
  outer->addWidget(surface_);
  auto* row = new QHBoxLayout(surface_);
  row->setContentsMargins(12, 12, 12, 12);
  row->setSpacing(12);
  checkbox_ = new design::RoundCheckbox(QString(), design::WorldPalette::cleanup, surface_);
  checkbox_->setAccessibleName(rule_.title.text());
  // The box is enabled only when the rule is ready; the rest of the card still sets the focus.
  checkbox_->setEnabled(rule_.isReady());
  row->addWidget(checkbox_, 0, Qt::AlignVCenter);

  focus_ = new FocusArea(surface_);
  focus_->setAccessibleName(rule_.title.text());
  auto* label = new QHBoxLayout(focus_);
  label->setContentsMargins(0, 0, 0, 0);
  label->setSpacing(12);
  label->addWidget(new design::IconTile(design::KitIcon::category(rule_.category), design::WorldPalette::cleanup, 32,
                                        focus_),
                   0, Qt::AlignVCenter);
  auto* texts = new QVBoxLayout();
  texts->setSpacing(2);
  texts->addWidget(new design::LineText(rule_.title.text(), KitType::label, Ink::textPrimary, Qt::ElideRight, focus_));
  const kit::CleanupTexts::SecondLine second = kit::CleanupTexts::ruleSecondLine(rule_);
  secondLine_ = second.text;
  if (second.isNotice)
    texts->addWidget(new design::NoticeLine(second.text, Ink::warning, focus_));
  else
    texts->addWidget(new design::LineText(second.text, KitType::meta, Ink::textTertiary, Qt::ElideRight, focus_));
  label->addLayout(texts, 1);
  label->addSpacing(8);
  label->addWidget(kitLabel(kit::ByteFormat::string(rule_.bytes), KitType::label, Ink::textSecondary, focus_), 0,
                   Qt::AlignVCenter);
  row->addWidget(focus_, 1);
  // Every child of the area ignores the mouse, so a click anywhere on the texts, tile or size
  // reaches the `FocusArea`.
  for (QWidget* child : focus_->findChildren<QWidget*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
  surface_->showFocusOf(focus_);

  // The session's selection is copied, toggled and set back, then this card is refreshed at once.
  connect(checkbox_, &QAbstractButton::clicked, this, [this] {
    kit::CleanupSelection selection = model_.session().selection();
    selection.toggle(rule_);
    model_.session().setSelection(std::move(selection));
    refresh();
  });
  connect(static_cast<QAbstractButton*>(focus_), &QAbstractButton::clicked, this,
          [this] { model_.session().setFocusedRuleID(rule_.ruleId); });
  refresh();
}

bool RuleCard::focused() const {
  const auto& id = model_.session().focusedRuleID();
  // True only when the session has a focused id and it equals this rule's id.
  return id && *id == rule_.ruleId;
}

void RuleCard::refresh() {
  checkbox_->setChecked(model_.session().selection().contains(rule_));
  surface_->setSelected(focused());
}

CleanupResults::CleanupResults(kit::AppModel& model, QWidget* parent)
    : QWidget(parent), model_(model), session_(model.session()) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(24);

  auto* list = new QWidget(this);
  list->setFixedWidth(listWidth);
  auto* listLayout = new QVBoxLayout(list);
  listLayout->setContentsMargins(0, 0, 0, 0);
  listLayout->setSpacing(12);
  auto* header = new QVBoxLayout();
  header->setSpacing(4);
  selected_ = kitLabel(QString(), KitType::title, Ink::textPrimary, list);
  found_ = kitLabel(QString(), KitType::meta, Ink::textTertiary, list);
  header->addWidget(selected_);
  header->addWidget(found_);
  listLayout->addLayout(header);

  // `cardColumn` gives the scroller and sets `cardsLayout_`, which `rebuildCards` fills.
  auto* scroller = design::cardColumn(list, 8, cardsLayout_);
  listLayout->addWidget(scroller, 1);
  row->addWidget(list);

  detailArea_ = new QWidget(this);
  detailArea_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  // The filter catches the detail area's resizes to re-place the panels.
  detailArea_->installEventFilter(this);
  row->addWidget(detailArea_, 1);

  // The same three steps in the same order as on `reportChanged`, so the first showing matches a
  // later report.
  rebuildCards();
  refresh();
  followFocus();
  connect(&session_, &kit::CleanupSession::reportChanged, this, [this] {
    rebuildCards();
    refresh();
    followFocus();
  });
  connect(&session_, &kit::CleanupSession::selectionChanged, this, &CleanupResults::refresh);
  connect(&session_, &kit::CleanupSession::focusedRuleIDChanged, this, [this] {
    refresh();
    followFocus();
  });
}

void CleanupResults::rebuildCards() {
  // The old cards leave the column's layout but stand where they are while
  // the new ones come in their place; the focus on a rule goes once to its
  // new card, else to the card now in its place, else to the selected size
  // over them; then the old ones go.
  std::vector<design::KeyedRow> old;
  for (RuleCard* card : cards_) {
    cardsLayout_->removeWidget(card);
    old.push_back({card->rule().ruleId, card});
  }
  cards_.clear();
  std::vector<design::KeyedRow> made;
  QWidget* holder = cardsLayout_->parentWidget();
  // Without a report the column is emptied and no card is made.
  const std::vector<kit::RuleReport> rules =
      session_.report() ? session_.report()->visibleRules() : std::vector<kit::RuleReport>{};
  for (std::size_t n = 0; n < rules.size(); ++n) {
    auto* card = new RuleCard(model_, rules[n], holder);
    // Each card's entrance is staggered by its index: 0 for the first, 1 for the next.
    design::staggerIn(card, static_cast<int>(n));
    cardsLayout_->insertWidget(static_cast<int>(n), card);
    card->show();
    cards_.push_back(card);
    made.push_back({rules[n].ruleId, card});
  }
  design::replaceRows(old, made, selected_);
}

void CleanupResults::refresh() {
  selected_->setText(kit::ByteFormat::string(session_.selectedBytes()) + QStringLiteral(" seleccionados"));
  // With no report the found total reads zero bytes.
  const std::uint64_t found = session_.report() ? session_.report()->totalBytes : 0;
  found_->setText(QStringLiteral("de ") + kit::ByteFormat::string(found) + QStringLiteral(" encontrados"));
  for (RuleCard* card : cards_) card->refresh();
}

void CleanupResults::followFocus() {
  const kit::RuleReport* focused = session_.focusedRule();
  const std::optional<QString> id = focused ? std::optional(focused->ruleId) : std::nullopt;
  // Nothing is done when the same rule already has its panel, or when no rule is focused and none
  // was. Example: focus stays on "a" with a panel, so this returns; focus moves from "a" to "b",
  // so "a"'s panel leaves and "b"'s comes in.
  if (id == panelRule_ && (panel_ || !id)) return;
  panelRule_ = id;
  // When the user asks for reduced motion, panels jump rather than spring.
  const bool instant = kit::MotionPreference::current().reduceMotion();
  if (RuleDetailPanel* old = panel_) {
    // The leaving panel ignores the mouse; with a motion it slides out and is deleted when it
    // comes to rest, else it is deleted straight away.
    old->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (PanelMotion* motion = PanelMotion::of(old)) {
      motion->animateTo(1, instant, [old] { old->deleteLater(); });
    } else {
      old->deleteLater();
    }
  }
  panel_ = nullptr;
  if (!focused) return;
  panel_ = new RuleDetailPanel(model_, *focused, detailArea_);
  // A new panel starts fully out (1) and springs to 0, or starts at 0 when the change is instant.
  auto* motion = new PanelMotion(panel_, instant ? 0 : 1);
  motion->place(detailArea_->rect());
  motion->animateTo(0, instant, nullptr);
  panel_->show();
}

bool CleanupResults::eventFilter(QObject* watched, QEvent* event) {
  if (watched == detailArea_ && event->type() == QEvent::Resize) {
    // Each direct child with a motion is re-placed, including a panel still sliding out.
    for (QWidget* child : detailArea_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
      if (auto* motion = PanelMotion::of(child))
        motion->place(detailArea_->rect());
    }
  }
  return QWidget::eventFilter(watched, event);
}

QString CleanupResults::selectedText() const { return selected_->text(); }
QString CleanupResults::foundText() const { return found_->text(); }

}  // namespace sorvel::cleanup

#include "moc_cleanup_results.cpp"
