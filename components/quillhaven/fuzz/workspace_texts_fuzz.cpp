// Path texts compared by component and cached-build version texts.
#include "quillhaven/data/game_data_cache/cache_entry_version.hpp"
#include "quillhaven/state/workspaces/path_components.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

// The first four bytes become a build number and the rest a text, tried as a version under that
// build and then as paths in both styles. Any broken property aborts.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillhaven;
  // Keeps `size - 4` from wrapping round; exactly four bytes leave an empty text.
  if (size < 4) return 0;
  std::uint32_t build = 0;
  // A copy, because `data` need not be aligned for a 32-bit read.
  std::memcpy(&build, data, 4);
  const std::string_view text(reinterpret_cast<const char*>(data) + 4, size - 4);

  if (auto version = data::game_data_cache::cache_entry_version(text, build); version && version->build != build) {
    std::abort();
  }

  // Five characters split into two and three.
  const auto half = text.size() / 2;
  const std::string_view a = text.substr(0, half);
  const std::string_view b = text.substr(half);
  for (const auto style : {state::workspaces::PathStyle::Posix, state::workspaces::PathStyle::Windows}) {
    const auto components = state::workspaces::path_components(text, style);
    // Starts at 1 because the first component may be a prefix.
    for (std::size_t i = 1; i < components.size(); ++i) {
      // Past the prefix and the root, no component holds a separator or is empty.
      if (components[i] == "/" || components[i] == "\\") continue;
      if (components[i].empty() || components[i].find('/') != std::string::npos) std::abort();
    }
    const std::filesystem::path pa{std::string(a)};
    const std::filesystem::path pb{std::string(b)};
    if (!state::workspaces::same_path(pa, pa, style) || !state::workspaces::path_starts_with(pa, pa, style))
      std::abort();
    // Comparison must not depend on the order of its arguments.
    if (state::workspaces::same_path(pa, pb, style) != state::workspaces::same_path(pb, pa, style)) std::abort();
  }
  return 0;
}
