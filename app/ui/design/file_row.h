#pragma once
// One file of a list of files to tick (Desorden's large files, Nube's
// downloaded copies): its tick, the icon of its type, its name over a line
// about it, its size, and the magnifier that shows it in the file manager,
// seen only while the pointer is over the row (it keeps its place either
// way). The row lies on the card surface, which lights up under the pointer.
//
// A list made as it scrolls shows many files in turn in one row (`setFile`):
// the row, its tick and its magnifier are named after the file it shows now,
// and a reader is told whenever that is another (accessibility.h), so each
// is heard under its own file. The row shows the file's tick as it is given;
// a click on the tick asks the list to toggle the file (`tickClicked`), and
// a click on the magnifier shows the file in the file manager.
#include <QWidget>
#include <cstdint>

#include "ui/design/accessibility.h"
#include "ui/design/controls.h"
#include "ui/design/motion.h"
#include "ui/design/reveal_button.h"
#include "ui/design/tokens.h"

namespace sorvel::design {

class FileRow : public QWidget, public KitAccessible {
  Q_OBJECT
 public:
  // What the row shows of a file.
  struct File {
    QString path;
    QString name;
    QString meta;  // the line under the name
    std::uint64_t bytes = 0;
    bool ticked = false;
  };

  // Its tick in the colours of `world`; a line about the file too long for
  // its room is cut as `metaCut` says (a path in its middle).
  FileRow(const WorldColors& world, Qt::TextElideMode metaCut, QWidget* parent = nullptr);
  void setFile(File file);
  const File& file() const { return file_; }
  bool hovering() const { return hovering_; }
  RoundCheckbox* checkbox() const { return checkbox_; }
  RevealButton* revealButton() const { return reveal_; }
  QAccessible::Role accessibleRole() const override { return QAccessible::ListItem; }

  static constexpr int height = 56;
  static constexpr double padding = 12, spacing = 12, radius = 14, iconSize = 32, revealSize = 20, nameGap = 2;

 signals:
  // The tick was clicked: its file is to be ticked or unticked.
  void tickClicked(const QString& path);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void setHovering(bool hovering);

  Qt::TextElideMode metaCut_;
  File file_;
  bool hovering_ = false;
  // 0 at rest, 1 hovered: the surface and the magnifier follow it.
  AnimatedValue hover_{0, [this] {
    update();
    reveal_->update();
  }};
  RoundCheckbox* checkbox_;
  RevealButton* reveal_;
};

}  // namespace sorvel::design
