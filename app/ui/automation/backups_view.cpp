#include "ui/automation/backups_view.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "kit/automation/automation_words.h"
#include "kit/core/wall_clock.h"
#include "ui/design/controls.h"
#include "ui/design/keyed_rows.h"
#include "ui/design/kit_icon.h"
#include "ui/design/leaving_focus.h"
#include "ui/design/row_focus.h"
#include "ui/design/small_spinner.h"
#include "ui/design/tokens.h"

namespace sorvel::automation {

namespace Ink = design::Ink;
namespace Words = kit::AutomationWords;
using design::KitType;

const QString BackupsView::emptyJournal = QStringLiteral("Sorvel aún no ha cambiado ningún ajuste de este Mac.");
const QString BackupsView::journalNote = QStringLiteral(
    "Sorvel guarda el valor anterior de cada ajuste en este Mac. Deshacer funciona sin internet y aunque "
    "desinstales Sorvel.");
const QString BackupsView::noPoints =
    QStringLiteral("No hay instantáneas locales ahora mismo. macOS borra las antiguas a las 24 horas.");
const QString BackupsView::pointsNote = QStringLiteral(
    "Para volver a una instantánea, arranca en Recuperación y elige Restaurar desde Time Machine.");


BackupsView::BackupsView(kit::AutomationSession& session, QWidget* parent)
    : QWidget(parent),
      session_(session),
      journal_(new TitledCard(QStringLiteral("Cambios de Sorvel"), QStringLiteral("arrow.uturn.backward"), this)),
      points_(new TitledCard(QStringLiteral("Instantáneas locales"), QStringLiteral("clock.arrow.circlepath"), this)),
      create_(new design::PillButton(QStringLiteral("Crear ahora"), design::WorldPalette::automation)),
      createSpinner_(new design::SmallSpinner(16, design::SmallSpinner::Speech::inFlight)) {
  createSpinner_->setWork(create_->text());
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(16);
  row->addWidget(journal_, 1, Qt::AlignTop);
  row->addWidget(points_, 1, Qt::AlignTop);
  connect(create_, &QAbstractButton::clicked, this, [this] { session_.createRestorePoint(); });
  // The button and its spinner stay, in their row; the rows around them
  // are made anew.
  createRow_ = design::pillRow(create_, {createSpinner_}, 8, points_);

  // The journal's card: the line for no entry, the entries, "Deshacer todo"
  // under them and the note stay; only the entries' rows are rebuilt.
  emptyJournal_ = textLabel(emptyJournal, KitType::meta, Ink::textTertiary, journal_, true);
  journal_->addRow(emptyJournal_);
  entries_ = new QWidget(journal_);
  auto* entries = new QVBoxLayout(entries_);
  entries->setContentsMargins(0, 0, 0, 0);
  entries->setSpacing(TitledCard::spacing);
  journal_->addRow(entries_);
  design::takeListEnds(entries_);
  undoAll_ = new design::PillButton(QStringLiteral("Deshacer todo"), design::WorldPalette::automation);
  connect(undoAll_, &QAbstractButton::clicked, this, [this] { session_.undo(std::nullopt); });
  undoAllRow_ = design::pillRow(undoAll_, {}, 8, journal_);
  journal_->addRow(undoAllRow_, design::PillButton::room());
  journal_->addRow(textLabel(journalNote, KitType::meta, Ink::textTertiary, journal_, true));

  connect(&session_, &kit::AutomationSession::journalChanged, this, &BackupsView::rebuildJournal);
  connect(&session_, &kit::AutomationSession::listingChanged, this, &BackupsView::rebuildJournal);
  connect(&session_, &kit::AutomationSession::restorePointsChanged, this, &BackupsView::rebuildPoints);
  connect(&session_, &kit::AutomationSession::workingChanged, this, &BackupsView::followWork);
  rebuildJournal();
  rebuildPoints();
  // Tab reads the tab as it is seen, the left card before the right one:
  // the journal's rows, made anew after "Crear ahora", are put back ahead
  // of it after each rebuild (connected last, so run after them).
  const auto readingOrder = [this] { design::chainInTurn({journal_, points_}); };
  for (auto changed : {&kit::AutomationSession::journalChanged, &kit::AutomationSession::listingChanged,
                       &kit::AutomationSession::restorePointsChanged, &kit::AutomationSession::workingChanged})
    connect(&session_, changed, this, readingOrder);
  readingOrder();
}

design::PillButton* BackupsView::undoAll() const { return undoAllRow_->isHidden() ? nullptr : undoAll_; }

void BackupsView::rebuildJournal() {
  const auto& journal = session_.journal();
  const QDateTime now = kit::WallClock::now();
  auto* entries = static_cast<QVBoxLayout*>(entries_->layout());
  std::vector<JournalRow> made;
  for (const kit::TweakJournalEntry& entry : journal) {
    const QString title = Words::journalTitle(entry.tweakId, session_.listing());
    const QString when = Words::appliedWhen(entry.appliedAt, now);
    const bool working = session_.working().contains(entry.tweakId);
    // A row that would show the same is kept as it is: a screen reader on
    // it hears nothing new.
    const QString look = title + QLatin1Char('\n') + when + (working ? QStringLiteral("\nworking") : QString());
    const auto same = std::find_if(journalRows_.begin(), journalRows_.end(), [&](const JournalRow& row) {
      return row.shown.key == entry.tweakId && row.look == look;
    });
    if (same != journalRows_.end()) {
      entries->removeWidget(same->shown.row);
      entries->addWidget(same->shown.row);
      made.push_back(*same);
      continue;
    }
    auto* line = new QWidget(entries_);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new ElidedLine(title, KitType::label, Ink::textPrimary, Qt::ElideRight, line));
    texts->addWidget(textLabel(when, KitType::meta, Ink::textTertiary, line));
    row->addLayout(texts, 1);
    if (working) {
      auto* spinner = new design::SmallSpinner(16, design::SmallSpinner::Speech::inFlight, line);
      spinner->setObjectName(QStringLiteral("spinning:") + entry.tweakId);
      spinner->setWork(design::itemActionName(QStringLiteral("Deshacer"), title));
      row->addWidget(spinner, 0, Qt::AlignVCenter);
    } else {
      auto* undo = new design::LinkButton(QStringLiteral("Deshacer"), line);
      design::nameItemAction(undo, title);
      connect(undo, &QAbstractButton::clicked, this, [this, id = entry.tweakId] { session_.undo(id); });
      row->addWidget(undo, 0, Qt::AlignVCenter);
    }
    entries->addWidget(line);
    line->show();
    made.push_back({{entry.tweakId, line}, look});
  }
  const bool empty = journal.empty();
  if (!empty) entries_->show();
  // The focus on an entry stays with it (its "Deshacer", or the spinner
  // standing for it), else goes to the entry now in its place, else to the
  // one before it, else to the card's title; then the old rows go.
  const auto keyed = [](const std::vector<JournalRow>& rows) {
    std::vector<design::KeyedRow> out;
    for (const JournalRow& row : rows) out.push_back(row.shown);
    return out;
  };
  design::replaceRows(keyed(std::exchange(journalRows_, made)), keyed(made), journal_->heading());
  if (empty) {
    design::handFocus(undoAllRow_, journal_->heading());
    entries_->hide();
  }
  emptyJournal_->setVisible(empty);
  undoAllRow_->setVisible(!empty);
  // Tab takes the entries, made now, before "Deshacer todo" under them.
  design::chainInTurn({entries_, undoAllRow_});
  undoAll_->setEnabled(!session_.working().contains(kit::AutomationSession::undoAllKey));
}

