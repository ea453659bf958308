#pragma once
// The sidebar: the application's mark and name, one row per module in the
// module list's order (clicked, Ctrl+key, or Up/Down without wrapping), an
// activity badge on a row's icon, and the health pill at the bottom. The
// selection highlight travels from row to row. The column is one stop of
// Tab: the focus it takes (by Tab, or by a click, which leaves it on the row
// clicked) stands on the chosen row, which a reader names, and moves with
// the selection; Tab goes on from there to the page's orb.
//
// It owns no state of the application: the main window tells it the
// selection, the health and the badges, and hears `selected` when the user
// picks a module. Where the desktop has no global menu the main window gives
// it the application menu, offered by a right click on the header, the mark
// and name above the rows, and by the menu key anywhere in the window.
#include <QHash>
#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QWidget>
#include <optional>
#include <vector>

#include "kit/core/engine_models.h"
#include "kit/core/module.h"
#include "kit/shell/page_stage.h"
#include "ui/design/controls.h"
#include "ui/design/live_clock.h"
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
// corner, then the title. Under the pointer (and while pressed) a row that
// is not the selected one fills with the hover surface, easing in and out
// over `Motion::hover`; with less motion the fill comes and goes at once.
//
// The badge comes in growing from 0.4 of its size while it fades in, and
// leaves the same way, on `Motion::press`; a busy badge's arc eases to a new
// progress over 0.25 s. Both happen at once under reduced motion, in a
// snapshot run and while the row is hidden. The mark reaches past the row's
// top, so the sidebar draws it over the rows (`paintBadge`).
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
  // To assistive technology a row is a page tab: the one shown is
  // selected, and its badge's word ("Trabajando") is its description.
  QAccessible::Role accessibleRole() const override { return QAccessible::PageTab; }
  QString accessibleText() const override { return text(); }
  QString accessibleValue() const override;
  QString accessibleDescription() const override;
  bool accessibleSelected() const override { return selected_; }

  // How much of the hover fill is drawn now: 0 none … 1 full.
  double hoverFill() const;
  // The row's rounded rectangle, over the selection highlight.
  design::FocusRing focusRing() const override;

  // The mark as drawn now: 0 gone … 1 shown (its opacity, and its scale
  // from 0.4), and the arc of a busy mark on its way to the progress.
  double badgePresence() const { return presence_.value(); }
  double shownArc() const { return arc_.value(); }
  // Whether a mark is drawn (one that leaves is drawn until it has gone).
  bool drawsBadge() const { return drawn_.has_value() && presence_.value() > 0; }
  // Draws the mark centred on `corner` (the icon's corner where the painter
  // is); a spinner stands at its turn for `wallSeconds`.
  void paintBadge(QPainter& painter, QPointF corner, double wallSeconds) const;
  // The module's artwork as a row draws it, in device pixels at `ratio`.
  static QImage artPicture(kit::Module module, double ratio);

  static constexpr int rowHeight = 40;
  static constexpr int iconSize = 28;
  // The busy mark's disc; its ring and arc stroke the disc's own outline.
  static constexpr double badgeDisc = 12;
  static constexpr double badgeLine = 2;

 signals:
  // The mark's look changed: it has to be drawn again.
  void badgeRedraw();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void lookChanged() override;

 private:
  // Room around the icon for the artwork's overhang and glow.
  static constexpr double artMargin = 8;

  // Animates, or jumps where nothing may be seen moving.
  void moveTo(design::AnimatedValue& value, double target, const design::Animation& animation);

  kit::Module module_;
  bool selected_ = false;
  std::optional<kit::SidebarBadge> badge_;
  std::optional<kit::SidebarBadge> drawn_;  // the mark drawn: the last badge while it leaves
  design::AnimatedValue presence_;
  design::AnimatedValue arc_;
  design::AnimatedValue hover_;  // 0 at rest, 1 under the pointer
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
  // Opens the header's menu under the application's name, as the menu key
  // does; false when there is none.
  bool popupHeaderMenu();
  // The header: the column's width above the first row.
  static QRect headerRect();
  // Whether the spinner turns (a busy badge without progress, the sidebar
  // shown, the window active, motion not reduced, no snapshot run): its
  // clock follows each of these as it changes.
  bool spinning() const;
  // Frames drawn per second at most by the spinner.
  static constexpr int spinnerFps = 1000 / design::LiveClock::tickMilliseconds;

  static constexpr int width = 232;

 signals:
  void selected(kit::Module module);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void updateSpinner();
  double highlightTarget() const;
  // The part of the sidebar a row's badge may draw in.
  QRect badgeBounds(const SidebarRow* row) const;

  kit::Module selection_ = kit::Module::tuneup;
  std::vector<SidebarRow*> rows_;
  QWidget* badges_ = nullptr;  // over the rows: where their marks are drawn
  HealthPill* pill_;
  design::AnimatedValue highlightY_;
  design::LiveClock* spinner_;  // on the badges' layer
  QPointer<QMenu> headerMenu_;
};

}  // namespace sorvel::shell
