/*
 * Builds the speed page: a hero art beside a column holding a header, a scrolling list with one
 * card per maintenance job, a login-items section under the jobs, and a notice line at the bottom.
 * Every widget reads the shared MaintenanceSession and redraws on its changed and phaseChanged
 * signals; the session is the only state, and a card's checkbox writes to it through toggle.
 * Before a run every job is listed with a checkbox; once the phase is done, only the jobs that ran
 * are listed, each with a check or a warning mark. SpeedResults::refresh decides whether to
 * rebuild the cards, whether to show the login-items section, and whether to add, update or retire
 * the notice.
 */
#include "ui/speed/speed_results.h"

#include <QPainter>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "ui/design/choreography.h"
#include "ui/design/drawing.h"
#include "ui/design/hero_row.h"
#include "ui/design/icon_tile.h"
#include "ui/design/keyed_rows.h"
#include "ui/design/kit_type.h"
#include "ui/design/row_focus.h"
#include "ui/design/scrolling.h"
#include "ui/design/tokens.h"
#include "ui/speed/startup_section.h"

namespace sorvel::speed {

namespace Ink = design::Ink;
using design::KitType;
using kit::MaintenancePhaseKind;
using kit::MaintenanceTask;

namespace {

// Every choice in this file between the before-run and after-run looks goes through this test.
bool isDone(const kit::MaintenanceSession& session) { return session.phase().is(MaintenancePhaseKind::done); }

// A job's tile, drawn faded when the job cannot run now.
class TaskTile : public QWidget {
 public:
  TaskTile(MaintenanceTask task, QWidget* parent)
      : QWidget(parent), icon_(design::KitIcon::feature(TaskCard::symbol(task))) {
    setFixedSize(32, 32);
  }
  // Only repaints on a real change, since refresh sets the opacity on every session change.
  void setOpacity(double opacity) {
    if (opacity == opacity_) return;
    opacity_ = opacity;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // The tile is drawn through the layer painter that paintFaded supplies, at opacity_.
    design::paintFaded(p, opacity_, [this](QPainter& layer) {
      design::paintIconTile(layer, QRectF(rect()), icon_, design::WorldPalette::speed);
    });
  }

 private:
  design::KitIcon icon_;
  double opacity_ = 1;
};

// Scales the colour's own alpha instead of replacing it: alpha 0.6 at opacity 0.5 gives 0.3.
QColor faded(QColor color, double opacity) {
  color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
  return color;
}

}  // namespace

// ---- Task card ---------------------------------------------------------------------

TaskCard::TaskCard(kit::MaintenanceSession& session, MaintenanceTask task, QWidget* parent)
    : SurfaceFrame(14, parent), session_(session), task_(task) {
  setObjectName(kit::maintenance_task::id(task));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 12, 12, 12);
  row->setSpacing(12);

  leading_ = new QWidget(this);
  leading_->setFixedWidth(20);
  auto* leadingLayout = new QHBoxLayout(leading_);
  leadingLayout->setContentsMargins(0, 0, 0, 0);
  // The leading slot is fixed at construction: a mark after a run, a checkbox before. A card never
  // switches between them; SpeedResults::refresh rebuilds the cards when the phase crosses this
  // line.
  if (isDone(session_)) {
    mark_ = new design::KitIconView(design::KitIcon::mark(design::KitIcon::Mark::check), 14, QFont::Bold, leading_);
    leadingLayout->addWidget(mark_, 0, Qt::AlignCenter);
  } else {
    checkbox_ = new design::RoundCheckbox(QString(), design::WorldPalette::speed, leading_);
    checkbox_->setAccessibleName(kit::maintenance_task::title(task));
    // Any click asks the session to flip the job; the box then shows what
    // the session holds.
    connect(checkbox_, &QAbstractButton::clicked, this, [this] {
      session_.toggle(task_);
      refresh();
    });
    leadingLayout->addWidget(checkbox_, 0, Qt::AlignCenter);
  }
  row->addWidget(leading_, 0, Qt::AlignVCenter);
  tile_ = new TaskTile(task, this);
  row->addWidget(tile_, 0, Qt::AlignVCenter);

