#pragma once
// The list of downloaded copies the cloud page offers to free: one file row
// (design::FileRow: its tick, type icon, name over its provider line, size
// and magnifier) per file of the chosen provider (all of them under
// "Todas"), largest first, built only while in view; or one line saying
// there is nothing big to free.
#include <QLabel>
#include <QStackedLayout>
#include <QWidget>

#include "kit/cloud/cloud_session.h"
#include "ui/design/virtual_column.h"

namespace sorvel::cloud {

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
