/*
 * Builds the tune-up results page: a hero row that pairs the module artwork with a column holding
 * the selected-bytes figure, a health line with a coloured dot, and a scrolling list of one
 * CategorySummaryCard per category the session's report shows. TuneupResults listens to the
 * cleanup session's signals. A report change rebuilds the cards and then refreshes; selection,
 * health and system changes only refresh. Each card reads its category's rules from the session.
 * Its checkbox writes a toggled copy of the selection back, and its review button hands the
 * category to the app model. Cards are matched to categories by key, so a card whose category
 * stays is reused rather than made again.
 */
#include "ui/cleanup/tuneup_results.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "kit/cleanup/cleanup_session.h"
#include "kit/cleanup/cleanup_texts.h"
#include "kit/core/byte_format.h"
#include "kit/shell/app_model.h"
#include "ui/cleanup/result_parts.h"
#include "ui/design/choreography.h"
#include "ui/design/figures.h"
#include "ui/design/hero_art.h"
#include "ui/design/hero_row.h"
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

// The health dot, 8 × 8, in the status colour.
class Dot : public QWidget {
 public:
  explicit Dot(QWidget* parent) : QWidget(parent) { setFixedSize(8, 8); }
  // update() schedules a repaint, so the new colour shows on the next paint.
  void setColor(const QColor& color) {
    color_ = color;
    update();
  }
  const QColor& color() const { return color_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color_);
    // With no pen, the filled ellipse covers the whole 8 × 8 rect with no outline.
    p.drawEllipse(QRectF(rect()));
  }

 private:
  // Starts in the same tertiary ink that statusColor returns when no health is known.
  QColor color_ = Ink::textTertiary;
};

// With no health reading, the dot falls back to the tertiary text ink rather than a status colour.
QColor statusColor(const std::optional<kit::Health>& health) {
  return health ? design::Palette::healthColor(health->status) : Ink::textTertiary;
}

}  // namespace

// The texts start empty; the refresh at the end of the constructor fills them from the session.
CategorySummaryCard::CategorySummaryCard(kit::AppModel& model, kit::RuleCategory category, QWidget* parent)
    : QWidget(parent), model_(model), category_(category) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  surface_ = new HoverCard(14, this);
  outer->addWidget(surface_);

  auto* row = new QHBoxLayout(surface_);
  row->setContentsMargins(12, 12, 12, 12);
  row->setSpacing(12);
  checkbox_ = new design::RoundCheckbox(QString(), design::WorldPalette::tuneup, surface_);
  checkbox_->setAccessibleName(kit::title(category_));
  row->addWidget(checkbox_, 0, Qt::AlignVCenter);
  row->addWidget(new design::IconTile(design::KitIcon::category(category_), design::WorldPalette::tuneup, 32, surface_),
                 0, Qt::AlignVCenter);

  auto* texts = new QVBoxLayout();
  texts->setSpacing(2);
  // The category's name is never cut: with little room the card keeps it
  // whole and the column is as wide as it needs.
  auto* title =
      new design::LineText(kit::title(category_), KitType::headline, Ink::textPrimary, Qt::ElideRight, surface_);
  title->setMinimumWidth(title->sizeHint().width());
  texts->addWidget(title);
  rules_ = new design::LineText(QString(), KitType::meta, Ink::textTertiary, Qt::ElideRight, surface_);
  // Below the window's default size the art gives way before the rules'
  // titles are cut.
  rules_->keepWhole();
  texts->addWidget(rules_);
  notice_ = new design::NoticeLine(QString(), Ink::warning, surface_);
  texts->addWidget(notice_);
  row->addLayout(texts, 1);
  row->addSpacing(8);

  auto* trailing = new QVBoxLayout();
  trailing->setSpacing(4);
  size_ = kitLabel(QString(), KitType::headline, Ink::textPrimary, surface_);
  trailing->addWidget(size_, 0, Qt::AlignRight);
  review_ = new UnderlinedButton(QStringLiteral("Revisar"), KitType::meta, surface_);
  // Each card's "Revisar" says which category it opens.
  design::nameItemAction(review_, kit::title(category_));
  trailing->addWidget(review_, 0, Qt::AlignRight);
  row->addLayout(trailing);

  // Hovering anywhere on the card lifts only the review button, from secondary to primary ink.
  connect(surface_, &HoverCard::hoverChanged, this,
          [this](bool hovering) { review_->setColor(hovering ? Ink::textPrimary : Ink::textSecondary); });
  // The whole selection is copied, toggled for this category against the current report, and set
  // back. With no report yet the click changes nothing.
  connect(checkbox_, &QAbstractButton::clicked, this, [this] {
    // The report as this card last read it.
    const auto& report = model_.session().report();
    if (!report) return;
    kit::CleanupSelection selection = model_.session().selection();
    selection.toggle(category_, *report);
    model_.session().setSelection(std::move(selection));
    // The card refreshes at once, so its box and size match the new selection without waiting on
    // any signal.
    refresh();
  });
  connect(review_, &QAbstractButton::clicked, this, [this] { model_.review(category_); });
  refresh();
}

