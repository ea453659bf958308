#pragma once
// The seven type styles. Every text the kit draws takes its font, weight and
// tracking from here. Sizes are device-independent pixels; the typeface is
// Inter, installed with the application's dependencies so that pages look
// the same on every machine.
//
// Qt cannot switch on a font's tabular figures, so texts that must not
// jitter while they count (the `number` style, byte counters) are drawn with
// every digit centred in a cell as wide as the widest digit: `KitText` does
// both the measuring and the drawing, so a widget's size and its picture
// always agree.
#include <QFont>
#include <QFontMetricsF>
#include <QPointF>
#include <QString>
#include <array>

class QLabel;
class QPainter;

namespace sorvel::design {

enum class KitType { display, number, title, headline, body, label, meta };
inline constexpr std::array<KitType, 7> allKitTypes{
    KitType::display, KitType::number, KitType::title, KitType::headline, KitType::body, KitType::label, KitType::meta};

struct TypeStyle {
  double size;        // pixels
  int numericWeight;  // 100…900, the usual numeric font weights
  double tracking;    // pixels between letters
  bool equalWidthDigits;
};

const TypeStyle& typeStyle(KitType type);

// The font weight bracket of a numeric weight: up to 149 thin (Qt's 100), up
// to 249 extra-light, 349 light, 449 normal, 549 medium, 649 demi-bold,
// above that bold.
QFont::Weight fontWeight(int numericWeight);

// The typeface every style uses.
QString kitFamily();

// The application's font, what a widget draws with when it is given none:
// the kit's typeface at 13 pixels.
QFont applicationFont();

// The font of a style, tracking included.
QFont kitFont(KitType type);

// Gives a label a style and a colour, and makes it show its text as plain
// text: names and messages from outside are never read as markup.
void styleLabel(QLabel* label, KitType type, const QColor& color);

// A new label under `parent`, styled as above.
QLabel* kitLabel(const QString& text, KitType type, const QColor& color, QWidget* parent = nullptr);
// The same, taking as many lines as its width needs.
QLabel* wrappingLabel(const QString& text, KitType type, const QColor& color, QWidget* parent = nullptr);

// One line of text in one style, measured and drawn the same way.
class KitText {
 public:
  KitText(QString text, KitType type);
  KitText(QString text, KitType type, bool equalWidthDigits);

  const QString& text() const { return text_; }
  const QFont& font() const { return font_; }
  double width() const;
  double ascent() const;
  double descent() const;
  double height() const { return ascent() + descent(); }
  // Draws with the baseline's left end at `baseline`, in the painter's pen colour.
  void draw(QPainter& painter, QPointF baseline) const;

 private:
  double digitCell() const;

  QString text_;
  QFont font_;
  QFontMetricsF metrics_;
  bool equalDigits_;
};

// `text` in `type`, cut with an ellipsis (where `mode` says) to fit `width`.
KitText fittedText(const QString& text, KitType type, double width, Qt::TextElideMode mode = Qt::ElideRight);

}  // namespace sorvel::design
