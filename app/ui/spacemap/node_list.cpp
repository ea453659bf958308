#include "ui/spacemap/node_list.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <utility>

#include "kit/core/byte_format.h"
#include "kit/spacemap/sunburst_geometry.h"
#include "ui/design/choreography.h"
#include "ui/design/drawing.h"
#include "ui/design/kit_type.h"
#include "ui/design/keyed_rows.h"
#include "ui/design/row_focus.h"
#include "ui/design/scrolling.h"
#include "ui/design/tokens.h"

namespace sorvel::spacemap {

namespace {
using design::KitText;
using design::KitType;

QString selectedLine(const QString& size) { return QStringLiteral("%1 seleccionados").arg(size); }

// The widest ticked size the header can read: three figures, or two and a
// decimal, all in the widest digit, before the widest unit.
int widestSelectedWidth() {
  static const int width = [] {
    const QFontMetricsF metrics(design::kitFont(KitType::label));
    QChar digit = u'0';
    for (char16_t d = u'1'; d <= u'9'; ++d)
      if (metrics.horizontalAdvance(QChar(d)) > metrics.horizontalAdvance(digit)) digit = QChar(d);
    double most = 0;
    for (const QString& value : {QString(3, digit), QString(2, digit) + QLatin1Char(',') + digit}) {
      for (const char* unit : {"B", "KB", "MB", "GB", "TB"}) {
        const KitText line(selectedLine(value + QLatin1Char(' ') + QLatin1String(unit)), KitType::label);
        most = std::max(most, line.width());
      }
    }
    return static_cast<int>(std::ceil(most));
  }();
  return width;
}

QString title(const kit::LensNode& child) {
  if (!child.isOther()) return child.name;
  return QStringLiteral("Otros (%1)").arg(kit::ByteFormat::count(static_cast<std::int64_t>(*child.otherCount)));
}
}  // namespace

QColor rowColor(const kit::LensNode& child, std::size_t index) {
  if (child.isOther()) return design::white(NodeList::otherOpacity);
  return QColor::fromRgb(kit::sunburstColor(child, index));
}

// ---- Row parts ------------------------------------------------------------------

RowButton::RowButton(const QString& title, const QString& size, double share, QColor color, QWidget* parent)
    : KitButton(parent), size_(size), share_(share), color_(color) {
  setText(title);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize RowButton::sizeHint() const {
  const KitText name(text(), KitType::label);
  return {static_cast<int>(std::ceil(name.width() + 80)),
          static_cast<int>(std::ceil(name.height() + spacing + barHeight))};
}

QSize RowButton::minimumSizeHint() const { return {80, sizeHint().height()}; }

double RowButton::barWidth() const { return std::max(barHeight, std::clamp(share_, 0.0, 1.0) * width()); }

void RowButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const KitText sizeText(size_, KitType::label);
  const double nameRoom = std::max(0.0, width() - sizeText.width() - 8);
  const KitText name = design::fittedText(text(), KitType::label, nameRoom);
  p.setPen(design::Ink::textPrimary);
  name.draw(p, QPointF(0, name.ascent()));
  p.setPen(design::Ink::textSecondary);
  sizeText.draw(p, QPointF(width() - sizeText.width(), sizeText.ascent()));

  QColor bar = color_;
  bar.setAlphaF(bar.alphaF() * static_cast<float>(NodeList::barOpacity));
  const double top = name.height() + spacing;
  p.fillPath(design::capsule(QRectF(0, top, barWidth(), barHeight)), bar);
}

NodeRow::NodeRow(const kit::LensNode& child, std::size_t index, const kit::LensNode& parent, QWidget* parentWidget)
    : QWidget(parentWidget), color_(rowColor(child, index)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, padding, 0, padding);
  row->setSpacing(spacing);
  tick_ = new design::RoundCheckbox(QString(), design::WorldPalette::spacemap, this);
  tick_->setAccessibleName(child.name);
  tick_->setEnabled(!child.isOther());
  row->addWidget(tick_, 0, Qt::AlignVCenter);
  dot_ = new QWidget(this);  // the dot's place; the row paints it
  dot_->setFixedSize(static_cast<int>(dotSize), static_cast<int>(dotSize));
  row->addWidget(dot_, 0, Qt::AlignVCenter);
  button_ = new RowButton(title(child), kit::ByteFormat::string(child.bytes),
                          kit::sunburstShare(child.bytes, parent.bytes), color_, this);
  button_->setEnabled(child.isDir && !child.isOther());
  row->addWidget(button_, 1, Qt::AlignVCenter);
  connect(tick_, &QAbstractButton::clicked, this, [this] { emit toggleRequested(); });
  connect(button_, &QAbstractButton::clicked, this, [this] { emit openRequested(); });
}

void NodeRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(color_);
  p.drawEllipse(QRectF(dot_->geometry()));
}

// ---- The list -------------------------------------------------------------------------

