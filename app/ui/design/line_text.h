#pragma once
// One line of plain text in a kit style, cut with an ellipsis where it does
// not fit (at the end, or in the middle for paths). It asks for the width of
// its whole text and accepts less; its accessible name is the whole text.
// Every text piece here draws a tab or a line break as the kit's type does
// (oneLineText and wrappedText, kit_type.h): as a space, a text of several
// lines keeping a line break a break.
#include <QColor>
#include <QLabel>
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
  // Marks the line as one that must show whole where its page can make the
  // room: beside a hero row's art, the art gives way for it (hero_row.h).
  void keepWhole(bool kept = true);
  bool keepsWhole() const { return whole_; }
  Qt::TextElideMode elideMode() const { return mode_; }
  // The least width at which it shows its whole text.
  int wholeWidth() const;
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
  bool whole_ = false;
};

// Plain text wrapped at word boundaries onto as many lines as its width
// needs, up to `maxLines`; when the text goes on, the last line ends in
// "…". A word wider than a line (a long name) breaks inside itself, or on
// the last line is cut at its end, so the text never asks for more width
// than a letter's. It takes the height of its lines at its width; its
// accessible name is the whole text.
class ClampedText : public QWidget, public KitAccessible {
  Q_OBJECT
 public:
  ClampedText(QString text, KitType type, QColor color, int maxLines, QWidget* parent = nullptr);
  void setText(const QString& text);
  const QString& text() const { return text_; }
  // The lines as drawn at the current width.
  QStringList shownLines() const { return linesFor(width()); }

  // The whole text on one line.
  QSize sizeHint() const override;
  // As wide as its widest letter, one line high (its height follows its
  // width).
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QAccessible::Role accessibleRole() const override { return QAccessible::StaticText; }
  QString accessibleText() const override { return text_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QStringList linesFor(int width) const;

  QString text_;
  KitType type_;
  QColor color_;
  int maxLines_;
};

// A label of plain text that takes as many lines as its width needs
// (`wrappingLabel` in kit_type.h makes one). Its lines break where a
// label's with word wrap do, and stand where they stand, but a word wider
// than the line (a name or a path from the machine) breaks inside itself
// instead of running past the label's edge. So it never asks for more
// width than its widest letter's; its height follows its width.
class WrappingLabel : public QLabel {
  Q_OBJECT
 public:
  explicit WrappingLabel(const QString& text, QWidget* parent = nullptr);

  // As wide as a label's, or 80 average letters when a long word would make
  // it wider.
  QSize sizeHint() const override;
  // Its widest letter, one line high.
  QSize minimumSizeHint() const override;
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace sorvel::design
