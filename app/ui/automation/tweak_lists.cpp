/*
 * Builds the rows and lists of the automation tabs from an `AutomationSession`. Each `TweakRow` is
 * made from one `TweakStatus` it keeps a copy of. Its `refresh` re-reads the session's selection
 * and work under way to set the tick and to choose which of spinner, "Deshacer" or state word
 * stands at its end. Both lists hand a `VirtualColumn` a vector of keyed row factories, built anew
 * on `listingChanged`. `selectionChanged` and `workingChanged` only refresh the rows the column
 * already holds.
 */
#include "ui/automation/tweak_lists.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "ui/design/controls.h"
#include "ui/design/drawing.h"
#include "ui/design/kit_icon.h"
#include "ui/design/leaving_focus.h"
#include "ui/design/small_spinner.h"
#include "ui/design/surface.h"
#include "ui/design/tokens.h"

namespace sorvel::automation {

namespace Ink = design::Ink;
namespace Words = kit::AutomationWords;
using design::KitType;

// ---- TweakRow ------------------------------------------------------------------

TweakRow::TweakRow(kit::AutomationSession& session, kit::TweakStatus tweak, QWidget* parent)
    : QWidget(parent), session_(session), tweak_(std::move(tweak)),
      fade_(Words::faded(tweak_)),
      hover_(0, [this] { update(); }) {
  // The row is its own card: every child below is parented to it.
  QWidget* card_ = this;
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(padding, padding, padding, padding);
  row->setSpacing(12);

  const QString title = tweak_.title.text();
  // Exactly one of `checkbox_` and `dot_` is set, so callers test the accessors for null to tell a
  // selectable tweak from the others.
  if (Words::selectable(tweak_)) {
    checkbox_ = new NamedCheckbox(title, design::WorldPalette::automation, card_);
    // The click only toggles the id in the session; the box's shown state is set from the
    // session's selection in `refresh`.
    connect(checkbox_, &QAbstractButton::clicked, this, [this] { session_.toggle(tweak_.id); });
    row->addWidget(checkbox_, 0, Qt::AlignTop);
  } else {
    dot_ = new StateDot(tweak_.state, !tweak_.misfit, fade_, card_);
    row->addWidget(dot_, 0, Qt::AlignTop);
  }

  auto* texts = new QWidget(card_);
  auto* column = new QVBoxLayout(texts);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  auto* first = new QHBoxLayout;
  first->setSpacing(8);
  // The chips and the lock follow the title; the line's room left over is at its end.
  first->addWidget(new design::LineText(title, KitType::label, faded(Ink::textPrimary, fade_), Qt::ElideRight, texts));
  // Both chips are optional; only those the words give for this impact and reboot are added, in
  // that order.
  for (const auto& chip : {Words::impactChip(tweak_.impact), Words::rebootChip(tweak_.reboot)})
    if (chip) first->addWidget(new Chip(*chip, fade_, texts), 0, Qt::AlignVCenter);
  if (tweak_.needsAdmin) {
    auto* lock = new design::KitIconView(design::KitIcon::mark(design::KitIcon::Mark::lock), 9, QFont::Normal, texts);
    lock->setColor(faded(Ink::textTertiary, fade_));
    lock->setToolTip(Words::adminHelp);
    first->addWidget(lock, 0, Qt::AlignVCenter);
  }
  first->addStretch(1);
  column->addLayout(first);
  // A tweak that does not fit shows its reason in warning ink in place of the description.
  if (tweak_.misfit)
    column->addWidget(textLabel(*tweak_.misfit, KitType::meta, faded(Ink::warning, fade_), texts, true));
  else
    column->addWidget(
        textLabel(tweak_.description.text(), KitType::meta, faded(Ink::textTertiary, fade_), texts, true));
  row->addWidget(texts, 1);
  // Keeps 8 px between the texts and whichever end widget is shown.
  row->addSpacerItem(new QSpacerItem(8, 0, QSizePolicy::Minimum, QSizePolicy::Minimum));

  // Named after the tweak, as is the row: where the focus rests on either,
  // a reader says which tweak it is.
  setAccessibleName(title);
  // All three end widgets are built now and `refresh` keeps just one visible. The spinner's work
  // is named with the link's accessible name, so it is announced as the "Deshacer" it stands for.
  spinner_ = new design::SmallSpinner(16, design::SmallSpinner::Speech::inFlight, card_);
  undo_ = new design::LinkButton(QStringLiteral("Deshacer"), card_);
  design::nameItemAction(undo_, title);
  spinner_->setWork(undo_->accessibleName());
  undo_->setOpacity(fade_ ? fadedOpacity : 1);
  connect(undo_, &QAbstractButton::clicked, this, [this] { session_.undo(tweak_.id); });
  // Only an applied tweak's word takes the good-health colour; every other state uses tertiary
  // ink, faded with the row when `fade_` is set.
  word_ = textLabel(
      Words::stateWord(tweak_.state), KitType::meta,
      faded(tweak_.state == kit::TweakState::applied ? design::Palette::healthGood : Ink::textTertiary, fade_), card_);
  for (QWidget* end : {static_cast<QWidget*>(spinner_), static_cast<QWidget*>(undo_), static_cast<QWidget*>(word_)})
    row->addWidget(end, 0, Qt::AlignTop);
  // Run once here so the tick and the end widget match the session before the row is first shown.
  refresh();
}

// The end widget comes from the tweak and the session's `working()` alone. For example, a tweak
// under way shows the spinner, and the link and word are hidden.
void TweakRow::refresh() {
  if (checkbox_) checkbox_->setOn(session_.selection().contains(tweak_.id));
  const Words::TweakTrailing end = Words::trailing(tweak_, session_.working());
  QWidget* shown = end == Words::TweakTrailing::spinner ? static_cast<QWidget*>(spinner_)
                   : end == Words::TweakTrailing::undo  ? static_cast<QWidget*>(undo_)
                                                        : static_cast<QWidget*>(word_);
  // What comes to the row's end takes the focus from what leaves it: the
  // spinner while it stands for "Deshacer", the link when it is back; the
  // row (named after the tweak) where a word stands.
  shown->show();
  for (QWidget* other : {static_cast<QWidget*>(spinner_), static_cast<QWidget*>(undo_), static_cast<QWidget*>(word_)}) {
    if (other == shown) continue;
    // Focus is handed over before each widget is hidden, since hiding a focused widget would
    // otherwise send Qt's focus elsewhere in the window.
    design::handFocus(other, shown == word_ ? this : shown);
    other->hide();
  }
}

void TweakRow::setHovering(bool hovering) {
  // Repeated enter or leave events with no change return here, so the hover animation is not
  // restarted.
  if (hovering == hovering_) return;
  hovering_ = hovering;
  // `hover_`'s callback calls `update`, so each step of the animation repaints the card with a new
  // fill.
  design::animateOrJump(hover_, hovering ? 1 : 0, design::Motion::hover);
}

void TweakRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // A faded row draws its card at `fadedOpacity` as well as its contents.
  if (fade_) p.setOpacity(fadedOpacity);
  // `hover_.value()` runs from 0 to 1 and blends the fill toward its hover look.
  design::paintSurfaceFill(p, QRectF(rect()), false, hover_.value(), radius);
  design::paintSurfaceStroke(p, QRectF(rect()), false, radius);
}

