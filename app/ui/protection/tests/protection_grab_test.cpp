// The protection page in the main window: Ctrl+3, a check from the orb, the
// results beside the artwork, a risky login item removed from its row, and
// the permissions card with and without the grants.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QTest>
#include <QThread>

#include <atomic>

#include "kit/protection/protection_session.h"
#include "ui/protection/protection_results.h"
#include "ui/shell/main_window.h"
#include "ui/tests/grab/grab.h"

namespace sorvel::grab {
namespace {

using State = kit::SecurityItem::State;

// Each canned defence has the title "Defensa <id>", a fixed detail and no settings link.
kit::SecurityItem defence(const char* id, State state) {
  return kit::SecurityItem{QString::fromLatin1(id), QStringLiteral("Defensa ") + QLatin1String(id),
                           QStringLiteral("Detalle."), state, std::nullopt};
}

// Canned answers; the login items' risks by id.
class CannedSystem : public kit::ProtectionSystem {
 public:
  // defences() spins until the test clears hold, so it must run off the test's thread. The atomic
  // lets the test flip the flag while that thread polls it every 5 ms.
  std::atomic<bool> hold = false;
  std::vector<kit::SecurityItem> defences() override {
    while (hold) QThread::msleep(5);
    // Four defences are ok, one is a warning and one is unknown. That gives the "4 de 6 activas"
    // checked in the first test.
    return {defence("sip", State::ok),      defence("gatekeeper", State::ok), defence("filevault", State::warning),
            defence("firewall", State::ok), defence("updates", State::ok),    defence("xprotect", State::unknown)};
  }
  // One risk list per item, in the items' order. Only the item named "Agente" gets a risk, so of
  // the two items in agentStartupAnswer only Agente shows as risky.
  std::vector<std::vector<kit::StartupRisk>> risks(const std::vector<kit::StartupItem>& items) override {
    std::vector<std::vector<kit::StartupRisk>> out;
    for (const auto& item : items) {
      out.push_back(item.name == QLatin1String("Agente") ? std::vector{kit::StartupRisk::hiddenLocation}
                                                          : std::vector<kit::StartupRisk>{});
    }
    return out;
  }
  kit::AppAudit::ScanResult apps() override { return {40, {}}; }
  kit::PrivacyGrants::Grants grants() override { return std::vector<kit::PermissionGrant>{}; }
};

// The engine's answer to "startup" is a startup_report with two user autostart items, Agente and
// Notas. The trailing newline ends the JSON line.
const QByteArray agentStartupAnswer =
    R"({"event":"startup_report","report":{"duration_ms":1,"items":[)"
    R"({"id":"/h/.config/autostart/agent.desktop","name":"Agente","location":"user_autostart","removable":true,)"
    R"("needs_admin":false,"program":"/h/.wk/agent","path":"/h/.config/autostart/agent.desktop"},)"
    R"({"id":"/h/.config/autostart/notes.desktop","name":"Notas","location":"user_autostart","removable":true,)"
    R"("needs_admin":false,"program":"notes"}]}})"
    "\n";

class ProtectionGrab : public ::testing::Test {
 protected:
  ProtectionGrab() {
    setup.stall(QStringLiteral("system"), 5);
    setup.answer(QStringLiteral("startup"), agentStartupAnswer);
    // The session checks through the canned system, so its answers decide every count the tests
    // read.
    rig.model().protection().setSystem(system);
    rig.model().protection().setPublishPause(0);
  }
  shell::MainWindow& window() { return *rig.mainWindow(); }
  kit::ProtectionSession& session() { return rig.model().protection(); }

