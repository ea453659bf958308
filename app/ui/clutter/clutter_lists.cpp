/*
 * Builds the clutter module's list widgets: a labelled switch, the kind chips, the list of large
 * files and the list of duplicate groups with its cards. Both lists subscribe to the session's
 * changed signal and rebuild from it in refresh. Chips, the switch and ticks only call into the
 * session, and the session then signals the lists back. Each list holds a stacked layout that
 * shows either a virtual column or a label with empty words. The column creates row widgets on
 * demand and fills each one by index from the list's own copy of the data.
 */
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "kit/core/byte_format.h"
#include "kit/core/relative_date.h"
#include "kit/core/wall_clock.h"
#include "ui/clutter/clutter_results.h"
#include "ui/design/drawing.h"
#include "ui/design/file_icons.h"
#include "ui/design/file_row.h"
#include "ui/design/kit_icon.h"
#include "ui/design/kit_type.h"
#include "ui/design/leaving_focus.h"
#include "ui/design/scrolling.h"
#include "ui/design/surface.h"

namespace sorvel::clutter {

namespace Ink = design::Ink;
using design::KitText;
using design::KitType;
using Kind = kit::LargeFile::Kind;

namespace {

using design::ceilInt;

using design::fittedText;

// Builds the empty-page words: centred, wrapped, tertiary body text.
QLabel* emptyLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  design::styleLabel(label, KitType::body, Ink::textTertiary);
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  return label;
}

}  // namespace

// ---- LabelledSwitch ---------------------------------------------------------------

LabelledSwitch::LabelledSwitch(const QString& label, const design::WorldColors& world, QWidget* parent)
    : KitButton(parent), world_(world) {
  setText(label);
  setCheckable(true);
  setCursor(Qt::PointingHandCursor);
}

// Width is the 32 px track, plus the 8 px gap, plus the label width. Height is at least 20, even
// though the track is 18.
QSize LabelledSwitch::sizeHint() const {
  return {ceilInt(trackWidth + gap + KitText(text(), KitType::label).width()), ceilInt(std::max(trackHeight, 20.0))};
}

QString LabelledSwitch::accessibleValue() const {
  return isChecked() ? QStringLiteral("Activado") : QStringLiteral("Desactivado");
}

// Qt's button tells assistive technology its checked state as it changes.
void LabelledSwitch::checkStateSet() { update(); }

// The ring hugs the track at the right edge, with a radius of half the track height so it follows
// the capsule.
design::FocusRing LabelledSwitch::focusRing() const {
  return {QRectF(width() - trackWidth, (height() - trackHeight) / 2, trackWidth, trackHeight), trackHeight / 2};
}

void LabelledSwitch::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const KitText label(text(), KitType::label);
  p.setPen(Ink::textSecondary);
  label.draw(p, {0, (height() - label.height()) / 2 + label.ascent()});
  const QRectF track(width() - trackWidth, (height() - trackHeight) / 2, trackWidth, trackHeight);
  p.fillPath(design::capsule(track), isChecked() ? world_.from : Ink::surfaceSelected);
  // With an 18 px track the knob is 14 px, inset 2 px. When checked it sits at track.right() - 2 -
  // 14; otherwise at track.left() + 2.
  const double knob = trackHeight - 4;
  const double x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
}

// ---- Chip -----------------------------------------------------------------------------

Chip::Chip(const QString& title, QWidget* parent) : KitButton(parent) {
  setText(title);
  setCursor(Qt::PointingHandCursor);
}

// Width is the label plus 12 px on each side. The height is the fixed constant of 28, not the
// widget's height.
QSize Chip::sizeHint() const { return {ceilInt(KitText(text(), KitType::label).width() + 2 * padding), ceilInt(height)}; }

const design::Animation Chip::tap = design::Motion::spring(0.5, 0.85);

// The early return keeps refresh, which calls this on every session change, from restarting the
// spring or announcing the selection again when nothing changed.
void Chip::setActive(bool active) {
  if (active_ == active) return;
  active_ = active;
  design::animateIfShown(look_, active ? 1 : 0, tap, this);
  design::announceSelected(this);
}

design::FocusRing Chip::focusRing() const {
  // Inside Chip, a bare `height` names the 28 px constant, so the widget's own height must be
  // written QWidget::height(). The capsule is centred vertically in the widget.
  return {QRectF(0, (QWidget::height() - height) / 2, width(), height), height / 2};
}

