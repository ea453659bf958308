// How the kit cuts a name that has no room: between whole letters, at the
// text's logical end (or in a path's folders), with "…" where the cut is
// seen, in Latin, Hebrew, Arabic and mixed names; and how a line draws such
// a name: in the direction of its own letters; and how texts that wrap
// break a name wider than their card.
#include "ui/design/line_text.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QLabel>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "ui/design/kit_type.h"
#include "ui/design/notice_line.h"
#include "ui/design/tests/seen_text.h"
#include "ui/design/tests/whole_text.h"
#include "ui/design/tests/widget_grab.h"
#include "ui/devtools/layout_check.h"
#include "ui/devtools/painted_text.h"

namespace sorvel::design {
namespace {

using testing::grabAt;
using testing::readAsOne;
using testing::withoutCutMarks;

const QChar ellipsis(0x2026);
const QChar joiner(0x200d);
const QChar leftToRight(0x200e);
const QChar rightToLeft(0x200f);

bool atLetterEdge(const QString& text, qsizetype at) {
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  finder.setPosition(at);
  return finder.isAtBoundary();
}

double widthOf(const QString& text, KitType type) { return QFontMetricsF(kitFont(type)).horizontalAdvance(text); }

// A card as the pages make one: a headline title above what it holds, in
// 16 px margins.
class TitledCard : public QWidget {
 public:
  explicit TitledCard(const QString& title) : column_(new QVBoxLayout(this)), title_(new QLabel(title, this)) {
    column_->setContentsMargins(16, 16, 16, 16);
    styleLabel(title_, KitType::headline, Ink::textPrimary);
    column_->addWidget(title_);
  }
  template <typename Text>
  Text* hold(Text* text) {
    column_->addWidget(text);
    return text;
  }
  // Shown `width` wide, having asked for no more width than its title, and
  // laid out without a fault.
  void showAt(int width) {
    EXPECT_LE(minimumSizeHint().width(), title_->minimumSizeHint().width() + 32);
    show();
    grabAt(*this, {width, heightForWidth(width)});
    for (const devtools::LayoutFault& fault : devtools::layoutFaults(*this))
      ADD_FAILURE() << devtools::describe(fault).toStdString();
  }