  GrabSetup setup;
  // rig is built from setup, and members are initialised in declaration order, so setup must stay
  // declared before rig.
  ShellRig rig{setup};
  std::shared_ptr<CannedSystem> system = std::make_shared<CannedSystem>();
};

TEST_F(ProtectionGrab, ACheckFromTheOrbEndsInTheResultsPage) {
  grab(window(), QStringLiteral("protection-before"));
  pressKey(window(), Qt::Key_3, Qt::ControlModifier);
  settle();
  ASSERT_EQ(rig.model().module(), kit::Module::protection);
  // hold is set before the click so the check stays in its scanning phase long enough to see the
  // progress text. It is cleared afterwards so the check can finish.
  system->hold = true;
  ASSERT_TRUE(clickText(window(), QStringLiteral("Analizar")));
  settle();
  EXPECT_TRUE(session().phase().is(kit::ProtectionPhaseKind::scanning));
  EXPECT_TRUE(textsOf(window()).contains(kit::ProtectionSession::defencesStatus));
  system->hold = false;
  ASSERT_TRUE(waitFor([&] { return session().phase().is(kit::ProtectionPhaseKind::ready); }));
  // The progress words stay a moment before the results replace them.
  ASSERT_TRUE(waitFor([&] { return window().findChild<protection::ProtectionResults*>() != nullptr; }));
  const QImage shot = grab(window(), QStringLiteral("protection-results"));

  // The defences' warning and the risky login item: 2 things, (5 + 0 + 1) of 8;
  // the unknown defence is not active.
  const QStringList texts = textsOf(window());
  EXPECT_TRUE(texts.contains(QStringLiteral("2 cosas que revisar")));
  // The six counted of eight give 6 / 8 = 0.75, which the header shows as 75.
  EXPECT_TRUE(texts.contains(QStringLiteral("75")));
  EXPECT_TRUE(texts.contains(QStringLiteral("4 de 6 activas")));
  EXPECT_TRUE(texts.contains(QStringLiteral("2 revisados")));
  EXPECT_TRUE(texts.contains(QStringLiteral("Revisar")));  // the orb checks again
  // The header sits right of the artwork, inside the page beside the sidebar.
  const auto title = rectOf(window(), QStringLiteral("2 cosas que revisar"));
  ASSERT_TRUE(title);
  EXPECT_GT(title->left(), 232 + 420 + 48);
  const auto defences = rectOf(window(), QStringLiteral("Defensas de macOS"));
  ASSERT_TRUE(defences);
  EXPECT_GT(defences->top(), title->bottom());
  EXPECT_GT(shareNear(shot, QRect(300, 200, 300, 300), design::WorldPalette::protection.from, 60), 0.05);

  // The orb's "Revisar" (not the warning mark's) checks again.
  std::optional<QRect> orb;
  for (const VisibleText& t : visibleTexts(window())) {
    if (t.text == QLatin1String("Revisar") && t.rect.contains(QPoint(706, 654))) orb = t.rect;
  }
  ASSERT_TRUE(orb);
  // childAt returns the deepest widget under the text's centre. The click point is mapped from
  // window to that widget's coordinates so it lands on the same spot.
  QWidget* target = window().childAt(orb->center());
  ASSERT_TRUE(target);
  QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(&window(), orb->center()));
  // The click starts a new check at once. Waiting for ready afterwards lets the test end with no
  // check running.
  EXPECT_TRUE(session().phase().is(kit::ProtectionPhaseKind::scanning));
  ASSERT_TRUE(waitFor([&] { return session().phase().is(kit::ProtectionPhaseKind::ready); }));
}

TEST_F(ProtectionGrab, QuitarRemovesTheRiskyItemThroughTheQueue) {
  rig.model().setModule(kit::Module::protection);
  session().scan();
  ASSERT_TRUE(waitFor([&] { return session().phase().is(kit::ProtectionPhaseKind::ready); }));
  ASSERT_TRUE(waitFor([&] { return window().findChild<protection::ProtectionResults*>() != nullptr; }));
  grab(window(), QStringLiteral("protection-risky"));
  EXPECT_TRUE(textsOf(window()).contains(QStringLiteral("Agente")));

  // The answer is set before the click, so the removal that "Quitar" starts reads a report with
  // status "removed".
  setup.answer(QStringLiteral("startup-remove"),
               R"({"event":"startup_remove_report","report":{"id":"x","reason":null,"status":"removed"}})"
               "\n");
  ASSERT_TRUE(clickText(window(), QStringLiteral("Quitar")));
  // Both must be empty: the item gone from the risky list and no removal still in flight.
  ASSERT_TRUE(waitFor([&] { return session().risky().empty() && session().removing().isEmpty(); }));
  grab(window(), QStringLiteral("protection-removed"));
  const QStringList texts = textsOf(window());
  EXPECT_FALSE(texts.contains(QStringLiteral("Agente")));
  EXPECT_TRUE(texts.contains(QStringLiteral("Agente ya no se abrirá al iniciar sesión.")));
  // With no risky item left, the card shows its all-clear line under the removal's notice.
  EXPECT_TRUE(texts.contains(
      QStringLiteral("Nada sospechoso: todo lo que se abre al iniciar está firmado y en su sitio.")));
  // started() lists the engine commands that ran, which shows the removal went through the engine.
  EXPECT_TRUE(setup.started().contains(QStringLiteral("startup-remove")));
}

TEST_F(ProtectionGrab, SampleResultsWithAndWithoutGrants) {
  rig.model().setModule(kit::Module::protection);
  // The second argument decides the sample's grants. With false, the permissions card shows no
  // count; with true, it counts 5 apps.
  session().show(kit::ProtectionPhaseKind::ready, true);
  grab(window(), QStringLiteral("protection-sample-grants"));
  // The permission rows scroll below the other cards: bring the card into view.
  QStringList texts = textsOf(window());
  EXPECT_TRUE(texts.contains(QStringLiteral("Defensas de macOS")));

  session().show(kit::ProtectionPhaseKind::ready, false);
  grab(window(), QStringLiteral("protection-sample-no-grants"));
  auto* page = window().findChild<protection::ProtectionResults*>();
  ASSERT_TRUE(page);
  EXPECT_EQ(page->permissions()->trailing(), QString());
  // Disk access would not let this desktop's store be read: the card says so,
  // and offers no button.
  EXPECT_EQ(page->permissions()->findChild<QAbstractButton*>(), nullptr);
  QStringList lines;
  for (const QLabel* label : page->permissions()->findChildren<QLabel*>()) lines << label->text();
  // On failure the card's label texts are printed, joined by "|".
  EXPECT_TRUE(lines.contains(protection::PermissionsCard::unreadableText)) << lines.join(QLatin1Char('|')).toStdString();

  session().show(kit::ProtectionPhaseKind::ready, true);
  // settle lets the card rebuild on the new grants before its count is read.
  settle();
  EXPECT_EQ(page->permissions()->trailing(), QStringLiteral("5 apps"));
}

}  // namespace
}  // namespace sorvel::grab
