#include "quillhaven/ui/settings/tab/cache_folder.hpp"

#include "quillhaven/app/frame_windows/process_launcher.hpp"

#include <fmt/format.h>

#include <unistd.h>
#include <algorithm>
#include <cmath>

namespace quillhaven::ui::settings::tab {
namespace {

namespace fs = std::filesystem;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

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

bool open_in_explorer(const fs::path& folder, app::frame_windows::ProcessLauncher& launcher,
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
  const std::vector<std::string> environment = app::frame_windows::game_environment(environ);
  return launcher.launch(*opener, arguments, environment).has_value();
}

}  // namespace quillhaven::ui::settings::tab
