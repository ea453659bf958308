/*
 * Builds the tab's two cards from the automation session and builds them again whenever the
 * session signals new login items, preinstalled apps, app selection or work under way. Each build
 * makes an ordered list of keyed rows, each with a "look" string that joins what the row shows.
 * When a card already holds a row with the same key and look, rowShowing hands back that widget
 * and it is kept, so setRows gets new widgets only for rows that changed. Clicks never set a
 * control's state for good: they call session actions or set its selection, and the signal that
 * follows builds the card again. The removal box follows `confirmingRemoval`, opening when it
 * turns true and closing when it turns false.
 */
#include "ui/automation/lighten_tab.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <initializer_list>
#include <vector>

#include "kit/automation/automation_words.h"
#include "kit/core/byte_format.h"
#include "kit/core/history.h"
#include "ui/automation/login_switch.h"
#include "ui/design/choreography.h"
#include "ui/design/controls.h"
#include "ui/design/file_icons.h"
#include "ui/design/icon_tile.h"
#include "ui/design/kit_icon.h"
#include "ui/design/row_focus.h"
#include "ui/design/scrolling.h"
#include "ui/design/small_spinner.h"
#include "ui/design/tokens.h"

namespace sorvel::automation {

namespace Ink = design::Ink;
namespace Words = kit::AutomationWords;
using design::KitType;

const QString LightenTab::noLoginItems = QStringLiteral("Nada se abre al iniciar sesión.");
const QString LightenTab::loginFootnote = QStringLiteral(
    "Apagar no desinstala nada: la app deja de abrirse al iniciar sesión, y puedes volver a encenderla aquí.");
const QString LightenTab::noApps = QStringLiteral(
    "No tienes GarageBand, iMovie ni las apps de iWork instaladas: nada que aligerar aquí.");
const QString LightenTab::removalMessage = QStringLiteral("Puedes volver a instalarlas gratis desde el App Store.");

namespace {

// A horizontal layout installed on `row`, with no margins and `spacing` between its items (12
// unless given).
QHBoxLayout* rowLayout(QWidget* row, int spacing = 12) {
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  return layout;
}

// Two lines: a name over a detail, each on one line.
QVBoxLayout* twoLines(QWidget* row, const QString& name, const QString& detail, Qt::TextElideMode detailElide,
                      bool fade = false) {
  auto* column = new QVBoxLayout;
  column->setSpacing(2);
  // `fade` dims both lines together; rebuildStartup passes it for an item that cannot be switched.
  column->addWidget(new ElidedLine(name, KitType::label, faded(Ink::textPrimary, fade), Qt::ElideRight, row));
  // The caller picks the detail's elision: rebuildStartup cuts in the middle, rebuildApps at the
  // end.
  column->addWidget(new ElidedLine(detail, KitType::meta, faded(Ink::textTertiary, fade), detailElide, row));
  return column;
}

// The app's own icon, 28 × 28, as the kit finds it for the app; the kit's
// application glyph when the desktop has none.
QLabel* appIcon(const QString& id, const QString& path, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setFixedSize(28, 28);
  // The pixmap is asked for at the parent's device pixel ratio, and setScaledContents fits it back
  // into the 28 × 28 label.
  label->setPixmap(design::AppIcons::shared().icon(id, path, 28, parent->devicePixelRatioF()));
  label->setScaledContents(true);
  return label;
}

}  // namespace

// Both cards are made without a parent and are reparented when the column's layout takes them.
LightenTab::LightenTab(kit::AutomationSession& session, kit::ModelContextProvider* recorder, QWidget* parent)
    : QScrollArea(parent),
      session_(session),
      recorder_(recorder),
      startup_(new TitledCard(QStringLiteral("Se abre al iniciar sesión"), QStringLiteral("power"))),
      apps_(new TitledCard(QStringLiteral("Apps opcionales de Apple"), QStringLiteral("square.stack.3d.down.right"))) {
  design::makeClear(this);
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 16);
  column->setSpacing(12);
  column->addWidget(startup_);
  column->addWidget(apps_);
  column->addStretch(1);
  design::setClearWidget(this, content);
  design::staggerIn(startup_, 1);
  design::staggerIn(apps_, 2);
  // A card's rows are what stands in its column, the apps card's footer
  // button aside (the heading and the notes offer Tab no place).
  for (TitledCard* card : {startup_, apps_})
    design::takeListEnds(card, [this, card] {
      // The rows are read afresh on each call, so the ends follow the rows the last build left.
      std::vector<QWidget*> rows = design::layoutRows(card);
      // Drops the row holding the footer button; `remove_` is null while the apps card shows only
      // its empty line, and then nothing is dropped.
      std::erase_if(rows, [this](const QWidget* row) { return remove_ && row->isAncestorOf(remove_); });
      return rows;
    });

