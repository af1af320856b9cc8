#pragma once
// Code from outside the program that is, or could be, loaded into the process: the registered text
// services (input methods) and the foreign modules listed in crash logs.

#include "qh_platform/process.hpp"
#include "quillhaven_hardening/registry.hpp"

#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace quillhaven_hardening {

using VersionStrings = qh_platform::FileVersionStrings;

// A version resource's company and product, each absent when missing or blank; none when both are.
std::optional<VersionStrings> module_version_strings(const qh_platform::ModuleSource& source, const std::string& path);

struct ModulePublisher {
  enum class Kind { Microsoft, Company, Unidentified };
  Kind kind = Kind::Unidentified;
  std::string company;  // for Company
};

struct TextService {
  std::string clsid;        // as found under the text-services key
  std::string module_path;  // the in-process server, expanded
  ModulePublisher publisher;
};
// "{path} (Microsoft)", "{path} ({company})" or "{path} (unidentified)".
std::string to_string(const TextService& service);

inline constexpr const char* kTextServicesKey = "SOFTWARE\\Microsoft\\CTF\\TIP";

[[nodiscard]] std::expected<std::vector<std::string>, RegistryError> list_tip_clsids(
    const qh_platform::Registry& registry, RegistryHive hive);

// The registered text services of both hives, the current user's first, each CLSID once whatever its
// case. Only a failure on the machine-wide key fails the probe.
[[nodiscard]] std::expected<std::vector<TextService>, RegistryError> probe_text_services(
    const qh_platform::Registry& registry, const qh_platform::ModuleSource& modules);

// "Microsoft", or "Microsoft " and more, after trimming and lower-casing.
bool is_microsoft_publisher(std::string_view company);

struct ForeignModule {
  std::string path;
  std::optional<std::string> company;
  std::optional<std::string> product;
  bool operator==(const ForeignModule&) const = default;
};

// None: the platform cannot list the modules of the process.
using ForeignModuleList = std::optional<std::vector<ForeignModule>>;

// Whether the path lies below none of the trusted roots (compared as written: Linux paths are
// case-sensitive). A root without a trailing separator gets one.
bool is_foreign_module(std::string_view path, const std::vector<std::string>& trusted_roots);

// The loaded modules outside the system folders and the program's folder, in load order.
ForeignModuleList find_foreign_modules(const qh_platform::ModuleSource& source,
                                       const std::optional<std::string>& program_folder);

// Computes the foreign modules of this process and stores them in the process-wide list (once).
void scan_foreign_modules(const qh_platform::ModuleSource& source = *qh_platform::make_host_module_source());

// The stored list; null before scan_foreign_modules.
const ForeignModuleList* foreign_modules();

std::string format_module_report(const ForeignModuleList& modules);
// The stored list's report; empty before scan_foreign_modules.
std::string format_module_report();

}  // namespace quillhaven_hardening
