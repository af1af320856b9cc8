#pragma once
// Facilities of the running process: mitigation policies, the error mode and the loaded modules.
// Linux has no mitigation policies and no version resources; the host implementations say so.

#include "qh_platform/registry.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qh_platform {

class ProcessHardening {
 public:
  virtual ~ProcessHardening() = default;
  // False where the platform has no process mitigation policies.
  virtual bool supported() const = 0;
  // Adds "fail critical errors" to the process error mode.
  virtual void add_fail_critical_errors() = 0;
  // Asks for one mitigation policy (the Windows policy number and its 32-bit flags word).
  [[nodiscard]] virtual std::expected<void, Win32Status> set_mitigation_policy(int policy, std::uint32_t flags) = 0;
};

std::unique_ptr<ProcessHardening> make_host_process_hardening();

class FakeProcessHardening final : public ProcessHardening {
 public:
  bool is_supported = true;
  bool error_mode_changed = false;
  std::vector<std::pair<int, std::uint32_t>> requests;
  std::map<int, Win32Status> refusals;  // policy -> status

  bool supported() const override { return is_supported; }
  void add_fail_critical_errors() override { error_mode_changed = true; }
  [[nodiscard]] std::expected<void, Win32Status> set_mitigation_policy(int policy, std::uint32_t flags) override {
    requests.emplace_back(policy, flags);
    if (auto it = refusals.find(policy); it != refusals.end()) return std::unexpected(it->second);
    return {};
  }
};

struct FileVersionStrings {
  std::optional<std::string> company;
  std::optional<std::string> product;
};

class ModuleSource {
 public:
  virtual ~ModuleSource() = default;
  // Full paths of the modules loaded into the process in load order; none where that cannot be known.
  virtual std::optional<std::vector<std::string>> loaded_modules() const = 0;
  // Company and product of a module file's version resource; none without usable version information.
  virtual std::optional<FileVersionStrings> version_strings(const std::string& path) const = 0;
  // The folders whose modules belong to the system, each ending in a separator.
  virtual std::vector<std::string> system_roots() const = 0;
};

// Linux: the shared objects mapped into the process (/proc/self/maps); no version resources.
std::unique_ptr<ModuleSource> make_host_module_source();

// Parses /proc/<pid>/maps text: every mapped file path in order of first appearance.
std::vector<std::string> mapped_files(const std::string& maps_text);

class FakeModuleSource final : public ModuleSource {
 public:
  std::optional<std::vector<std::string>> modules = std::vector<std::string>{};
  std::map<std::string, FileVersionStrings> versions;
  std::vector<std::string> roots;

  std::optional<std::vector<std::string>> loaded_modules() const override { return modules; }
  std::optional<FileVersionStrings> version_strings(const std::string& path) const override {
    auto it = versions.find(path);
    if (it == versions.end()) return std::nullopt;
    return it->second;
  }
  std::vector<std::string> system_roots() const override { return roots; }
};

// The path of the running executable; none when it cannot be determined.
std::optional<std::filesystem::path> current_executable_path();

}  // namespace qh_platform