  connect(&session_, &kit::AutomationSession::startupItemsChanged, this, &LightenTab::rebuildStartup);
  connect(&session_, &kit::AutomationSession::preinstalledChanged, this, &LightenTab::rebuildApps);
  connect(&session_, &kit::AutomationSession::appSelectionChanged, this, &LightenTab::rebuildApps);
  // The work under way holds both login item ids and the apps key, so a change to it can touch
  // either card.
  connect(&session_, &kit::AutomationSession::workingChanged, this, [this] {
    rebuildStartup();
    rebuildApps();
  });
  connect(&session_, &kit::AutomationSession::confirmingRemovalChanged, this, &LightenTab::followConfirmation);
  rebuildStartup();
  rebuildApps();
  // Opens the box at once if the session is already confirming when the tab is made.
  followConfirmation();
}

void LightenTab::rebuildStartup() {
  std::vector<TitledCard::Row> rows;
  const auto& items = session_.startupItems();
  startup_->setTrailing(Words::startupTrailing(items));
  // A row that would show the same is kept as it is: a reader on it hears
  // nothing new.
  const auto text = [](TitledCard* card, const QString& key, const QString& words, bool wraps) {
    QWidget* same = card->rowShowing(key, words);
    return TitledCard::Row{key, same ? same : textLabel(words, KitType::meta, Ink::textTertiary, card, wraps), {}, words};
  };
  // The "none" row appears only with no login items; the footnote is added last in every case.
  if (items.empty()) rows.push_back(text(startup_, QStringLiteral("none"), noLoginItems, false));
  for (const kit::StartupItem& item : Words::sortedStartupItems(items)) {
    const bool toggleable = Words::toggleable(item);
    const QString name = kit::AutomationSession::displayName(item);
    const bool working = session_.working().contains(item.id);
    // An item with no known state counts as on.
    const bool on = item.enabled.value_or(true);
    const QString key = QStringLiteral("item:") + item.id;
    // The state word ranks working above "system" above on or off; for example, an item with work
    // under way shows "working" whether or not it can be switched. Any change to the name, the
    // detail or the state gives a different look, so the row is made anew.
    const QString look = QStringList{name, Words::startupDetail(item),
                                     working      ? QStringLiteral("working")
                                     : !toggleable ? QStringLiteral("system")
                                     : on          ? QStringLiteral("on")
                                                   : QStringLiteral("off")}
                             .join(QLatin1Char('\n'));
    if (QWidget* same = startup_->rowShowing(key, look)) {
      rows.push_back({key, same, {}, look});
      continue;
    }
    auto* line = new QWidget(startup_);
    line->setAccessibleName(name);
    QHBoxLayout* row = rowLayout(line);
    // An item that cannot be switched is drawn faded.
    const bool fade = !toggleable;
    row->addWidget(new Tile(toggleable ? QStringLiteral("power") : QStringLiteral("lock"), 28, fade, line));
    row->addLayout(twoLines(line, name, Words::startupDetail(item), Qt::ElideMiddle, fade), 1);
    row->addSpacing(8);
    // The same ranking as the look picks the control: spinner, then the "Del sistema" label, then
    // the switch.
    if (working) {
      // In the switch's place, and named as it was, while its work runs.
      auto* spinner = new design::SmallSpinner(16, design::SmallSpinner::Speech::inFlight, line);
      spinner->setWork(name);
      row->addWidget(spinner);
    } else if (!toggleable) {
      row->addWidget(textLabel(QStringLiteral("Del sistema"), KitType::meta, faded(Ink::textTertiary, fade), line));
    } else {
      auto* toggle = new LoginSwitch(name, line);
      toggle->setOn(on);
      connect(toggle, &QAbstractButton::clicked, this, [this, toggle, id = item.id, on] {
        // The switch shows the session's value, never its own.
        toggle->setOn(on);
        // The item is looked up by id among the session's current items, so toggleStartup gets
        // today's item rather than the one the row was built from; if it is no longer listed,
        // nothing is asked. The value asked for is the opposite of the one the row showed.
        for (const kit::StartupItem& now : session_.startupItems())
          if (now.id == id) session_.toggleStartup(now, !on);
      });
      row->addWidget(toggle);
    }
    rows.push_back({key, line, {}, look});
  }
  rows.push_back(text(startup_, QStringLiteral("footnote"), loginFootnote, true));
  startup_->setRows(rows);
}