void Chip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF shape(0, (QWidget::height() - height) / 2, width(), height);
  // look runs from 0 (resting) to 1 (active) and blends the fill, the stroke and the text colour
  // between the two states.
  const double look = look_.value();
  p.fillPath(design::capsule(shape), design::mix(Ink::surface, Ink::surfaceSelected, look));
  design::strokeInside(p, shape, height / 2, design::mix(Ink::stroke, Ink::strokeStrong, look), 1);
  const KitText label(text(), KitType::label);
  p.setPen(design::mix(Ink::textSecondary, Ink::textPrimary, look));
  label.draw(p, {(width() - label.width()) / 2, shape.top() + (height - label.height()) / 2 + label.ascent()});
}

// ---- LargeList --------------------------------------------------------------------------

QString LargeList::metaText(const kit::LargeFile& file) {
  if (const auto used = file.lastUsed())
    return QStringLiteral("Sin abrir desde ") + kit::RelativeDate::string(*used, kit::WallClock::now());
  return file.path;
}

// Lists the kinds present among all the report's files, ignoring the current filters, in
// allLargeFileKinds order. Returns nothing when there is no report yet.
std::vector<Kind> LargeList::kinds(const kit::ClutterSession& session) {
  std::vector<Kind> out;
  if (!session.large()) return out;
  for (const Kind kind : kit::allLargeFileKinds) {
    const auto& files = session.large()->files;
    if (std::any_of(files.begin(), files.end(), [kind](const kit::LargeFile& f) { return f.kind == kind; }))
      out.push_back(kind);
  }
  return out;
}

QString LargeList::kindTitle(Kind kind) {
  switch (kind) {
    case Kind::video: return QStringLiteral("Vídeos");
    case Kind::image: return QStringLiteral("Imágenes");
    case Kind::audio: return QStringLiteral("Audio");
    case Kind::archive: return QStringLiteral("Comprimidos");
    case Kind::diskImage: return QStringLiteral("Imágenes de disco");
    case Kind::installer: return QStringLiteral("Instaladores");
    case Kind::document: return QStringLiteral("Documentos");
    case Kind::other: return QStringLiteral("Otros");
  }
  // This is reached only for a value outside the enumerators, and gives an empty title.
  return {};
}

LargeList::LargeList(kit::ClutterSession& session, QWidget* parent)
    : QWidget(parent), session_(session) {
  // The parts are made in the order they stand, which is the order Tab
  // takes: the chips, the switch after them, then the files.
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);

  // The chips scroll sideways when they outgrow the page.
  auto* strip = new QScrollArea(this);
  design::makeClearStrip(strip);
  strip->setFixedHeight(int(Chip::height) + 4);
  auto* chipsRow = new QWidget(strip);
  auto* row = new QHBoxLayout(chipsRow);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  chipKinds_.push_back(std::nullopt);
  // Chips are made once, here. A kind that appears in the report later gets no chip until the list
  // is rebuilt.
  for (const Kind kind : kinds(session_)) chipKinds_.push_back(kind);
  for (const auto& kind : chipKinds_) {
    auto* chip = new Chip(kind ? kindTitle(*kind) : QStringLiteral("Todos"), chipsRow);
    connect(chip, &QAbstractButton::clicked, this, [this, kind] { session_.setKindFilter(kind); });
    chips_.push_back(chip);
    row->addWidget(chip, 0, Qt::AlignVCenter);
  }
  // The switch is parented to chipsRow, so it scrolls sideways with the chips.
  switch_ = new LabelledSwitch(QStringLiteral("Sin abrir en más de un año"), design::WorldPalette::clutter, chipsRow);
  row->addSpacing(8);
  row->addWidget(switch_, 0, Qt::AlignVCenter);
  row->addStretch(1);
  connect(switch_, &QAbstractButton::clicked, this, [this](bool on) { session_.setOnlyOld(on); });
  design::setClearWidget(strip, chipsRow);
  column->addWidget(strip);

  column_ = new design::VirtualColumn(
      design::FileRow::height, 8, 16,
      [this](QWidget* viewport) {
        auto* row = new design::FileRow(design::WorldPalette::clutter, Qt::ElideMiddle, viewport);
        // A tick only toggles the path in the session. The changed signal then reaches refresh,
        // which rebinds the rows.
        connect(row, &design::FileRow::tickClicked, this, [this](const QString& path) { session_.toggle(path); });
        return row;
      },
      [this](QWidget* row, int index) {
        const kit::LargeFile& file = files_[std::size_t(index)];
        // The tick state is read from the session's selection each time a row is bound.
        static_cast<design::FileRow*>(row)->setFile(
            {file.path, file.name, metaText(file), file.bytes, session_.selection().contains(file.path)});
      },
      this);
  column_->setEntrance(12);
  empty_ = emptyLabel({}, this);
  stack_ = new QStackedLayout();
  stack_->addWidget(column_);
  stack_->addWidget(empty_);
  column->addLayout(stack_, 1);
  connect(&session_, &kit::ClutterSession::changed, this, &LargeList::refresh);
  refresh();
}

