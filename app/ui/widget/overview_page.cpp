/*
 * Builds the panel's overview page: a header with the health word, the device line and a ring
 * around the device artwork, a spinner shown while no snapshot exists, six tiles in a two-column
 * grid, a tip card and a footer of buttons. The constructor connects each model and
 * cleanup-session signal it listens to to `refresh`, which pushes the health result and the latest
 * snapshot into every part. The page mostly only emits requests (open the app, go to a page,
 * settings, quit) for the popover to carry out; the eject button is the exception and calls the
 * model directly. The ring is a child of the page kept over a slot in the header, and the event
 * filter moves it whenever that slot's place changes.
 */
#include "ui/widget/overview_page.h"

#include <QApplication>
#include <QBoxLayout>
#include <QEvent>
#include <QGridLayout>

#include "kit/cleanup/cleanup_session.h"
#include "kit/core/computer_name.h"
#include "ui/design/bleed.h"
#include "ui/design/choreography.h"
#include "ui/design/hero_art.h"
#include "ui/design/line_text.h"
#include "ui/design/small_spinner.h"
#include "ui/widget/menu_bar_popover.h"

namespace sorvel::widget {

namespace Ink = design::Ink;
using design::KitType;
namespace WorldPalette = design::WorldPalette;
namespace WT = kit::WidgetTexts;

namespace {

// Builds a tile's footer row: a level bar that takes the row's stretch, followed by a `TileButton`
// only when `button` is non-null. The bar and the button come back through the out-parameters so
// the caller can update them later. The bar starts empty, 6 high, with the tiles' own spring.
QWidget* barRow(QWidget* parent, LevelBar*& bar, QColor tint, TileButton** button, const QString& label) {
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  // The bar itself lines up with the texts above it; its glow reaches past.
  const int glow = static_cast<int>(LevelBar::glowMargins().left());
  bar = new LevelBar(0, std::move(tint), 6, row);
  bar->setSpring(figureSpring.response, figureSpring.damping);  // the tile's spring
  design::addBleeding(layout, bar, QMargins(glow, 0, glow, 0), 1);
  if (button) {
    *button = new TileButton(label, Ink::textPrimary, row);
    layout->addWidget(*button);
  }
  return row;
}

}  // namespace

OverviewPage::OverviewPage(kit::WidgetModel& widget, kit::AppModel& app, QWidget* parent)
    : QWidget(parent), widget_(widget), app_(app) {
  setAttribute(Qt::WA_TranslucentBackground);
  auto* column = new QVBoxLayout(this);
  const int pad = MenuBarPopover::padding;
  column->setContentsMargins(pad, pad, pad, pad);
  // Spacing by hand: the two flexible spaces that centre the column get none.
  column->setSpacing(0);
  // `above_` and `below_` are expanding spacers that centre the column vertically. `refresh` hides
  // them while loading, so that `loading_`, which also expands, takes the free room instead.
  above_ = new QWidget(this);
  above_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
  column->addWidget(above_);
  column->addWidget(makeHeader());
  column->addSpacing(12);

  loading_ = new QWidget(this);
  loading_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
  auto* wait = new QVBoxLayout(loading_);
  wait->setContentsMargins(0, 0, 0, 0);
  wait->setSpacing(8);
  // Equal stretches above and below keep the spinner and its text centred in whatever height
  // `loading_` gets.
  wait->addStretch(1);
  wait->addWidget(new design::SmallSpinner(20, loading_), 0, Qt::AlignHCenter);
  wait->addWidget(kitLabel(QStringLiteral("Leyendo tu Mac…"), KitType::meta, Ink::textTertiary, loading_), 0,
                  Qt::AlignHCenter);
  wait->addStretch(1);
  column->addWidget(loading_);

  column->addWidget(makeTiles());
  column->addSpacing(12);
  tip_ = new TipCard(this);
  connect(tip_, &TipCard::actionClicked, this, &OverviewPage::runTip);
  column->addWidget(tip_);
  column->addSpacing(12);
  column->addWidget(makeFooter());
  below_ = new QWidget(this);
  below_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
  column->addWidget(below_);

  // Each of these signals can change the health result, a tile, a history or the tip, and each one
  // leads to a full refresh. The direct call below fills the page from the current state before
  // any signal arrives.
  connect(&widget_, &kit::WidgetModel::snapshotChanged, this, &OverviewPage::refresh);
  connect(&widget_, &kit::WidgetModel::cpuHistoryChanged, this, &OverviewPage::refresh);
  connect(&widget_, &kit::WidgetModel::downHistoryChanged, this, &OverviewPage::refresh);
  connect(&app_.session(), &kit::CleanupSession::healthChanged, this, &OverviewPage::refresh);
  connect(&app_.session(), &kit::CleanupSession::selectionChanged, this, &OverviewPage::refresh);
  connect(&app_.session(), &kit::CleanupSession::reportChanged, this, &OverviewPage::refresh);
  refresh();
}

QWidget* OverviewPage::makeHeader() {
  header_ = new QWidget(this);
  header_->setFixedHeight(104);
  auto* row = new QHBoxLayout(header_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  auto* texts = new QWidget(header_);
  auto* lines = new QVBoxLayout(texts);
  lines->setContentsMargins(0, 0, 0, 0);
  // The status word keeps room for its glow; the words around it close up over it.
  const int glow = static_cast<int>(GlowText::margin());
  lines->setSpacing(0);
  auto* caption = kitLabel(QStringLiteral("Estado de tu Mac"), KitType::meta, Ink::textSecondary, texts);
  status_ = new GlowText(QString(), Ink::textPrimary, texts);
  // The computer's name may be long: the line is cut at its end.
  const auto deviceLine = [this] {
    return WT::deviceLine(kit::ComputerName::current().given(), widget_.systemName());
  };
  device_ = new design::LineText(deviceLine(), KitType::meta, Ink::textTertiary, Qt::ElideRight, texts);
  connect(&kit::ComputerName::current(), &kit::ComputerName::nameChanged, device_,
          [this, deviceLine] { device_->setText(deviceLine()); });
  // The caption and the device line are indented by the status word's glow margin, so all three
  // texts start at the same x. The spacing of 2 − glow lets the lines overlap that margin, leaving
  // a visible gap of 2; with a margin of 10, for example, the spacing is −8.
  caption->setContentsMargins(glow, 0, 0, 0);
  lines->addStretch(1);
  lines->addWidget(caption);
  lines->addSpacing(2 - glow);
  lines->addWidget(status_);
  lines->addSpacing(2 - glow);
  auto* deviceRow = new QHBoxLayout();
  deviceRow->addSpacing(glow);
  deviceRow->addWidget(device_);
  lines->addLayout(deviceRow);
  lines->addStretch(1);
  // The status word's glow reaches past the header's leading edge.
  design::addBleeding(row, texts, QMargins(glow, 0, 0, 0));
  row->addStretch(1);
  ringSlot_ = new QWidget(header_);
  ringSlot_->setFixedSize(104, 104);
  // Both objects are watched because the slot can move inside the header and the header can move
  // inside the page; either change alters where the slot sits in page coordinates.
  ringSlot_->installEventFilter(this);
  header_->installEventFilter(this);
  row->addWidget(ringSlot_);
  // The ring sits over its slot as a child of the page, so its glow may
  // reach past the header's edges.
  ring_ = new HealthRing(kit::HealthStatus::good, 80, 104, this);
  auto* art = new design::HeroArt(design::Art::topic(design::Art::Topic::device), WorldPalette::tuneup,
                                  design::HeroArt::Mode::idle, 104 * 0.66);
  // The art drifts on the calm ticks the panel's background moves on, so
  // the two are redrawn in one pass.
  ring_->setArtwork(art);
  // Entry order: the texts first, then the ring together with the first tile (both 1), the other
  // tiles up to 6, and the tip at 7 once a snapshot has arrived.
  design::staggerIn(texts, 0);
  design::staggerIn(ring_, 1);
  return header_;
}

QWidget* OverviewPage::makeTiles() {
  tilesBox_ = new QWidget(this);
  auto* grid = new QGridLayout(tilesBox_);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(8);
  // A default snapshot gives each tile its placeholder contents until `refresh` has a real
  // snapshot to use.
  const kit::SystemSnapshot none;

  QWidget* diskFoot = barRow(tilesBox_, diskBar_, WorldPalette::spacemap.from, &free_, QStringLiteral("Liberar"));
  connect(free_, &QAbstractButton::clicked, this, [this] { emit openAppRequested(kit::Module::tuneup, true); });
  // With a ceiling of 1.0, any value above 1 is drawn at the top edge, because the point's height
  // uses min(value ÷ top, 1).
  memoryLine_ = new Sparkline(WorldPalette::clutter.glow, 1.0, true, tilesBox_);
  batteryFoot_ = new QWidget(tilesBox_);
  {
    auto* row = new QHBoxLayout(batteryFoot_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    const int glow = static_cast<int>(LevelBar::glowMargins().left());
    batteryBar_ = new LevelBar(0, WorldPalette::cleanup.from, 6, batteryFoot_);
    batteryBar_->setSpring(figureSpring.response, figureSpring.damping);
    batteryHealth_ = kitLabel(QString(), KitType::meta, Ink::textTertiary, batteryFoot_);
    design::addBleeding(row, batteryBar_, QMargins(glow, 0, glow, 0), 1);
    row->addWidget(batteryHealth_);
  }
  cpuLine_ = new Sparkline(WorldPalette::speed.glow, 1.0, true, tilesBox_);
  auto* network = new QWidget(tilesBox_);
  {
    auto* stack = new QGridLayout(network);
    stack->setContentsMargins(0, 0, 0, 0);
    // The download and upload lines share one grid cell, so they are drawn on top of each other;
    // only the download line is filled. Their 2048 ceiling holds only until `refresh` sets a
    // common one.
    downLine_ = new Sparkline(WorldPalette::apps.glow, 2048.0, true, network);
    upLine_ = new Sparkline(WorldPalette::tuneup.from, 2048.0, false, network);
    stack->addWidget(downLine_, 0, 0);
    stack->addWidget(upLine_, 0, 0);
  }
  devicesFoot_ = barRow(tilesBox_, devicesBar_, WorldPalette::cloud.from, &eject_, QStringLiteral("Expulsar"));
  connect(eject_, &QAbstractButton::clicked, this, [this] {
    // The snapshot is checked again at click time, because the volumes may have changed since the
    // button was last shown.
    if (widget_.snapshot() && !widget_.snapshot()->external.empty())
      widget_.eject(widget_.snapshot()->external.front());
  });

  struct Slot {
    WT::Tile tile;
    QWidget* footer;
  };
  const Slot parts[] = {
      {WT::diskTile(none), diskFoot}, {WT::memoryTile(none), memoryLine_}, {WT::batteryTile(none), batteryFoot_},
      {WT::cpuTile(none), cpuLine_},  {WT::networkTile(none), network},    {WT::devicesTile(none), devicesFoot_},
  };
  // Tile i goes to row i / 2 and column i % 2; for example, i = 3 (processor) lands in row 1,
  // column 1. This order must match the `tiles_` indices that `refresh` uses.
  for (int i = 0; i < 6; ++i) {
    auto* tile = new WidgetTile(parts[i].tile, parts[i].footer, tilesBox_);
    connect(tile, &WidgetTile::openClicked, this, [this, tile] {
      // The destination is read from the tile's current contents at click time, so a refreshed
      // tile decides where it leads; a tile with no destination ignores the click.
      if (tile->tile().opens) emit goRequested(*tile->tile().opens);
    });
    grid->addWidget(tile, i / 2, i % 2);
    design::staggerIn(tile, i + 1);
    tiles_.push_back(tile);
  }
  // Equal stretch on both columns gives them the same width.
  grid->setColumnStretch(0, 1);
  grid->setColumnStretch(1, 1);
  return tilesBox_;
}

QWidget* OverviewPage::makeFooter() {
  footer_ = new QWidget(this);
  footer_->setFixedHeight(32);
  auto* row = new QHBoxLayout(footer_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  open_ = new OpenAppButton(QStringLiteral("Abrir Sorvel"), QApplication::windowIcon(), footer_);
  // Opens the app on whatever module it already shows, without starting a scan.
  connect(open_, &QAbstractButton::clicked, this, [this] { emit openAppRequested(app_.module(), false); });
  settings_ = new GlyphButton(design::KitIcon::feature(QStringLiteral("gearshape")), 13, QFont::Normal,
                              QStringLiteral("Ajustes"), footer_);
  connect(settings_, &QAbstractButton::clicked, this, &OverviewPage::settingsRequested);
  quit_ = new GlyphButton(design::KitIcon::feature(QStringLiteral("power")), 13, QFont::Normal,
                          QStringLiteral("Salir de Sorvel"), footer_);
  connect(quit_, &QAbstractButton::clicked, this, &OverviewPage::quitRequested);
  row->addWidget(open_);
  row->addStretch(1);
  row->addWidget(settings_);
  row->addWidget(quit_);
  return footer_;
}

// Only moves and resizes of the slot or the header reposition the ring; every event still goes on
// to the base filter.
bool OverviewPage::eventFilter(QObject* watched, QEvent* event) {
  if ((watched == ringSlot_ || watched == header_) &&
      (event->type() == QEvent::Move || event->type() == QEvent::Resize))
    placeRing();
  return QWidget::eventFilter(watched, event);
}

// Centres the ring's size hint on the slot, measured in page coordinates. The hint can be larger
// than the slot, and then the offset is negative: a 124 hint in the 104 slot starts 10 to the left
// and 10 above it, so the glow spills past the header.
void OverviewPage::placeRing() {
  const QPoint topLeft = ringSlot_->mapTo(this, QPoint(0, 0));
  const QSize hint = ring_->sizeHint();
  ring_->setGeometry(topLeft.x() + (ringSlot_->width() - hint.width()) / 2,
                     topLeft.y() + (ringSlot_->height() - hint.height()) / 2, hint.width(), hint.height());
}

void OverviewPage::runTip(const WT::TipRun& run) {
  // A `nothing` tip does nothing; each of the other kinds turns into one of the page's requests.
  switch (run.kind) {
    case WT::TipRun::Kind::nothing:
      return;
    case WT::TipRun::Kind::openApp:
      emit openAppRequested(run.module, run.scan);
      return;
    case WT::TipRun::Kind::go:
      emit goRequested(run.page);
      return;
  }
}

void OverviewPage::refresh() {
  // The model combines the cleanup session's health into the result that both the status word and
  // the ring show.
  const kit::QuickHealth::Result health = widget_.health(app_.session().health());
  status_->set(kit::title(health.status), design::Palette::healthColor(health.status));
  ring_->set(health.status, health.score);

  const std::optional<kit::SystemSnapshot>& snapshot = widget_.snapshot();
  // Without a snapshot only the header, the spinner and the footer remain visible.
  loading_->setVisible(!snapshot);
  tilesBox_->setVisible(snapshot.has_value());
  tip_->setVisible(snapshot.has_value());
  above_->setVisible(snapshot.has_value());
  below_->setVisible(snapshot.has_value());
  if (!snapshot) return;
  const kit::SystemSnapshot& s = *snapshot;

  tiles_[0]->setTile(WT::diskTile(s));
  tiles_[1]->setTile(WT::memoryTile(s));
  tiles_[2]->setTile(WT::batteryTile(s));
  tiles_[3]->setTile(WT::cpuTile(s));
  tiles_[4]->setTile(WT::networkTile(s));
  tiles_[5]->setTile(WT::devicesTile(s));

  // With no boot volume the disk bar shows empty.
  diskBar_->setFraction(s.boot ? s.boot->usedFraction() : 0);
  memoryLine_->setValues(widget_.memoryHistory());
  // The battery parts are updated only while a battery exists; when hidden, they keep their last
  // values.
  batteryFoot_->setVisible(s.battery.has_value());
  if (s.battery) {
    const WT::BatteryFoot foot = WT::batteryFoot(*s.battery);
    batteryBar_->setFraction(foot.fraction);
    batteryBar_->setTint(foot.lowWarning ? Ink::warning : WorldPalette::cleanup.from);
    batteryHealth_->setVisible(foot.health.has_value());
    batteryHealth_->setText(foot.health.value_or(QString()));
    design::styleLabel(batteryHealth_, KitType::meta, foot.healthWarning ? Ink::warning : Ink::textTertiary);
  }
  cpuLine_->setValues(widget_.cpuHistory());
  // Both network lines get one ceiling worked out from both histories, so they are drawn on the
  // same scale and can be compared.
  const double ceiling = WT::networkCeiling(widget_.upHistory(), widget_.downHistory());
  downLine_->setCeiling(ceiling);
  upLine_->setCeiling(ceiling);
  downLine_->setValues(widget_.downHistory());
  upLine_->setValues(widget_.upHistory());
  // The devices footer describes only the first external volume, and its eject button shows only
  // when that volume can be ejected.
  devicesFoot_->setVisible(!s.external.empty());
  if (!s.external.empty()) {
    devicesBar_->setFraction(s.external.front().usedFraction());
    eject_->setVisible(s.external.front().isEjectable);
  }

  tip_->setTip(WT::tip(s, health.reasons, app_.session().selectedBytes()));
  // `entered_` makes the tip card's entry run once, on the first refresh that has a snapshot, not
  // on every update.
  if (!entered_) {
    design::staggerIn(tip_, 7);
    entered_ = true;
  }
}

}  // namespace sorvel::widget

#include "moc_overview_page.cpp"