void TweakRow::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  setHovering(true);
}

void TweakRow::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  setHovering(false);
}

// ---- Category header --------------------------------------------------------------

QWidget* categoryHeader(const Words::TweakGroup& group, QWidget* parent) {
  auto* header = new QWidget(parent);
  auto* row = new QHBoxLayout(header);
  // The 12 px top margin sets a category apart from the rows of the one above.
  row->setContentsMargins(0, 12, 0, 0);
  row->setSpacing(8);
  auto* icon = new design::KitIconView(design::KitIcon::feature(Words::categorySymbol(group.category)), 12,
                                       QFont::Normal, header);
  icon->setColor(Ink::textTertiary);
  row->addWidget(icon, 0, Qt::AlignVCenter);
  row->addWidget(textLabel(Words::categoryTitle(group.category), KitType::label, Ink::textSecondary, header), 0,
                 Qt::AlignVCenter);
  row->addWidget(textLabel(Words::groupCount(group), KitType::meta, Ink::textTertiary, header), 0, Qt::AlignVCenter);
  row->addStretch(1);
  return header;
}

// ---- Lists ---------------------------------------------------------------------------

namespace {

// Every row made so far brought up to the session (the rows as they are
// now: bringing one up to date makes none, but the list is not to be walked
// while it could change).
void refreshMade(const design::VirtualColumn& column) {
  // `qobject_cast` skips anything that is not a `TweakRow`, such as the category headers held in
  // the settings column.
  for (const auto& [index, each] : column.rowsHeld())
    if (auto* row = qobject_cast<TweakRow*>(each)) row->refresh();
}

}  // namespace

