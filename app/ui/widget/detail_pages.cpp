/*
 * Builds the popover's detail pages for memory, processor, disk and devices, each one a
 * DetailPage. DetailPage supplies the padded column and the header, whose back signal it passes
 * on; a subclass adds its cards and then calls finish. finish appends a stretch, the notice line
 * and an optional hint, so it must run before refreshNotice, which uses the notice. Each page
 * connects the model's signals to its refresh, which reads the current snapshot, hides its card
 * when there is none, rolls figures and feeds bars, sparklines and process lists. Folder rows and
 * volume cards pass through keepByIdentity, so each update reuses the widgets of items already
 * shown.
 */
#include "ui/widget/detail_pages.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QPainter>
#include <cmath>

#include "kit/core/byte_format.h"
#include "ui/design/choreography.h"
#include "ui/design/controls.h"
#include "ui/design/drawing.h"
#include "ui/design/line_text.h"
#include "ui/design/small_spinner.h"
#include "ui/widget/content_motion.h"
#include "ui/widget/menu_bar_popover.h"

namespace sorvel::widget {

namespace Ink = design::Ink;
using design::KitType;
namespace WorldPalette = design::WorldPalette;
namespace WT = kit::WidgetTexts;

namespace {

// A card: the surface with 12 px padding around a column of 8 px spacing.
design::SurfaceFrame* card(QWidget* parent, QVBoxLayout*& column) {
  auto* frame = new design::SurfaceFrame(16, parent);
  // The new column is handed back through the reference, so the caller fills the card it gets.
  column = new QVBoxLayout(frame);
  column->setContentsMargins(12, 12, 12, 12);
  column->setSpacing(8);
  return frame;
}

// A figure and its caption on one baseline. The figure rolls on the page's spring.
QHBoxLayout* figureRow(RollingLabel*& figure, QLabel*& caption, QWidget* parent) {
  // The row has no parent; the caller adds it to a layout, and the figure and caption come back
  // through the references.
  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  figure = new RollingLabel(KitType::title, Ink::textPrimary, figureSpring, parent);
  caption = kitLabel(QString(), KitType::label, Ink::textSecondary, parent);
  // Both sit on one baseline, so the larger title figure and the smaller caption share a text
  // line.
  row->addWidget(figure, 0, Qt::AlignBaseline);
  row->addWidget(caption, 0, Qt::AlignBaseline);
  return row;
}

}  // namespace

// DetailPage

DetailPage::DetailPage(kit::WidgetModel& widget, const QString& title, QWidget* parent)
    : QWidget(parent), widget_(widget) {
  setAttribute(Qt::WA_TranslucentBackground);
  column_ = new QVBoxLayout(this);
  // The page's margins equal the popover's padding.
  const int pad = MenuBarPopover::padding;
  column_->setContentsMargins(pad, pad, pad, pad);
  column_->setSpacing(16);
  // The header starts with no trailing text; each page sets it in refresh.
  header_ = new DetailHeader(title, std::nullopt, this);
  connect(header_, &DetailHeader::back, this, &DetailPage::back);
  column_->addWidget(header_);
  // Any change to the model's message refreshes the page, which updates the notice.
  connect(&widget_, &kit::WidgetModel::messageChanged, this, [this] { refresh(); });
}

void DetailPage::finish(QWidget* hint) {
  // The stretch pushes the notice and the hint to the bottom of the page.
  column_->addStretch(1);
  notice_ = new design::NoticeLine(QString(), Ink::textSecondary, this);
  column_->addWidget(notice_);
  hint_ = hint;
  if (hint_) column_->addWidget(hint_);
}

void DetailPage::refreshNotice(bool hintAllowed) {
  const std::optional<QString>& message = widget_.message();
  // The notice shows only with a message; the hint shows only without one and when the caller
  // allows it, as the devices page does while disks are connected.
  notice_->setVisible(message.has_value());
  if (message) notice_->setText(*message);
  if (hint_) hint_->setVisible(!message && hintAllowed);
}

// MemoryBar

MemoryBar::MemoryBar(QWidget* parent) : QWidget(parent), progress_(1, [this] { update(); }) {
  setAttribute(Qt::WA_TranslucentBackground);
  // Kinds from empty stats give the legend its labels before the first real memory figures arrive.
  kinds_ = WT::memoryKinds({});
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  // This 8 px space is left free for the bar that paintEvent draws at the top, at the height
  // barRect gives it.
  column->addSpacing(8);  // the bar, painted
  auto* legend = new QGridLayout;
  legend->setHorizontalSpacing(16);
  legend->setVerticalSpacing(4);
  const QColor colours[] = {WorldPalette::clutter.from, WorldPalette::clutter.to, WorldPalette::speed.from,
                            Ink::textTertiary};
  // The four kinds fill a two-by-two legend: row i / 2, column i % 2, so the fourth kind (i = 3)
  // lands in row 1, column 1.
  for (int i = 0; i < 4; ++i) {
    auto* cell = new QHBoxLayout;
    cell->setSpacing(8);
    auto* dot = new QWidget(this);
    dot->setFixedSize(8, 8);
    // A radius of 4 on an 8 by 8 widget makes the dot a circle.
    dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 4px;").arg(colours[i].name()));
    cell->addWidget(dot);
    cell->addWidget(kitLabel(kinds_[i].label, KitType::meta, Ink::textSecondary, this));
    auto* figure = kitLabel(QString(), KitType::meta, Ink::textPrimary, this);
    figures_.push_back(figure);
    cell->addWidget(figure);
    cell->addStretch(1);
    legend->addLayout(cell, i / 2, i % 2);
  }
  column->addLayout(legend);
  // from_ and to_ start at zero and the progress starts at 1, so the first paint draws the minimum
  // segments.
  from_ = to_ = std::vector<double>(4, 0.0);
}

QRectF MemoryBar::barRect() const { return {0, 0, double(width()), 8}; }

std::vector<double> MemoryBar::segmentWidths() const {
  std::vector<double> widths;
  const double w = width(), t = progress_.value();
  for (std::size_t i = 0; i < 4; ++i) {
    const double f = from_[i] + (to_[i] - from_[i]) * t;
    // Each segment is its fraction of the width minus a 2 px gap, and never less than 2: at width
    // 300 a fraction of 0.5 gives 148, and a fraction of 0 still gives 2.
    widths.push_back(std::max(w * f - 2, 2.0));
  }
  return widths;
}

void MemoryBar::setMemory(const kit::MemoryStats& memory) {
  std::vector<WT::MemoryKind> kinds = WT::memoryKinds(memory);
  std::vector<double> target;
  for (const auto& k : kinds) target.push_back(k.fraction);
  for (std::size_t i = 0; i < 4; ++i) figures_[i]->setText(kit::ByteFormat::memory(kinds[i].bytes));
  // The byte figures always update, but the bar only animates again when the fractions themselves
  // change.
  if (target == to_) return;
  const double t = progress_.value();
  // The new start is where the bar is drawn right now: going from 0.2 to 0.6 at progress 0.5 makes
  // from_ 0.4, so a change in mid-motion does not jump.
  for (std::size_t i = 0; i < 4; ++i) from_[i] = from_[i] + (to_[i] - from_[i]) * t;
  to_ = std::move(target);
  kinds_ = std::move(kinds);
  // When motion is instant or the bar is hidden, it moves straight to the target.
  if (instantMotion() || !isVisible()) {
    progress_.jumpTo(1);
    update();
  } else {
    // Progress is reset to 0 because the segments are interpolated from from_, which already holds
    // the position drawn now.
    progress_.jumpTo(0);
    progress_.animateTo(1, design::Motion::spring(0.6, 0.85));
  }
}

void MemoryBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF bar = barRect();
  // The full-width capsule is the track; the four segments are painted over it.
  p.fillPath(design::capsule(bar), Ink::surfaceSelected);
  const QColor colours[] = {WorldPalette::clutter.from, WorldPalette::clutter.to, WorldPalette::speed.from,
                            Ink::textTertiary};
  double x = 0;
  const std::vector<double> widths = segmentWidths();
  for (std::size_t i = 0; i < 4; ++i) {
    p.fillPath(design::capsule(QRectF(x, 0, widths[i], bar.height())), colours[i]);
    // x moves on by each width plus the 2 px that segmentWidths took off, leaving a gap between
    // segments.
    x += widths[i] + 2;
  }
}

