/*
 * Serializes the machine description, system information and health records into JSON objects.
 * Enum fields are written as their name text, optional machine fields become null, and the health
 * reasons become an array of names.
 */
#include "cli/forms_system.h"

#include <string>

#include "cli/forms_common.h"

namespace sorvel::machine {

void to_json(nlohmann::json& j, const Gpu& gpu) {
  j = nlohmann::json::object();
  j["vendor"] = std::string(name(gpu.vendor));
  j["name"] = gpu.name;
}

void to_json(nlohmann::json& j, const Machine& m) {
  j = nlohmann::json::object();
  // The platform is checked by hand because platform_name takes the value itself, which or_null
  // cannot apply; an absent platform gives null.
  j["platform"] = m.platform ? nlohmann::json(std::string(platform_name(*m.platform))) : nlohmann::json(nullptr);
  j["os_name"] = m.os_name;
  j["build"] = cli::or_null(m.build);
  j["model"] = cli::or_null(m.model);
  j["chassis"] = std::string(name(m.chassis));
  j["has_battery"] = m.has_battery;
  j["cpu_vendor"] = std::string(name(m.cpu_vendor));
  j["cpu_name"] = m.cpu_name;
  j["cores"] = m.cores;
  j["threads"] = m.threads;
  // Each GPU is written through the Gpu overload above, as a vendor name and a model name.
  j["gpus"] = m.gpus;
  j["memory_bytes"] = m.memory_bytes;
  j["boot_disk"] = std::string(name(m.boot_disk));
}

}  // namespace sorvel::machine

namespace sorvel::system {

void to_json(nlohmann::json& j, const SystemInfo& s) {
  j = nlohmann::json::object();
  j["os_name"] = s.os_name;
  j["os_version"] = s.os_version;
  j["host_name"] = s.host_name;
  j["cpu_brand"] = s.cpu_brand;
  j["cpu_cores"] = s.cpu_cores;
  j["memory_total"] = s.memory_total;
  j["memory_used"] = s.memory_used;
  j["disk_total"] = s.disk_total;
  j["disk_available"] = s.disk_available;
  j["uptime_secs"] = s.uptime_secs;
}

void to_json(nlohmann::json& j, const Health& h) {
  j = nlohmann::json::object();
  j["status"] = std::string(name(h.status));
  j["score"] = h.score;
  nlohmann::json reasons = nlohmann::json::array();
  // Each reason becomes its name text, so the array keeps the order of h.reasons and is [] when
  // there are none.
  for (const auto r : h.reasons) reasons.push_back(std::string(name(r)));
  j["reasons"] = reasons;
}

}  // namespace sorvel::system