  auto* texts = new QWidget(this);
  auto* textsLayout = new QVBoxLayout(texts);
  textsLayout->setContentsMargins(0, 0, 0, 0);
  textsLayout->setSpacing(2);
  auto* titleRow = new QHBoxLayout();
  titleRow->setSpacing(8);
  title_ = design::kitLabel(kit::maintenance_task::title(task), KitType::label, Ink::textPrimary, texts);
  titleRow->addWidget(title_);
  if (kit::maintenance_task::needsAdmin(task)) {
    lock_ = new design::KitIconView(design::KitIcon::mark(design::KitIcon::Mark::lock), 9, QFont::Normal, texts);
    lock_->setColor(Ink::textTertiary);
    lock_->setToolTip(QStringLiteral("Necesita la contraseña de administrador"));
    titleRow->addWidget(lock_, 0, Qt::AlignVCenter);
  }
  titleRow->addStretch(1);
  textsLayout->addLayout(titleRow);
  detail_ = design::wrappingLabel(QString(), KitType::meta, Ink::textTertiary, texts);
  textsLayout->addWidget(detail_);
  row->addWidget(texts, 1, Qt::AlignVCenter);

  connect(&session_, &kit::ModuleSession::changed, this, &TaskCard::refresh);
  refresh();
}

QString TaskCard::symbol(MaintenanceTask task) {
  switch (task) {
    case MaintenanceTask::dns: return QStringLiteral("network");
    case MaintenanceTask::quickLook: return QStringLiteral("eye");
    case MaintenanceTask::launchServices: return QStringLiteral("square.stack.3d.up");
    case MaintenanceTask::fonts: return QStringLiteral("textformat");
    case MaintenanceTask::snapshots: return QStringLiteral("clock.arrow.circlepath");
    case MaintenanceTask::spotlight: return QStringLiteral("magnifyingglass");
  }
  return {};
}

// Picks in order: the probe's reason the job can't run, then, after a run, the stored failure
// message of a job that did not succeed, then the job's standard description. A job that failed
// without a stored message falls through to the description.
QString TaskCard::detailText(const kit::MaintenanceSession& session, MaintenanceTask task) {
  if (const auto& probe = session.probe()) {
    if (auto reason = probe->unavailableReason(task)) return *reason;
  }
  if (isDone(session) && !session.succeeded().contains(task)) {
    if (const auto it = session.failures().constFind(task); it != session.failures().cend()) return *it;
  }
  return kit::maintenance_task::detail(task);
}

// With no probe yet, every job counts as available.
bool TaskCard::unavailable() const {
  const auto& probe = session_.probe();
  return probe && probe->unavailable().contains(task_);
}

// After a run nothing is dimmed, even an unavailable job, so every mark on the done list shows at
// full strength.
bool TaskCard::dimmed() const { return unavailable() && !isDone(session_); }

void TaskCard::refresh() {
  const bool off = unavailable();
  detail_->setText(detailText(session_, task_));
  if (checkbox_) {
    // The box mirrors the session's selection rather than its own click state, so a change made
    // elsewhere, or a toggle the session does not take, still shows correctly.
    checkbox_->setChecked(session_.selected().contains(task_));
    checkbox_->setEnabled(!off);
  }
  if (mark_) {
    // A job in succeeded gets a green check; any other job that ran gets a warning mark in the
    // warning ink.
    const bool ok = session_.succeeded().contains(task_);
    mark_->setIcon(design::KitIcon::mark(ok ? design::KitIcon::Mark::check : design::KitIcon::Mark::warning));
    mark_->setColor(ok ? design::Palette::healthGood : Ink::warning);
  }
  // The whole card fades, its surface too; by hand: a graphics effect here
  // would nest inside the page's entrance effects.
  const double opacity = dimmed() ? dimmedOpacity : 1.0;
  setOpacity(opacity);
  if (checkbox_) checkbox_->setOpacity(opacity);
  static_cast<TaskTile*>(tile_)->setOpacity(opacity);
  // The labels paint themselves, so they are restyled with faded colours instead of taking the
  // card's opacity.
  design::styleLabel(title_, KitType::label, faded(Ink::textPrimary, opacity));
  design::styleLabel(detail_, KitType::meta, faded(Ink::textTertiary, opacity));
  if (lock_) lock_->setColor(faded(Ink::textTertiary, opacity));
}

void TaskCard::enterEvent(QEnterEvent* event) {
  SurfaceFrame::enterEvent(event);
  // The base handler runs first, then the hover state is passed to setHovering.
  setHovering(true);
}

void TaskCard::leaveEvent(QEvent* event) {
  SurfaceFrame::leaveEvent(event);
  setHovering(false);
}