// MemoryDetail

MemoryDetail::MemoryDetail(kit::WidgetModel& widget, QWidget* parent)
    : DetailPage(widget, QStringLiteral("Memoria"), parent) {
  QVBoxLayout* inner = nullptr;
  card_ = card(this, inner);
  inner->addLayout(figureRow(figure_, of_, card_));
  // The last item in inner is the figure row just added; the stretch keeps the figure and its
  // caption together at the left.
  static_cast<QHBoxLayout*>(inner->itemAt(inner->count() - 1)->layout())->addStretch(1);
  bar_ = new MemoryBar(card_);
  inner->addWidget(bar_);
  line_ = new Sparkline(WorldPalette::clutter.glow, 1.0, true, card_);
  line_->setFixedHeight(36);
  inner->addWidget(line_);
  column_->addWidget(card_);
  design::staggerIn(card_, 0);
  auto* label = sectionLabel(QStringLiteral("Apps que más memoria usan"), this);
  column_->addWidget(label);
  design::staggerIn(label, 1);
  list_ = new ProcessList(widget_, WorldPalette::clutter.from, WT::memoryFigure, this);
  column_->addWidget(list_);
  // The memory page has no hint, only the notice.
  finish();
  connect(&widget_, &kit::WidgetModel::snapshotChanged, this, &MemoryDetail::refresh);
  connect(&widget_, &kit::WidgetModel::memoryHistoryChanged, this, &MemoryDetail::refresh);
  refresh();
}

