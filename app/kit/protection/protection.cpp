#include "kit/protection/protection.h"

#include <nlohmann/json.hpp>
#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/unistr.h>

#include <cmath>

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

// `read` false: the source said nothing, so the state is `unknown`.
SecurityItem judge(const Defence& defence, bool read, bool passes) {
  SecurityItem item;
  item.id = QString::fromUtf8(defence.id);
  item.title = QString::fromUtf8(defence.title);
  item.detail = QString::fromUtf8(passes ? defence.okDetail : defence.otherDetail);
  if (!read) {
    item.state = SecurityItem::State::unknown;
  } else {
    item.state = passes ? SecurityItem::State::ok : SecurityItem::State::warning;
  }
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

constexpr Defence updates{
    "updates",
    "Actualizaciones de seguridad",
    "macOS instala solo las respuestas de seguridad.",
    "Las respuestas de seguridad no se instalan solas. Actívalas.",
    "x-apple.systempreferences:com.apple.Software-Update-Settings.extension",
};

// What a Linux item says when its source could not be read. The macOS rule
// gives such an item the bad sentence, which holds on a Mac, where every
// defence is part of the system; here it would state as fact what was not
// seen ("Desactivada" for a Secure Boot tool that is not installed).
constexpr const char* uncheckedDetail = "No se pudo comprobar.";

// `judge` as the Linux items are judged.
SecurityItem judgeLinux(const Defence& defence, bool read, bool passes) {
  SecurityItem item = judge(defence, read, passes);
  if (item.state == SecurityItem::State::unknown) item.detail = QString::fromUtf8(uncheckedDetail);
  return item;
}

// A Linux item that is `unknown` whatever the other two say.
SecurityItem unknownItem(const Defence& defence) { return judgeLinux(defence, false, false); }

// Whether `node` is mounted at "/", or a device below it is; `crypt` tells
// whether a "crypt" device lies on the way down to that mount.
bool rootBelowCrypt(const nlohmann::json& node, bool underCrypt, bool& found) {
  if (!node.is_object()) return false;
  const bool crypt = underCrypt || (node.contains("type") && node["type"] == "crypt");
  if (node.contains("mountpoints") && node["mountpoints"].is_array()) {
    for (const auto& mount : node["mountpoints"]) {
      if (mount.is_string() && mount.get<std::string>() == "/") {
        found = true;
        if (crypt) return true;
      }
    }
  }
  if (node.contains("children") && node["children"].is_array()) {
    for (const auto& child : node["children"]) {
      if (rootBelowCrypt(child, crypt, found)) return true;
    }
  }
  return false;
}

bool hasWholeLine(const QString& text, QLatin1String line) {
  const auto lines = QStringView(text).split(QLatin1Char('\n'));
  for (QStringView l : lines) {
    if (l.trimmed() == line) return true;
  }
  return false;
}

}  // namespace

SecurityItem parseSIP(const QString& output) { return judge(sip, !output.isEmpty(), output.contains(QLatin1String("enabled"))); }

SecurityItem parseGatekeeper(const QString& output) {
  return judge(gatekeeper, !output.isEmpty(), output.contains(QLatin1String("assessments enabled")));
}

SecurityItem parseFileVault(const QString& output) {
  return judge(fileVault, !output.isEmpty(), output.contains(QLatin1String("FileVault is On")));
}

SecurityItem parseFirewall(const QString& output) {
  const bool on = output.contains(QLatin1String("enabled")) && !output.contains(QLatin1String("disabled"));
  return judge(firewall, !output.isEmpty(), on);
}

SecurityItem updatesItem(std::optional<bool> automaticCheck, std::optional<bool> criticalUpdateInstall) {
  const bool on = automaticCheck != false && criticalUpdateInstall != false;
  return judge(updates, true, on);
}

SecurityItem xprotectItem(const std::optional<QString>& version, const std::optional<QDateTime>& modified,
                          const QDateTime& now) {
  SecurityItem item;
  item.id = QStringLiteral("xprotect");
  item.title = QStringLiteral("XProtect (antimalware de macOS)");
  if (!version) {
    item.detail = QStringLiteral("No se pudo leer su versión.");
    item.state = SecurityItem::State::unknown;
    return item;
  }
  constexpr qint64 freshSeconds = 45 * 86400;
  const bool fresh = modified && modified->msecsTo(now) < freshSeconds * 1000;
  const QString age = modified ? relativeAge(*modified, now) : QString();
  item.detail = QStringLiteral("Versión ") + *version + QStringLiteral(", actualizada ") + age + QLatin1Char('.');
  item.state = fresh ? SecurityItem::State::ok : SecurityItem::State::warning;
  return item;
}

QString relativeAge(const QDateTime& then, const QDateTime& now) {
  // The largest unit of which at least one has passed, counted whole.
  const double seconds = static_cast<double>(then.msecsTo(now)) / 1000.0;
  const double ago = std::abs(seconds);
  struct Step {
    double seconds;
    URelativeDateTimeUnit unit;
  };
  constexpr Step steps[] = {
      {365.0 * 86400, UDAT_REL_UNIT_YEAR}, {30.0 * 86400, UDAT_REL_UNIT_MONTH}, {7.0 * 86400, UDAT_REL_UNIT_WEEK},
      {86400, UDAT_REL_UNIT_DAY},          {3600, UDAT_REL_UNIT_HOUR},          {60, UDAT_REL_UNIT_MINUTE},
  };
  URelativeDateTimeUnit unit = UDAT_REL_UNIT_SECOND;
  double count = std::floor(ago);
  for (const Step& step : steps) {
    if (ago >= step.seconds) {
      unit = step.unit;
      count = std::floor(ago / step.seconds);
      break;
    }
  }
  UErrorCode status = U_ZERO_ERROR;
  icu::RelativeDateTimeFormatter formatter(icu::Locale("es", "ES"), nullptr, UDAT_STYLE_LONG,
                                           UDISPCTX_CAPITALIZATION_NONE, status);
  if (U_FAILURE(status)) return {};
  icu::UnicodeString out;
  formatter.format(seconds >= 0 ? -count : count, unit, out, status);
  if (U_FAILURE(status)) return {};
  return QString(reinterpret_cast<const QChar*>(out.getBuffer()), out.length());
}

