#include "quillhaven_hardening/modules.hpp"

#include "krev_core/try.hpp"
#include "krev_core/unicode.hpp"
#include "krev_core/write_once.hpp"

#include <filesystem>
#include <set>

namespace quillhaven_hardening {
namespace {

krev_core::WriteOnce<ForeignModuleList>& foreign_modules_cell() {
  static krev_core::WriteOnce<ForeignModuleList> cell;
  return cell;
}

std::optional<std::string> non_blank(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  auto trimmed = krev_core::trim_unicode(*text);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

bool file_exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

}  // namespace

std::optional<VersionStrings> module_version_strings(const qh_platform::ModuleSource& source, const std::string& path) {
  auto raw = source.version_strings(path);
  if (!raw) return std::nullopt;
  VersionStrings out{non_blank(raw->company), non_blank(raw->product)};
  if (!out.company && !out.product) return std::nullopt;
  return out;
}

std::string to_string(const TextService& service) {
  switch (service.publisher.kind) {
    case ModulePublisher::Kind::Microsoft: return service.module_path + " (Microsoft)";
    case ModulePublisher::Kind::Company: return service.module_path + " (" + service.publisher.company + ")";
    case ModulePublisher::Kind::Unidentified: break;
  }
  return service.module_path + " (unidentified)";
}

std::expected<std::vector<std::string>, RegistryError> list_tip_clsids(const qh_platform::Registry& registry,
                                                                       RegistryHive hive) {
  return list_subkeys(registry, hive, kTextServicesKey);
}

std::expected<std::vector<TextService>, RegistryError> probe_text_services(const qh_platform::Registry& registry,
                                                                           const qh_platform::ModuleSource& modules) {
  auto user = list_tip_clsids(registry, RegistryHive::CurrentUser);
  auto machine = KREV_TRY(list_tip_clsids(registry, RegistryHive::LocalMachine));
  std::vector<std::string> names = user ? std::move(*user) : std::vector<std::string>{};
  names.insert(names.end(), machine.begin(), machine.end());

  std::vector<TextService> out;
  std::set<std::string> seen;
  for (const auto& clsid : names) {
    if (!seen.insert(krev_core::to_lower_unicode(clsid)).second) continue;
    std::optional<std::string> module_path;
    for (auto hive : {RegistryHive::CurrentUser, RegistryHive::LocalMachine}) {
      const auto key = "SOFTWARE\\Classes\\CLSID\\" + clsid + "\\InprocServer32";
      auto strings = read_registry_strings(registry, hive, key, "");
      if (!strings.empty() && file_exists(strings.front())) {
        module_path = strings.front();
        break;
      }
    }
    if (!module_path) continue;
    TextService service{clsid, *module_path, {}};
    auto version = module_version_strings(modules, *module_path);
    if (version && version->company) {
      service.publisher = is_microsoft_publisher(*version->company)
                              ? ModulePublisher{ModulePublisher::Kind::Microsoft, {}}
                              : ModulePublisher{ModulePublisher::Kind::Company, *version->company};
    }
    out.push_back(std::move(service));
  }
  return out;
}

bool is_microsoft_publisher(std::string_view company) {
  const auto lowered = krev_core::to_lower_unicode(krev_core::trim_unicode(company));
  return lowered == "microsoft" || lowered.starts_with("microsoft ");
}

bool is_foreign_module(std::string_view path, const std::vector<std::string>& trusted_roots) {
  for (auto root : trusted_roots) {
    if (root.empty()) continue;
    if (!root.ends_with('/')) root += '/';
    if (path.starts_with(root)) return false;
  }
  return true;
}

ForeignModuleList find_foreign_modules(const qh_platform::ModuleSource& source,
                                       const std::optional<std::string>& program_folder) {
  auto loaded = source.loaded_modules();
  if (!loaded) return std::nullopt;
  auto roots = source.system_roots();
  if (program_folder) roots.push_back(*program_folder);
  std::vector<ForeignModule> out;
  for (const auto& path : *loaded) {
    if (!is_foreign_module(path, roots)) continue;
    ForeignModule module{path, std::nullopt, std::nullopt};
    if (auto version = module_version_strings(source, path)) {
      module.company = version->company;
      module.product = version->product;
    }
    out.push_back(std::move(module));
  }
  return out;
}

void scan_foreign_modules(const qh_platform::ModuleSource& source) {
  std::optional<std::string> program_folder;
  if (auto exe = qh_platform::current_executable_path(); exe && exe->has_parent_path()) {
    program_folder = exe->parent_path().string();
  }
  foreign_modules_cell().set(find_foreign_modules(source, program_folder));
}

const ForeignModuleList* foreign_modules() { return foreign_modules_cell().get(); }

std::string format_module_report(const ForeignModuleList& modules) {
  const std::string lead = "Loaded modules outside Windows and the application directory: ";
  if (!modules) return lead + "not available on this platform\n";
  if (modules->empty()) return lead + "none\n";
  std::string out = lead + std::to_string(modules->size()) + "\n";
  for (const auto& m : *modules) {
    out += "  " + m.path;
    if (m.company && m.product) {
      out += " (" + *m.company + ", " + *m.product + ")";
    } else if (m.company || m.product) {
      out += " (" + (m.company ? *m.company : *m.product) + ")";
    } else {
      out += " (no version information)";
    }
    out += '\n';
  }
  return out;
}

std::string format_module_report() {
  const auto* modules = foreign_modules();
  return modules != nullptr ? format_module_report(*modules) : std::string();
}

}  // namespace quillhaven_hardening