void MemoryDetail::refresh() {
  const auto& snapshot = widget_.snapshot();
  // The header's trailing text is the pressure in words, or nothing when there is no snapshot.
  header_->setTrailing(snapshot ? std::optional(WT::pressureWords(snapshot->memory.pressure)) : std::nullopt);
  card_->setVisible(snapshot.has_value());
  if (snapshot) {
    // Passing the used bytes as the number lets the figure roll up when usage grows and down when
    // it falls.
    figure_->roll(kit::ByteFormat::memory(snapshot->memory.used()), double(snapshot->memory.used()));
    of_->setText(QStringLiteral("en uso de ") + kit::ByteFormat::memory(snapshot->memory.total));
    bar_->setMemory(snapshot->memory);
    line_->setValues(widget_.memoryHistory());
  }
  // Without a snapshot the process list is emptied, not left showing stale rows.
  list_->setProcesses(snapshot ? snapshot->topMemory : std::vector<kit::ProcessUsage>{});
  // Passing false keeps a hint hidden, although this page was finished without one.
  refreshNotice(false);
}

// CPUDetail

CPUDetail::CPUDetail(kit::WidgetModel& widget, QWidget* parent)
    : DetailPage(widget, QStringLiteral("Procesador"), parent) {
  QVBoxLayout* inner = nullptr;
  card_ = card(this, inner);
  QLabel* caption = nullptr;
  QHBoxLayout* row = figureRow(figure_, caption, card_);
  caption->setText(QStringLiteral("de carga"));
  // The stretch pushes the thermal words to the right end of the figure's row.
  row->addStretch(1);
  thermal_ = kitLabel(QString(), KitType::meta, Ink::textSecondary, card_);
  row->addWidget(thermal_, 0, Qt::AlignBaseline);
  inner->addLayout(row);
  line_ = new Sparkline(WorldPalette::speed.glow, 1.0, true, card_);
  line_->setFixedHeight(64);
  inner->addWidget(line_);
  column_->addWidget(card_);
  design::staggerIn(card_, 0);
  auto* label = sectionLabel(QStringLiteral("Apps que más procesador usan"), this);
  column_->addWidget(label);
  design::staggerIn(label, 1);
  list_ = new ProcessList(widget_, WorldPalette::speed.from, WT::cpuFigure, this);
  column_->addWidget(list_);
  finish();
  connect(&widget_, &kit::WidgetModel::snapshotChanged, this, &CPUDetail::refresh);
  connect(&widget_, &kit::WidgetModel::cpuHistoryChanged, this, &CPUDetail::refresh);
  refresh();
}

