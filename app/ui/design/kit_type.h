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
// always agree. A text with right-to-left letters keeps its own digits.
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
// The same, a heading to assistive technology (a card's title): the
// keyboard focus may rest on it when the list under it empties.
QLabel* headingLabel(const QString& text, KitType type, const QColor& color, QWidget* parent = nullptr);
// A label, taking as many lines as its width needs; a word wider than its
// line (a name or a path from the machine) breaks inside itself, so the
// label never asks for more width than a letter's (a `WrappingLabel`,
// line_text.h).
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
  // Draws with the baseline's left end at `baseline`, in the painter's pen
  // colour, in the direction of its first strong letter.
  void draw(QPainter& painter, QPointF baseline) const;

 private:
  double digitCell() const;

  QString text_;
  QFont font_;
  QFontMetricsF metrics_;
  bool equalDigits_;
};

// A text as a line of a label draws it: each tab, line break and other
// control character a space. (Texts from the machine hold them: a desktop
// entry's name may say "col\tumna".) A tab would push the rest of the
// line to the next tab stop, past the size beside it, and a line break
// would start a line the label has no room for.
QString oneLineText(const QString& text);
// A text as a label of several lines draws it: tabs and other control
// characters spaces, as above, but a line break ("\n", a lone "\r",
// U+2028, U+2029) one break, QChar::LineSeparator, where a text layout
// breaks the line.
QString wrappedText(const QString& text);

// The kit's one way of shortening a text to `width` in `font`, for names
// from the machine in any script: it cuts between whole letters (grapheme
// clusters, so an accent stays on its letter and Arabic keeps the joined
// form of the letter before the cut) and puts "…" where the cut is seen,
// whichever way the text runs there. The text keeps the direction of its
// first strong letter (a Hebrew name reads right to left, "Documentos de
// Word مستندات" left to right), and `KitText` draws it so.
// - Qt::ElideRight: the text's logical end goes ("Documentos de Word مست…",
//   the "…" beside the Arabic letters it follows).
// - Qt::ElideMiddle: its middle; a path ("…/name") keeps its last part
//   whole, cutting its folders, and when even that part has no room, shows
//   "…/" and that part cut at its end.
// - Qt::ElideLeft: its start.
// Spaces before a cut go with it. A text that fits comes back as it is;
// when not even "…" fits, nothing.
QString elidedText(const QString& text, const QFont& font, double width, Qt::TextElideMode mode = Qt::ElideRight);

// `text` in `type`, cut as `elidedText` does (where `mode` says) to fit `width`.
KitText fittedText(const QString& text, KitType type, double width, Qt::TextElideMode mode = Qt::ElideRight);

// The advance in `font` of the widest letter (grapheme cluster) of `text`:
// the least room in which a text that wraps inside its words still fits
// every line. A name from the machine may be one word longer than any line
// it gets, so such a text asks for no more than this, never for the width
// of its longest word.
double widestLetter(const QString& text, const QFont& font);

}  // namespace sorvel::design
