/*
 * Supplies the process and module interfaces on a host that reads its own state from /proc.
 * Hardening is reported as unsupported, and setting a policy fails with a status, while the module
 * list is real: loaded_modules reads /proc/self/maps and leaves the parsing to mapped_files, which
 * takes plain text and so can be run on fixed input. Callers reach the two private classes through
 * the factories.
 */
#include "qh_platform/process.hpp"

#include <fstream>
#include <set>
#include <sstream>

namespace qh_platform {
namespace {

class HostProcessHardening final : public ProcessHardening {
 public:
  bool supported() const override { return false; }
  void add_fail_critical_errors() override {}
  [[nodiscard]] std::expected<void, Win32Status> set_mitigation_policy(int, std::uint32_t) override {
    return std::unexpected(kErrorCallNotImplemented);
  }
};

class HostModuleSource final : public ModuleSource {
 public:
  std::optional<std::vector<std::string>> loaded_modules() const override {
    std::ifstream in("/proc/self/maps");
    // An unreadable file gives nullopt, which a caller can tell from a list that is empty.
    if (!in) return std::nullopt;
    std::stringstream text;
    text << in.rdbuf();
    return mapped_files(text.str());
  }
  std::optional<FileVersionStrings> version_strings(const std::string&) const override { return std::nullopt; }
  std::vector<std::string> system_roots() const override {
    // /usr/local and /opt hold software the user added, so they do not count as the system's.
    return {"/lib/", "/lib32/", "/lib64/", "/libx32/", "/usr/lib/", "/usr/lib32/", "/usr/lib64/", "/usr/libx32/"};
  }
};

}  // namespace

std::unique_ptr<ProcessHardening> make_host_process_hardening() { return std::make_unique<HostProcessHardening>(); }
std::unique_ptr<ModuleSource> make_host_module_source() { return std::make_unique<HostModuleSource>(); }

std::vector<std::string> mapped_files(const std::string& maps_text) {
  std::vector<std::string> out;
  std::set<std::string> seen;
  std::istringstream lines(maps_text);
  std::string line;
  while (std::getline(lines, line)) {
    // address perms offset dev inode pathname; the path is the rest after the fifth field.
    std::istringstream fields(line);
    std::string skip;
    // A line with fewer than five fields fails the stream, so the path stays empty and the line is
    // skipped.
    for (int i = 0; i < 5 && fields >> skip; ++i) {
    }
    std::string path;
    // Reading to the end of the line keeps a path with spaces whole.
    std::getline(fields >> std::ws, path);
    if (!path.starts_with('/')) continue;  // anonymous, [heap], [vdso], ...
    if (path.ends_with(" (deleted)")) path.resize(path.size() - 10);
    // A file has one line per mapped segment. The set drops the repeats and the vector keeps the
    // order of first appearance.
    if (seen.insert(path).second) out.push_back(path);
  }
  return out;
}

std::optional<std::filesystem::path> current_executable_path() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || path.empty()) return std::nullopt;
  return path;
}

}  // namespace qh_platform