void LargeList::refresh() {
  for (std::size_t i = 0; i < chips_.size(); ++i) chips_[i]->setActive(chipKinds_[i] == session_.kindFilter());
  switch_->setChecked(session_.onlyOld());
  std::vector<kit::LargeFile> shown = session_.visibleLarge();
  if (shown.empty()) {
    // "none" is true only when a report exists with no files at all. With no report, or with files
    // hidden by the filters, the filter words are shown instead.
    const bool none = session_.large() && session_.large()->files.empty();
    empty_->setText(none ? QStringLiteral("No hay archivos de más de 50 MB fuera de las carpetas del sistema.")
                         : QStringLiteral("Ningún archivo coincide con el filtro."));
    // The words come in before the rows go: the focus on a file goes
    // straight to them.
    design::showStackPage(stack_, empty_);
  }
  column_->follow(files_, std::move(shown));
  // The rows are shown only when files_ is non-empty after follow; otherwise the empty words stay
  // up.
  if (!files_.empty()) design::showStackPage(stack_, column_);
}

// ---- GroupCard --------------------------------------------------------------------------

int GroupCard::heightFor(const kit::DupGroup& group) {
  // Two paddings, the icon, then spacing plus row height per copy. For example, 3 copies give 32 +
  // 32 + 3·28 = 148.
  return ceilInt(2 * padding + iconSize + double(group.files.size()) * (spacing + rowHeight));
}

GroupCard::GroupCard(kit::ClutterSession& session, QWidget* parent) : QWidget(parent), session_(session) {
  design::installKitAccessibility();
}

// rowTop(0) = 16 + 32 + 8 = 56, and each next row is 28 lower. For 3 copies, the last row ends at
// 132, plus 16 padding makes the 148 from heightFor.
double GroupCard::rowTop(int index) const { return padding + iconSize + spacing + index * (rowHeight + spacing); }

QString GroupCard::caption() const {
  return QStringLiteral("%1 copias de %2 · %3 recuperables")
      .arg(group_.files.size())
      .arg(kit::ByteFormat::string(group_.bytes), kit::ByteFormat::string(group_.wasted));
}

void GroupCard::setGroup(const kit::DupGroup& group) {
  group_ = group;
  // The reader name is the first file's name followed by the caption. An empty group gives just ",
  // " and the caption.
  design::setReaderName(this, (group_.files.empty() ? QString() : group_.files.front().name) + QStringLiteral(", ") +
                                  caption());
  // Checkboxes only grow. A card reused for a smaller group hides its extra boxes instead of
  // deleting them.
  while (boxes_.size() < group_.files.size()) {
    auto* box = new design::RoundCheckbox(QString(), design::WorldPalette::clutter, this);
    const std::size_t index = boxes_.size();
    // The box captures only its index and reads group_ when clicked, so after a rebind it toggles
    // the current group's file. The bounds check ignores hidden boxes.
    connect(box, &QAbstractButton::clicked, this, [this, index] {
      if (index < group_.files.size()) session_.toggle(group_.files[index].path);
    });
    boxes_.push_back(box);
  }
  for (std::size_t i = 0; i < boxes_.size(); ++i) {
    const bool used = i < group_.files.size();
    boxes_[i]->setVisible(used);
    if (!used) continue;
    design::setReaderName(boxes_[i], group_.files[i].path);
    boxes_[i]->setChecked(session_.selection().contains(group_.files[i].path));
  }
  // Called directly because rebinding may not change the card's size, and new boxes still need
  // their geometry.
  resizeEvent(nullptr);
  update();
}

void GroupCard::resizeEvent(QResizeEvent*) {
  const double mark = design::RoundCheckbox::markSize;
  for (std::size_t i = 0; i < boxes_.size(); ++i)
    boxes_[i]->setGeometry(QRectF(padding + 4, rowTop(int(i)) + (rowHeight - mark) / 2, mark, mark).toRect());
}