// Sums over the category's rules: selected adds only what the selection takes from each rule, and
// total adds each rule's full bytes. Example: rules of 300 and 200 bytes with only the first
// selected give selected 300 and total 500, so the size shows 300 in primary ink. With nothing
// selected it shows 500 in tertiary ink.
void CategorySummaryCard::refresh() {
  const kit::CleanupSession& session = model_.session();
  const std::vector<kit::RuleReport> rules = kit::CleanupTexts::categoryRules(session.report(), category_);
  std::uint64_t selected = 0;
  std::uint64_t total = 0;
  bool anyReady = false;
  QStringList titles;
  for (const kit::RuleReport& rule : rules) {
    selected += session.selection().bytes(rule);
    total += rule.bytes;
    anyReady = anyReady || rule.isReady();
    titles << rule.title.text();
  }
  // The box is usable only if at least one rule is ready; a category with no rules leaves it
  // disabled.
  checkbox_->setEnabled(anyReady);
  // Checked only when a report exists and the selection contains the category as judged against
  // that report.
  checkbox_->setChecked(session.report() && session.selection().contains(category_, *session.report()));
  rules_->setText(titles.join(QStringLiteral(", ")));
  const auto notice = kit::CleanupTexts::categoryNotice(rules);
  notice_->setText(notice.value_or(QString()));
  // Hidden when there is no notice, so the empty line takes no room.
  notice_->setVisible(notice.has_value());
  size_->setText(kit::ByteFormat::string(selected > 0 ? selected : total));
  design::styleLabel(size_, KitType::headline, selected > 0 ? Ink::textPrimary : Ink::textTertiary);
}

QString CategorySummaryCard::sizeText() const { return size_->text(); }
QColor CategorySummaryCard::sizeColor() const { return size_->palette().color(QPalette::WindowText); }
QString CategorySummaryCard::rulesText() const { return rules_->text(); }
// isVisibleTo(this) judges visibility within the card, so this works even while the card itself is
// not shown.
QString CategorySummaryCard::notice() const { return notice_->isVisibleTo(this) ? notice_->text() : QString(); }

TuneupResults::TuneupResults(kit::AppModel& model, QWidget* parent)
    : QWidget(parent), model_(model), session_(model.session()) {
  auto* art = new design::HeroArt(design::Art::module(kit::Module::tuneup), design::WorldPalette::tuneup,
                                  design::HeroArt::Mode::idle, 300, this);
  auto* column = new QWidget(this);
  column_ = column;
  auto* columnLayout = new QVBoxLayout(column);
  columnLayout->setContentsMargins(0, 0, 0, 0);
  columnLayout->setSpacing(16);
  // Starts at the session's current selected bytes; refresh keeps it in step afterwards.
  figure_ = new design::BigNumber(session_.selectedBytes(), std::nullopt, QStringLiteral("listos para limpiar"), true,
                                  column);
  columnLayout->addWidget(figure_, 0, Qt::AlignLeft);

  auto* healthLine = new QWidget(column);
  auto* healthLayout = new QHBoxLayout(healthLine);
  healthLayout->setContentsMargins(0, 0, 0, 0);
  healthLayout->setSpacing(8);
  dot_ = new Dot(healthLine);
  healthLayout->addWidget(dot_, 0, Qt::AlignVCenter);
  health_ = kitLabel(QString(), KitType::meta, Ink::textSecondary, healthLine);
  healthLayout->addWidget(health_, 1, Qt::AlignVCenter);
  columnLayout->addWidget(healthLine);

  // cardColumn fills cardsLayout_, which rebuildCards and its parentWidget lookup rely on, so this
  // must run before the first rebuild.
  auto* scroller = design::cardColumn(column, 8, cardsLayout_);
  columnLayout->addWidget(scroller, 1);
  // The row lays out the art and the column beside each other; it is parented to this page and not
  // kept.
  new design::HeroRow(this, art, column, 520, Qt::AlignVCenter);

  // The figure and the health line take entrance slots 0 and 1; new cards start at slot 2, so they
  // enter after them.
  design::staggerIn(figure_, 0);
  design::staggerIn(healthLine, 1);
  // Cards are built before the first refresh because refresh walks cards_.
  rebuildCards();
  refresh();
  // Only a new report can change which categories are shown, so only it rebuilds; the other
  // signals refresh in place.
  connect(&session_, &kit::CleanupSession::reportChanged, this, [this] {
    rebuildCards();
    refresh();
  });
  connect(&session_, &kit::CleanupSession::selectionChanged, this, &TuneupResults::refresh);
  connect(&session_, &kit::CleanupSession::healthChanged, this, &TuneupResults::refresh);
  connect(&session_, &kit::CleanupSession::systemChanged, this, &TuneupResults::refresh);
}

