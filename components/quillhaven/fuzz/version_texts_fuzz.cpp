// libFuzzer target: the version texts read from outside, the JSON form kept in caches, the dotted and
// "major.minor" texts of downloaded builds and dumps, and the game's preferences.xml. A version that
// reads keeps the patch and build it was given and reads back from its own written form.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "krev_core/game_version.hpp"
#include "quillhaven/data/game_data/dump_support.hpp"
#include "quillhaven/data/game_data/load_game_files.hpp"

namespace {

using krev_core::GameVersion;

std::string dotted(const GameVersion& v) { return fmt::format("{}.{}.{}", v.major, v.minor, v.patch); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  if (const auto json = GameVersion::from_json_text(text)) {
    const auto again = GameVersion::from_json_text(json->to_json_text());
    if (!again || *again != *json) std::abort();
  }

  if (GameVersion::from_dotted_text(text, 0)) std::abort();  // build 0 is no build
  for (const std::uint32_t build : {1U, 4'294'967'295U}) {
    const auto version = GameVersion::from_dotted_text(text, build);
    if (!version) continue;
    if (version->build != build || GameVersion::from_dotted_text(dotted(*version), build) != version) std::abort();
  }

  for (const std::optional<std::uint32_t> build : {std::optional<std::uint32_t>{}, std::optional<std::uint32_t>{9}}) {
    const auto version = GameVersion::from_version_object(text, 3, build);
    if (!version) continue;
    if (version->patch != 3 || version->build != build.value_or(0)) std::abort();
    const auto again = GameVersion::from_version_object(fmt::format("{}.{}", version->major, version->minor), 3, build);
    if (again != version) std::abort();
  }

  if (const auto version = quillhaven::data::game_data::parse_dump_version(text, 5)) {
    if (version->build != 5 || quillhaven::data::game_data::parse_dump_version(dotted(*version), 5) != version)
      std::abort();
  }

  if (const auto found = quillhaven::data::game_data::preferences_version_from_bytes(text)) {
    if (found->find(',') == std::string::npos) std::abort();
    const auto again = quillhaven::data::game_data::preferences_version_from_bytes("<last_server_version>" + *found +
                                                                                   "</last_server_version>");
    if (again != found) std::abort();
    (void)GameVersion::from_client_exe(*found);
  }
  return 0;
}