QRectF GroupCard::badgeRect(int index) const {
  // An empty rect means no badge, either because the index is out of range or because the copy is
  // not kept. paintEvent relies on isEmpty() to tell.
  if (index < 0 || std::size_t(index) >= group_.files.size() || !group_.files[std::size_t(index)].keep) return {};
  const KitText badge(QStringLiteral("Se queda"), KitType::meta);
  // The badge is the text plus 8 px on each side, right-aligned one padding from the card's edge.
  const double w = badge.width() + 16;
  return {width() - padding - w, rowTop(index) + (rowHeight - badgeHeight) / 2, w, badgeHeight};
}

void GroupCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF card(rect());
  design::paintSurfaceFill(p, card, false, false, radius);
  if (!group_.files.empty()) {
    const QRectF icon(padding, padding, iconSize, iconSize);
    p.drawPixmap(icon, design::FileIcons::shared().icon(group_.files.front().name, int(iconSize), devicePixelRatioF()),
                 QRectF());
    const double left = icon.right() + 12;
    const double width = card.width() - padding - left;
    const KitText name = fittedText(group_.files.front().name, KitType::headline, width);
    const KitText meta = fittedText(caption(), KitType::meta, width);
    // The name and caption are stacked with a 2 px gap and centred as a block against the 32 px
    // icon.
    const double top = padding + (iconSize - (name.height() + 2 + meta.height())) / 2;
    p.setPen(Ink::textPrimary);
    name.draw(p, {left, top + name.ascent()});
    p.setPen(Ink::textTertiary);
    meta.draw(p, {left, top + name.height() + 2 + meta.ascent()});
  }
  for (std::size_t i = 0; i < group_.files.size(); ++i) {
    const double top = rowTop(int(i));
    const double left = padding + 4 + design::RoundCheckbox::markSize + 12;
    const QRectF badge = badgeRect(int(i));
    // The path ends 12 px before the badge, or at the padding when there is no badge, and is
    // elided in the middle to fit.
    const double right = badge.isEmpty() ? card.width() - padding : badge.left() - 12;
    const KitText path = fittedText(group_.files[i].path, KitType::meta, right - left, Qt::ElideMiddle);
    p.setPen(Ink::textSecondary);
    path.draw(p, {left, top + (rowHeight - path.height()) / 2 + path.ascent()});
    if (!badge.isEmpty()) {
      QColor fill = design::Palette::healthGood;
      // The badge uses the good-health colour at 15% opacity for its fill and at full strength for
      // its words.
      fill.setAlphaF(0.15f);
      p.fillPath(design::capsule(badge), fill);
      const KitText words(QStringLiteral("Se queda"), KitType::meta);
      p.setPen(design::Palette::healthGood);
      words.draw(p, {badge.left() + 8, badge.top() + (badgeHeight - words.height()) / 2 + words.ascent()});
    }
  }
  design::paintSurfaceStroke(p, card, false, radius);
}

// ---- DuplicateList ---------------------------------------------------------------------

DuplicateList::DuplicateList(kit::ClutterSession& session, QWidget* parent)
    : QWidget(parent),
      session_(session),
      stack_(new QStackedLayout(this)),
      column_(new design::VirtualColumn(
          0, 12, 16, [this](QWidget* viewport) { return new GroupCard(session_, viewport); },
          [this](QWidget* row, int index) { static_cast<GroupCard*>(row)->setGroup(groups_[std::size_t(index)]); },
          this)),
      empty_(emptyLabel(QStringLiteral("No hay archivos repetidos de más de 1 MB en tus carpetas."), this)) {
  column_->setEntrance(10);
  // Cards vary in height with their copy count, so each row's height comes from heightFor on the
  // matching group.
  column_->setRowHeights([this](int index) { return GroupCard::heightFor(groups_[std::size_t(index)]); });
  stack_->addWidget(column_);
  stack_->addWidget(empty_);
  connect(&session_, &kit::ClutterSession::changed, this, &DuplicateList::refresh);
  refresh();
}

void DuplicateList::refresh() {
  // With no duplicates report, the list is empty and shows the empty words.
  std::vector<kit::DupGroup> shown = session_.duplicates() ? session_.duplicates()->groups : std::vector<kit::DupGroup>{};
  // The words come in before the rows go: the focus on a copy goes straight
  // to them.
  if (shown.empty()) design::showStackPage(stack_, empty_);
  column_->follow(groups_, std::move(shown));
  if (!groups_.empty()) design::showStackPage(stack_, column_);
}

}  // namespace sorvel::clutter
