#pragma once
// The widget's four detail pages: memory and processor (figure card,
// history, the memory bar and the busiest applications), disk (free space,
// the big home folders, "Liberar espacio con Sorvel") and devices (one card
// per external volume with "Expulsar"). Each reads the widget model on every
// change; rows and cards stay with their process, folder or volume from
// sample to sample. The rows and cards a page opens with enter one after
// another; one new to a page on screen (a disk connected meanwhile) shows
// at once.
//
// A sample moves the memory and processor pages on one spring: the figure
// rolls, the process rows' figures roll and their bars spring, and a row
// whose process changed place glides there. On the disk page the free space
// rolls, and the home folders' sizes roll in as they are measured, their
// bars spring and the rows glide into their final order on a softer spring.
#include <QWidget>

#include "kit/monitor/widget_model.h"
#include "ui/design/notice_line.h"
#include "ui/widget/widget_parts.h"

class QVBoxLayout;

namespace sorvel::widget {

// A detail page: the header, the page's content, the model's message at the foot.
class DetailPage : public QWidget {
  Q_OBJECT
 public:
  DetailHeader* header() const { return header_; }
  design::NoticeLine* notice() const { return notice_; }
  virtual void refresh() = 0;

 signals:
  void back();

 protected:
  DetailPage(kit::WidgetModel& widget, const QString& title, QWidget* parent);
  // Adds the message line at the foot, after a flexible space.
  void finish(QWidget* hint = nullptr);
  void refreshNotice(bool hintAllowed);

  kit::WidgetModel& widget_;
  QVBoxLayout* column_;
  DetailHeader* header_;
  design::NoticeLine* notice_ = nullptr;
  QWidget* hint_ = nullptr;
};

// The stacked memory bar and its legend.
class MemoryBar : public QWidget {
  Q_OBJECT
 public:
  explicit MemoryBar(QWidget* parent = nullptr);
  void setMemory(const kit::MemoryStats& memory);
  // The drawn segments' widths now, in order.
  std::vector<double> segmentWidths() const;
  QRectF barRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void hideEvent(QHideEvent*) override { progress_.finish(); }

 private:
  std::vector<kit::WidgetTexts::MemoryKind> kinds_;
  std::vector<QLabel*> figures_;
  design::AnimatedValue progress_;  // 0 → 1 from the old fractions to the new
  std::vector<double> from_, to_;
};

class MemoryDetail : public DetailPage {
  Q_OBJECT
 public:
  MemoryDetail(kit::WidgetModel& widget, QWidget* parent = nullptr);
  void refresh() override;
  ProcessList* list() const { return list_; }
  RollingLabel* figure() const { return figure_; }

 private:
  QWidget* card_;
  RollingLabel* figure_;
  QLabel* of_;
  MemoryBar* bar_;
  Sparkline* line_;
  ProcessList* list_;
};

class CPUDetail : public DetailPage {
  Q_OBJECT
 public:
  CPUDetail(kit::WidgetModel& widget, QWidget* parent = nullptr);
  void refresh() override;
  ProcessList* list() const { return list_; }

 private:
  QWidget* card_;
  RollingLabel* figure_;
  QLabel* thermal_;
  Sparkline* line_;
  ProcessList* list_;
};

class DiskDetail : public DetailPage {
  Q_OBJECT
 public:
  DiskDetail(kit::WidgetModel& widget, QWidget* parent = nullptr);
  void refresh() override;
  // The folder rows shown now, in order.
  std::vector<QWidget*> folderRows() const;
  TileButton* measureButton() const { return measure_; }
  design::PillButton* freeButton() const { return free_; }

 signals:
  void freeSpace();

 private:
  class FolderRow;
  void refreshFolders();

  QWidget* card_;
  RollingLabel* available_;
  QLabel* total_;
  LevelBar* bar_;
  design::SurfaceFrame* folders_;
  QVBoxLayout* folderLayout_;
  QLabel* invitation_;
  TileButton* measure_;
  std::vector<FolderRow*> rows_;  // in the list's order
  design::PillButton* free_;
};

class DevicesDetail : public DetailPage {
  Q_OBJECT
 public:
  DevicesDetail(kit::WidgetModel& widget, QWidget* parent = nullptr);
  void refresh() override;
  // The volume cards, in the list's order.
  std::vector<QWidget*> cards() const;
  QWidget* emptyState() const { return empty_; }

 private:
  class VolumeCard;
  QWidget* empty_;
  QWidget* list_;
  QVBoxLayout* listLayout_;
  std::vector<VolumeCard*> cards_;
  design::ListEntrance* entrance_;
};

}  // namespace sorvel::widget