 private:
  QVBoxLayout* column_;
  QLabel* title_;
};

const QString hebrew = QStringLiteral(u"דוח הוצאות רבעוני 2024 גרסה 071 ד.docx");
const QString arabic = QStringLiteral(u"مستندات العمل الخاصة بالمشروع الجديد");
const QString mixed = QStringLiteral(u"Documentos de Word مستندات العمل");
const QString oneWord = QStringLiteral("AdministradorDeFacturasYGastosDomesticosDeLaFamiliaGarciaLop");
// "José" with its accent as a mark of its own, and a family of four: one
// letter each on screen.
const QString marks = QStringLiteral(
    u"Fotos de Jose\u0301 y de la familia \U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466 en Asturias");

// A name cut at its end keeps its first letters, whole, as many as fit
// with "…" after them (the next letter would not), and nothing of its end;
// the ellipsis takes the direction of the letters it follows where the
// line runs the other way, and a joined Arabic letter keeps its joining.
TEST(ElidedText, ANameIsCutAtItsLogicalEndBetweenWholeLetters) {
  struct Case {
    const char* what;
    QString name;
    double width;
    QString mark;  // what follows the "…"
  };
  const KitType type = KitType::label;
  for (const Case& c : {
           Case{"one word of 60 letters", oneWord, 200, {}},
           Case{"a name with a mark over a letter", marks, widthOf(marks.left(14), type), {}},
           Case{"a name with a family of four", marks, widthOf(marks.left(34), type) + 8, {}},
           Case{"Hebrew", hebrew, 120, {}},
           Case{"Arabic", arabic, 150, {}},
           Case{"Latin then Arabic, cut in the Arabic", mixed, widthOf(mixed.left(22), type) + 8, QString(rightToLeft)},
           Case{"Latin then Arabic, cut in the Latin", mixed, 90, {}},
           Case{"Hebrew then Latin, cut in the Latin", hebrew, widthOf(hebrew.left(37), type), QString(leftToRight)},
       }) {
    SCOPED_TRACE(c.what);
    const QString shown = elidedText(c.name, kitFont(type), c.width);
    EXPECT_LE(widthOf(shown, type), c.width) << shown.toStdString();
    ASSERT_TRUE(shown.endsWith(ellipsis + c.mark)) << shown.toStdString();
    QString kept = shown.chopped(1 + c.mark.size());
    const bool joined = kept.endsWith(joiner);
    if (joined) kept.chop(1);
    ASSERT_FALSE(kept.isEmpty());
    EXPECT_TRUE(c.name.startsWith(kept)) << kept.toStdString();
    EXPECT_TRUE(atLetterEdge(c.name, kept.size())) << kept.toStdString();
    EXPECT_FALSE(kept.back().isSpace());
    // The name's next letter (past any spaces) would not have fitted.
    qsizetype next = kept.size();
    while (c.name.at(next).isSpace()) ++next;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, c.name);
    finder.setPosition(next);
    const QString longer = c.name.left(finder.toNextBoundary()) + ellipsis + c.mark;
    EXPECT_GT(widthOf(longer, type), c.width) << longer.toStdString();
    // A joining letter before the cut stays joined; no other gets a joiner.
    const QChar before = kept.back(), after = c.name.at(kept.size());
    const bool joins = before.joiningType() == QChar::Joining_Dual && after.joiningType() != QChar::Joining_None &&
                       after.joiningType() != QChar::Joining_Transparent;
    EXPECT_EQ(joined, joins) << kept.toStdString();
  }
}

// The direction of the whole text is that of its first letters, whatever
// is left of it; a text that fits comes back as it is, and one too narrow
// for anything, as nothing.
TEST(ElidedText, WhatIsLeftKeepsTheWholeTextsDirection) {
  const QFont font = kitFont(KitType::meta);
  // Cut before its first Hebrew letter, "2024 …" would read left to right.
  const QString dated = QStringLiteral(u"2024 ביקורת שנתית של החשבונות");
  const QString cut = elidedText(dated, font, widthOf(QStringLiteral("2024 …"), KitType::meta) + 2);
  EXPECT_EQ(withoutCutMarks(cut), QStringLiteral(u"2024…"));
  EXPECT_TRUE(cut.isRightToLeft());
  EXPECT_EQ(elidedText(hebrew, font, 1000), hebrew);
  EXPECT_EQ(elidedText(hebrew, font, 2), QString());
}

// Cut in its middle, a path keeps its last part (the file's or folder's
// name) whole and gives up letters of its folders; with no room for that
// part, it shows "…/" and the part cut at its end. Other texts lose their
// middle, as many letters kept from each end.
TEST(ElidedText, APathCutInItsMiddleKeepsItsLastPartWhole) {
  const QFont font = kitFont(KitType::meta);
  const QString folders = QStringLiteral("/home/ana/.local/share/Trash/files/");
  const QString path = folders + hebrew;
  const double room = widthOf(QStringLiteral("/home/ana/…/") + hebrew, KitType::meta) + 2;
  const QString wide = elidedText(path, font, room, Qt::ElideMiddle);
  EXPECT_TRUE(wide.startsWith(QStringLiteral("/home/ana/"))) << wide.toStdString();
  EXPECT_TRUE(wide.endsWith(ellipsis + QStringLiteral("/") + hebrew)) << wide.toStdString();
  EXPECT_LE(widthOf(wide, KitType::meta), room);

  const QString narrow = elidedText(path, font, 100, Qt::ElideMiddle);
  EXPECT_TRUE(withoutCutMarks(narrow).startsWith(QStringLiteral("…/") + hebrew.left(3))) << narrow.toStdString();
  EXPECT_TRUE(withoutCutMarks(narrow).endsWith(ellipsis)) << narrow.toStdString();
  EXPECT_FALSE(narrow.contains(QStringLiteral("docx"))) << narrow.toStdString();
  // The path still reads left to right, as it did whole.
  EXPECT_FALSE(narrow.isRightToLeft());

  const QString name = elidedText(oneWord, font, 150, Qt::ElideMiddle);
  const qsizetype at = name.indexOf(ellipsis);
  ASSERT_GT(at, 0) << name.toStdString();
  EXPECT_TRUE(oneWord.startsWith(name.left(at)));
  EXPECT_TRUE(oneWord.endsWith(name.mid(at + 1)));
  EXPECT_LE(std::abs(at - (name.size() - at - 1)), 1) << name.toStdString();
}

// What a line shows of a name as drawn: its own direction, and the "…"
// drawn in the run of the letters it follows, at their cut. Read from the
// text runs the line paints.
TEST(LineText, DrawsANameInItsOwnDirectionWithTheEllipsisAtTheCut) {
  const auto runs = [](const QString& text, int width) {
    LineText line(text, KitType::label, Ink::textPrimary);
    line.resize(width, line.sizeHint().height());
    return devtools::paintedTexts(line);
  };
  const auto has = [](const devtools::PaintedText& run, const QString& what) { return run.text.contains(what); };

  // A Hebrew name shown whole reads from the right: its extension is
  // drawn at its left end, not at its right.
  {
    const auto drawn = runs(hebrew, 600);
    ASSERT_FALSE(drawn.empty());
    double docx = -1, first = -1;
    for (const auto& run : drawn) {
      if (has(run, QStringLiteral("docx"))) docx = run.ink.center().x();
      if (has(run, QStringLiteral(u"דוח"))) first = run.ink.center().x();
    }
    ASSERT_GE(docx, 0);
    ASSERT_GE(first, 0);
    EXPECT_LT(docx, first);
  }
  // Cut in its Arabic words, a mixed name shows "…" at the Arabic words'
  // left end, where their cut is: between them and the Latin words, not
  // past them at the line's end.
  {
    const int width = static_cast<int>(widthOf(mixed.left(24), KitType::label));
    std::optional<QRectF> latin, arabic, cut;
    for (const auto& run : runs(mixed, width)) {
      if (has(run, QStringLiteral("Word"))) latin = run.ink;
      if (has(run, QStringLiteral(u"مس"))) arabic = run.ink;
      if (has(run, ellipsis)) cut = cut ? cut->united(run.ink) : run.ink;
    }
    ASSERT_TRUE(latin && arabic && cut);
    EXPECT_GE(cut->left(), latin->right() - 1);
    EXPECT_LE(cut->right(), arabic->left() + 1);
  }
}

// The letters left of an Arabic word keep the forms they have in the whole
// word: the letter before the cut stays joined towards it.
TEST(LineText, ArabicLettersKeepTheirJoinedFormsAtTheCut) {
  const QString word = QStringLiteral(u"مستندات");
  const QString name = word + QStringLiteral(u" العمل");
  const QFont font = kitFont(KitType::label);
  const auto glyphs = [&](const QString& text) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setTextDirection(Qt::RightToLeft);
    layout.setTextOption(option);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QList<quint32> out;
    for (const QGlyphRun& run : layout.glyphRuns())
      for (quint32 glyph : run.glyphIndexes()) out << glyph;
    return out;
  };
  const QString shown = elidedText(name, font, QFontMetricsF(font).horizontalAdvance(word.left(3) + ellipsis) + 1);
  const qsizetype kept = withoutCutMarks(shown).size() - 1;
  ASSERT_GE(kept, 3) << shown.toStdString();
  ASSERT_LT(kept, word.size()) << shown.toStdString();
  ASSERT_TRUE(withoutCutMarks(shown).startsWith(word.left(kept))) << shown.toStdString();
  // The kept letters in the forms they take inside the word.
  const QList<quint32> whole = glyphs(word);
  QList<quint32> joined = glyphs(word.left(kept) + joiner);
  // Less the joiner's own glyph, where the font has one.
  for (quint32 mark : glyphs(QString(joiner))) joined.removeAll(mark);

