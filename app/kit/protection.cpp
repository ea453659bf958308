/*
 * Turns text printed by system tools into security items, names startup risks and describes
 * application findings and privacy grants. The four defences share one judge step that takes the
 * tool output and a pass test. Empty output is unknown, otherwise ok or warning, and the wording
 * and settings link come from a constant table. Privacy grants look up their service in a second
 * table to get a Spanish title and a settings anchor. A compile-time check ties that table's order
 * to the list of services that is queried. The qHash overloads let findings and grants be kept in
 * hashed Qt containers.
 */
#include "kit/protection.h"

namespace sorvel::kit {

namespace SecurityCheck {
namespace {

// The fixed parts of one tool-read defence.
struct Defence {
  const char* id;
  const char* title;
  const char* okDetail;
  const char* otherDetail;
  const char* settingsURL;  // nullptr: none
};

// Empty output marks the item unknown whatever `passes` says, yet the detail still follows
// `passes`, so an unknown item carries the "other" wording.
SecurityItem judge(const Defence& defence, const QString& output, bool passes) {
  SecurityItem item;
  item.id = QString::fromUtf8(defence.id);
  item.title = QString::fromUtf8(defence.title);
  item.detail = QString::fromUtf8(passes ? defence.okDetail : defence.otherDetail);
  if (output.isEmpty()) {
    item.state = SecurityItem::State::unknown;
  } else {
    item.state = passes ? SecurityItem::State::ok : SecurityItem::State::warning;
  }
  // Left unset for a defence without a settings page.
  if (defence.settingsURL) item.settingsURL = QString::fromUtf8(defence.settingsURL);
  return item;
}

constexpr Defence sip{
    "sip",
    "Protección de la integridad del sistema",
    "Activa: nada puede modificar los archivos de macOS.",
    "Desactivada. Solo se cambia arrancando en modo de recuperación.",
    nullptr,
};
constexpr Defence gatekeeper{
    "gatekeeper",
    "Gatekeeper",
    "Solo se abren apps de desarrolladores identificados.",
    "Desactivado: cualquier app puede abrirse sin comprobar quién la hizo.",
    "x-apple.systempreferences:com.apple.preference.security?Security",
};
constexpr Defence fileVault{
    "filevault",
    "FileVault",
    "El disco está cifrado: si pierdes el Mac, nadie puede leerlo.",
    "El disco no está cifrado. Actívalo para proteger tus datos si pierdes el Mac.",
    "x-apple.systempreferences:com.apple.preference.security?FileVault",
};
constexpr Defence firewall{
    "firewall",
    "Cortafuegos",
    "Bloquea conexiones entrantes no deseadas.",
    "Desactivado. Actívalo si usas redes Wi-Fi públicas.",
    "x-apple.systempreferences:com.apple.Network-Settings.extension?Firewall",
};

}  // namespace

// A plain substring test on the tool's text decides the pass.
SecurityItem parseSIP(const QString& output) { return judge(sip, output, output.contains(QLatin1String("enabled"))); }

SecurityItem parseGatekeeper(const QString& output) {
  return judge(gatekeeper, output, output.contains(QLatin1String("assessments enabled")));
}

SecurityItem parseFileVault(const QString& output) {
  return judge(fileVault, output, output.contains(QLatin1String("FileVault is On")));
}

SecurityItem parseFirewall(const QString& output) {
  // "disabled" contains "enabled" as a substring, so a disabled firewall is excluded explicitly.
  const bool on = output.contains(QLatin1String("enabled")) && !output.contains(QLatin1String("disabled"));
  return judge(firewall, output, on);
}

}  // namespace SecurityCheck

// Linear search over the enum's text table; matching is exact and case-sensitive, and unknown text
// gives no risk.
std::optional<StartupRisk> startupRisk(QStringView raw) {
  for (const auto& [name, risk] : EnumTexts<StartupRisk>::names) {
    if (raw == QLatin1String(name.data(), static_cast<qsizetype>(name.size()))) return risk;
  }
  return std::nullopt;
}

QString text(StartupRisk risk) {
  switch (risk) {
    case StartupRisk::knownAdware:
      return QStringLiteral("Coincide con adware conocido");
    case StartupRisk::missingProgram:
      return QStringLiteral("Apunta a un programa que ya no existe");
    case StartupRisk::hiddenLocation:
      return QStringLiteral("El programa está en una carpeta oculta o temporal");
    case StartupRisk::unsignedCode:
      return QStringLiteral("El programa no está firmado por un desarrollador");
  }
  // Reached only for an out-of-range value; empty text.
  return {};
}

// Trailing slashes are dropped before taking the last component: "/Applications/Foo.app/" → "Foo".
// Only the last extension goes ("a.b.c" → "a.b"), and ".hidden" stays whole.
QString AppFinding::name() const {
  QStringView last(path);
  while (last.endsWith(QLatin1Char('/'))) last.chop(1);
  last = last.mid(last.lastIndexOf(QLatin1Char('/')) + 1);
  // A leading dot starts a hidden name, not an extension.
  const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
  if (dot > 0) last.truncate(dot);
  return last.toString();
}

QString AppFinding::text() const {
  switch (issue) {
    case Issue::unsignedCode:
      return QStringLiteral("Sin firma o con la firma dañada: nadie garantiza que no la hayan modificado");
    case Issue::unidentified:
      return QStringLiteral("Firmada sin un desarrollador identificado por Apple");
  }
  return {};
}

// Path and issue are hashed together, so one path with two issues gives two distinct findings.
size_t qHash(const AppFinding& finding, size_t seed) noexcept {
  return qHashMulti(seed, finding.path, static_cast<int>(finding.issue));
}

namespace {

// A privacy service's system identifier, its Spanish title and the settings anchor for it.
struct ServiceInfo {
  const char* service;
  const char* title;
  const char* anchor;
};

// The queried services, then reminders, which has a name but is not queried.
constexpr std::array<ServiceInfo, 12> serviceInfo{{
    {"kTCCServiceCamera", "Cámara", "Privacy_Camera"},
    {"kTCCServiceMicrophone", "Micrófono", "Privacy_Microphone"},
    {"kTCCServiceScreenCapture", "Grabación de pantalla", "Privacy_ScreenCapture"},
    {"kTCCServicePhotos", "Fotos", "Privacy_Photos"},
    {"kTCCServiceAddressBook", "Contactos", "Privacy_Contacts"},
    {"kTCCServiceCalendar", "Calendarios", "Privacy_Calendars"},
    {"kTCCServiceAppleEvents", "Automatización", "Privacy_Automation"},
    {"kTCCServiceListenEvent", "Monitorización de entrada", "Privacy"},
    {"kTCCServiceSystemPolicyDesktopFolder", "Escritorio", "Privacy"},
    {"kTCCServiceSystemPolicyDocumentsFolder", "Documentos", "Privacy"},
    {"kTCCServiceSystemPolicyDownloadsFolder", "Descargas", "Privacy"},
    {"kTCCServiceReminders", "Recordatorios", "Privacy"},
}};

// The table leads with the queried services, in their order.
constexpr bool leadsWithQueriedServices() {
  // Compares the table with the queried list position by position in constant evaluation; a
  // reorder, rename or extra queried service breaks the build.
  for (std::size_t i = 0; i < PrivacyGrants::services.size(); ++i) {
    if (std::string_view(serviceInfo[i].service) != PrivacyGrants::services[i]) return false;
  }
  return true;
}
static_assert(leadsWithQueriedServices());

// Linear search, exact match; unknown services give nullptr and callers fall back.
const ServiceInfo* findService(const QString& service) {
  for (const auto& info : serviceInfo) {
    if (service == QLatin1String(info.service)) return &info;
  }
  return nullptr;
}

}  // namespace

QString PermissionGrant::serviceTitle() const {
  if (const ServiceInfo* info = findService(service)) return QString::fromUtf8(info->title);
  // Unknown services strip the prefix: "kTCCServiceBluetoothAlways" → "BluetoothAlways".
  QString bare = service;
  return bare.remove(QStringLiteral("kTCCService"));
}

QString PermissionGrant::settingsURL() const {
  // Unknown services open the general Privacy pane.
  const ServiceInfo* info = findService(service);
  return QStringLiteral("x-apple.systempreferences:com.apple.preference.security?") +
         QLatin1String(info ? info->anchor : "Privacy");
}

// Service and client together identify a grant.
size_t qHash(const PermissionGrant& grant, size_t seed) noexcept {
  return qHashMulti(seed, grant.service, grant.client);
}

}  // namespace sorvel::kit
