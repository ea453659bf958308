/*
 * Tests the Spanish wording built from cleanup results, first as plain functions checked against
 * tables, then as the widgets that show it. Each widget is shown and grabbed at a fixed size
 * before accessibleTexts reads its texts, so checks go by what is exposed rather than by pixels.
 * DoneWords reads its report from a CleanupSession and must follow later setCleanReport calls. The
 * others take their values in the constructor.
 */
#include "ui/design/stage_words.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTemporaryDir>
#include <functional>
#include <optional>

#include "kit/core/feedback.h"
#include "kit/core/settings.h"
#include "kit/core/write_queue.h"
#include "ui/design/tests/widget_grab.h"

namespace sorvel::design {
namespace {

using testing::accessibleTexts;
using testing::grabAt;

// Every report frees 1,240,000,000 bytes, shown as "1,2 GB"; `failures` adds that many busy paths,
// and each entry of `skipped` adds a rule carrying that optional reason.
kit::CleanReport report(std::int64_t removed, int failures, std::vector<std::optional<QString>> skipped = {}) {
  kit::CleanReport r;
  r.freedBytes = 1'240'000'000;
  r.removed = removed;
  for (int i = 0; i < failures; ++i) r.failures.push_back({QStringLiteral("/tmp/x%1").arg(i), QStringLiteral("busy")});
  int n = 0;
  // Rules are named rule0, rule1, … with zero counts, so only their reasons vary.
  for (const auto& s : skipped) r.rules.push_back({QStringLiteral("rule%1").arg(n++), 0, 0, s});
  return r;
}

TEST(StageWords, DoneTextsFollowTheReport) {
  // Only 1 takes the singular; 0 is plural, and 1234 is written without a thousands separator.
  EXPECT_EQ(doneCaption(1), QStringLiteral("1 elemento menos. Tu Mac está más ligero."));
  EXPECT_EQ(doneCaption(0), QStringLiteral("0 elementos menos. Tu Mac está más ligero."));
  EXPECT_EQ(doneCaption(1234), QStringLiteral("1234 elementos menos. Tu Mac está más ligero."));

  // Only "app_running:" reasons become lines, with the text after the colon copied as it is,
  // commas included; a missing reason or "permission_denied" gives none.
  const kit::CleanReport r =
      report(3, 0, {QStringLiteral("app_running:Safari"), std::nullopt, QStringLiteral("permission_denied"),
                    QStringLiteral("app_running:Firefox,Chrome")});
  EXPECT_EQ(skippedLines(r), (QStringList{QStringLiteral("Cierra Safari para limpiar su parte."),
                                          QStringLiteral("Cierra Firefox,Chrome para limpiar su parte.")}));
  EXPECT_TRUE(skippedLines(std::nullopt).isEmpty());

  // No failures, or no report, gives no notice.
  EXPECT_FALSE(cleanFailureNotice(report(1, 0)));
  EXPECT_FALSE(cleanFailureNotice(std::nullopt));
  EXPECT_EQ(cleanFailureNotice(report(1, 1)), QStringLiteral("1 elemento no se pudo borrar: estaba en uso o sin permiso."));
  EXPECT_EQ(cleanFailureNotice(report(1, 3)),
            QStringLiteral("3 elementos no se pudieron borrar: estaban en uso o sin permiso."));

  struct Row {
    std::int64_t failures;
    std::optional<QString> text;
    std::optional<QString> notice;
  };
  // Without failures nothing is shown even when a text is given; with failures a given text
  // replaces the count sentence, which otherwise says "mover" where clean reports say "borrar".
  for (const Row& row :
       {Row{0, QStringLiteral("Dos copias siguen en la nube."), std::nullopt}, Row{0, std::nullopt, std::nullopt},
        Row{1, std::nullopt, QStringLiteral("1 elemento no se pudo mover: estaba en uso o sin permiso.")},
        Row{3, std::nullopt, QStringLiteral("3 elementos no se pudieron mover: estaban en uso o sin permiso.")},
        Row{3, QStringLiteral("Dos copias siguen en la nube."), QStringLiteral("Dos copias siguen en la nube.")}})
    EXPECT_EQ(moduleFailureNotice(row.failures, row.text), row.notice) << row.failures;
}

class DoneWordsTest : public ::testing::Test {
 protected:
  // Members are initialised in declaration order, so each one is declared after what it takes; the
  // settings file lives in a temporary directory removed with the fixture.
  QTemporaryDir dir;
  kit::Settings settings{dir.filePath(QStringLiteral("settings.json"))};
  kit::Feedback feedback{settings, std::make_shared<kit::SoundLog>()};
  kit::WriteQueue writes;
  // The engine path points nowhere; these tests only set reports on the session.
  kit::CleanupSession session{kit::EngineClient(QStringLiteral("/nonexistent/sorvel-engine")), writes, feedback};
};

TEST_F(DoneWordsTest, ShowsTheReportAndFollowsItsChanges) {
  // The "other" reason adds no line, so only Safari's appears.
  session.setCleanReport(report(1, 0, {QStringLiteral("app_running:Safari"), QStringLiteral("other")}));
  DoneWords words(session);
  words.show();
  grabAt(words, QSize(600, 300));
  QStringList texts = accessibleTexts(words);
  EXPECT_TRUE(texts.contains(QStringLiteral("Liberaste 1,2 GB, 1 elemento menos. Tu Mac está más ligero."))) << texts.join('|').toStdString();
  EXPECT_TRUE(texts.contains(QStringLiteral("Cierra Safari para limpiar su parte.")));
  EXPECT_EQ(texts.filter(QStringLiteral("no se pud")).size(), 0);

  // The same widget picks up the new report: the failure notice appears, and the skipped line goes
  // because this report has no rules.
  session.setCleanReport(report(0, 3));
  grabAt(words, QSize(600, 300));
  texts = accessibleTexts(words);
  EXPECT_TRUE(texts.contains(QStringLiteral("Liberaste 1,2 GB, 0 elementos menos. Tu Mac está más ligero.")));
  EXPECT_TRUE(texts.contains(QStringLiteral("3 elementos no se pudieron borrar: estaban en uso o sin permiso.")));
  EXPECT_EQ(texts.filter(QStringLiteral("Cierra")).size(), 0);
}

TEST(ModuleDoneWords, ShowsTheFailureNoticeOnlyForFailures) {
  // With zero failures the given text stays hidden; 5,000,000 bytes read as "5,0 MB".
  ModuleDoneWords none(5'000'000, QStringLiteral("2 copias liberadas"), 0, QStringLiteral("No debería verse"));
  none.show();
  grabAt(none, QSize(600, 200));
  EXPECT_EQ(accessibleTexts(none), QStringList{QStringLiteral("Liberaste 5,0 MB, 2 copias liberadas")});
  // Three failures and no text give the count sentence with "mover".
  ModuleDoneWords three(5'000'000, QStringLiteral("2 copias liberadas"), 3, std::nullopt);
  three.show();
  grabAt(three, QSize(600, 200));
  EXPECT_TRUE(accessibleTexts(three).contains(
      QStringLiteral("3 elementos no se pudieron mover: estaban en uso o sin permiso.")));
}

TEST(IntroWords, TitleSubtitleFeaturesAndAnOptionalRedNotice) {
  IntroWords words(kit::Module::cleanup, std::nullopt);
  words.show();
  grabAt(words, QSize(700, 420));
  QStringList texts = accessibleTexts(words);
  EXPECT_EQ(texts.value(0), kit::modules::title(kit::Module::cleanup));
  EXPECT_EQ(texts.value(1), kit::modules::subtitle(kit::Module::cleanup));
  for (const kit::ModuleFeature& f : kit::modules::features(kit::Module::cleanup)) EXPECT_TRUE(texts.contains(f.text));
  // Five means nothing shows besides the title, subtitle and features.
  EXPECT_EQ(texts.size(), 5);
  auto* title = words.findChild<QLabel*>(QStringLiteral("intro-title"));
  ASSERT_TRUE(title);
  // A plain-text title keeps any markup in the title from being read as rich text.
  EXPECT_EQ(title->textFormat(), Qt::PlainText);

  IntroWords warned(kit::Module::cleanup, QStringLiteral("Sin acceso al disco completo."));
  warned.show();
  grabAt(warned, QSize(700, 420));
  texts = accessibleTexts(warned);
  // The red notice follows the five intro texts, at index 5.
  EXPECT_EQ(texts.value(5), QStringLiteral("Sin acceso al disco completo."));
}

TEST(ProgressWords, OneElidedStatusLineABarAndTheBytesFound) {
  // The status is far wider than 420 px; its accessible text must still carry the whole string
  // while the line shows it cut.
  const QString longStatus = QStringLiteral("/home/marta/") + QString(200, QLatin1Char('a')) + QStringLiteral("/fin.log");
  ProgressWords words(WorldPalette::cleanup, QStringLiteral("Analizando"), longStatus, 0.4, 2'500'000);
  words.show();
  grabAt(words, QSize(700, 300));
  const QStringList texts = accessibleTexts(words);
  EXPECT_TRUE(texts.contains(QStringLiteral("Analizando")));
  EXPECT_TRUE(texts.contains(longStatus));
  EXPECT_TRUE(texts.contains(QStringLiteral("40 %")));
  EXPECT_TRUE(texts.contains(QStringLiteral("2,5 MB encontrados hasta ahora")));
  auto* bar = words.findChild<WorldProgressBar*>();
  ASSERT_TRUE(bar);
  // The bar keeps 360 px whatever the window's width.
  EXPECT_EQ(bar->width(), 360);
  // The status stays one line, at most 420 px wide.
  for (QWidget* child : words.findChildren<QWidget*>())
    if (child != bar && child->accessibleName().isEmpty() && child->width() > 420 && !qobject_cast<QLabel*>(child))
      ADD_FAILURE() << "a child wider than the status may be";

  // With no fraction and no byte count, neither the percent nor the found line is shown.
  ProgressWords bare(WorldPalette::cleanup, QStringLiteral("Analizando"), QStringLiteral("Un momento"), std::nullopt,
                     std::nullopt);
  bare.show();
  grabAt(bare, QSize(700, 300));
  EXPECT_EQ(accessibleTexts(bare), (QStringList{QStringLiteral("Analizando"), QStringLiteral("Un momento")}));
}

}  // namespace
}  // namespace sorvel::design
