// Protection samples: defences, risky login items, application findings and
// privacy grants.
#include <array>
#include <string_view>

#include "kit/samples/sample_support.h"
#include "kit/samples/samples.h"

namespace sorvel::kit {
namespace {

// Two login items in the engine's form; their risks are part of the sample,
// not worked out by the audit.
constexpr std::string_view riskyStartupText = R"json({"items": [
 {"id": "user:com.weknow.updater", "name": "com.weknow.updater.plist", "label": "com.weknow.updater",
  "program": "/Users/marta/Library/Application Support/.wk/updater",
  "path": "/Users/marta/Library/LaunchAgents/com.weknow.updater.plist", "location": "user_launch_agent",
  "removable": true, "needs_admin": false, "run_at_load": true, "keep_alive": true, "owner_app": null},
 {"id": "user:net.oldsync.agent", "name": "net.oldsync.agent.plist", "label": "net.oldsync.agent",
  "program": "/Applications/OldSync.app/Contents/MacOS/OldSync",
  "path": "/Users/marta/Library/LaunchAgents/net.oldsync.agent.plist", "location": "user_launch_agent",
  "removable": true, "needs_admin": false, "run_at_load": true, "keep_alive": false, "owner_app": "OldSync"}
]})json";

}  // namespace

// Built once in a function-local static, so every caller shares the same six items. The first four
// come from SecurityCheck's parsers fed with status-command-style text, so their fields come from
// that parsing rather than being written here. The last two are built directly with the ok state;
// the XProtect entry has no settings link (nullopt).
const std::vector<SecurityItem>& SampleProtection::security() {
  static const std::vector<SecurityItem> items{
      SecurityCheck::parseSIP(QStringLiteral("System Integrity Protection status: enabled.")),
      SecurityCheck::parseGatekeeper(QStringLiteral("assessments enabled")),
      SecurityCheck::parseFileVault(QStringLiteral("FileVault is On.")),
      SecurityCheck::parseFirewall(QStringLiteral("Firewall is disabled. (State = 0)")),
      SecurityItem{QStringLiteral("updates"), QStringLiteral("Actualizaciones de seguridad"),
                   QStringLiteral("macOS instala solo las respuestas de seguridad."), SecurityItem::State::ok,
                   QStringLiteral("x-apple.systempreferences:com.apple.Software-Update-Settings.extension")},
      SecurityItem{QStringLiteral("xprotect"), QStringLiteral("XProtect (antimalware de macOS)"),
                   QStringLiteral("Versión 5368, actualizada hace 7 días."), SecurityItem::State::ok, std::nullopt},
  };
  return items;
}

// Decodes the login-item text on each call and pairs every item with a fixed risk list by
// position. Unlike samples::decode, a text that does not decode does not stop the program: it
// returns an empty list.
std::vector<SampleProtection::RiskyItem> SampleProtection::startup() {
  StartupReport report;
  try {
    // decodeJsonText throws when the text does not fit StartupReport; the catch below turns that
    // into the empty result.
    report = decodeJsonText<StartupReport>(riskyStartupText);
  } catch (const std::exception&) {
    return {};
  }
  // Risk lists go by index. The first list belongs to the first decoded item and the second to the
  // second, so reordering the JSON items would swap their risks.
  const std::array<std::vector<StartupRisk>, 2> risks{{
      {StartupRisk::knownAdware, StartupRisk::hiddenLocation, StartupRisk::unsignedCode},
      {StartupRisk::missingProgram},
  }};
  std::vector<RiskyItem> paired;
  // Items and risk lists pair in order, as far as the shorter list goes.
  for (std::size_t i = 0; i < report.items.size() && i < risks.size(); ++i) {
    // With two items and two lists, both pair. A third item in the text would get no list and be
    // dropped.
    paired.push_back(RiskyItem{report.items[i], risks[i]});
  }
  return paired;
}

// A new vector on each call, one finding for each of two Issue kinds.
std::vector<AppFinding> SampleProtection::apps() {
  return {
      AppFinding{QStringLiteral("/Applications/Video Converter Free.app"), AppFinding::Issue::unsignedCode},
      AppFinding{QStringLiteral("/Applications/Herramienta Casera.app"), AppFinding::Issue::unidentified},
  };
}

const std::vector<PermissionGrant>& SampleProtection::grants() {
  // The lambda runs once, on first read, and flattens a service-to-clients table into one grant
  // per pair.
  static const std::vector<PermissionGrant> grants = [] {
    struct ServiceClients {
      const char* service;
      std::vector<const char*> clients;
    };
    // Rows hold 2 + 3 + 2 + 1 clients, giving eight grants. They stay grouped by service in this
    // row order, and by client order within a row.
    const ServiceClients table[] = {
        {"kTCCServiceCamera", {"us.zoom.xos", "com.google.Chrome"}},
        {"kTCCServiceMicrophone", {"us.zoom.xos", "com.hnc.Discord", "com.google.Chrome"}},
        {"kTCCServiceScreenCapture", {"com.loom.desktop", "us.zoom.xos"}},
        {"kTCCServiceAppleEvents", {"com.spotify.client"}},
    };
    std::vector<PermissionGrant> flat;
    for (const ServiceClients& row : table) {
      for (const char* client : row.clients) {
        // Both the service and client C strings are converted from UTF-8 into QString for each
        // pair.
        flat.push_back(PermissionGrant{QString::fromUtf8(row.service), QString::fromUtf8(client)});
      }
    }
    return flat;
  }();
  return grants;
}

}  // namespace sorvel::kit
