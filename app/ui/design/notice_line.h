#pragma once
// The one-line-or-more notice with a warning glyph that pages put under a
// list, a card or the words of a finished job.
#include <QColor>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "ui/design/accessibility.h"

namespace sorvel::design {

// A notice: the warning glyph and the text in the `meta` style, both in one
// tint. The text is plain text and wraps within the notice's width (its
// maximum width at most) onto as many lines as it needs, breaking inside a
// word only when the word alone is wider than the line (a long name or
// path); the glyph stands beside the first line. Its width is what holds it
// gives it: it never asks for more than a letter beside its glyph. Its
// accessible text is the whole text.
class NoticeLine : public QWidget, public KitAccessible {
  Q_OBJECT
 public:
  NoticeLine(QString text, QColor tint, QWidget* parent = nullptr);
  void setText(const QString& text);
  const QString& text() const { return text_; }
  // The lines as drawn at the current width.
  QStringList shownLines() const;

  // One line, or the lines it takes at its maximum width.
  QSize sizeHint() const override;
  // Its glyph and its widest letter, one line high (its height follows its
  // width).
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  // The height a notice saying `text` takes at `width`.
  static int heightFor(const QString& text, int width);
  QAccessible::Role accessibleRole() const override { return QAccessible::StaticText; }
  QString accessibleText() const override { return text_; }

  static constexpr double glyphSize = 10;
  static constexpr double spacing = 6;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  class Lines;

  QString text_;
  QColor tint_;
};

}  // namespace sorvel::design
