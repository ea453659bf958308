#include "ui/spacemap/center_label.h"

#include <QPainter>
#include <cmath>

#include "kit/core/byte_format.h"
#include "ui/design/kit_type.h"
#include "ui/design/motion.h"
#include "ui/design/small_spinner.h"
#include "ui/design/tokens.h"

namespace sorvel::spacemap {

namespace {
using design::KitText;
using design::KitType;

struct Line {
  KitType type;
  QColor color;
};
const Line lineStyles[] = {{KitType::headline, design::Ink::textPrimary},
                           {KitType::meta, design::Ink::textSecondary},
                           {KitType::meta, design::Ink::textTertiary}};
}  // namespace

CenterLabel::CenterLabel(QWidget* parent)
    : QWidget(parent),
      size_(new design::RollingFigure(this, 0, [this] { update(); })),
      spinner_(new design::SmallSpinner(16, this)) {
  design::installKitAccessibility();
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_TranslucentBackground);
  spinner_->hide();
}

void CenterLabel::describe(const kit::LensNode& node, bool isRoot, bool loading) {
  const bool another = node.id() != nodeId_;
  const bool rolls = another && !loading && !loading_ && !lines_.isEmpty();
  nodeId_ = node.id();
  QStringList lines;
  if (!loading) {
    const auto bytes = static_cast<double>(node.bytes);
    // The pointer moving over one slice describes it again and again: a
    // roll under way goes on.
    if (rolls)
      size_->rollTo(bytes, roll);
    else if (loading_ || bytes != size_->target())
      size_->jumpTo(bytes);
    lines << kit::ByteFormat::string(node.bytes);
    lines << (node.isOther() ? QStringLiteral("%1 elementos más")
                                   .arg(kit::ByteFormat::count(static_cast<std::int64_t>(*node.otherCount)))
                             : node.name);
    if (!node.isOther() && !isRoot) lines << upHint;
  }
  spinner_->setVisible(loading);
  if (lines == lines_ && loading == loading_) return;
  lines_ = lines;
  loading_ = loading;
  update();
  design::announceChange(this);
}

void CenterLabel::setHole(double radius) {
  if (radius == hole_) return;
  hole_ = radius;
  update();
}

QString CenterLabel::shownSize() const { return kit::ByteFormat::string(design::figureBytes(size_->value())); }

QSize CenterLabel::sizeHint() const { return {static_cast<int>(nameWidth + 40), 80}; }

void CenterLabel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const QSize side = spinner_->sizeHint();
  spinner_->setGeometry(QRect(rect().center() - QPoint(side.width() / 2, side.height() / 2), side));
}

void CenterLabel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QPointF c = QRectF(rect()).center();
  if (loading_) return;  // only the spinner
  std::vector<KitText> texts;
  double height = 0;
  for (qsizetype i = 0; i < lines_.size(); ++i) {
    const Line& style = lineStyles[std::min<qsizetype>(i, 2)];
    texts.emplace_back(i == 0 ? shownSize() : lines_[i], style.type);
    height += texts.back().height() + (i > 0 ? spacing : 0);
  }
  double y = c.y() - height / 2;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) {
      y += spacing;
      // As wide as the hole where the line is farthest from its centre,
      // a little inside its edge for the glyphs that reach past their
      // advance.
      const double reach = std::max(std::abs(y - c.y()), std::abs(y + texts[i].height() - c.y()));
      const double edge = hole_ - holeInset;
      double room = i == 1 ? nameWidth : std::numeric_limits<double>::max();
      if (std::isfinite(hole_)) room = std::min(room, reach < edge ? 2 * std::sqrt(edge * edge - reach * reach) : 0);
      texts[i] = design::fittedText(lines_[static_cast<qsizetype>(i)], lineStyles[std::min<std::size_t>(i, 2)].type, room);
    }
    p.setPen(lineStyles[std::min<std::size_t>(i, 2)].color);
    texts[i].draw(p, QPointF(c.x() - texts[i].width() / 2, y + texts[i].ascent()));
    y += texts[i].height();
  }
}

}  // namespace sorvel::spacemap

#include "moc_center_label.cpp"