void CPUDetail::refresh() {
  const auto& snapshot = widget_.snapshot();
  header_->setTrailing(snapshot ? std::optional(QString::number(snapshot->cpu.cores) + QStringLiteral(" núcleos"))
                                : std::nullopt);
  card_->setVisible(snapshot.has_value());
  if (snapshot) {
    figure_->roll(WT::percent(snapshot->cpu.load), snapshot->cpu.load);
    thermal_->setText(WT::thermalWords(snapshot->cpu.thermal));
    // The thermal label's colour is set again on each refresh from the thermal tone, because the
    // tone can change between samples.
    design::styleLabel(thermal_, KitType::meta, toneColor(WT::thermalTone(snapshot->cpu.thermal)));
    line_->setValues(widget_.cpuHistory());
  }
  list_->setProcesses(snapshot ? snapshot->topCPU : std::vector<kit::ProcessUsage>{});
  refreshNotice(false);
}

// DiskDetail

// One home folder: its name, then its bar and size, or a spinner while it
// is being measured. The row stays with its folder; a size that comes in
// rolls into place and its bar springs, on the folder list's spring.
class DiskDetail::FolderRow : public QWidget {
 public:
  explicit FolderRow(QWidget* parent) : QWidget(parent) {
    setFixedHeight(20);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    name_ = kitLabel(QString(), KitType::label, Ink::textPrimary, this);
    // The name column is fixed at 92 and the size column at 64, so the bars of all rows start and
    // end at the same x.
    name_->setFixedWidth(92);
    bar_ = new LevelBar(0, WorldPalette::spacemap.glow, 4, this);
    // The bar springs on the same parameters as the rolling size, so both settle together.
    bar_->setSpring(folderSpring.response, folderSpring.damping);
    size_ = new RollingLabel(KitType::meta, Ink::textSecondary, folderSpring, this);
    size_->setFixedWidth(64);
    size_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    spinner_ = new design::SmallSpinner(12, this);
    row->addWidget(name_);
    row->addWidget(bar_, 1);
    row->addWidget(size_);
    row->addStretch(0);
    row->addWidget(spinner_);
  }
  const QString& path() const { return path_; }
  void set(const kit::WidgetModel::Folder& folder, double fraction, bool measuring) {
    path_ = folder.path;
    name_->setText(folder.name);
    const bool sized = folder.bytes.has_value();
    bar_->setVisible(sized);
    size_->setVisible(sized);
    // The spinner shows only for an unsized folder while measuring; an unsized folder with no
    // measuring under way shows only its name.
    spinner_->setVisible(!sized && measuring);
    if (sized) {
      bar_->setFraction(fraction);
      // The folder's byte count is the number behind the figure, so the roll runs up or down with
      // the size.
      size_->roll(kit::ByteFormat::string(*folder.bytes), double(*folder.bytes));
    }
  }

 private:
  QString path_;
  QLabel* name_;
  LevelBar* bar_;
  RollingLabel* size_;
  design::SmallSpinner* spinner_;
};

DiskDetail::DiskDetail(kit::WidgetModel& widget, QWidget* parent)
    : DetailPage(widget, QStringLiteral("Disco"), parent) {
  QVBoxLayout* inner = nullptr;
  card_ = card(this, inner);
  // available_ is the rolling figure and total_ is its caption.
  inner->addLayout(figureRow(available_, total_, card_));
  // As on the memory page, the stretch goes onto the figure row that was just added.
  static_cast<QHBoxLayout*>(inner->itemAt(inner->count() - 1)->layout())->addStretch(1);
  bar_ = new LevelBar(0, WorldPalette::spacemap.from, 8, card_);
  inner->addWidget(bar_);
  inner->addWidget(kitLabel(QStringLiteral("Incluye el espacio que macOS libera solo cuando hace falta."),
                            KitType::meta, Ink::textTertiary, card_));
  column_->addWidget(card_);
  design::staggerIn(card_, 0);
  auto* label = sectionLabel(QStringLiteral("Lo que más ocupa en tu carpeta"), this);
  column_->addWidget(label);
  design::staggerIn(label, 1);

  folders_ = new design::SurfaceFrame(16, this);
  folderLayout_ = new QVBoxLayout(folders_);
  folderLayout_->setContentsMargins(12, 12, 12, 12);
  folderLayout_->setSpacing(8);
  invitation_ = kitLabel(QStringLiteral("Mide tus carpetas principales para ver qué ocupa más. Puede tardar un poco "
                                        "y macOS podría pedirte permiso."),
                         KitType::meta, Ink::textSecondary, folders_);
  invitation_->setWordWrap(true);
  folderLayout_->addWidget(invitation_);
  measure_ = new TileButton(QStringLiteral("Medir carpetas"), Ink::textPrimary, folders_);
  // Measurement runs in the model; the page only redraws on foldersChanged and
  // measuringFoldersChanged.
  connect(measure_, &QAbstractButton::clicked, this, [this] { widget_.measureFolders(false); });
  folderLayout_->addWidget(measure_, 0, Qt::AlignLeft);
  column_->addWidget(folders_);
  design::staggerIn(folders_, 2);

  column_->addStretch(1);
  free_ = new design::PillButton(QStringLiteral("Liberar espacio con Sorvel"), WorldPalette::tuneup, this);
  connect(free_, &QAbstractButton::clicked, this, &DiskDetail::freeSpace);
  design::addPill(column_, free_, Qt::AlignHCenter);
  design::staggerIn(free_, 3);

  connect(&widget_, &kit::WidgetModel::snapshotChanged, this, &DiskDetail::refresh);
  // Folder signals refresh only the folder list, while a snapshot change refreshes the card and
  // then the folders too.
  connect(&widget_, &kit::WidgetModel::foldersChanged, this, &DiskDetail::refreshFolders);
  connect(&widget_, &kit::WidgetModel::measuringFoldersChanged, this, &DiskDetail::refreshFolders);
  refresh();
}

