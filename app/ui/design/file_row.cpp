#include "ui/design/file_row.h"

#include <QPainter>

#include "kit/core/byte_format.h"
#include "kit/core/file_reveal.h"
#include "ui/design/file_icons.h"
#include "ui/design/kit_type.h"
#include "ui/design/surface.h"

namespace sorvel::design {

FileRow::FileRow(const WorldColors& world, Qt::TextElideMode metaCut, QWidget* parent)
    : QWidget(parent),
      metaCut_(metaCut),
      checkbox_(new RoundCheckbox(QString(), world, this)),
      reveal_(new RevealButton(this, [this] { return hover_.value(); })) {
  installKitAccessibility();
  setMouseTracking(true);
  connect(checkbox_, &QAbstractButton::clicked, this, [this] { emit tickClicked(file_.path); });
  connect(reveal_, &QAbstractButton::clicked, this, [this] { kit::FileRevealer::shared().reveal(file_.path); });
}

void FileRow::setFile(File file) {
  file_ = std::move(file);
  setReaderName(this, file_.name + QStringLiteral(", ") + file_.meta + QStringLiteral(", ") +
                          kit::ByteFormat::string(file_.bytes));
  setReaderName(checkbox_, file_.name);
  nameItemAction(reveal_, file_.name);
  checkbox_->setChecked(file_.ticked);
  update();
}

void FileRow::resizeEvent(QResizeEvent*) {
  const double mark = RoundCheckbox::markSize;
  checkbox_->setGeometry(QRectF(padding, (height - mark) / 2, mark, mark).toRect());
  reveal_->setGeometry(QRectF(width() - padding - revealSize, (height - revealSize) / 2, revealSize, revealSize).toRect());
}

void FileRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF card(rect());
  paintSurfaceFill(p, card, false, hover_.value(), radius);
  const QRectF icon(padding + RoundCheckbox::markSize + spacing, (height - iconSize) / 2, iconSize, iconSize);
  p.drawPixmap(icon, FileIcons::shared().icon(file_.name, int(iconSize), devicePixelRatioF()), QRectF());

  const KitText size(kit::ByteFormat::string(file_.bytes), KitType::label);
  const double sizeLeft = reveal_->geometry().left() - spacing - size.width();
  const double left = icon.right() + spacing;
  const double room = std::max(0.0, sizeLeft - spacing - left);
  const KitText name = fittedText(file_.name, KitType::label, room);
  const KitText meta = fittedText(file_.meta, KitType::meta, room, metaCut_);
  const double top = (height - (name.height() + nameGap + meta.height())) / 2;
  p.setPen(Ink::textPrimary);
  name.draw(p, {left, top + name.ascent()});
  p.setPen(Ink::textTertiary);
  meta.draw(p, {left, top + name.height() + nameGap + meta.ascent()});
  p.setPen(Ink::textSecondary);
  size.draw(p, {sizeLeft, (height - size.height()) / 2 + size.ascent()});
  paintSurfaceStroke(p, card, false, radius);
}

void FileRow::enterEvent(QEnterEvent*) { setHovering(true); }
void FileRow::leaveEvent(QEvent*) { setHovering(false); }

void FileRow::setHovering(bool hovering) {
  if (hovering_ == hovering) return;
  hovering_ = hovering;
  animateOrJump(hover_, hovering ? 1 : 0, Motion::hover);
  reveal_->rowHoverChanged();
}

}  // namespace sorvel::design

#include "moc_file_row.cpp"
