#include "ui/automation/game_mode_tab.h"

#include <QBoxLayout>
#include <QEvent>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>

#include <optional>

#include "kit/automation/automation_words.h"
#include "ui/automation/automation_parts.h"
#include "ui/automation/login_switch.h"
#include "ui/design/adaptive_grid.h"
#include "ui/design/choreography.h"
#include "ui/design/controls.h"
#include "ui/design/file_icons.h"
#include "ui/design/icon_tile.h"
#include "ui/design/kit_icon.h"
#include "ui/design/keyed_rows.h"
#include "ui/design/scrolling.h"
#include "ui/design/surface.h"
#include "ui/design/tokens.h"

namespace sorvel::automation {

namespace Ink = design::Ink;
using design::KitType;

namespace {

constexpr int cellMinWidth = 200;
constexpr int gridSpacing = 8;

// A switch with its label beside it; a click on the label flips it too.
QWidget* switchRow(LoginSwitch* toggle, QWidget* label, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(12);
  label->setParent(row);
  line->addWidget(label, 1);
  toggle->setParent(row);
  line->addWidget(toggle, 0, Qt::AlignVCenter);
  return row;
}

// One application's row: the tick, its icon (when it has one) and its name
// on one line, cut at its end where the cell is narrower: the grid gives the
// row its cell, whatever the name. A click anywhere on the row ticks it.
class AppRow : public QWidget {
 public:
  AppRow(const kit::WorkspaceApp& app, const QString& key, NamedCheckbox*& box, QWidget* parent) : QWidget(parent) {
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    const QString name = app.name.value_or(key);
    box_ = box = new NamedCheckbox(name, design::WorldPalette::automation, this);
    line->addWidget(box);
    const QIcon icon = design::namedIcon(app.icon);
    if (!icon.isNull()) {
      auto* picture = new QLabel(this);
      picture->setPixmap(icon.pixmap(20, 20));
      picture->setFixedSize(20, 20);
      line->addWidget(picture);
    }
    line->addWidget(new ElidedLine(name, KitType::label, Ink::textPrimary, Qt::ElideRight, this), 1);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) box_->click();
  }

 private:
  NamedCheckbox* box_;
};

}  // namespace

GameModeTab::GameModeTab(kit::GameWatcher& watcher, QWidget* parent) : QScrollArea(parent), watcher_(watcher) {
  design::makeClear(this);
  content_ = new QWidget;
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(0, 0, 0, 16);
  column->setSpacing(12);

  // The running game.
  sessionCard_ = new design::SurfaceFrame(18, content_);
  {
    auto* row = new QHBoxLayout(sessionCard_);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(16);
    sessionIcon_ = new design::IconTile(design::KitIcon::feature(QStringLiteral("moon.zzz")),
                                        design::WorldPalette::automation, 44, sessionCard_);
    row->addWidget(sessionIcon_);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    // "Jugando a" and the game's name, which may be long: cut at its end.
    title_ = new ElidedLine(QString(), KitType::headline, Ink::textPrimary, Qt::ElideRight, sessionCard_);
    subtitle_ = textLabel(QString(), KitType::meta, Ink::textTertiary, sessionCard_, true);
    // The two lines, 2 apart, stand together in the middle of the card.
    lines->addStretch(1);
    lines->addWidget(title_);
    lines->addWidget(subtitle_);
    lines->addStretch(1);
    row->addLayout(lines, 1);
    endNow_ = new design::PillButton(QStringLiteral("Terminar ahora"), design::WorldPalette::automation, sessionCard_);
    design::addPill(row, endNow_, Qt::AlignVCenter);
    connect(endNow_, &QAbstractButton::clicked, this, [this] { watcher_.end(); });
  }
  column->addWidget(sessionCard_);

  // Automatic mode.
  auto* autoCard = new TitledCard(QStringLiteral("Cuando abras un juego"), QStringLiteral("gamecontroller"), content_);
  {
    auto* words = new QWidget;
    auto* stack = new QVBoxLayout(words);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(2);
    stack->addWidget(textLabel(QStringLiteral("Activar Modo juego al abrir un juego"), KitType::label,
                               Ink::textPrimary, words));
    stack->addWidget(textLabel(QStringLiteral("Sorvel reconoce los juegos de Steam, del App Store y los más conocidos."),
                               KitType::meta, Ink::textTertiary, words, true));
    auto_ = new LoginSwitch(QStringLiteral("Activar Modo juego al abrir un juego"));
    connect(auto_, &QAbstractButton::clicked, this, [this] { watcher_.setAuto(!watcher_.isAuto()); });
    autoCard->addRow(switchRow(auto_, words, autoCard));
    auto* info = new QWidget;
    auto* line = new QHBoxLayout(info);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    auto* glyph = new design::KitIconView(design::KitIcon::feature(QStringLiteral("info.circle")), 11, QFont::Normal, info);
    glyph->setColor(Ink::textSecondary);
    line->addWidget(glyph, 0, Qt::AlignTop);
    line->addWidget(textLabel(QStringLiteral("macOS ya activa su propio Modo de juego con el juego a pantalla "
                                             "completa: da prioridad a la CPU y la GPU y baja la latencia de mandos "
                                             "y AirPods. Sorvel le deja el camino libre."),
                              KitType::meta, Ink::textSecondary, info, true),
                    1);
    autoCard->addRow(info);
  }
  column->addWidget(autoCard);

  // The applications to close.
  appsCard_ = new TitledCard(QStringLiteral("Cerrar al empezar a jugar"), QStringLiteral("xmark.app"), content_);
  appsNote_ = textLabel(QString(), KitType::meta, Ink::textTertiary, appsCard_, true);
  appsCard_->addRow(appsNote_);
  grid_ = new design::AdaptiveGrid({cellMinWidth, gridSpacing});
  appsCard_->addRow(grid_);
  reopen_ = new LoginSwitch(QStringLiteral("Volver a abrirlas al terminar"));
  connect(reopen_, &QAbstractButton::clicked, this, [this] { watcher_.setReopen(!watcher_.reopen()); });
  appsCard_->addRow(switchRow(
      reopen_, textLabel(QStringLiteral("Volver a abrirlas al terminar"), KitType::label, Ink::textPrimary, nullptr),
      appsCard_));
  column->addWidget(appsCard_);
  column->addStretch(1);
  design::setClearWidget(this, content_);

  design::staggerIn(sessionCard_, 1);
  design::staggerIn(autoCard, 2);
  design::staggerIn(appsCard_, 3);

  // Until the first look at what runs has come back the card waits, then
  // enters as the others did; later tabs show the last look at once.
  if (watcher_.candidates())
    showApps();
  else
    appsCard_->hide();
  followWatcher();
  connect(&watcher_, &kit::GameWatcher::changed, this, &GameModeTab::followWatcher);
  connect(&watcher_, &kit::GameWatcher::candidatesChanged, this, &GameModeTab::showApps);
}

