#pragma once
// One line of plain text in a kit style, cut with an ellipsis where it does
// not fit (at the end, or in the middle for paths). It asks for the width of
// its whole text and accepts less; its accessible name is the whole text.
#include <QColor>
#include <QString>
#include <QWidget>

#include "ui/design/accessibility.h"
#include "ui/design/kit_type.h"

namespace sorvel::design {

class LineText : public QWidget, public KitAccessible {
  Q_OBJECT
 public:
  LineText(QString text, KitType type, QColor color, Qt::TextElideMode mode = Qt::ElideRight,
           QWidget* parent = nullptr);
  void setText(const QString& text);
  void setColor(const QColor& color);
  const QString& text() const { return text_; }
  const QColor& color() const { return color_; }
  // The text as drawn at the current width.
  QString shownText() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  QAccessible::Role accessibleRole() const override { return QAccessible::StaticText; }
  QString accessibleText() const override { return text_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
  KitType type_;
  QColor color_;
  Qt::TextElideMode mode_;
};

}  // namespace sorvel::design