// ---- Header -------------------------------------------------------------------------

SpeedHeader::SpeedHeader(kit::MaintenanceSession& session, QWidget* parent) : QWidget(parent), session_(session) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  title_ = design::headingLabel(QString(), KitType::title, Ink::textPrimary, this);
  subtitle_ = design::wrappingLabel(QString(), KitType::meta, Ink::textTertiary, this);
  column->addWidget(title_);
  column->addWidget(subtitle_);
  // Both signals are needed: the title depends on the phase, and the subtitle depends on the
  // selection as well.
  connect(&session_, &kit::ModuleSession::changed, this, &SpeedHeader::refresh);
  connect(&session_, &kit::ModuleSession::phaseChanged, this, &SpeedHeader::refresh);
  refresh();
}

void SpeedHeader::refresh() {
  title_->setText(SpeedResults::title(session_));
  subtitle_->setText(SpeedResults::subtitle(session_));
}

// ---- Page ---------------------------------------------------------------------------

SpeedResults::SpeedResults(kit::MaintenanceSession& session, QWidget* parent) : QWidget(parent), session_(session) {
  // The art starts in the mode for the current phase; refresh keeps the two in step.
  art_ = new design::HeroArt(design::Art::module(kit::Module::speed), design::WorldPalette::speed, mode(), 300, this);
  column_ = new QWidget(this);
  auto* columnLayout = new QVBoxLayout(column_);
  columnLayout->setContentsMargins(0, 0, 0, 0);
  columnLayout->setSpacing(16);
  header_ = new SpeedHeader(session_, column_);
  columnLayout->addWidget(header_);

  QVBoxLayout* listLayout = nullptr;
  // cardColumn fills listLayout through the out parameter, and the next line relies on it being
  // set.
  scroller_ = design::cardColumn(column_, 8, listLayout);
  listLayout->setContentsMargins(0, 0, 0, 0);
  list_ = scroller_->widget();
  // The jobs are the list's rows; the login items, under them, a list of its own.
  design::takeListEnds(list_, [this] { return std::vector<QWidget*>(cards_.begin(), cards_.end()); });
  // Below the jobs (which are put before it).
  startupPlace_ = new design::RowList(0, design::Motion::rearrange, list_);
  startupPlace_->setSlides(false);
  // The focus on the section's last "Quitar" goes to the page's title as
  // the section leaves with that item.
  startupPlace_->setHeading(header_->heading());
  // Index 0 here, but rebuildCards later inserts the cards at positions 0 to n-1 ahead of it,
  // which keeps the section under the jobs.
  listLayout->insertWidget(0, startupPlace_);
  columnLayout->addWidget(scroller_, 1);
  new design::HeroRow(this, art_, column_, 560);

  // The header enters at stagger step 0, the cards at 1 onward, and the login-items section at 8.
  design::staggerIn(header_, 0);
  connect(&session_, &kit::ModuleSession::changed, this, &SpeedResults::refresh);
  connect(&session_, &kit::ModuleSession::phaseChanged, this, &SpeedResults::refresh);
  refresh();
}

QString SpeedResults::title(const kit::MaintenanceSession& session) {
  return isDone(session) ? QStringLiteral("Tareas completadas") : QStringLiteral("Tareas recomendadas");
}

// After a run with 3 jobs run and 2 succeeded, this gives "2 de 3 hechas". Before a run, one
// selection uses the singular, and zero gives "0 seleccionadas". The password note is added once,
// at the first selected job that needs admin.
QString SpeedResults::subtitle(const kit::MaintenanceSession& session) {
  if (isDone(session)) {
    return QString::number(session.succeeded().size()) + QStringLiteral(" de ") +
           QString::number(session.ran().size()) + QStringLiteral(" hechas");
  }
  const auto n = session.selected().size();
  QString text = n == 1 ? QStringLiteral("1 seleccionada") : QString::number(n) + QStringLiteral(" seleccionadas");
  for (MaintenanceTask task : session.selected()) {
    if (kit::maintenance_task::needsAdmin(task)) {
      text += QStringLiteral(" · macOS te pedirá tu contraseña una vez");
      break;
    }
  }
  return text;
}