void DiskDetail::refresh() {
  const auto& snapshot = widget_.snapshot();
  // The card shows only when there is a snapshot and it has a boot volume; otherwise the title
  // falls back to "Disco".
  const bool boot = snapshot && snapshot->boot;
  header_->setTitle(boot ? snapshot->boot->name : QStringLiteral("Disco"));
  card_->setVisible(boot);
  if (boot) {
    available_->roll(kit::ByteFormat::string(snapshot->boot->available), double(snapshot->boot->available));
    total_->setText(QStringLiteral("libres de ") + kit::ByteFormat::string(snapshot->boot->total));
    bar_->setFraction(snapshot->boot->usedFraction());
  }
  refreshFolders();
}

std::vector<QWidget*> DiskDetail::folderRows() const { return {rows_.begin(), rows_.end()}; }

void DiskDetail::refreshFolders() {
  const auto& folders = widget_.folders();
  // The invitation shows only while no folders are known at all.
  invitation_->setVisible(folders.empty());
  measure_->setVisible(WT::offersMeasure(folders, widget_.measuringFolders()));
  const bool measuring = widget_.measuringFolders();
  const auto fill = [&](FolderRow* row, std::size_t i) {
    // A folder's fraction is worked out against the whole folder list, and an unsized folder
    // counts as 0 bytes.
    row->set(folders[i], WT::folderFraction(folders[i].bytes.value_or(0), folders), measuring);
  };
  // Rows are kept by their folder, so the final sorting glides each one to
  // its place rather than rewriting every row.
  rows_ = keepByIdentity(
      folderLayout_, std::move(rows_), folders, folders.size(),
      [](const FolderRow* row, const kit::WidgetModel::Folder& folder) { return row->path() == folder.path; },
      [&](std::size_t i) {
        // A folder not already on screen gets a new row, filled with the same values as a kept
        // row.
        auto* row = new FolderRow(folders_);
        fill(row, i);
        return row;
      },
      fill, folderSpring);
}

// DevicesDetail

