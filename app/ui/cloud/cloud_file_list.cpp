#include "ui/cloud/cloud_file_list.h"

#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

#include "kit/core/byte_format.h"
#include "kit/core/file_reveal.h"
#include "ui/design/file_icons.h"
#include "ui/design/kit_icon.h"
#include "ui/design/kit_type.h"
#include "ui/design/leaving_focus.h"
#include "ui/design/reveal_button.h"
#include "ui/design/surface.h"

namespace sorvel::cloud {

namespace Ink = design::Ink;
using design::KitText;
using design::KitType;

namespace {

constexpr double nameGap = 2;

using design::fittedText;

// The row's tick, read by its file's name.
class FileCheckbox : public design::RoundCheckbox {
 public:
  explicit FileCheckbox(QWidget* parent) : RoundCheckbox(QString(), design::WorldPalette::cloud, parent) {}
  void setName(QString name) { name_ = std::move(name); }
  QString accessibleText() const override { return name_; }

 private:
  QString name_;
};

}  // namespace

CloudFileRow::CloudFileRow(kit::CloudSession& session, QWidget* parent)
    : QWidget(parent), session_(session), checkbox_(new FileCheckbox(this)),
      reveal_(new design::RevealButton(this, [this] { return hover_.value(); })) {
  design::installKitAccessibility();
  setMouseTracking(true);
  connect(checkbox_, &QAbstractButton::clicked, this, [this] { session_.toggle(file_.path); });
  connect(reveal_, &QAbstractButton::clicked, this, [this] { kit::FileRevealer::shared().reveal(file_.path); });
}

void CloudFileRow::setFile(const kit::CloudFile& file) {
  file_ = file;
  meta_ = session_.fileMeta(file_);
  static_cast<FileCheckbox*>(checkbox_)->setName(file_.name());
  design::nameItemAction(reveal_, file_.name());
  checkbox_->setChecked(session_.selection().contains(file_.path));
  update();
}

QString CloudFileRow::accessibleText() const {
  return file_.name() + QStringLiteral(", ") + meta_ + QStringLiteral(", ") + kit::ByteFormat::string(file_.bytes);
}

QRectF CloudFileRow::iconRect() const {
  return {padding + design::RoundCheckbox::markSize + spacing, (height - iconSize) / 2, iconSize, iconSize};
}

QRectF CloudFileRow::textRect() const {
  const double left = iconRect().right() + spacing;
  const double sizeWidth = KitText(kit::ByteFormat::string(file_.bytes), KitType::label).width();
  const double right = reveal_->geometry().left() - spacing - sizeWidth - spacing;
  return {left, 0, std::max(0.0, right - left), double(height)};
}

void CloudFileRow::resizeEvent(QResizeEvent*) {
  const double mark = design::RoundCheckbox::markSize;
  checkbox_->setGeometry(QRectF(padding, (height - mark) / 2, mark, mark).toRect());
  reveal_->setGeometry(
      QRectF(width() - padding - revealSize, (height - revealSize) / 2, revealSize, revealSize).toRect());
}

void CloudFileRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF card = QRectF(rect());
  design::paintSurfaceFill(p, card, false, hover_.value(), radius);

  const QRectF icon = iconRect();
  p.drawPixmap(icon, design::FileIcons::shared().icon(file_.name(), int(iconSize), devicePixelRatioF()), QRectF());

  const QRectF text = textRect();
  const KitText name = fittedText(file_.name(), KitType::label, text.width());
  const KitText meta = fittedText(meta_, KitType::meta, text.width());
  const double top = (height - (name.height() + nameGap + meta.height())) / 2;
  p.setPen(Ink::textPrimary);
  name.draw(p, {text.left(), top + name.ascent()});
  p.setPen(Ink::textTertiary);
  meta.draw(p, {text.left(), top + name.height() + nameGap + meta.ascent()});

  const KitText size(kit::ByteFormat::string(file_.bytes), KitType::label);
  p.setPen(Ink::textSecondary);
  size.draw(p, {reveal_->geometry().left() - spacing - size.width(), (height - size.height()) / 2 + size.ascent()});
  design::paintSurfaceStroke(p, card, false, radius);
}

void CloudFileRow::enterEvent(QEnterEvent*) { setHovering(true); }
void CloudFileRow::leaveEvent(QEvent*) { setHovering(false); }

void CloudFileRow::setHovering(bool hovering) {
  if (hovering_ == hovering) return;
  hovering_ = hovering;
  design::animateOrJump(hover_, hovering ? 1 : 0, design::Motion::hover);
  reveal_->rowHoverChanged();
}

CloudFileList::CloudFileList(kit::CloudSession& session, QWidget* parent)
    : QWidget(parent),
      session_(session),
      stack_(new QStackedLayout(this)),
      column_(new design::VirtualColumn(
          CloudFileRow::height, rowSpacing, bottomPadding,
          [this](QWidget* viewport) { return new CloudFileRow(session_, viewport); },
          [this](QWidget* row, int index) { static_cast<CloudFileRow*>(row)->setFile(files_[std::size_t(index)]); },
          this)),
      emptyPage_(new QWidget(this)),
      empty_(new QLabel(QStringLiteral("Nada descargado de más de 5 MB: tus nubes ya ocupan poco en este Mac."),
                        emptyPage_)) {
  design::styleLabel(empty_, KitType::meta, Ink::textTertiary);
  auto* emptyLayout = new QVBoxLayout(emptyPage_);
  emptyLayout->setContentsMargins(0, 0, 0, 0);
  emptyLayout->addWidget(empty_, 0, Qt::AlignTop | Qt::AlignLeft);
  emptyLayout->addStretch(1);
  stack_->addWidget(column_);
  stack_->addWidget(emptyPage_);
  connect(&session_, &kit::CloudSession::changed, this, &CloudFileList::refresh);
  refresh();
}

void CloudFileList::refresh() {
  column_->follow(files_, session_.visibleFiles());
  design::showStackPage(stack_, files_.empty() ? static_cast<QWidget*>(emptyPage_) : column_);
}

}  // namespace sorvel::cloud

#include "moc_cloud_file_list.cpp"
