#pragma once
// The clutter module's results: the bytes ticked for the Trash, the pills
// that switch between the large files and the copies, and the list of the
// chosen tab. Every tick, chip and switch edits the clutter session; the
// action orb moves the ticked paths.
#include <QLabel>
#include <QPointer>
#include <QStackedLayout>
#include <QWidget>

#include "kit/clutter/clutter_session.h"
#include "ui/design/accessibility.h"
#include "ui/design/controls.h"
#include "ui/design/figures.h"
#include "ui/design/motion.h"
#include "ui/design/segmented_pills.h"
#include "ui/design/virtual_column.h"

class QVBoxLayout;

namespace sorvel::clutter {

// A small switch after its label, tinted with the module's colour.
class LabelledSwitch : public design::KitButton {
  Q_OBJECT
 public:
  LabelledSwitch(const QString& label, const design::WorldColors& world, QWidget* parent = nullptr);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }
  QAccessible::Role accessibleRole() const override { return QAccessible::CheckBox; }
  QString accessibleValue() const override;
  // The switch's track.
  design::FocusRing focusRing() const override;

  static constexpr double trackWidth = 32, trackHeight = 18, gap = 8;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void checkStateSet() override;

 private:
  design::WorldColors world_;
};

// A kind chip of the large list. Its look turns to the active one, or back,
// on a spring (at once when motion is reduced or the chip is not shown).
class Chip : public design::KitButton {
  Q_OBJECT
 public:
  Chip(const QString& title, QWidget* parent = nullptr);
  void setActive(bool active);
  bool active() const { return active_; }
  // How far the look has come to the active one: 0 resting, 1 active.
  double activeLook() const { return look_.value(); }
  QSize sizeHint() const override;
  QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
  bool accessibleSelected() const override { return active_; }
  design::FocusRing focusRing() const override;

  static constexpr double height = 28, padding = 12;
  static const design::Animation tap;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool active_ = false;
  design::AnimatedValue look_{0, [this] { update(); }};
};

class LargeList : public QWidget {
  Q_OBJECT
 public:
  explicit LargeList(kit::ClutterSession& session, QWidget* parent = nullptr);
  // The kinds found in the report (all files), in the kinds' order.
  static std::vector<kit::LargeFile::Kind> kinds(const kit::ClutterSession& session);
  static QString kindTitle(kit::LargeFile::Kind kind);
  // What a file's row says under its name: "Sin abrir desde <relative
  // date>", or the path of a file without dates.
  static QString metaText(const kit::LargeFile& file);
  const std::vector<Chip*>& chips() const { return chips_; }
  LabelledSwitch* oldSwitch() const { return switch_; }
  design::VirtualColumn* column() const { return column_; }
  QLabel* emptyText() const { return empty_; }
  bool showsEmptyText() const { return stack_->currentWidget() == empty_; }

 private:
  void refresh();

  kit::ClutterSession& session_;
  std::vector<kit::LargeFile> files_;
  std::vector<Chip*> chips_;  // "Todos", then one per kind
  std::vector<std::optional<kit::LargeFile::Kind>> chipKinds_;
  LabelledSwitch* switch_;
  QStackedLayout* stack_;
  design::VirtualColumn* column_;
  QLabel* empty_;
};

// One group of identical files: the first file's icon and name, the
// "<k> copias de <size> · <wasted> recuperables" line, and a row per copy
// with its tick, its path and "Se queda" on the kept one. Shown for another
// group, the card and its ticks are named after it (a reader is told).
class GroupCard : public QWidget, public design::KitAccessible {
  Q_OBJECT
 public:
  explicit GroupCard(kit::ClutterSession& session, QWidget* parent = nullptr);
  void setGroup(const kit::DupGroup& group);
  const kit::DupGroup& group() const { return group_; }
  const std::vector<design::RoundCheckbox*>& checkboxes() const { return boxes_; }
  QString caption() const;
  QAccessible::Role accessibleRole() const override { return QAccessible::ListItem; }
  // The rect of the "Se queda" badge of copy `index` (empty when not kept).
  QRectF badgeRect(int index) const;

  static int heightFor(const kit::DupGroup& group);
  static constexpr double padding = 16, spacing = 8, radius = 18, iconSize = 32, rowHeight = 20, badgeHeight = 20;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  double rowTop(int index) const;

  kit::ClutterSession& session_;
  kit::DupGroup group_;
  std::vector<design::RoundCheckbox*> boxes_;
};

class DuplicateList : public QWidget {
  Q_OBJECT
 public:
  explicit DuplicateList(kit::ClutterSession& session, QWidget* parent = nullptr);
  design::VirtualColumn* column() const { return column_; }
  QLabel* emptyText() const { return empty_; }
  bool showsEmptyText() const { return stack_->currentWidget() == empty_; }

 private:
  void refresh();

  kit::ClutterSession& session_;
  std::vector<kit::DupGroup> groups_;
  QStackedLayout* stack_;
  design::VirtualColumn* column_;
  QLabel* empty_;
};

class ClutterResults : public QWidget {
  Q_OBJECT
 public:
  explicit ClutterResults(kit::ClutterSession& session, QWidget* parent = nullptr);
  design::BigNumber* figure() const { return figure_; }
  design::SegmentedPills<kit::ClutterTab>* pills() const { return pills_; }
  // The list of the current tab.
  QWidget* list() const { return list_; }

  static constexpr int spacing = 16;

 private:
  void refresh();
  void showTab();

  kit::ClutterSession& session_;
  design::BigNumber* figure_;
  design::SegmentedPills<kit::ClutterTab>* pills_ = nullptr;
  QVBoxLayout* pillsColumn_;  // the pills, lowered to the figure's baseline
  QWidget* header_;
  QPointer<QWidget> list_;
  kit::ClutterTab shownTab_;
  std::pair<int, int> counts_{-1, -1};
};

}  // namespace sorvel::clutter
