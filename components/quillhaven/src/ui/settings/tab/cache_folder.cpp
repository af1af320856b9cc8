#include "quillhaven/ui/settings/tab/cache_folder.hpp"

#include "krev_core/logging.hpp"
#include "quillhaven/app/frame_windows/process_launcher.hpp"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <unistd.h>
#include <algorithm>
#include <charconv>
#include <cmath>

namespace quillhaven::settings_tab {
namespace {

namespace fs = std::filesystem;

bool holds_metadata(const fs::path& entry) {
  std::error_code error;
  return fs::exists(entry / "metadata.toml", error) && !error;
}

std::optional<std::uint64_t> build_number(const std::string& name) {
  const auto cut = name.rfind('_');
  if (cut == std::string::npos || cut + 1 >= name.size()) return std::nullopt;
  std::uint64_t value = 0;
  const char* first = name.data() + cut + 1;
  const char* last = name.data() + name.size();
  const auto [end, error] = std::from_chars(first, last, value);
  if (error != std::errc() || end != last) return std::nullopt;
  return value;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

CacheUsage game_data_cache_usage(const fs::path& folder) {
  CacheUsage usage;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (holds_metadata(it->path())) ++usage.builds;
  }
  error.clear();
  // The iterator does not descend into linked folders; linked files are skipped here too.
  fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
  for (const fs::recursive_directory_iterator end; !error && it != end; it.increment(error)) {
    std::error_code entry_error;
    const auto status = it->symlink_status(entry_error);
    if (entry_error || status.type() != fs::file_type::regular) continue;
    const auto size = it->file_size(entry_error);
    if (!entry_error) usage.total_bytes += size;
  }
  return usage;
}

std::size_t delete_old_builds(const fs::path& folder) {
  std::vector<std::pair<std::uint64_t, fs::path>> builds;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (!holds_metadata(it->path())) continue;
    if (auto number = build_number(it->path().filename().string())) builds.emplace_back(*number, it->path());
  }
  if (builds.size() < 2) return 0;
  std::ranges::sort(builds, {}, &std::pair<std::uint64_t, fs::path>::first);
  builds.pop_back();
  std::size_t removed = 0;
  for (const auto& [number, path] : builds) {
    std::error_code remove_error;
    // remove_all removes a link itself and never descends through one.
    fs::remove_all(path, remove_error);
    if (remove_error) {
      krev_core::logging::get("quillhaven::settings_tab")
          ->warn("could not remove cached build {}: {}", path.filename().string(), remove_error.message());
      continue;
    }
    ++removed;
  }
  return removed;
}

std::string format_cache_size(std::uint64_t bytes) {
  static constexpr std::array<std::string_view, 9> kUnits = {"B",   "KiB", "MiB", "GiB", "TiB",
                                                              "PiB", "EiB", "ZiB", "YiB"};
  double value = static_cast<double>(bytes);
  std::size_t unit = 0;
  while (value >= 1024.0 && unit + 1 < kUnits.size()) {
    value /= 1024.0;
    ++unit;
  }
  if (value == std::floor(value)) return fmt::format("{:.0f} {}", value, kUnits[unit]);
  return fmt::format("{:.2f} {}", value, kUnits[unit]);
}

std::string cache_dir_to_store(std::string_view typed, const std::optional<fs::path>& default_dir) {
  if (default_dir && typed == default_dir->native()) return {};
  return std::string(typed);
}

std::optional<std::string> proxy_to_store(std::string_view typed) {
  while (!typed.empty() && is_blank(typed.front())) typed.remove_prefix(1);
  while (!typed.empty() && is_blank(typed.back())) typed.remove_suffix(1);
  if (typed.empty()) return std::nullopt;
  return std::string(typed);
}

bool open_in_explorer(const fs::path& folder, frame_windows::ProcessLauncher& launcher,
                      const std::vector<fs::path>& openers) {
  std::error_code error;
  // An absolute path never starts with "-", so the opener cannot read it as an option.
  const fs::path absolute = fs::absolute(folder, error);
  if (error || absolute.empty()) return false;
  const auto opener = std::ranges::find_if(openers, [](const fs::path& p) {
    std::error_code e;
    return p.is_absolute() && fs::is_regular_file(p, e);
  });
  if (opener == openers.end()) return false;
  const std::string arguments[] = {absolute.string()};
  const std::vector<std::string> environment = frame_windows::game_environment(environ);
  return launcher.launch(*opener, arguments, environment).has_value();
}

}  // namespace quillhaven::settings_tab
