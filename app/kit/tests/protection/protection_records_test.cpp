// The protection records: the defence parse rules, the risk and finding
// texts, and what a privacy grant derives from its service.
#include <gtest/gtest.h>

#include <QSet>

#include <functional>

#include "kit/protection/protection.h"

namespace sorvel::kit {
namespace {

using State = SecurityItem::State;

// Each parser keys on a marker, case-sensitively: 'enabled.' is ok but 'Enabled.' is a warning;
// firewall output holding both 'enabled' and 'disabled' is a warning; empty output is unknown; any
// other non-empty text, even a lone line break, is a warning.
TEST(DefenceParse, JudgesEachToolByItsMarker) {
  struct Case {
    const char* defence;
    // A std::function, so each case can name any of the four static parsers.
    std::function<SecurityItem(const QString&)> parse;
    QString output;
    State state;
  };
  const Case cases[] = {
      {"sip", SecurityCheck::parseSIP, "System Integrity Protection status: enabled.", State::ok},
      {"sip", SecurityCheck::parseSIP, "System Integrity Protection status: disabled.", State::warning},
      {"sip", SecurityCheck::parseSIP, "System Integrity Protection status: Enabled.", State::warning},
      {"gatekeeper", SecurityCheck::parseGatekeeper, "assessments enabled\n", State::ok},
      {"gatekeeper", SecurityCheck::parseGatekeeper, "assessments disabled\n", State::warning},
      {"filevault", SecurityCheck::parseFileVault, "FileVault is On.", State::ok},
      {"filevault", SecurityCheck::parseFileVault, "Encryption in progress: Percent completed = 40", State::warning},
      {"firewall", SecurityCheck::parseFirewall, "Firewall is enabled. (State = 1)", State::ok},
      {"firewall", SecurityCheck::parseFirewall, "Firewall is disabled. (State = 0)", State::warning},
      // Both words: the firewall cannot be trusted to be on.
      {"firewall", SecurityCheck::parseFirewall, "enabled, then disabled", State::warning},
      // Nothing came back: unknown, with the sentence for the bad state.
      {"sip", SecurityCheck::parseSIP, "", State::unknown},
      {"gatekeeper", SecurityCheck::parseGatekeeper, "", State::unknown},
      {"filevault", SecurityCheck::parseFileVault, "", State::unknown},
      {"firewall", SecurityCheck::parseFirewall, "", State::unknown},
      // A lone line break is an answer, and not a good one.
      {"firewall", SecurityCheck::parseFirewall, "\n", State::warning},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output.toStdString());
    const SecurityItem item = c.parse(c.output);
    EXPECT_EQ(item.id, c.defence);
    EXPECT_EQ(item.state, c.state);
    // The good sentence goes with `ok` only; the bad one with the rest.
    EXPECT_EQ(item.detail == c.parse("enabled assessments enabled FileVault is On").detail, c.state == State::ok);
  }
}

// Empty SIP output gives the bad-state detail and no settings link; the firewall and Gatekeeper
// link to settings panes, Gatekeeper even when its state is unknown.
TEST(DefenceParse, FixedTextsAndLinks) {
  const SecurityItem sip = SecurityCheck::parseSIP("");
  EXPECT_EQ(sip.title, "Protección de la integridad del sistema");
  EXPECT_EQ(sip.detail, "Desactivada. Solo se cambia arrancando en modo de recuperación.");
  EXPECT_FALSE(sip.settingsURL);

  const SecurityItem firewall = SecurityCheck::parseFirewall("Firewall is enabled. (State = 1)");
  EXPECT_EQ(firewall.title, "Cortafuegos");
  EXPECT_EQ(firewall.detail, "Bloquea conexiones entrantes no deseadas.");
  EXPECT_EQ(firewall.settingsURL, "x-apple.systempreferences:com.apple.Network-Settings.extension?Firewall");

  EXPECT_EQ(SecurityCheck::parseGatekeeper("").settingsURL,
            "x-apple.systempreferences:com.apple.preference.security?Security");
  EXPECT_EQ(SecurityCheck::parseFileVault("FileVault is Off.").detail,
            "El disco no está cifrado. Actívalo para proteger tus datos si pierdes el Mac.");
}

// Every risk's raw text parses back to the same risk. unsignedCode's raw text is 'unsigned', not
// its enum name, and matching is case-sensitive, so 'knownadware' and an empty string give none.
TEST(StartupRisks, RawValuesAndTexts) {
  for (const StartupRisk risk : allStartupRisks) {
    const QString raw = QString::fromUtf8(enumText(risk).data(), static_cast<qsizetype>(enumText(risk).size()));
    EXPECT_EQ(startupRisk(raw), risk);
  }
  EXPECT_EQ(startupRisk(u"unsigned"), StartupRisk::unsignedCode);
  EXPECT_EQ(startupRisk(u"unsignedCode"), std::nullopt);
  EXPECT_EQ(startupRisk(u"knownadware"), std::nullopt);
  EXPECT_EQ(startupRisk(u""), std::nullopt);
  EXPECT_EQ(text(StartupRisk::hiddenLocation), "El programa está en una carpeta oculta o temporal");
}

// The name is the last part of the path with a trailing '.app' removed; inner dots and a leading
// dot stay.
TEST(AppFindings, NameAndText) {
  struct Case {
    QString path;
    QString name;
  };
  const Case cases[] = {
      {"/Applications/Editor Pro.app", "Editor Pro"},
      {"/Applications/Reader.v2.app", "Reader.v2"},
      {"/Applications/Tool", "Tool"},
      {"/Applications/.hidden", ".hidden"},
  };
  for (const Case& c : cases) EXPECT_EQ((AppFinding{c.path, AppFinding::Issue::unsignedCode}.name()), c.name);

  EXPECT_EQ((AppFinding{"/A.app", AppFinding::Issue::unidentified}.text()),
            "Firmada sin un desarrollador identificado por Apple");
  EXPECT_EQ((AppFinding{"/A.app", AppFinding::Issue::unsignedCode}.text()),
            "Sin firma o con la firma dañada: nadie garantiza que no la hayan modificado");
}

// The title and the settings anchor come from the service. Known services get a Spanish title and
// sometimes their own anchor, the rest fall back to 'Privacy', and an unknown service is titled
// with its identifier minus 'kTCCService'.
TEST(PermissionGrants, DerivedFromTheService) {
  struct Case {
    QString service;
    QString title;
    QString anchor;
  };
  const Case cases[] = {
      {"kTCCServiceCamera", "Cámara", "Privacy_Camera"},
      {"kTCCServiceAppleEvents", "Automatización", "Privacy_Automation"},
      {"kTCCServiceSystemPolicyDownloadsFolder", "Descargas", "Privacy"},
      // Named, though never read.
      {"kTCCServiceReminders", "Recordatorios", "Privacy"},
      // Unknown: the identifier without its prefix.
      {"kTCCServiceBluetoothAlways", "BluetoothAlways", "Privacy"},
  };
  for (const Case& c : cases) {
    const PermissionGrant grant{c.service, "us.zoom.xos"};
    EXPECT_EQ(grant.serviceTitle(), c.title);
    EXPECT_EQ(grant.settingsURL(), "x-apple.systempreferences:com.apple.preference.security?" + c.anchor);
  }

  const PermissionGrant a{"kTCCServiceCamera", "us.zoom.xos"};
  // The id is the service and the client joined with no separator.
  EXPECT_EQ(a.id(), "kTCCServiceCameraus.zoom.xos");
  // The two camera grants are equal and hash alike, so the duplicate collapses and the set holds
  // two.
  const QSet<PermissionGrant> set{a, PermissionGrant{"kTCCServiceCamera", "us.zoom.xos"},
                                  PermissionGrant{"kTCCServiceMicrophone", "us.zoom.xos"}};
  EXPECT_EQ(set.size(), 2);
}

}  // namespace
}  // namespace sorvel::kit
