#include "ui/design/kit_type.h"

#include <QFontDatabase>
#include <QLabel>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <optional>
#include <vector>

#include "ui/design/accessibility.h"
#include "ui/design/line_text.h"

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

constexpr char16_t ellipsis = u'\u2026';
constexpr char16_t joiner = u'\u200d';
constexpr char16_t leftToRightMark = u'\u200e';
constexpr char16_t rightToLeftMark = u'\u200f';

Qt::LayoutDirection directionOf(const QString& text) {
  return text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
}

QChar markOf(Qt::LayoutDirection direction) {
  return QChar(direction == Qt::RightToLeft ? rightToLeftMark : leftToRightMark);
}

// The code point that ends just before `at`, and the one that starts there.
char32_t pointBefore(const QString& text, qsizetype at) {
  if (at >= 2 && text[at - 1].isLowSurrogate() && text[at - 2].isHighSurrogate())
    return QChar::surrogateToUcs4(text[at - 2], text[at - 1]);
  return text[at - 1].unicode();
}
char32_t pointAt(const QString& text, qsizetype at) {
  if (at + 1 < text.size() && text[at].isHighSurrogate() && text[at + 1].isLowSurrogate())
    return QChar::surrogateToUcs4(text[at], text[at + 1]);
  return text[at].unicode();
}

// Whether the letters on either side of `at` are joined (Arabic, Syriac,
// N'Ko…), past the marks over them: a cut there keeps the joined forms
// with a zero-width joiner.
bool joinedAt(const QString& text, qsizetype at) {
  qsizetype before = at;
  while (before > 0 && QChar::joiningType(pointBefore(text, before)) == QChar::Joining_Transparent)
    before -= QChar::requiresSurrogates(pointBefore(text, before)) ? 2 : 1;
  qsizetype after = at;
  while (after < text.size() && QChar::joiningType(pointAt(text, after)) == QChar::Joining_Transparent)
    after += QChar::requiresSurrogates(pointAt(text, after)) ? 2 : 1;
  if (before <= 0 || after >= text.size()) return false;
  const QChar::JoiningType left = QChar::joiningType(pointBefore(text, before));
  const QChar::JoiningType right = QChar::joiningType(pointAt(text, after));
  return (left == QChar::Joining_Dual || left == QChar::Joining_Left || left == QChar::Joining_Causing) &&
         (right == QChar::Joining_Dual || right == QChar::Joining_Right || right == QChar::Joining_Causing);
}

// The direction of `c` where it is a strong letter; none for a digit, a
// mark, a space or punctuation.
std::optional<Qt::LayoutDirection> strongDirection(char32_t c) {
  switch (QChar::direction(c)) {
    case QChar::DirL: return Qt::LeftToRight;
    case QChar::DirR:
    case QChar::DirAL: return Qt::RightToLeft;
    default: return std::nullopt;
  }
}

// The direction of the last strong letter before `at`, none without one.
std::optional<Qt::LayoutDirection> strongBefore(const QString& text, qsizetype at) {
  for (qsizetype i = at; i > 0;) {
    const char32_t c = pointBefore(text, i);
    if (const auto direction = strongDirection(c)) return direction;
    i -= QChar::requiresSurrogates(c) ? 2 : 1;
  }
  return std::nullopt;
}
// The direction of the first strong letter from `at` on.
std::optional<Qt::LayoutDirection> strongFrom(const QString& text, qsizetype at) {
  for (qsizetype i = at; i < text.size();) {
    const char32_t c = pointAt(text, i);
    if (const auto direction = strongDirection(c)) return direction;
    i += QChar::requiresSurrogates(c) ? 2 : 1;
  }
  return std::nullopt;
}

// Where whole letters begin and end in `text`, 0 and its size included.
std::vector<qsizetype> letterEdges(const QString& text) {
  std::vector<qsizetype> edges{0};
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary()) edges.push_back(at);
  if (edges.back() != text.size()) edges.push_back(text.size());
  return edges;
}

// The ellipsis at a cut between `kept` (ending at the cut) and what
// follows: joined to the letter before it where they were, and taking the
// direction of the letters it follows where the paragraph runs the other
// way, so that it stands at the cut, not at the far end of the line.
QString cutMark(const QString& kept, bool joined, Qt::LayoutDirection paragraph) {
  QString mark;
  if (joined) mark += QChar(joiner);
  mark += QChar(ellipsis);
  const std::optional<Qt::LayoutDirection> before = strongBefore(kept, kept.size());
  if (before && *before != paragraph) mark += markOf(*before);
  return mark;
}

