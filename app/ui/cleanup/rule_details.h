#pragma once
// The right side of the cleanup results: one rule in full (title, the bytes
// the clean would take from it, description, what holds it back and how to
// unblock it, where its files go) over the list of its items, each with its
// own box, so single files or folders can be left out of the clean.
//
// "Dar acceso" shows the disk-access card alone; "Cerrar <app>", shown
// where the session says the app closer reaches the application, asks it
// to quit through the closer and scans again once it has gone (or the wait
// has ended); without it the notice still says what holds the rule back.
// A row's menu shows the item in the file manager; the item itself is never
// opened. The menu opens by a right click, or by the menu key or Shift+F10
// while the row's tick holds the keyboard focus.
#include <QWidget>
#include <optional>
#include <vector>

#include "kit/core/engine_models.h"
#include "ui/design/line_text.h"

class QLabel;

namespace sorvel::kit {
class AppModel;
}

namespace sorvel::design {
class LinkButton;
class NoticeLine;
class RoundCheckbox;
}  // namespace sorvel::design

namespace sorvel::cleanup {


class ItemRow : public QWidget {
  Q_OBJECT
 public:
  ItemRow(kit::AppModel& model, kit::ScanItem item, const kit::RuleReport& rule, QWidget* parent = nullptr);
  const kit::ScanItem& item() const { return item_; }
  design::RoundCheckbox* checkbox() const { return checkbox_; }
  design::LineText* path() const { return path_; }
  // The position the row entered at: rows after the thirteenth share it.
  int entrance() const { return entrance_; }
  void setEntrance(int index);
  void refresh();
  // Shows the item in the file manager (the row's menu).
  void reveal() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // Pops the row's menu up at the `pointer`, else (asked for by a key)
  // under the tick with its entry chosen; false where no file can be shown
  // (the menu would be empty).
  bool openMenu(std::optional<QPoint> pointer);

  kit::AppModel& model_;
  kit::ScanItem item_;
  const kit::RuleReport& rule_;
  design::RoundCheckbox* checkbox_;
  design::LineText* path_;
  int entrance_ = 0;
};

class RuleDetailPanel : public QWidget {
  Q_OBJECT
 public:
  RuleDetailPanel(kit::AppModel& model, kit::RuleReport rule, QWidget* parent = nullptr);
  const kit::RuleReport& rule() const { return rule_; }
  const std::vector<ItemRow*>& rows() const { return rows_; }
  QString selectedText() const;
  design::LinkButton* accessButton() const { return access_; }
  // "Cerrar <app>", while the panel offers it.
  design::LinkButton* closeButton() const;
  // The line under a cut list, or empty.
  QString remainder() const;

 private:
  void refresh();

  kit::AppModel& model_;
  kit::RuleReport rule_;
  QLabel* selected_;
  design::LinkButton* access_ = nullptr;
  design::LinkButton* close_ = nullptr;
  QLabel* remainder_ = nullptr;
  std::vector<ItemRow*> rows_;
};

}  // namespace sorvel::cleanup