const QString RecommendedList::intro = QStringLiteral(
    "Elegidos para tu Mac. Antes de aplicarlos, Sorvel crea una instantánea local; cada cambio se puede deshacer.");
const QString RecommendedList::emptyText =
    QStringLiteral("Todo lo recomendado para este Mac ya está aplicado. Mira Ajustes para el resto.");

// The empty note, the list and the column are made in the initializer list; the column is a child
// of `list_`, so the stack can hide it with the list.
RecommendedList::RecommendedList(kit::AutomationSession& session, QWidget* parent)
    : QWidget(parent),
      session_(session),
      empty_(new EmptyNote(QStringLiteral("checkmark.seal"), emptyText, this)),
      list_(new QWidget(this)),
      column_(new design::VirtualColumn(8, 16, list_)) {
  // The stack holds just two pages, the note and the list; `rebuild` picks between them.
  auto* stack = new QStackedLayout(this);
  stack->addWidget(empty_);
  stack->addWidget(list_);
  auto* column = new QVBoxLayout(list_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  column->addWidget(textLabel(intro, KitType::meta, Ink::textSecondary, list_, true));
  column->addWidget(column_, 1);
  column_->setEntrance(&Words::recommendedEntrance);
  // A new listing rebuilds every row; a tick or work starting or ending only refreshes rows
  // already made.
  connect(&session_, &kit::AutomationSession::listingChanged, this, &RecommendedList::rebuild);
  connect(&session_, &kit::AutomationSession::selectionChanged, this, &RecommendedList::refreshRows);
  connect(&session_, &kit::AutomationSession::workingChanged, this, &RecommendedList::refreshRows);
  rebuild();
}

bool RecommendedList::showsEmptyNote() const {
  // The layout is the `QStackedLayout` set in the constructor, so the cast holds.
  return static_cast<QStackedLayout*>(layout())->currentWidget() == empty_;
}

void RecommendedList::rebuild() {
  const std::vector<kit::TweakStatus> suggested = session_.suggested();
  // With no suggested tweaks the note is shown and the column still gets an empty vector, dropping
  // any rows it held.
  design::showStackPage(static_cast<QStackedLayout*>(layout()), suggested.empty() ? static_cast<QWidget*>(empty_) : list_);
  std::vector<design::VirtualColumn::Row> rows;
  for (const kit::TweakStatus& tweak : suggested)
    rows.push_back(
        {tweak.id, [this, tweak](QWidget* parent) -> QWidget* { return new TweakRow(session_, tweak, parent); }});
  column_->setRows(std::move(rows));
}

void RecommendedList::refreshRows() { refreshMade(*column_); }

SettingsList::SettingsList(kit::AutomationSession& session, QWidget* parent)
    : QWidget(parent), session_(session), column_(new design::VirtualColumn(8, 16, this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(column_);
  connect(&session_, &kit::AutomationSession::listingChanged, this, &SettingsList::rebuild);
  connect(&session_, &kit::AutomationSession::selectionChanged, this, &SettingsList::refreshRows);
  connect(&session_, &kit::AutomationSession::workingChanged, this, &SettingsList::refreshRows);
  rebuild();
}

void SettingsList::rebuild() {
  std::vector<design::VirtualColumn::Row> rows;
  for (const Words::TweakGroup& group : Words::groups(session_.listing())) {
    // The header's key is its title prefixed with "category:", so it can stand in the same keyed
    // column as the tweak ids that follow it.
    rows.push_back({QStringLiteral("category:") + Words::categoryTitle(group.category),
                    [group](QWidget* parent) { return categoryHeader(group, parent); }});
    for (const kit::TweakStatus& tweak : group.tweaks)
      rows.push_back(
          {tweak.id, [this, tweak](QWidget* parent) -> QWidget* { return new TweakRow(session_, tweak, parent); }});
  }
  column_->setRows(std::move(rows));
}

void SettingsList::refreshRows() { refreshMade(*column_); }

}  // namespace sorvel::automation

#include "moc_tweak_lists.cpp"