// The longest of `count` candidates (growing with their index, the first
// the shortest) that fits `width`; none when not even the first does. A
// candidate that would begin with letters of the other direction (or with
// none) is measured, and kept, reading the way the whole text does.
template <typename Candidate>
std::optional<QString> longestFitting(std::size_t count, const Candidate& candidate, Qt::LayoutDirection paragraph,
                                      const QFontMetricsF& metrics, double width) {
  std::optional<QString> best;
  std::size_t low = 0, high = count;  // the answer is in [low, high)
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    QString text = candidate(middle);
    if (directionOf(text) != paragraph) text.prepend(markOf(paragraph));
    if (metrics.horizontalAdvance(text) <= width) {
      best = std::move(text);
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return best;
}

// `prefix`, then the start of `body` cut at its end, then `suffix`.
std::optional<QString> cutEnd(const QString& prefix, const QString& body, const QString& suffix,
                              Qt::LayoutDirection paragraph, const QFontMetricsF& metrics, double width) {
  const std::vector<qsizetype> edges = letterEdges(body);
  // Never the whole body: it did not fit.
  return longestFitting(
      edges.size() - 1,
      [&](std::size_t i) {
        QString kept = prefix + body.left(edges[i]);
        const bool joined = joinedAt(body, edges[i]);
        while (!kept.isEmpty() && kept.back().isSpace() && kept.size() > prefix.size()) kept.chop(1);
        return kept + cutMark(kept, joined && kept.size() == prefix.size() + edges[i], paragraph) + suffix;
      },
      paragraph, metrics, width);
}

// `text` without its start, "…" in its place.
std::optional<QString> cutStart(const QString& text, Qt::LayoutDirection paragraph, const QFontMetricsF& metrics,
                                double width) {
  const std::vector<qsizetype> edges = letterEdges(text);
  return longestFitting(
      edges.size() - 1,
      [&](std::size_t i) {
        QString kept = text.mid(edges[edges.size() - 1 - i]);
        while (!kept.isEmpty() && kept.front().isSpace()) kept.remove(0, 1);
        QString mark;
        const std::optional<Qt::LayoutDirection> after = strongFrom(kept, 0);
        if (after && *after != paragraph) mark += markOf(*after);
        mark += QChar(ellipsis);
        if (joinedAt(text, text.size() - kept.size())) mark += QChar(joiner);
        return mark + kept;
      },
      paragraph, metrics, width);
}

// `text` without its middle: as many letters kept from its start as from
// its end (one more from the start).
std::optional<QString> cutMiddle(const QString& text, Qt::LayoutDirection paragraph, const QFontMetricsF& metrics,
                                 double width) {
  const std::vector<qsizetype> edges = letterEdges(text);
  const std::size_t letters = edges.size() - 1;
  return longestFitting(
      letters,
      [&](std::size_t kept) {
        const qsizetype headEnd = edges[(kept + 1) / 2];
        const qsizetype tailStart = edges[letters - kept / 2];
        QString head = text.left(headEnd);
        while (!head.isEmpty() && head.back().isSpace()) head.chop(1);
        QString tail = text.mid(tailStart);
        while (!tail.isEmpty() && tail.front().isSpace()) tail.remove(0, 1);
        QString mark = cutMark(head, head.size() == headEnd && joinedAt(text, headEnd), paragraph);
        if (tail.size() == text.size() - tailStart && joinedAt(text, tailStart)) mark += QChar(joiner);
        return head + mark + tail;
      },
      paragraph, metrics, width);
}

// A path cut in its folders, its last part whole ("/home/ana/Docu…/informe
// final.pdf"); when that part alone has no room, "…/" and that part cut at
// its end. None when `text` is not a path with a last part.
std::optional<QString> cutPath(const QString& text, Qt::LayoutDirection paragraph, const QFontMetricsF& metrics,
                               double width) {
  const qsizetype slash = text.lastIndexOf(QLatin1Char('/'));
  if (slash <= 0 || slash == text.size() - 1) return std::nullopt;
  const QString tail = text.mid(slash);
  const std::optional<QString> folders = cutEnd(QString(), text.left(slash), tail, paragraph, metrics, width);
  if (folders) return folders;
  return cutEnd(QString(ellipsis) + QLatin1Char('/'), text.mid(slash + 1), QString(), paragraph, metrics, width);
}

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

namespace {
bool breaksLine(QChar c) {
  return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::LineSeparator ||
         c == QChar::ParagraphSeparator;
}
bool drawnAsSpace(QChar c) { return c.category() == QChar::Other_Control || breaksLine(c); }

// `text` with each line break (a "\r\n" pair is one) drawn as `lineBreak`
// and every other control character as a space.
QString shownAs(const QString& text, QChar lineBreak) {
  if (std::none_of(text.begin(), text.end(), drawnAsSpace)) return text;
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')) continue;
    out += breaksLine(c) ? lineBreak : drawnAsSpace(c) ? QChar(QLatin1Char(' ')) : c;
  }
  return out;
}
}  // namespace

