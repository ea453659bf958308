#pragma once
// Two drawn emblems that carry a module's colours wherever a symbol needs a
// body: `IconTile`, a small rounded tile with a white symbol (cards, rows,
// widget tiles, the artwork's fallback icon), and `HeroPrism`, a large tilted
// glass-like plate with the module's symbol (hero artwork when a module's
// picture is missing). Both are decoration, hidden from accessibility.
#include <QImage>
#include <QWidget>
#include <optional>

#include "kit/core/module.h"
#include "ui/design/accessibility.h"
#include "ui/design/kit_icon.h"
#include "ui/design/motion.h"
#include "ui/design/tokens.h"

namespace sorvel::design {

// A size × size tile: a continuous rounded square of radius 0.28 × size
// filled with the world's gradient, a faint white rim, and the symbol at
// 0.46 × size in white.
class IconTile : public QWidget, public KitAccessible {
  Q_OBJECT
 public:
  IconTile(KitIcon icon, const WorldColors& world, double size, QWidget* parent = nullptr);
  void setIcon(KitIcon icon);
  void setWorld(const WorldColors& world);
  // Draws the tile at this opacity (a card shown faded).
  void setOpacity(double opacity);

  static double cornerRadius(double size) { return 0.28 * size; }
  static double glyphSize(double size) { return 0.46 * size; }

  QSize sizeHint() const override;
  QAccessible::Role accessibleRole() const override { return QAccessible::Graphic; }
  bool decorative() const override { return true; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  KitIcon icon_;
  WorldColors world_;
  double size_;
  double opacity_ = 1;
};

// Paints a tile into `rect` (for views that paint their own rows).
void paintIconTile(QPainter& painter, const QRectF& rect, const KitIcon& icon, const WorldColors& world);

// The hero prism: a glow, a tilted back plate and the front plate with the
// symbol, the whole group leaning 8° to the left. Its plates keep their
// fixed sizes (up to 260 px) whatever the widget's size; the widget's
// `sizeHint` holds them with their glow and shadow. With `breathing` on (and
// motion not reduced) it swells once to 1.035 and back, 2.1 s each way.
class HeroPrism : public QWidget, public KitAccessible {
  Q_OBJECT
 public:
  HeroPrism(kit::Module module, std::optional<KitIcon> icon, bool breathing, QWidget* parent = nullptr);
  void setModule(kit::Module module);
  void setBreathing(bool breathing);
  // The symbol on the front plate: the given icon, else the module's own.
  KitIcon symbol() const;
  double scale() const { return scale_.value(); }

  // How far the prism draws from its centre, glow included.
  static constexpr double reach = 250;
  QSize sizeHint() const override { return {2 * static_cast<int>(reach), 2 * static_cast<int>(reach)}; }
  QAccessible::Role accessibleRole() const override { return QAccessible::Graphic; }
  bool decorative() const override { return true; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void paintGroup(QPainter& painter) const;
  void scaleChanged();

  kit::Module module_;
  std::optional<KitIcon> icon_;
  bool breathing_;
  AnimatedValue scale_;
  QImage cache_;  // the still group, drawn once per module and screen density
};

}  // namespace sorvel::design
