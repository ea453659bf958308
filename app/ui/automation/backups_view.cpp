#include "ui/automation/backups_view.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>

#include "kit/automation/automation_words.h"
#include "kit/core/wall_clock.h"
#include "ui/design/controls.h"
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
      createSpinner_(new design::SmallSpinner(16)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(16);
  row->addWidget(journal_, 1, Qt::AlignTop);
  row->addWidget(points_, 1, Qt::AlignTop);
  connect(create_, &QAbstractButton::clicked, this, [this] { session_.createRestorePoint(); });
  // The button and its spinner stay; the rows around them are rebuilt.
  create_->setParent(this);
  createSpinner_->setParent(this);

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

void BackupsView::rebuildJournal() {
  // The entry whose row holds the keyboard focus, and the entries as they
  // stood: the focus stays with that entry, or goes to a neighbour.
  QString focused;
  std::vector<QString> before;
  for (const auto& [id, line] : journalRows_) {
    if (design::holdsFocus(line)) focused = id;
    before.push_back(id);
  }
  journalRows_.clear();
  journal_->clearRows();
  undoAll_ = nullptr;
  const auto& journal = session_.journal();
  if (journal.empty()) {
    journal_->addRow(textLabel(emptyJournal, KitType::meta, Ink::textTertiary, journal_, true));
  } else {
    const QDateTime now = kit::WallClock::now();
    for (const kit::TweakJournalEntry& entry : journal) {
      const QString title = Words::journalTitle(entry.tweakId, session_.listing());
      auto* line = new QWidget(journal_);
      auto* row = new QHBoxLayout(line);
      row->setContentsMargins(0, 0, 0, 0);
      row->setSpacing(12);
      auto* texts = new QVBoxLayout;
      texts->setSpacing(2);
      texts->addWidget(new ElidedLine(title, KitType::label, Ink::textPrimary, Qt::ElideRight, line));
      texts->addWidget(textLabel(Words::appliedWhen(entry.appliedAt, now), KitType::meta, Ink::textTertiary, line));
      row->addLayout(texts, 1);
      if (session_.working().contains(entry.tweakId)) {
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
      journal_->addRow(line);
      journalRows_.emplace_back(entry.tweakId, line);
    }
    undoAll_ = new design::PillButton(QStringLiteral("Deshacer todo"), design::WorldPalette::automation);
    undoAll_->setEnabled(!session_.working().contains(kit::AutomationSession::undoAllKey));
    connect(undoAll_, &QAbstractButton::clicked, this, [this] { session_.undo(std::nullopt); });
    journal_->addRow(design::pillRow(undoAll_, {}, 8, journal_), design::PillButton::room());
  }
  journal_->addRow(textLabel(journalNote, KitType::meta, Ink::textTertiary, journal_, true));
  if (!focused.isEmpty()) focusJournal(focused, before);
}

void BackupsView::focusJournal(const QString& id, const std::vector<QString>& before) {
  if (!design::holdsFocus(journal_)) return;
  QWidget* place = nullptr;
  for (const auto& [each, line] : journalRows_) {
    if (each != id) continue;
    // Its entry stays: its "Deshacer", or the spinner standing for it.
    const std::vector<QWidget*> places = design::focusPlaces(line);
    place = places.empty() ? line->findChild<design::SmallSpinner*>() : places.front();
  }
  if (!place) {
    // Its entry went: the next entry that stays, else one before it.
    std::vector<QWidget*> staying;
    std::size_t at = 0;
    const auto gone = std::find(before.begin(), before.end(), id);
    for (const auto& [each, line] : journalRows_) {
      if (std::find(before.begin(), gone, each) != gone) at = staying.size() + 1;
      staying.push_back(line);
    }
    place = design::neighbourPlace(staying, at, journal_->heading());
  }
  if (place) place->setFocus(Qt::OtherFocusReason);
}

void BackupsView::rebuildPoints() {
  // The button and spinner outlive the row that holds them; the card keeps
  // the button's focus meanwhile.
  design::handFocus(create_, points_);
  create_->setParent(this);
  createSpinner_->setParent(this);
  create_->hide();
  createSpinner_->hide();
  points_->clearRows();
  const std::vector<kit::RestorePoint> shown = Words::shownRestorePoints(session_.restorePoints());
  if (shown.empty()) points_->addRow(textLabel(noPoints, KitType::meta, Ink::textTertiary, points_, true));
  for (const kit::RestorePoint& point : shown) {
    auto* line = new QWidget(points_);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* icon = new design::KitIconView(design::KitIcon::feature(QStringLiteral("camera.aperture")), 11,
                                         QFont::Normal, line);
    icon->setColor(Ink::textTertiary);
    row->addWidget(icon, 0, Qt::AlignVCenter);
    row->addWidget(new ElidedLine(Words::restorePointLabel(point), KitType::label, Ink::textPrimary, Qt::ElideRight,
                                  line),
                   1, Qt::AlignVCenter);
    points_->addRow(line);
  }
  points_->addRow(design::pillRow(create_, {createSpinner_}, 8, points_), design::PillButton::room());
  create_->show();
  if (points_->window()->focusWidget() == points_) create_->setFocus(Qt::OtherFocusReason);
  points_->addRow(textLabel(pointsNote, KitType::meta, Ink::textTertiary, points_, true));
  followWork();
}

void BackupsView::followWork() {
  const QSet<QString>& working = session_.working();
  const bool creating = working.contains(kit::AutomationSession::restoreKey);
  create_->setEnabled(!creating);
  createSpinner_->setVisible(creating);
  // A journal row's spinner replaces its link: rebuild when one changed.
  bool rowsDiffer = false;
  if (undoAll_) undoAll_->setEnabled(!working.contains(kit::AutomationSession::undoAllKey));
  for (const kit::TweakJournalEntry& entry : session_.journal()) {
    const bool spinning = journal_->findChild<QWidget*>(QStringLiteral("spinning:") + entry.tweakId) != nullptr;
    if (spinning != working.contains(entry.tweakId)) rowsDiffer = true;
  }
  if (rowsDiffer) rebuildJournal();
}

}  // namespace sorvel::automation

#include "moc_backups_view.cpp"