void BackupsView::rebuildPoints() {
  std::vector<TitledCard::Row> rows;
  // A row that would show the same is kept as it is.
  const auto note = [this](const QString& key, const QString& words) {
    QWidget* same = points_->rowShowing(key, words);
    return TitledCard::Row{key, same ? same : textLabel(words, KitType::meta, Ink::textTertiary, points_, true), {}, words};
  };
  const std::vector<kit::RestorePoint> shown = Words::shownRestorePoints(session_.restorePoints());
  if (shown.empty()) rows.push_back(note(QStringLiteral("none"), noPoints));
  for (const kit::RestorePoint& point : shown) {
    const QString label = Words::restorePointLabel(point);
    const QString key = QStringLiteral("point:") + label;
    if (QWidget* same = points_->rowShowing(key, label)) {
      rows.push_back({key, same, {}, label});
      continue;
    }
    auto* line = new QWidget(points_);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* icon = new design::KitIconView(design::KitIcon::feature(QStringLiteral("camera.aperture")), 11,
                                         QFont::Normal, line);
    icon->setColor(Ink::textTertiary);
    row->addWidget(icon, 0, Qt::AlignVCenter);
    row->addWidget(new ElidedLine(label, KitType::label, Ink::textPrimary, Qt::ElideRight, line), 1, Qt::AlignVCenter);
    rows.push_back({key, line, {}, label});
  }
  rows.push_back({QStringLiteral("create"), createRow_, design::PillButton::room()});
  rows.push_back(note(QStringLiteral("note"), pointsNote));
  points_->setRows(rows);
  followWork();
}

void BackupsView::followWork() {
  const QSet<QString>& working = session_.working();
  const bool creating = working.contains(kit::AutomationSession::restoreKey);
  // While a restore point is made the spinner holds the keyboard focus the
  // button had (a reader hears what runs), and gives it back once the
  // button is enabled again; a disabled button would pass it on out of the
  // page.
  if (creating) {
    createSpinner_->show();
    design::handFocus(create_, createSpinner_);
  }
  create_->setEnabled(!creating);
  if (!creating) {
    design::handFocus(createSpinner_, create_);
    createSpinner_->hide();
  }
  undoAll_->setEnabled(!working.contains(kit::AutomationSession::undoAllKey));
  // A journal row's spinner replaces its link: rebuild when one changed.
  bool rowsDiffer = false;
  for (const kit::TweakJournalEntry& entry : session_.journal()) {
    const bool spinning = journal_->findChild<QWidget*>(QStringLiteral("spinning:") + entry.tweakId) != nullptr;
    if (spinning != working.contains(entry.tweakId)) rowsDiffer = true;
  }
  if (rowsDiffer) rebuildJournal();
}

}  // namespace sorvel::automation

#include "moc_backups_view.cpp"