QString GameModeTab::title() const { return title_->text(); }
QString GameModeTab::subtitle() const { return subtitle_->text(); }

void GameModeTab::followWatcher() {
  const std::optional<kit::GameSession>& session = watcher_.session();
  sessionCard_->setSelected(session.has_value());
  sessionIcon_->setIcon(design::KitIcon::feature(session ? QStringLiteral("gamecontroller.fill")
                                                         : QStringLiteral("moon.zzz")));
  if (session) {
    title_->setText(QStringLiteral("Jugando a ") + session->game.name);
    subtitle_->setText(kit::AutomationWords::gameSessionLine(*session, watcher_.closed().size()));
  } else {
    title_->setText(QStringLiteral("Ningún juego en marcha"));
    subtitle_->setText(watcher_.notice() ? *watcher_.notice()
                       : watcher_.isAuto()
                           ? QStringLiteral("Sorvel está atento: se activa en cuanto abras un juego.")
                           : QStringLiteral("Activa el interruptor de abajo para que Sorvel se encargue."));
  }
  endNow_->setVisible(session.has_value());
  auto_->setOn(watcher_.isAuto());
  reopen_->setOn(watcher_.reopen());
  for (const Row& row : rows_) row.box->setOn(watcher_.closes(row.key));
}

void GameModeTab::showApps() {
  if (!watcher_.candidates()) return;
  // An application is known by its process.
  const auto keyOf = [](std::int32_t pid) { return QString::number(pid); };
  std::vector<Row> rows;
  std::vector<QWidget*> cells;
  std::vector<design::KeyedRow> made;
  for (const kit::WorkspaceApp& app : *watcher_.candidates()) {
    const QString key = app.id.value_or(QString());
    NamedCheckbox* box = nullptr;
    auto* row = new AppRow(app, key, box, grid_);
    box->setOn(watcher_.closes(key));
    connect(box, &QAbstractButton::clicked, this, [this, key] { watcher_.setCloses(key, !watcher_.closes(key)); });
    // Shown beside the old rows until they go, for the focus to go to.
    row->show();
    rows.push_back({app.pid, key, row, box});
    cells.push_back(row);
    made.push_back({keyOf(app.pid), row});
  }
  // The focus on a row goes, in one move, to that application's new row, if
  // it still runs, else to the row now in its place, else to the card's
  // switch, which a reader names; then the old rows go.
  std::vector<design::KeyedRow> old;
  for (const Row& row : rows_) old.push_back({keyOf(row.pid), row.row});
  design::replaceRows(old, made, reopen_);
  grid_->setItems(cells, false);
  rows_ = std::move(rows);
  appsNote_->setText(rows_.empty()
                         ? QStringLiteral("No hay otras apps abiertas ahora. Abre las que sueles tener para elegirlas.")
                         : QStringLiteral("Se cierran como si las cerraras tú: si algo está sin guardar, te lo preguntan."));
  grid_->setVisible(!rows_.empty());
  appsCard_->show();
}

int GameModeTab::columns() const { return grid_->columns(); }

std::vector<std::int32_t> GameModeTab::listedApps() const {
  std::vector<std::int32_t> pids;
  for (const Row& row : rows_) pids.push_back(row.pid);
  return pids;
}

void GameModeTab::showEvent(QShowEvent* event) {
  QScrollArea::showEvent(event);
  if (!event->spontaneous()) watcher_.lookAtCandidates();
}

}  // namespace sorvel::automation

#include "moc_game_mode_tab.cpp"
