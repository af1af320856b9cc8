// libFuzzer target: the tactics preset storage. The first line is a preset name, saved, listed, read back
// and deleted; the other lines are files put in the presets folder before it is listed. Whatever the names,
// nothing lands outside the presets folder, the listing is sorted, unique and UTF-8, and a preset saved
// under a UTF-8 name reads back as saved.
#include "quillhaven_viewmodel/tactics/storage.hpp"

#include "krev_core/utf8.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace quillhaven_viewmodel::tactics;

// One private folder per process, standing for the application-data root.
const fs::path& root() {
  static const fs::path made = [] {
    std::string pattern = (fs::temp_directory_path() / "qh-fuzz-tactics-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) __builtin_trap();
    return fs::path(pattern);
  }();
  return made;
}

const qh_platform::EnvLookup& env() {
  static const qh_platform::EnvLookup lookup = [](const char* name) -> std::optional<std::string> {
    if (std::string_view(name) == "APPDATA") return root().string();
    return std::nullopt;
  };
  return lookup;
}

void clear(const fs::path& dir) {
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) fs::remove_all(it->path(), ec);
}

// Every entry below the root is the presets folder, one of its parents, or a file right inside it.
void check_contained(const fs::path& dir) {
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root(), ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& path = it->path();
    const bool parent_of_dir = std::ranges::mismatch(path, dir).in1 == path.end();
    if (!parent_of_dir && path.parent_path() != dir) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto dir = tactics_presets_dir(env());
  if (!dir) __builtin_trap();
  clear(*dir);

  std::vector<std::string_view> lines;
  for (std::size_t start = 0; start <= input.size();) {
    const auto end = std::min(input.find('\n', start), input.size());
    lines.push_back(input.substr(start, end - start));
    start = end + 1;
  }
  for (std::size_t i = 1; i < lines.size() && i < 16; ++i) {
    const std::string file(lines[i]);
    if (file.empty() || file.find('/') != std::string::npos || file.find('\0') != std::string::npos) continue;
    if (file == "." || file == "..") continue;
    const int fd = ::open((*dir / file).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
  }

  const auto names = list_tactics_presets(env());
  if (!std::ranges::is_sorted(names) || std::ranges::adjacent_find(names) != names.end()) __builtin_trap();
  for (const auto& name : names) {
    if (!krev_core::is_valid_utf8(name)) __builtin_trap();
    (void)read_tactics_preset(name, env());
  }

  TacticsPreset preset;
  preset.name = std::string(lines[0]);
  preset.map_name = "fuzz";
  const auto saved = save_tactics_preset(preset, env());
  check_contained(*dir);
  if (saved && krev_core::is_valid_utf8(preset.name)) {
    const auto read = read_tactics_preset(preset.name, env());
    if (!read || *read != preset) __builtin_trap();
    const auto listed = list_tactics_presets(env());
    if (std::ranges::find(listed, preset.name) == listed.end()) __builtin_trap();
  }
  (void)delete_tactics_preset(preset.name, env());
  check_contained(*dir);
  return 0;
}
