#pragma once
// The label in the hole of the space map's chart: the size and name of the
// node hovered or shown ("<n> elementos más" for the folded rest), the hint
// to go up below the root, or only a small spinner while a deeper folder
// loads. It never takes the pointer: clicks reach the chart below it.
#include <QTimer>
#include <QWidget>

#include "kit/core/module_models.h"
#include "ui/design/accessibility.h"

namespace sorvel::spacemap {

class CenterLabel : public QWidget, public design::KitAccessible {
  Q_OBJECT

 public:
  static constexpr double nameWidth = 140;
  static constexpr double spacing = 2;
  static inline const QString upHint = QStringLiteral("Clic en el centro para subir");

  explicit CenterLabel(QWidget* parent = nullptr);

  void describe(const kit::LensNode& node, bool isRoot, bool loading);
  // The lines drawn now, top to bottom; empty while loading.
  const QStringList& lines() const { return lines_; }
  bool loading() const { return loading_; }

  QSize sizeHint() const override;
  QAccessible::Role accessibleRole() const override {
    return loading_ ? QAccessible::ProgressBar : QAccessible::StaticText;
  }
  QString accessibleText() const override { return lines_.join(QLatin1Char('\n')); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QStringList lines_;
  bool loading_ = false;
  QTimer spin_;
};

}  // namespace sorvel::spacemap
