#pragma once
// The list of downloaded copies the cloud page offers to free: one row per
// file of the chosen provider (all of them under "Todas"), largest first,
// built only while in view; or one line saying there is nothing big to free.
#include <QLabel>
#include <QStackedLayout>
#include <QWidget>

#include "kit/cloud/cloud_session.h"
#include "ui/design/accessibility.h"
#include "ui/design/controls.h"
#include "ui/design/motion.h"
#include "ui/design/reveal_button.h"
#include "ui/design/virtual_column.h"

namespace sorvel::cloud {

// One file: its tick, its type icon, its name and provider line, its size,
// and a magnifier that reveals it in the file manager, seen only while the
// pointer is over the row (it keeps its place either way).
class CloudFileRow : public QWidget, public design::KitAccessible {
  Q_OBJECT
 public:
  CloudFileRow(kit::CloudSession& session, QWidget* parent = nullptr);
  void setFile(const kit::CloudFile& file);
  const kit::CloudFile& file() const { return file_; }
  bool hovering() const { return hovering_; }
  design::RoundCheckbox* checkbox() const { return checkbox_; }
  design::RevealButton* revealButton() const { return reveal_; }
  // What the row shows under the name.
  const QString& meta() const { return meta_; }

  QAccessible::Role accessibleRole() const override { return QAccessible::ListItem; }
  QString accessibleText() const override;

  static constexpr int height = 56;
  static constexpr double padding = 12;
  static constexpr double spacing = 12;
  static constexpr double radius = 14;
  static constexpr double iconSize = 32;
  static constexpr double revealSize = 20;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void setHovering(bool hovering);
  QRectF iconRect() const;
  QRectF textRect() const;

  kit::CloudSession& session_;
  kit::CloudFile file_;
  QString meta_;
  bool hovering_ = false;
  // 0 at rest, 1 hovered: the surface and the magnifier follow it.
  design::AnimatedValue hover_{0, [this] {
    update();
    reveal_->update();
  }};
  design::RoundCheckbox* checkbox_;
  design::RevealButton* reveal_;
};

class CloudFileList : public QWidget {
  Q_OBJECT
 public:
  explicit CloudFileList(kit::CloudSession& session, QWidget* parent = nullptr);
  design::VirtualColumn* column() const { return column_; }
  QLabel* emptyText() const { return empty_; }
  bool showsEmptyText() const { return stack_->currentWidget() == emptyPage_; }

  static constexpr int rowSpacing = 8;
  static constexpr int bottomPadding = 16;

 private:
  void refresh();

  kit::CloudSession& session_;
  std::vector<kit::CloudFile> files_;
  QStackedLayout* stack_;
  design::VirtualColumn* column_;
  QWidget* emptyPage_;
  QLabel* empty_;
};

}  // namespace sorvel::cloud