SecurityItem parseSecureBoot(const QString& output) {
  return judgeLinux(sip, !output.isEmpty(), output.contains(QLatin1String("SecureBoot enabled")));
}

SecurityItem parseAccessControl(const std::optional<QString>& apparmorEnabled,
                                const std::optional<QString>& selinuxEnforce) {
  if (!apparmorEnabled && !selinuxEnforce) return unknownItem(gatekeeper);
  const bool on = (apparmorEnabled && apparmorEnabled->trimmed() == QLatin1String("Y")) ||
                  (selinuxEnforce && selinuxEnforce->trimmed() == QLatin1String("1"));
  return judgeLinux(gatekeeper, true, on);
}

SecurityItem parseDiskEncryption(const QString& lsblkJson) {
  const nlohmann::json doc = nlohmann::json::parse(lsblkJson.toStdString(), nullptr, false);
  if (doc.is_discarded() || !doc.is_object() || !doc.contains("blockdevices") || !doc["blockdevices"].is_array()) {
    return unknownItem(fileVault);
  }
  bool found = false;
  bool encrypted = false;
  for (const auto& device : doc["blockdevices"]) {
    if (rootBelowCrypt(device, false, found)) {
      encrypted = true;
      break;
    }
  }
  if (!found) return unknownItem(fileVault);
  return judgeLinux(fileVault, !lsblkJson.isEmpty(), encrypted);
}

SecurityItem parseLinuxFirewall(const std::optional<QString>& ufwConf, const std::optional<QString>& firewalldState,
                                const std::optional<QString>& nftablesState) {
  if (!ufwConf && !firewalldState && !nftablesState) return unknownItem(firewall);
  bool on = false;
  if (ufwConf) {
    for (QStringView line : QStringView(*ufwConf).split(QLatin1Char('\n'))) {
      if (line.trimmed() == QLatin1String("ENABLED=yes")) on = true;
    }
  }
  if (firewalldState && hasWholeLine(*firewalldState, QLatin1String("running"))) on = true;
  if (nftablesState && hasWholeLine(*nftablesState, QLatin1String("active"))) on = true;
  return judgeLinux(firewall, true, on);
}

SecurityItem parseUnattendedUpgrades(const QString& aptConfigDump) {
  if (aptConfigDump.isEmpty()) return unknownItem(updates);
  static const QLatin1String key("APT::Periodic::Unattended-Upgrade ");
  bool on = false;
  for (QStringView line : QStringView(aptConfigDump).split(QLatin1Char('\n'))) {
    line = line.trimmed();
    if (!line.startsWith(key)) continue;
    QStringView value = line.mid(key.size()).trimmed();
    if (value.endsWith(QLatin1Char(';'))) value.chop(1);
    if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"'))) {
      value = value.mid(1, value.size() - 2);
    }
    // The last setting wins, as apt reads it.
    on = !value.isEmpty() && value != QLatin1String("0");
  }
  return judgeLinux(updates, !aptConfigDump.isEmpty(), on);
}

SecurityItem malwareDefinitionsItem(const std::optional<QString>& version, const std::optional<QDateTime>& modified,
                                    const QDateTime& now) {
  SecurityItem item = xprotectItem(version, modified, now);
  if (item.state == SecurityItem::State::unknown) item.detail = QString::fromUtf8(uncheckedDetail);
  return item;
}

std::optional<QString> clamavVersion(const QByteArray& header) {
  const QList<QByteArray> fields = header.split(':');
  if (fields.size() < 3 || fields[0] != "ClamAV-VDB") return std::nullopt;
  const QString version = QString::fromLatin1(fields[2]).trimmed();
  if (version.isEmpty()) return std::nullopt;
  return version;
}

}  // namespace SecurityCheck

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
  return {};
}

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

size_t qHash(const AppFinding& finding, size_t seed) noexcept {
  return qHashMulti(seed, finding.path, static_cast<int>(finding.issue));
}

namespace {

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
  for (std::size_t i = 0; i < PrivacyGrants::services.size(); ++i) {
    if (std::string_view(serviceInfo[i].service) != PrivacyGrants::services[i]) return false;
  }
  return true;
}
static_assert(leadsWithQueriedServices());

const ServiceInfo* findService(const QString& service) {
  for (const auto& info : serviceInfo) {
    if (service == QLatin1String(info.service)) return &info;
  }
  return nullptr;
}

}  // namespace

QString PermissionGrant::serviceTitle() const {
  if (const ServiceInfo* info = findService(service)) return QString::fromUtf8(info->title);
  QString bare = service;
  return bare.remove(QStringLiteral("kTCCService"));
}

QString PermissionGrant::settingsURL() const {
  const ServiceInfo* info = findService(service);
  return QStringLiteral("x-apple.systempreferences:com.apple.preference.security?") +
         QLatin1String(info ? info->anchor : "Privacy");
}

size_t qHash(const PermissionGrant& grant, size_t seed) noexcept {
  return qHashMulti(seed, grant.service, grant.client);
}

}  // namespace sorvel::kit
