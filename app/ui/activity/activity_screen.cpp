/*
 * Builds the activity page, a scrolling column holding a header and four cards in two even rows,
 * and keeps it in step with the model. StateCard reads health and disk figures from the cleanup
 * session and refreshes on that session's health or system signals. The computer name is updated
 * separately, through ComputerName's own signal. ActivityScreen reads the history store's records
 * on each change and hands them, together with a single current time, to the freed, history and
 * recommendations cards. The cards enter one after another through stagger indices 0 to 4.
 */
#include "ui/activity/activity_screen.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "kit/activity/activity.h"
#include "kit/cleanup/cleanup_session.h"
#include "kit/core/computer_name.h"
#include "kit/core/wall_clock.h"
#include "kit/shell/app_model.h"
#include "ui/activity/freed_card.h"
#include "ui/activity/recommendations_card.h"
#include "ui/design/bleed.h"
#include "ui/design/choreography.h"
#include "ui/design/even_row.h"
#include "ui/design/hero_art.h"
#include "ui/design/kit_type.h"
#include "ui/design/line_text.h"
#include "ui/design/score_ring.h"
#include "ui/design/scrolling.h"
#include "ui/design/tokens.h"

namespace sorvel::activity {

namespace Ink = design::Ink;
using design::KitType;

namespace {

// Without a health reading, the word and the ring fall back to tertiary ink instead of a status
// colour.
QColor stateColor(const std::optional<kit::Health>& health) {
  return health ? design::Palette::healthColor(health->status) : Ink::textTertiary;
}

}  // namespace

ActivityCard::ActivityCard(QWidget* parent) : SurfaceFrame(28, parent) {
  // The content kept at the top by a stretch under it, not by aligning the
  // layout: an aligned layout takes the height its lines need at its size
  // hint's width, and text wrapped to the card's narrower width would be
  // cut.
  auto* card = new QVBoxLayout(this);
  // Creating the layout on `this` installs it as the card's layout; content_ is a child layout, so
  // callers add into it above the stretch.
  card->setContentsMargins(24, 24, 24, 24);
  content_ = new QVBoxLayout();
  content_->setSpacing(12);
  card->addLayout(content_);
  card->addStretch(1);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

StateCard::StateCard(kit::AppModel& model, QWidget* parent) : ActivityCard(parent), model_(model) {
  auto* first = new QHBoxLayout();
  first->setSpacing(16);
  auto* texts = new QVBoxLayout();
  texts->setSpacing(8);
  texts->addWidget(kitLabel(QStringLiteral("Estado del Mac"), KitType::label, Ink::textSecondary, this));
  word_ = kitLabel(QString(), KitType::title, Ink::textTertiary, this);
  texts->addWidget(word_);
  // The name the user gave the computer may be long: it is cut at its end,
  // never widening the card.
  name_ =
      new design::LineText(kit::ComputerName::current().name(), KitType::meta, Ink::textTertiary, Qt::ElideRight, this);
  texts->addWidget(name_);
  first->addLayout(texts);
  first->addStretch(1);

  // 112 across, with room around for the ring's glow.
  auto* ringBox = new QWidget(this);
  // The box is the 112 ring size plus the glow margins on every side, so the glow is not clipped
  // by the box.
  ringBox->setFixedSize(QSize(112, 112).grownBy(design::ScoreRing::glowMargins()));
  auto* stack = new QGridLayout(ringBox);
  stack->setContentsMargins(0, 0, 0, 0);
  // The ring starts from the current health; refresh() at the end of the constructor sets the same
  // values again.
  ring_ = new design::ScoreRing(kit::Activity::scoreFraction(model_.session().health()),
                                stateColor(model_.session().health()), ringBox);
  stack->addWidget(ring_, 0, 0);
  // The device art shares grid cell (0,0) with the ring and sits centred on top of it.
  auto* device = new design::HeroArt(design::Art::topic(design::Art::Topic::device), design::WorldPalette::activity,
                                     design::HeroArt::Mode::idle, 72, ringBox);
  device->setFixedSize(96, 96);
  stack->addWidget(device, 0, 0, Qt::AlignCenter);
  // The ring box is added together with its glow margins and centred vertically in the first row.
  design::addBleeding(first, ringBox, design::ScoreRing::glowMargins(), 0, Qt::AlignVCenter);
  content()->addLayout(first);

  disk_ = new QWidget(this);
  auto* diskColumn = new QVBoxLayout(disk_);
  diskColumn->setContentsMargins(0, 0, 0, 0);
  diskColumn->setSpacing(8);
  auto* diskRow = new QHBoxLayout();
  diskRow->addWidget(kitLabel(QStringLiteral("Disco"), KitType::label, Ink::textPrimary, disk_));
  diskRow->addStretch(1);
  diskText_ = kitLabel(QString(), KitType::meta, Ink::textSecondary, disk_);
  diskRow->addWidget(diskText_);
  diskColumn->addLayout(diskRow);
  // The bar starts at 0 until refresh() supplies the disk fraction.
  bar_ = new design::WorldProgressBar(0, design::WorldPalette::tuneup, disk_);
  diskColumn->addWidget(bar_);
  content()->addWidget(disk_);

  kit::CleanupSession& session = model_.session();
  // Health and system changes both run the full refresh, because the word, ring and disk block
  // depend on those two session values.
  connect(&session, &kit::CleanupSession::healthChanged, this, &StateCard::refresh);
  connect(&session, &kit::CleanupSession::systemChanged, this, &StateCard::refresh);
  // A name change only resets the name line and leaves the health figures alone.
  connect(&kit::ComputerName::current(), &kit::ComputerName::nameChanged, this,
          [this] { name_->setText(kit::ComputerName::current().name()); });
  refresh();
}

void StateCard::refresh() {
  const auto& health = model_.session().health();
  word_->setText(kit::Activity::stateWord(health));
  // The word is restyled on every refresh because its colour follows the health status.
  design::styleLabel(word_, KitType::title, stateColor(health));
  ring_->setColor(stateColor(health));
  ring_->setValue(kit::Activity::scoreFraction(health));
  const auto disk = kit::Activity::diskUse(model_.session().system());
  // When diskUse gives none, the whole disk block is hidden, so stale disk text is never visible.
  disk_->setVisible(disk.has_value());
  if (disk) {
    diskText_->setText(disk->text);
    bar_->setValue(disk->fraction);
  }
}

QString StateCard::word() const { return word_->text(); }
// Reads back the text colour from the label's palette.
QColor StateCard::wordColor() const { return word_->palette().color(QPalette::WindowText); }
QString StateCard::computerName() const { return name_->text(); }
QString StateCard::diskText() const { return diskText_->text(); }

ActivityScreen::ActivityScreen(kit::AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroller = new QScrollArea(this);
  design::makeClear(scroller);
  outer->addWidget(scroller);
  // The page has no parent until setClearWidget gives it to the scroller.
  auto* page = new QWidget();
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(0, 0, 0, 24);
  column->setSpacing(24);

  auto* header = new QWidget(page);
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(0, 0, 0, 0);
  title_ = kitLabel(QStringLiteral("Actividad"), KitType::display, Ink::textPrimary, header);
  // Baseline alignment keeps the display-size title and the smaller since label on one text line.
  headerRow->addWidget(title_, 0, Qt::AlignBaseline);
  headerRow->addStretch(1);
  since_ = kitLabel(QString(), KitType::label, Ink::textSecondary, header);
  headerRow->addWidget(since_, 0, Qt::AlignBaseline);
  column->addWidget(header);

  // The two cards of a row share it evenly, whatever their texts.
  const auto row = [&](QWidget* left, QWidget* right) {
    // EvenRow with spacing 16 gives both cards of a row equal width.
    auto* r = new design::EvenRow(16);
    r->addWidget(left);
    r->addWidget(right);
    column->addLayout(r);
  };
  state_ = new StateCard(model_, page);
  freed_ = new FreedCard(page);
  row(state_, freed_);
  history_ = new HistoryCard(page);
  recommendations_ = new RecommendationsCard(model_, page);
  row(history_, recommendations_);
  // The stretch keeps the rows at the top when the page is taller than its content.
  column->addStretch(1);
  design::setClearWidget(scroller, page);

  // The header enters first, then the cards row by row, left before right.
  design::staggerIn(header, 0);
  design::staggerIn(state_, 1);
  design::staggerIn(freed_, 2);
  design::staggerIn(history_, 3);
  design::staggerIn(recommendations_, 4);
  // Only history-store changes refresh the page here; each card follows the session on its own.
  connect(&model_.container(), &kit::HistoryStore::changed, this, &ActivityScreen::refresh);
  refresh();
}

void ActivityScreen::refresh() {
  // A copy of the records is taken so that every card is given the same list.
  const std::vector<kit::CleanupRecord> records = model_.container().records();
  const auto since = kit::Activity::sinceText(records);
  // With no records, sinceText gives none and the label is emptied and hidden.
  since_->setText(since.value_or(QString()));
  since_->setVisible(since.has_value());
  // A single current time is passed to both cards, so week buckets and relative dates agree.
  const QDateTime now = kit::WallClock::now();
  freed_->setRecords(records, now);
  history_->setRecords(records, now);
  recommendations_->setRecords(records);
}

// isVisibleTo(this) checks the label's own hidden state, so the answer holds even before the
// screen is shown.
QString ActivityScreen::since() const { return since_->isVisibleTo(this) ? since_->text() : QString(); }

}  // namespace sorvel::activity

#include "moc_activity_screen.cpp"