// One external volume: its name, free space and eject button over its bar.
// The card stays with its volume while the figures change.
class DevicesDetail::VolumeCard : public design::SurfaceFrame {
 public:
  VolumeCard(kit::WidgetModel& widget, const kit::VolumeStats& volume, QWidget* parent)
      : SurfaceFrame(16, parent), volume_(volume) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(
        new design::IconTile(design::KitIcon::feature(QStringLiteral("externaldrive")), WorldPalette::cloud, 28, this));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    // A volume's label is the machine's: cut at its end where it has no room.
    name_ = new design::LineText(QString(), KitType::label, Ink::textPrimary, Qt::ElideRight, this);
    texts->addWidget(name_);
    space_ = kitLabel(QString(), KitType::meta, Ink::textTertiary, this);
    texts->addWidget(space_);
    row->addLayout(texts, 1);
    eject_ = new TileButton(QStringLiteral("Expulsar"), Ink::textPrimary, this);
    // The model is captured by reference, so it must outlive the card.
    connect(eject_, &QAbstractButton::clicked, this, [this, &widget] { widget.eject(volume_); });
    row->addWidget(eject_);
    column->addLayout(row);
    // The bar starts at the volume's fraction, and set writes the same value again just below.
    bar_ = new LevelBar(volume.usedFraction(), WorldPalette::cloud.from, 6, this);
    column->addWidget(bar_);
    set(volume);
  }
  const kit::VolumeStats& volume() const { return volume_; }
  void set(const kit::VolumeStats& volume) {
    volume_ = volume;
    name_->setText(volume.name);
    space_->setText(kit::ByteFormat::string(volume.available) + QStringLiteral(" libres de ") +
                    kit::ByteFormat::string(volume.total));
    // The eject button shows only for an ejectable volume.
    eject_->setVisible(volume.isEjectable);
    bar_->setFraction(volume.usedFraction());
  }

 private:
  kit::VolumeStats volume_;
  design::LineText* name_;
  QLabel* space_;
  TileButton* eject_;
  LevelBar* bar_;
};

DevicesDetail::DevicesDetail(kit::WidgetModel& widget, QWidget* parent)
    : DetailPage(widget, QStringLiteral("Dispositivos"), parent), entrance_(new design::ListEntrance(this)) {
  empty_ = new QWidget(this);
  // The empty state is at least 200 tall, with the icon and text centred between stretches.
  empty_->setMinimumHeight(200);
  auto* emptyColumn = new QVBoxLayout(empty_);
  emptyColumn->setSpacing(8);
  emptyColumn->addStretch(1);
  emptyColumn->addWidget(makeArtIcon(kit::Module::cloud, kit::Module::cloud, 64, empty_), 0, Qt::AlignHCenter);
  emptyColumn->addWidget(
      kitLabel(QStringLiteral("No hay discos externos conectados."), KitType::label, Ink::textSecondary, empty_), 0,
      Qt::AlignHCenter);
  emptyColumn->addStretch(1);
  column_->addWidget(empty_);
  list_ = new QWidget(this);
  listLayout_ = new QVBoxLayout(list_);
  listLayout_->setContentsMargins(0, 0, 0, 0);
  listLayout_->setSpacing(8);
  column_->addWidget(list_);
  finish(kitLabel(QStringLiteral("Expulsa un disco antes de desconectarlo para no perder datos."), KitType::meta,
                  Ink::textTertiary, this));
  connect(&widget_, &kit::WidgetModel::snapshotChanged, this, &DevicesDetail::refresh);
  refresh();
  // The cards the page opens with enter one after another; a disk connected
  // while the page is on screen, its first one included, shows at once.
  entrance_->markShown();
}

std::vector<QWidget*> DevicesDetail::cards() const { return {cards_.begin(), cards_.end()}; }

void DevicesDetail::refresh() {
  const auto& snapshot = widget_.snapshot();
  // A copy of the external volumes, or an empty list without a snapshot, so the lambdas below
  // index a single stable list.
  const std::vector<kit::VolumeStats> volumes = snapshot ? snapshot->external : std::vector<kit::VolumeStats>{};
  // The header counts the connected volumes, including zero.
  header_->setTrailing(WT::connectedCount(volumes.size()));
  empty_->setVisible(volumes.empty());
  list_->setVisible(!volumes.empty());
  // A card is kept by its volume's identity: free space that changes while
  // a disk is written to updates its figures, and only a newly connected
  // volume's card is new.
  cards_ = keepByIdentity(
      listLayout_, std::move(cards_), volumes, volumes.size(),
      [](const VolumeCard* card, const kit::VolumeStats& volume) { return card->volume().id() == volume.id(); },
      [&](std::size_t i) {
        auto* card = new VolumeCard(widget_, volumes[i], list_);
        // A new card enters with its index as its step; after the constructor's markShown, cards
        // appear without the staggered entrance, as the comment there says.
        entrance_->enter(card, static_cast<int>(i));
        return card;
      },
      [&](VolumeCard* card, std::size_t i) { card->set(volumes[i]); });
  // The eject hint is allowed only while at least one disk is connected.
  refreshNotice(!volumes.empty());
}

}  // namespace sorvel::widget

#include "moc_detail_pages.cpp"
