#include "ui/design/kit_type.h"

#include <QFontDatabase>
#include <QLabel>
#include <QPainter>
#include <algorithm>

namespace sorvel::design {

namespace {
constexpr std::array<TypeStyle, 7> styles{{
    {44, 300, -0.6, false},  // display
    {56, 200, -1.0, true},   // number
    {26, 600, -0.3, false},  // title
    {17, 600, 0, false},     // headline
    {14, 400, 0, false},     // body
    {13, 500, 0, false},     // label
    {11, 500, 0.2, false},   // meta
}};

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }
}  // namespace

const TypeStyle& typeStyle(KitType type) { return styles[static_cast<std::size_t>(type)]; }

QFont::Weight fontWeight(int numericWeight) {
  if (numericWeight <= 149) return QFont::Thin;
  if (numericWeight <= 249) return QFont::ExtraLight;
  if (numericWeight <= 349) return QFont::Light;
  if (numericWeight <= 449) return QFont::Normal;
  if (numericWeight <= 549) return QFont::Medium;
  if (numericWeight <= 649) return QFont::DemiBold;
  return QFont::Bold;
}

QString kitFamily() { return QStringLiteral("Inter"); }

QFont applicationFont() {
  QFont font(kitFamily());
  font.setPixelSize(13);
  return font;
}

QFont kitFont(KitType type) {
  const TypeStyle& s = typeStyle(type);
  QFont font(kitFamily());
  font.setPixelSize(static_cast<int>(s.size));
  font.setWeight(fontWeight(s.numericWeight));
  font.setLetterSpacing(QFont::AbsoluteSpacing, s.tracking);
  font.setKerning(true);
  font.setHintingPreference(QFont::PreferNoHinting);
  return font;
}

void styleLabel(QLabel* label, KitType type, const QColor& color) {
  label->setTextFormat(Qt::PlainText);
  label->setFont(kitFont(type));
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
  // Inside a button a label would inherit the button's role and draw in its
  // text colour; it keeps the colour it was given.
  label->setForegroundRole(QPalette::WindowText);
}

QLabel* kitLabel(const QString& text, KitType type, const QColor& color, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  styleLabel(label, type, color);
  return label;
}

QLabel* wrappingLabel(const QString& text, KitType type, const QColor& color, QWidget* parent) {
  QLabel* label = kitLabel(text, type, color, parent);
  label->setWordWrap(true);
  return label;
}

KitText::KitText(QString text, KitType type) : KitText(std::move(text), type, typeStyle(type).equalWidthDigits) {}

KitText::KitText(QString text, KitType type, bool equalWidthDigits)
    : text_(std::move(text)), font_(kitFont(type)), metrics_(font_), equalDigits_(equalWidthDigits) {}

double KitText::digitCell() const {
  double widest = 0;
  for (char16_t d = u'0'; d <= u'9'; ++d) widest = std::max(widest, metrics_.horizontalAdvance(QChar(d)));
  return widest;
}

double KitText::ascent() const { return metrics_.ascent(); }
double KitText::descent() const { return metrics_.descent(); }

double KitText::width() const {
  if (!equalDigits_) return metrics_.horizontalAdvance(text_);
  const double cell = digitCell();
  double w = 0;
  QString run;
  for (QChar c : text_) {
    if (isDigit(c)) {
      if (!run.isEmpty()) w += metrics_.horizontalAdvance(run), run.clear();
      w += cell + font_.letterSpacing();
    } else {
      run += c;
    }
  }
  if (!run.isEmpty()) w += metrics_.horizontalAdvance(run);
  return w;
}

void KitText::draw(QPainter& painter, QPointF baseline) const {
  painter.setFont(font_);
  if (!equalDigits_) {
    painter.drawText(baseline, text_);
    return;
  }
  const double cell = digitCell();
  double x = baseline.x();
  QString run;
  auto flush = [&] {
    if (run.isEmpty()) return;
    painter.drawText(QPointF(x, baseline.y()), run);
    x += metrics_.horizontalAdvance(run);
    run.clear();
  };
  for (QChar c : text_) {
    if (isDigit(c)) {
      flush();
      const double advance = metrics_.horizontalAdvance(c);
      painter.drawText(QPointF(x + (cell - advance) / 2, baseline.y()), QString(c));
      x += cell + font_.letterSpacing();
    } else {
      run += c;
    }
  }
  flush();
}

KitText fittedText(const QString& text, KitType type, double width, Qt::TextElideMode mode) {
  const QFontMetricsF metrics(kitFont(type));
  return KitText(metrics.elidedText(text, mode, std::max(0.0, width)), type);
}

}  // namespace sorvel::design
