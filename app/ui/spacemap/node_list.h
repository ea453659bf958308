#pragma once
// The list beside the space map's chart, on a card: "<n> elementos ·
// <size>" with the ticked size, one row per child of the node shown (tick
// box, a dot in its slice's colour, its name, size and share bar) and, after
// a move to the Trash, its notice. It paints and forwards: ticking asks to
// toggle a child, pressing a folder's row asks to open it.
//
// The header's two texts end in an ellipsis when the card is narrower than
// they need (`wholeWidth`); the results screen gives the card that width
// where the chart can give way. That width keeps room for the ticked size
// at its widest, shown or not, so that ticking a row never moves the list
// under the pointer.
#include <QSet>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>

#include "kit/core/module_models.h"
#include "ui/design/controls.h"
#include "ui/design/line_text.h"
#include "ui/design/notice_line.h"
#include "ui/design/surface.h"

class QHBoxLayout;
class QScrollArea;
class QVBoxLayout;

namespace sorvel::spacemap {

// The child's name and size over its share bar; the whole of it opens a
// folder.
class RowButton : public design::KitButton {
  Q_OBJECT
 public:
  static constexpr double barHeight = 4;
  static constexpr double spacing = 4;

  RowButton(const QString& title, const QString& size, double share, QColor color, QWidget* parent = nullptr);
  const QString& size() const { return size_; }
  // The bar's width for the button's width now: the share of it, at least 4.
  double barWidth() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  QString accessibleText() const override { return text(); }
  QString accessibleValue() const override { return size_; }
  design::FocusRing focusRing() const override { return design::textRing(QRectF(rect())); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString size_;
  double share_;
  QColor color_;
};

class NodeRow : public QWidget {
  Q_OBJECT
 public:
  static constexpr int spacing = 12;
  static constexpr int padding = 8;
  static constexpr double dotSize = 12;

  NodeRow(const kit::LensNode& child, std::size_t index, const kit::LensNode& parent, QWidget* parentWidget = nullptr);
  design::RoundCheckbox* tick() const { return tick_; }
  RowButton* button() const { return button_; }
  QColor color() const { return color_; }

 signals:
  void toggleRequested();
  void openRequested();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  design::RoundCheckbox* tick_;
  QWidget* dot_;
  RowButton* button_;
  QColor color_;
};

class NodeList : public design::SurfaceFrame {
  Q_OBJECT
 public:
  static constexpr double radius = 28;
  static constexpr int padding = 16;
  static constexpr int spacing = 8;
  static constexpr int lastStaggered = 14;
  // The folded rest's colour: white at this opacity.
  static constexpr double otherOpacity = 0.3;
  // A bar's opacity of its row colour.
  static constexpr double barOpacity = 0.7;

  explicit NodeList(QWidget* parent = nullptr);

  void setNode(const kit::LensNode& node);
  void setSelection(const QSet<QString>& selection, std::uint64_t selectedBytes);
  void setLastTrash(const std::optional<kit::TrashReport>& report);

  QString headerText() const;
  QString selectedText() const;  // empty when hidden
  // The card's width at which its header shows whole, with any ticked size.
  int wholeWidth() const;
  QList<NodeRow*> rows() const;
  design::NoticeLine* notice() const { return notice_; }

 signals:
  void toggleRequested(const sorvel::kit::LensNode& child);
  void openRequested(const sorvel::kit::LensNode& child);

 private:
  std::shared_ptr<const kit::LensNode> node_;
  design::LineText* header_;
  design::LineText* selected_;
  QHBoxLayout* head_;
  QScrollArea* scroll_;
  QWidget* rowsBox_;
  QVBoxLayout* rowsLayout_;
  QVBoxLayout* column_;
  design::NoticeLine* notice_ = nullptr;
  QSet<QString> selection_;
};

// The colour of a child's row and slice: its palette colour, or white at
// 0.3 for the folded rest.
QColor rowColor(const kit::LensNode& child, std::size_t index);

}  // namespace sorvel::spacemap
