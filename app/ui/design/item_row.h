#pragma once
// The keeping of a hand-made layout's items, for a layout that places them
// by a rule of its own (EvenRow, the breadcrumbs' row, automation's first
// row): its items in the order they were added, taken out when their
// widgets go, deleted with it. Its margins start at 0; the subclass says
// how it sizes and places them.
#include <QLayout>
#include <vector>

namespace sorvel::design {

class ItemRow : public QLayout {
 public:
  explicit ItemRow(int spacing, QWidget* parent = nullptr);
  ~ItemRow() override;

  void addItem(QLayoutItem* item) override;
  int count() const override { return static_cast<int>(items_.size()); }
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;

 protected:
  const std::vector<QLayoutItem*>& items() const { return items_; }

 private:
  std::vector<QLayoutItem*> items_;
};

}  // namespace sorvel::design