  EXPECT_TRUE(std::all_of(joined.begin(), joined.end(), [&](quint32 g) { return whole.contains(g); }));
  const QList<quint32> cut = glyphs(shown);
  for (quint32 glyph : joined) EXPECT_TRUE(cut.contains(glyph)) << glyph;
}

// A name from the machine may be one word wider than the card that shows
// it. A notice breaks it inside itself onto the lines it needs and keeps
// every letter; a text clamped to two lines breaks it too, and cuts it at
// its end with "…" on its last line. Either way the card asks for no more
// than its other content does, and given less than the word, every line
// fits its text's width and the card is whole.
TEST(WrappingText, AWordWiderThanItsCardBreaksAndNeverWidensTheCard) {
  struct Case {
    const char* name;
    QString text;
    bool clamped;
  };
  const Case cases[] = {
      {"a notice, the name inside", QStringLiteral("Cierra ") + oneWord + QStringLiteral(" para limpiar esto"), false},
      {"a notice, the name first", oneWord + QStringLiteral(" ya no se abrirá al iniciar sesión."), false},
      {"a clamped text, the name inside", QStringLiteral("Cierra ") + oneWord + QStringLiteral(" para limpiar esto"),
       true},
      {"a clamped text, the name first", oneWord + QStringLiteral(" ya no se abrirá al iniciar sesión."), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TitledCard card(QStringLiteral("Se abre al iniciar sesión"));
    QWidget* text = card.hold(c.clamped ? static_cast<QWidget*>(
                                              new ClampedText(c.text, KitType::meta, Ink::textTertiary, 2, &card))
                                        : new NoticeLine(c.text, Ink::warning, &card));
    const int width = 240;
    ASSERT_LT(width - 32, widthOf(oneWord, KitType::meta));
    card.showAt(width);
    const double room = c.clamped ? text->width() : text->width() - NoticeLine::glyphSize * 1.2 - NoticeLine::spacing;
    const QStringList lines =
        c.clamped ? static_cast<ClampedText*>(text)->shownLines() : static_cast<NoticeLine*>(text)->shownLines();
    for (const QString& line : lines) EXPECT_LE(widthOf(line, KitType::meta), room + 0.5) << line.toStdString();
    const QString read = readAsOne(lines, c.text);
    if (c.clamped) {
      EXPECT_EQ(lines.size(), 2);
      ASSERT_TRUE(read.endsWith(ellipsis)) << read.toStdString();
      EXPECT_TRUE(c.text.startsWith(read.chopped(1))) << read.toStdString();
      EXPECT_TRUE(atLetterEdge(c.text, read.size() - 1)) << read.toStdString();
      EXPECT_GT(read.size(), 20) << read.toStdString();
    } else {
      EXPECT_EQ(read, c.text);
      EXPECT_GE(lines.size(), 3);
    }
  }
}

// The kit's wrapping label draws an ordinary text as a label with word
// wrap does, line for line and pixel for pixel, and is as tall and asks for
// as much. A name from the machine wider than its line (a path of one long
// word) breaks inside itself: the card holding it asks for no more than its
// title, is whole at less than the name's width, and the label paints
// every letter inside itself.
TEST(WrappingLabel, DrawsWhatALabelDrawsAndBreaksAWordWiderThanItsLine) {
  const struct {
    const char* text;
    KitType type;
  } ordinary[] = {
      {"Arregla webs que no cargan o cargan una versión antigua tras cambiar de red.", KitType::meta},
      {"Utilidades rápidas para tareas concretas, sin pasar por un análisis completo.", KitType::body},
      {"Limpiar las cachés de fuentes", KitType::title},
      {"Dos líneas\nde texto", KitType::label},
  };
  for (const auto& c : ordinary) {
    const QString text = QString::fromUtf8(c.text);
    for (int width : {120, 200, 320}) {
      SCOPED_TRACE(c.text + std::string(" at ") + std::to_string(width));
      QLabel plain(text);
      styleLabel(&plain, c.type, Ink::textSecondary);
      plain.setWordWrap(true);
      const std::unique_ptr<QLabel> wrapping(wrappingLabel(text, c.type, Ink::textSecondary));
      EXPECT_EQ(wrapping->sizeHint(), plain.sizeHint());
      ASSERT_EQ(wrapping->heightForWidth(width), plain.heightForWidth(width));
      // Taller than its lines, the label keeps them in its middle.
      for (int extra : {0, 5}) {
        const QSize size(width, plain.heightForWidth(width) + extra);
        plain.show();
        wrapping->show();
        EXPECT_EQ(grabAt(*wrapping, size), grabAt(plain, size)) << extra;
      }
    }
  }

  const QString held = QStringLiteral("Se quedó esperando a /home/ana/.local/share/applications/") + oneWord + oneWord +
                       QStringLiteral(".desktop, que no es un archivo normal, y se detuvo.");
  TitledCard card(QStringLiteral("Reconstruir el menú"));
  QLabel* detail = card.hold(wrappingLabel(held, KitType::meta, Ink::textSecondary, &card));
  const int width = 240;
  ASSERT_LT(width - 32, widthOf(oneWord, KitType::meta));
  card.showAt(width);
  testing::expectPaintedWhole(*detail, held);
  EXPECT_GE(devtools::paintedTexts(*detail).size(), 5u);
}

// A path cut in its middle keeps its last part, and the ink of the letters
// at its right end stays inside the line at every width, also where that
// end is a glyph that reaches past its advance (the "f" of ".pdf", after
// Arabic words of a Trash path on a left-to-right line), as a name cut at
// its end does with its "…".
TEST(LineText, ACutLinesInkStaysInsideItAtEveryWidth) {
  const QString folder = QStringLiteral("/tmp/sorvel-grab-dPDofo/home/.local/share/Trash/files/");
  const std::pair<QString, Qt::TextElideMode> cases[] = {
      {folder + QStringLiteral(u"تقرير المصروفات الشهرية للعائلة والمنزل.pdf"), Qt::ElideMiddle},
      {folder + oneWord + QStringLiteral(".pdf"), Qt::ElideMiddle},
      {folder + hebrew, Qt::ElideMiddle},
      {oneWord + QStringLiteral(" Graf"), Qt::ElideRight},
      {hebrew, Qt::ElideRight},
  };
  for (const auto& [text, mode] : cases) {
    SCOPED_TRACE(text.toStdString());
    LineText line(text, KitType::meta, Ink::textPrimary, mode);
    for (int width = 240; width < 360; ++width) {
      line.resize(width, line.sizeHint().height());
      for (const devtools::PaintedText& run : devtools::paintedTexts(line)) {
        EXPECT_GE(run.ink.left(), -0.5) << width << " " << run.text.toStdString();
        EXPECT_LE(run.ink.right(), width + 0.5) << width << " " << run.text.toStdString();
      }
    }
  }
}

// A tab or a line break in a text from the machine (a desktop entry's name
// says "col\tumna") is drawn as a space: by every text piece of the kit, one
// line or several, the picture and the room asked are those of the text
// with spaces. (A tab moved the rest of the line to a tab stop, past the
// size beside it.) A piece of several lines keeps a line break a break.
TEST(TextPieces, ATabOrALineBreakIsDrawnAsASpace) {
  const QString withSpaces = QStringLiteral("col umna fin   12 MB");
  const std::vector<QString> written = {QStringLiteral("col\tumna fin \t 12 MB"), QStringLiteral("col\numna fin \r\n 12 MB"),
                                        QStringLiteral("col\u2028umna fin \x0b 12 MB")};
  const auto same = [](QWidget& drawn, QWidget& spaced, const QSize& size, const QString& what) {
    EXPECT_EQ(drawn.sizeHint(), spaced.sizeHint()) << what.toStdString();
    EXPECT_TRUE(grabAt(drawn, size) == grabAt(spaced, size)) << what.toStdString();
  };
  for (const QString& text : written) {
    const QString what = QString(text).replace(QLatin1Char('\t'), QStringLiteral("<tab>"));
    SCOPED_TRACE(what.toStdString());
    EXPECT_EQ(oneLineText(text), withSpaces);
    EXPECT_DOUBLE_EQ(KitText(text, KitType::label).width(), KitText(withSpaces, KitType::label).width());
    EXPECT_EQ(elidedText(text, kitFont(KitType::label), 60), elidedText(withSpaces, kitFont(KitType::label), 60));
    LineText line(text, KitType::label, Ink::textPrimary);
    LineText spacedLine(withSpaces, KitType::label, Ink::textPrimary);
    same(line, spacedLine, QSize(400, 30), what + QStringLiteral(" line"));
    same(line, spacedLine, QSize(80, 30), what + QStringLiteral(" cut line"));
    ClampedText clamped(text, KitType::meta, Ink::textSecondary, 2);
    ClampedText spacedClamped(withSpaces, KitType::meta, Ink::textSecondary, 2);
    same(clamped, spacedClamped, QSize(90, 40), what + QStringLiteral(" clamped"));
  }
  // Several lines: a tab is a space, a line break stays one.
  const QString tabbed = QStringLiteral("Falta\tel archivo\nen la carpeta");
  const QString spaced = QStringLiteral("Falta el archivo\nen la carpeta");
  NoticeLine notice(tabbed, Ink::textSecondary);
  NoticeLine spacedNotice(spaced, Ink::textSecondary);
  notice.resize(300, notice.heightForWidth(300));
  spacedNotice.resize(300, spacedNotice.heightForWidth(300));
  EXPECT_EQ(notice.shownLines(), (QStringList{QStringLiteral("Falta el archivo"), QStringLiteral("en la carpeta")}));
  EXPECT_TRUE(grabAt(notice, notice.size()) == grabAt(spacedNotice, notice.size()));
  std::unique_ptr<QLabel> wrapping(wrappingLabel(tabbed, KitType::meta, Ink::textSecondary));
  std::unique_ptr<QLabel> spacedWrapping(wrappingLabel(spaced, KitType::meta, Ink::textSecondary));
  EXPECT_TRUE(grabAt(*wrapping, QSize(300, 60)) == grabAt(*spacedWrapping, QSize(300, 60)));
  std::unique_ptr<QLabel> label(kitLabel(QStringLiteral("col\tumna\t12 MB"), KitType::label, Ink::textPrimary));
  std::unique_ptr<QLabel> spacedLabel(kitLabel(QStringLiteral("col umna 12 MB"), KitType::label, Ink::textPrimary));
  EXPECT_EQ(label->sizeHint(), spacedLabel->sizeHint());
  EXPECT_TRUE(grabAt(*label, QSize(300, 30)) == grabAt(*spacedLabel, QSize(300, 30)));
}

}  // namespace
}  // namespace sorvel::design