QString oneLineText(const QString& text) { return shownAs(text, QLatin1Char(' ')); }

QString wrappedText(const QString& text) { return shownAs(text, QChar::LineSeparator); }

QLabel* kitLabel(const QString& text, KitType type, const QColor& color, QWidget* parent) {
  auto* label = new QLabel(wrappedText(text), parent);
  styleLabel(label, type, color);
  return label;
}

namespace {

// Its own class name, so that the kit's accessibility factory, not Qt's
// for a label, makes its interface.
class HeadingLabel final : public QLabel, public KitAccessible {
  Q_OBJECT
 public:
  HeadingLabel(const QString& text, QWidget* parent) : QLabel(text, parent) { installKitAccessibility(); }
  QAccessible::Role accessibleRole() const override { return QAccessible::Heading; }
  QString accessibleText() const override { return text(); }
};

}  // namespace

QLabel* headingLabel(const QString& text, KitType type, const QColor& color, QWidget* parent) {
  auto* label = new HeadingLabel(text, parent);
  styleLabel(label, type, color);
  return label;
}

QLabel* wrappingLabel(const QString& text, KitType type, const QColor& color, QWidget* parent) {
  auto* label = new WrappingLabel(text, parent);
  styleLabel(label, type, color);
  return label;
}

KitText::KitText(QString text, KitType type) : KitText(std::move(text), type, typeStyle(type).equalWidthDigits) {}

KitText::KitText(QString text, KitType type, bool equalWidthDigits)
    : text_(oneLineText(text)),
      font_(kitFont(type)),
      metrics_(font_),
      // Digits in cells of their own are drawn left to right, one run after
      // another: a text with right-to-left letters (a name) keeps its order.
      equalDigits_(equalWidthDigits && !std::any_of(text_.begin(), text_.end(), [](QChar c) {
                     return strongDirection(c.unicode()) == Qt::RightToLeft;
                   })) {}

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
    // A widget's painter lays text out left to right; a name that runs the
    // other way keeps its own order.
    const Qt::LayoutDirection before = painter.layoutDirection();
    painter.setLayoutDirection(directionOf(text_));
    painter.drawText(baseline, text_);
    painter.setLayoutDirection(before);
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

QString elidedText(const QString& given, const QFont& font, double width, Qt::TextElideMode mode) {
  const QString text = oneLineText(given);
  const QFontMetricsF metrics(font);
  if (mode == Qt::ElideNone || metrics.horizontalAdvance(text) <= width) return text;
  const Qt::LayoutDirection paragraph = directionOf(text);
  std::optional<QString> cut;
  switch (mode) {
    case Qt::ElideLeft: cut = cutStart(text, paragraph, metrics, width); break;
    case Qt::ElideMiddle:
      cut = cutPath(text, paragraph, metrics, width);
      if (!cut) cut = cutMiddle(text, paragraph, metrics, width);
      break;
    default: cut = cutEnd(QString(), text, QString(), paragraph, metrics, width); break;
  }
  return cut.value_or(QString());
}

KitText fittedText(const QString& text, KitType type, double width, Qt::TextElideMode mode) {
  return KitText(elidedText(text, kitFont(type), std::max(0.0, width), mode), type);
}

double widestLetter(const QString& text, const QFont& font) {
  const QFontMetricsF metrics(font);
  QTextBoundaryFinder letters(QTextBoundaryFinder::Grapheme, text);
  double widest = 0;
  for (qsizetype from = 0, to = letters.toNextBoundary(); to > from; from = to, to = letters.toNextBoundary())
    widest = std::max(widest, metrics.horizontalAdvance(text.mid(from, to - from)));
  return widest;
}

}  // namespace sorvel::design

#include "kit_type.moc"