void TuneupResults::rebuildCards() {
  const std::vector<kit::RuleCategory> shown = kit::CleanupTexts::shownCategories(session_.report());
  // Cards are known by their category: one that stays keeps its entrance,
  // and the focus on one that goes moves once, to the card now in its
  // place, else to the figure over them (keyed_rows.h).
  const auto key = [](kit::RuleCategory category) { return QString::number(static_cast<int>(category)); };
  // Every card leaves the layout; those that go stand where they are until
  // the focus has left them.
  std::vector<design::KeyedRow> old;
  // Holds the old cards whose category is still shown; only these are reused.
  std::vector<CategorySummaryCard*> kept;
  for (CategorySummaryCard* card : cards_) {
    cardsLayout_->removeWidget(card);
    old.push_back({key(card->category()), card});
    if (std::find(shown.begin(), shown.end(), card->category()) != shown.end()) kept.push_back(card);
  }
  cards_.clear();
  std::vector<design::KeyedRow> made;
  QWidget* holder = cardsLayout_->parentWidget();
  // Walks the shown categories in order. Example: with old cards A and B and shown A and C, A is
  // reused at 0, and C is made at 1 with entrance slot 3. B reaches replaceRows only through old.
  for (std::size_t n = 0; n < shown.size(); ++n) {
    auto at = std::find_if(kept.begin(), kept.end(), [&](auto* c) { return c->category() == shown[n]; });
    CategorySummaryCard* card = at != kept.end() ? *at : nullptr;
    if (!card) {
      card = new CategorySummaryCard(model_, shown[n], holder);
      design::staggerIn(card, static_cast<int>(n) + 2);
    }
    // Inserting at n makes the layout's order follow shown's order, whether the card is new or
    // reused.
    cardsLayout_->insertWidget(static_cast<int>(n), card);
    card->show();
    cards_.push_back(card);
    made.push_back({key(shown[n]), card});
  }
  // Cards missing from made are never deleted here. replaceRows gets both keyed lists and the
  // figure as the place focus falls back to.
  design::replaceRows(old, made, figure_);
}

void TuneupResults::refresh() {
  figure_->setBytes(session_.selectedBytes());
  // dot_ is created as a Dot in the constructor, which is what the cast relies on.
  static_cast<Dot*>(dot_)->setColor(statusColor(session_.health()));
  health_->setText(kit::CleanupTexts::healthText(session_.health(), session_.system()));
  // Each card rereads the session, so selection or report changes reach every card's box, size and
  // notice.
  for (CategorySummaryCard* card : cards_) card->refresh();
  // New texts may want another width: the row shares its room again.
  column_->updateGeometry();
}

// These return what the page shows, read back from the label and the dot.
QString TuneupResults::healthText() const { return health_->text(); }
QColor TuneupResults::healthColor() const { return static_cast<Dot*>(dot_)->color(); }

}  // namespace sorvel::cleanup

#include "moc_tuneup_results.cpp"