NodeList::NodeList(QWidget* parent) : SurfaceFrame(radius, parent) {
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(padding, padding, padding, padding);
  column_->setSpacing(spacing);

  head_ = new QHBoxLayout();
  header_ = new design::LineText(QString(), KitType::label, design::Ink::textSecondary, Qt::ElideRight, this);
  selected_ = new design::LineText(QString(), KitType::label, design::Ink::textPrimary, Qt::ElideRight, this);
  selected_->hide();
  head_->addWidget(header_);
  head_->addStretch(1);
  head_->addWidget(selected_);
  column_->addLayout(head_);

  scroll_ = new QScrollArea(this);
  design::makeClear(scroll_);
  scroll_->setAttribute(Qt::WA_TranslucentBackground);
  rowsBox_ = new QWidget();
  rowsLayout_ = new QVBoxLayout(rowsBox_);
  rowsLayout_->setContentsMargins(0, 0, 0, 0);
  rowsLayout_->setSpacing(0);
  rowsLayout_->addStretch(1);
  design::setClearWidget(scroll_, rowsBox_);
  column_->addWidget(scroll_, 1);
}

QString NodeList::headerText() const { return header_->text(); }
QString NodeList::selectedText() const { return selected_->isVisibleTo(this) ? selected_->text() : QString(); }

int NodeList::wholeWidth() const {
  const QMargins margins = column_->contentsMargins();
  return margins.left() + header_->sizeHint().width() + head_->spacing() +
         std::max(widestSelectedWidth(), selected_->sizeHint().width()) + margins.right();
}

QList<NodeRow*> NodeList::rows() const { return rowsBox_->findChildren<NodeRow*>(Qt::FindDirectChildrenOnly); }

void NodeList::setNode(const kit::LensNode& node) {
  const std::shared_ptr<const kit::LensNode> before = std::exchange(node_, std::make_shared<const kit::LensNode>(node));
  header_->setText(QStringLiteral("%1 elementos · %2")
                       .arg(kit::ByteFormat::count(node_->children.size()), kit::ByteFormat::string(node_->bytes)));
  // The rows are known by their children; the new ones come in under the
  // old, which then go.
  std::vector<design::KeyedRow> old;
  const QList<NodeRow*> oldRows = rows();
  for (qsizetype i = 0; before && i < oldRows.size() && static_cast<std::size_t>(i) < before->children.size(); ++i)
    old.push_back({before->children[static_cast<std::size_t>(i)].id(), oldRows[i]});
  std::vector<design::KeyedRow> made;
  for (std::size_t i = 0; i < node_->children.size(); ++i) {
    const kit::LensNode& child = node_->children[i];
    auto* row = new NodeRow(child, i, *node_, rowsBox_);
    row->tick()->setChecked(selection_.contains(child.path));
    rowsLayout_->insertWidget(rowsLayout_->count() - 1, row);
    row->show();
    connect(row, &NodeRow::toggleRequested, this, [this, &child] { emit toggleRequested(child); });
    connect(row, &NodeRow::openRequested, this, [this, &child] { emit openRequested(child); });
    design::staggerIn(row, static_cast<int>(std::min<std::size_t>(i, lastStaggered)));
    made.push_back({child.id(), row});
  }
  // The same folder measured again keeps the focus with its child, else
  // the one now in its place; in another folder a keyboard user goes on
  // from its first row.
  const bool sameFolder = before && before->path == node_->path;
  QWidget* firstRow = made.empty() ? nullptr : design::entryStop(made.front().row);
  design::replaceRows(old, made, sameFolder || !firstRow ? header_ : firstRow,
                      sameFolder ? design::Gone::toNeighbour : design::Gone::toFallback);
}

void NodeList::setSelection(const QSet<QString>& selection, std::uint64_t selectedBytes) {
  selection_ = selection;
  if (node_) {
    const auto rowList = rows();
    for (qsizetype i = 0; i < rowList.size() && static_cast<std::size_t>(i) < node_->children.size(); ++i) {
      QSignalBlocker quiet(rowList[i]->tick());
      rowList[i]->tick()->setChecked(selection.contains(node_->children[static_cast<std::size_t>(i)].path));
    }
  }
  selected_->setText(selectedLine(kit::ByteFormat::string(selectedBytes)));
  selected_->setVisible(selectedBytes > 0);
}

void NodeList::setLastTrash(const std::optional<kit::TrashReport>& report) {
  delete notice_;
  notice_ = nullptr;
  if (!report) return;
  QString text = QStringLiteral("A la Papelera: %1").arg(kit::ByteFormat::string(report->freedBytes));
  if (!report->failures.empty()) {
    text += QStringLiteral(" · %1 no se pudieron mover").arg(kit::ByteFormat::count(report->failures.size()));
  }
  notice_ =
      new design::NoticeLine(text, report->failures.empty() ? design::Palette::healthGood : design::Ink::warning, this);
  column_->addWidget(notice_);
  notice_->show();
}

}  // namespace sorvel::spacemap

#include "moc_node_list.cpp"