void LightenTab::rebuildApps() {
  std::vector<TitledCard::Row> rows;
  // Cleared first, so both stay null when the early return below leaves the card with no footer
  // button.
  remove_ = nullptr;
  removeSpinner_ = nullptr;
  const auto& apps = session_.preinstalled();
  const QSet<QString>& selection = session_.appSelection();
  apps_->setTrailing(Words::installedTrailing(apps));
  // With no apps the card holds only its note: no app rows and no footer button.
  if (apps.empty()) {
    QWidget* same = apps_->rowShowing(QStringLiteral("none"), noApps);
    rows.push_back({QStringLiteral("none"), same ? same : textLabel(noApps, KitType::meta, Ink::textTertiary, apps_, true),
                    {}, noApps});
    apps_->setRows(rows);
    return;
  }
  for (const kit::PreinstalledApp& app : apps) {
    const QString title = app.title.text();
    const QString key = QStringLiteral("app:") + app.id;
    // A row that would show the same app is kept as it is, its tick set as
    // the selection says: a reader on it hears only the tick change.
    const QString look = QStringList{title, app.note.text(), app.path.value_or(QString()),
                                     app.bytes ? kit::ByteFormat::string(*app.bytes) : QString(),
                                     app.installed ? QStringLiteral("installed") : QStringLiteral("removed")}
                             .join(QLatin1Char('\n'));
    if (QWidget* same = apps_->rowShowing(key, look)) {
      // The selection is not part of the look, so a kept row only has its tick set again.
      if (auto* tick = same->findChild<NamedCheckbox*>()) tick->setOn(selection.contains(app.id));
      rows.push_back({key, same, {}, look});
      continue;
    }
    auto* line = new QWidget(apps_);
    QHBoxLayout* row = rowLayout(line);
    if (app.installed) {
      auto* tick = new NamedCheckbox(title, design::WorldPalette::automation, line);
      tick->setOn(selection.contains(app.id));
      connect(tick, &QAbstractButton::clicked, this, [this, id = app.id](bool checked) {
        // Starts from the session's selection as it is now, not from a copy taken at build, so
        // ticks made since then are kept.
        QSet<QString> chosen = session_.appSelection();
        if (checked) chosen.insert(id);
        else chosen.remove(id);
        session_.setAppSelection(std::move(chosen));
      });
      row->addWidget(tick);
      // The icon and the size appear only when the app reports a path and a byte count.
      if (app.path) row->addWidget(appIcon(app.id, *app.path, line));
      row->addLayout(twoLines(line, title, app.note.text(), Qt::ElideRight), 1);
      if (app.bytes) row->addWidget(textLabel(kit::ByteFormat::string(*app.bytes), KitType::label, Ink::textSecondary, line));
    } else {
      auto* back = new design::KitIconView(design::KitIcon::feature(QStringLiteral("arrow.uturn.backward")), 12,
                                           QFont::Normal, line);
      back->setColor(Ink::textTertiary);
      back->setFixedWidth(20);
      row->addWidget(back);
      row->addLayout(twoLines(line, title, QStringLiteral("En la Papelera desde Sorvel"), Qt::ElideRight), 1);
      auto* reinstall = new design::LinkButton(QStringLiteral("Volver a instalar"), line);
      design::nameItemAction(reinstall, title);
      connect(reinstall, &QAbstractButton::clicked, this, [this, id = app.id] { session_.restoreApp(id); });
      row->addWidget(reinstall);
    }
    rows.push_back({key, line, {}, look});
  }

  const bool removing = session_.working().contains(kit::AutomationSession::appsKey);
  remove_ = new design::PillButton(Words::removeLabel(apps, selection), design::WorldPalette::automation);
  // The button works only with something ticked and no removal under way; its click only sets
  // `confirmingRemoval`, and followConfirmation opens the box.
  remove_->setEnabled(!selection.isEmpty() && !removing);
  connect(remove_, &QAbstractButton::clicked, this, [this] { session_.setConfirmingRemoval(true); });
  std::vector<QWidget*> beside;
  // The spinner stands beside the button only while the removal runs.
  if (removing) beside.push_back(removeSpinner_ = new design::SmallSpinner(16));
  rows.push_back({QStringLiteral("remove"), design::pillRow(remove_, beside, 4, apps_), design::PillButton::room()});
  apps_->setRows(rows);
}

void LightenTab::followConfirmation() {
  // While a box is open no second one is made; a session no longer confirming closes it through
  // reject, which also runs the finished handler below.
  if (box_) {
    if (!session_.confirmingRemoval()) box_->reject();
    return;
  }
  if (!session_.confirmingRemoval()) return;
  const QString title = Words::removalTitle(session_.appSelection().size());
  auto* box = new QMessageBox(window());
  // The box deletes itself once closed, and the QPointer in `box_` then reads null.
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::WindowModal);
  box->setIcon(QMessageBox::Warning);
  box->setWindowTitle(title);
  box->setTextFormat(Qt::PlainText);
  box->setText(title);
  box->setInformativeText(removalMessage);
  QPushButton* move = box->addButton(QStringLiteral("Mover a la Papelera"), QMessageBox::DestructiveRole);
  QPushButton* cancel = box->addButton(QStringLiteral("Cancelar"), QMessageBox::RejectRole);
  // Return and Escape both land on "Cancelar", so only a click on the move button confirms.
  box->setDefaultButton(cancel);
  box->setEscapeButton(cancel);
  box_ = box;
  connect(box, &QMessageBox::finished, this, [this, box, move] {
    const bool confirmed = box->clickedButton() == move;
    // `box_` is cleared before `confirmingRemoval` turns false, so the followConfirmation that
    // change sets off finds no box and, with nothing to confirm, returns. The apps are removed
    // only after the confirmation has been cleared.
    box_ = nullptr;
    session_.setConfirmingRemoval(false);
    if (confirmed) session_.removeApps(recorder_);
  });
  // open() returns at once; the answer arrives through `finished`.
  box->open();
}

}  // namespace sorvel::automation

#include "moc_lighten_tab.cpp"