// Before a run, every job in allCases order; after it, only the ones that ran. refresh compares
// this list with listed_, so the order matters.
std::vector<MaintenanceTask> SpeedResults::tasks(const kit::MaintenanceSession& session) {
  if (isDone(session)) return session.ran();
  return {kit::maintenance_task::allCases.begin(), kit::maintenance_task::allCases.end()};
}

design::HeroArt::Mode SpeedResults::mode() const {
  return isDone(session_) ? design::HeroArt::Mode::done : design::HeroArt::Mode::idle;
}

void SpeedResults::rebuildCards() {
  auto* layout = static_cast<QVBoxLayout*>(list_->layout());
  // The old cards leave the list's layout but stand where they are while
  // the new ones come in their place; the focus on a job goes once to its
  // new card (its check box, which a run takes away), else to the card now
  // in its place, else to the page's title; then the old ones go.
  std::vector<design::KeyedRow> old;
  // Old cards are keyed by task id so that replaceRows can match each job's old card with its new
  // one when moving the focus.
  for (TaskCard* card : cards_) {
    layout->removeWidget(card);
    old.push_back({kit::maintenance_task::id(card->task()), card});
  }
  cards_.clear();
  listed_ = tasks(session_);
  std::vector<design::KeyedRow> made;
  int position = 0;
  for (MaintenanceTask task : listed_) {
    auto* card = new TaskCard(session_, task, list_);
    // Inserting at the running position keeps the cards in listed order, ahead of the login-items
    // section.
    layout->insertWidget(position, card);
    design::staggerIn(card, position + 1);
    card->show();
    cards_.push_back(card);
    made.push_back({kit::maintenance_task::id(task), card});
    ++position;
  }
  // The header's heading is the last place the focus can go when neither a new card nor one in the
  // same place can take it.
  design::replaceRows(old, made, header_->heading());
}

void SpeedResults::refresh() {
  // setMode is only called when the mode differs, so repeated refreshes do not restart the art.
  if (art_->mode() != mode()) art_->setMode(mode());
  // After a run the cards show marks instead of boxes, and only the run's jobs.
  const bool done = isDone(session_);
  // Rebuilds when there are no cards yet, when the listed jobs change, or when the cards' kind
  // (checkbox or mark) no longer fits the phase. For example, a run that finishes with the same
  // jobs still rebuilds, because the first card still has a checkbox.
  if (cards_.empty() || tasks(session_) != listed_ || (cards_.front()->checkbox() == nullptr) != done) rebuildCards();

  // The login-items section leaves with its last item's removal, fading as
  // its place closes; any other change of the page shows or takes it at once.
  static const QString section = QStringLiteral("startup");
  // The section is wanted only in the ready phase and only while there are login items.
  const bool wantsStartup = session_.phase().is(MaintenancePhaseKind::ready) && !session_.startup().empty();
  // It animates only when a section is already shown, the page is visible and the phase is still
  // ready, so a first appearance or a phase change shows or hides it at once.
  const bool animate = startup_ && isVisible() && session_.phase().is(MaintenancePhaseKind::ready);
  startupPlace_->follow(
      wantsStartup ? QStringList{section} : QStringList{},
      [this](int) {
        // The section is wrapped in a widget with a 16 px top margin, which gives the gap above it
        // inside the row that follow manages.
        auto* padded = new QWidget(startupPlace_);
        auto* paddedLayout = new QVBoxLayout(padded);
        paddedLayout->setContentsMargins(0, 16, 0, 0);
        auto* shown = new StartupSection(session_, padded);
        paddedLayout->addWidget(shown);
        design::staggerIn(shown, 8);
        return padded;
      },
      animate);
  // The pointer is looked up again after each follow, and is null whenever the section is not
  // wanted, so the next refresh's animate test uses the current section.
  startup_ = wantsStartup ? startupPlace_->row(section)->findChild<StartupSection*>() : nullptr;

  const auto& notice = session_.notice();
  // The notice line is created on the first notice and added at the bottom of the column, has its
  // text updated while a notice remains, and is retired and forgotten once the session has none.
  if (notice && !notice_) {
    notice_ = new design::NoticeLine(*notice, Ink::warning, column_);
    static_cast<QVBoxLayout*>(column_->layout())->addWidget(notice_);
    notice_->show();
  } else if (notice && notice_) {
    notice_->setText(*notice);
  } else if (!notice && notice_) {
    design::retire(notice_);
    notice_ = nullptr;
  }
}

}  // namespace sorvel::speed

#include "moc_speed_results.cpp"
