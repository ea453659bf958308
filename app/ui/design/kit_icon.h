#pragma once
// The one way to name and draw a small glyph. A module, a cleanup category, a
// feature line and seven fixed marks each name one symbol, so the same thing
// carries the same glyph on every page. Symbol names are the application's
// vocabulary ("trash", "chevron.right"); the glyph table maps each to our own
// drawing or to a glyph of the Material Icons font (Apache licence, installed
// with the application's dependencies). A name the table does not know, or
// an empty one, draws nothing.
//
// Glyphs are decoration: the text beside them carries the meaning, so
// `KitIconView` is hidden from accessibility. They take the caller's colour.
#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "kit/core/engine_models.h"
#include "kit/core/module.h"
#include "ui/design/accessibility.h"

class QPainter;

namespace sorvel::design {

class KitIcon {
 public:
  enum class Mark { check, warning, lock, chevron, sparkle, external, done };

  static KitIcon module(kit::Module module);
  static KitIcon category(kit::RuleCategory category);
  // A glyph named directly by its symbol name.
  static KitIcon feature(QString symbol);
  static KitIcon mark(Mark mark);

  // The symbol name.
  const QString& symbol() const { return symbol_; }
  bool operator==(const KitIcon&) const = default;

 private:
  explicit KitIcon(QString symbol) : symbol_(std::move(symbol)) {}
  QString symbol_;
};

// Whether the glyph table draws `symbol`.
bool hasGlyph(const QString& symbol);
// Every symbol name the table knows.
QStringList glyphSymbols();

// Draws the glyph of `symbol` centred in `box`, `size` pixels tall as a
// font of that size would draw it, at `weight`, in `color`.
void paintGlyph(QPainter& painter, const QRectF& box, const QString& symbol, double size, QFont::Weight weight,
                const QColor& color);

// A glyph as a widget, size × size, hidden from accessibility.
class KitIconView : public QWidget, public KitAccessible {
  Q_OBJECT
 public:
  KitIconView(KitIcon icon, double size, QFont::Weight weight, QWidget* parent = nullptr);
  void setIcon(KitIcon icon);
  void setColor(const QColor& color);
  const KitIcon& icon() const { return icon_; }
  QSize sizeHint() const override;
  QAccessible::Role accessibleRole() const override { return QAccessible::Graphic; }
  bool decorative() const override { return true; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  KitIcon icon_;
  double size_;
  QFont::Weight weight_;
  QColor color_;
};

}  // namespace sorvel::design
