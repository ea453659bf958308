#pragma once
// The pieces the protection page's cards share: the state glyph, the
// all-clear line and the card frame; and what the cards may ask of the
// application (open a settings link, show a file in the file manager, ask
// for disk access), given by whoever places the page.
#include <QLabel>
#include <QString>
#include <QVBoxLayout>

#include <functional>

#include "kit/protection/protection.h"
#include "ui/design/accessibility.h"
#include "ui/design/controls.h"
#include "ui/design/kit_type.h"
#include "ui/design/motion.h"
#include "ui/design/surface.h"

namespace sorvel::kit {
class AppModel;
}

namespace sorvel::protection {

struct ProtectionActions {
  std::function<void(const QString& url)> openLink;    // a System Settings link
  std::function<bool(const QString& url)> opensLink;   // whether that link leads to a page here
  std::function<void(const QString& path)> reveal;     // selects the file, never opens it; empty: nowhere to show one
  // The disk-access card, alone; none where disk access would not let the
  // privacy grants be read.
  std::function<void()> askDiskAccess;

  // The application's: links through the permission centre's platform,
  // files shown by the file manager, the disk-access card of `model`.
  static ProtectionActions of(kit::AppModel& model);

  // Whether a button for `url` leads anywhere: it parses as a link and the
  // system has its page. Without that no button is shown.
  bool leadsTo(const QString& url) const;
};

// A plain-text label in a kit style; `wraps` lets it take as many lines as
// it needs.
QLabel* kitLabel(const QString& text, design::KitType type, const QColor& color, bool wraps,
                 QWidget* parent = nullptr);

// The glyph of a state, 13 px bold in its colour, centred in a 20 px wide
// frame; it says "Bien", "Revisar" or "Sin datos".
class StateMark : public QWidget, public design::KitAccessible {
  Q_OBJECT
 public:
  explicit StateMark(kit::SecurityItem::State state, QWidget* parent = nullptr);
  kit::SecurityItem::State state() const { return state_; }
  // Draws the glyph at this opacity (a line fading in).
  void setOpacity(double opacity);
  QSize sizeHint() const override { return {20, 20}; }
  QAccessible::Role accessibleRole() const override { return QAccessible::StaticText; }
  QString accessibleText() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  kit::SecurityItem::State state_;
  double opacity_ = 1;
};

// The line shown when a card has nothing to report: the `ok` mark, then the
// text, wrapping. It can be drawn fainter as it fades in, its mark and text
// themselves (no effect over it).
class AllClear : public QWidget {
  Q_OBJECT
 public:
  explicit AllClear(const QString& text, QWidget* parent = nullptr);
  // The `unknown` mark instead (nothing could be read).
  AllClear(const QString& text, kit::SecurityItem::State state, QWidget* parent = nullptr);
  QString text() const { return label_->text(); }
  // Draws the line at `opacity` (0 … 1).
  void drawAt(double opacity);
  // The opacity drawn now.
  double opacity() const { return opacity_; }

 private:
  StateMark* mark_;
  QLabel* label_;
  double opacity_ = 1;
};

// The frame of the four cards: the world's icon tile with `symbol`, the
// title, and the trailing count at the right; then the content, 12 px
// apart; 16 px inside a resting surface of radius 18.
class ProtectionCard : public design::SurfaceFrame {
  Q_OBJECT
 public:
  ProtectionCard(const QString& title, const QString& symbol, QWidget* parent = nullptr);
  void setTrailing(const QString& text);
  QString trailing() const { return trailing_->text(); }
  QString title() const { return title_->text(); }
  // The card's title, a heading to assistive technology.
  QLabel* heading() const { return title_; }

 protected:
  // Removes every content widget, for a card that builds its rows anew.
  void clearContent();
  void addContent(QWidget* widget);
  // Adds a pill button at the content's leading edge, 12 below what is
  // above it; its shadow reaches past its box.
  void addPill(design::PillButton* pill);

 private:
  QLabel* title_;
  QLabel* trailing_;
  QVBoxLayout* content_;
};

}  // namespace sorvel::protection
