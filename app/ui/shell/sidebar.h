#pragma once
// The sidebar: the application's mark and name, one row per module in the
// module list's order (clicked, Ctrl+key, or Up/Down without wrapping), an
// activity badge on a row's icon, and the health pill at the bottom. The
// selection highlight travels from row to row.
//
// It owns no state of the application: the main window tells it the
// selection, the health and the badges, and hears `selected` when the user
// picks a module. Where the desktop has no global menu the main window gives
// it the application menu, offered by a right click (or the menu key) on the
// header, the mark and name above the rows.
#include <QHash>
#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <optional>
#include <vector>

#include "kit/core/engine_models.h"
#include "kit/core/module.h"
#include "kit/shell/page_stage.h"
#include "ui/design/controls.h"
#include "ui/design/motion.h"

namespace sorvel::shell {

// The health pill: a dot in the status colour and "Salud: <word>".
class HealthPill : public QWidget, public design::KitAccessible {
  Q_OBJECT
 public:
  explicit HealthPill(QWidget* parent = nullptr);
  void setStatus(std::optional<kit::HealthStatus> status);
  QString text() const;
  QColor dotColor() const;
  QSize sizeHint() const override;
  QAccessible::Role accessibleRole() const override { return QAccessible::StaticText; }
  QString accessibleText() const override { return text(); }

  static constexpr int height = 28;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::optional<kit::HealthStatus> status_;
};

// One module row: the module's artwork at 28 with its badge on the icon's
// corner, then the title.
class SidebarRow : public design::KitButton {
  Q_OBJECT
 public:
  SidebarRow(kit::Module module, QWidget* parent = nullptr);
  kit::Module module() const { return module_; }
  void setSelectedRow(bool selected);
  bool selectedRow() const { return selected_; }
  void setBadge(std::optional<kit::SidebarBadge> badge);
  const std::optional<kit::SidebarBadge>& badge() const { return badge_; }
  // The icon's frame in the row and the badge's centre (the icon's top-right corner).
  QRectF iconRect() const;
  // The arc the busy badge draws, as a fraction of the circle (progress
  // clamped to 0.04 … 1; 0.3 for the spinner).
  static double badgeArc(const kit::SidebarBadge& badge);
  // Degrees the spinner has turned at wall-clock time `seconds`.
  static double spinnerAngle(double seconds);
  QString accessibleText() const override { return text(); }
  QString accessibleValue() const override;

  static constexpr int rowHeight = 40;
  static constexpr int iconSize = 28;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // Room around the icon for the artwork's overhang and glow.
  static constexpr double artMargin = 8;

  kit::Module module_;
  bool selected_ = false;
  std::optional<kit::SidebarBadge> badge_;
  QImage art_;  // the module's artwork as drawn, kept between repaints
  qint64 artKey_ = 0;
};

class Sidebar : public QWidget {
  Q_OBJECT
 public:
  explicit Sidebar(QWidget* parent = nullptr);

  kit::Module selection() const { return selection_; }
  void setSelection(kit::Module module);
  void setHealth(std::optional<kit::HealthStatus> status);
  void setBadges(const QHash<kit::Module, kit::SidebarBadge>& badges);
  // Up (-1) or down (+1) one row, without wrapping; emits `selected`.
  void step(int delta);

  SidebarRow* row(kit::Module module) const;
  HealthPill* healthPill() const { return pill_; }
  // The header's menu; none offers nothing.
  void setHeaderMenu(QMenu* menu) { headerMenu_ = menu; }
  QMenu* headerMenu() const { return headerMenu_; }
  // The header: the column's width above the first row.
  static QRect headerRect();
  // Whether the spinner's timer runs (a busy badge without progress, the
  // window active, motion not reduced).
  bool spinning() const { return spinner_.isActive(); }
  // Frames drawn per second at most by the spinner.
  static constexpr int spinnerFps = 30;

  static constexpr int width = 232;

 signals:
  void selected(kit::Module module);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void updateSpinner();
  double highlightTarget() const;

  kit::Module selection_ = kit::Module::tuneup;
  std::vector<SidebarRow*> rows_;
  HealthPill* pill_;
  design::AnimatedValue highlightY_;
  QTimer spinner_;
  QPointer<QMenu> headerMenu_;
};

}  // namespace sorvel::shell
