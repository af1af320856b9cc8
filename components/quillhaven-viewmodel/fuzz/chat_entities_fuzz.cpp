// libFuzzer target: character references in replay chat texts, and the export's file name rules on the
// same bytes taken as a player name.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "quillhaven_viewmodel/replay_export/build.hpp"
#include "quillhaven_viewmodel/stream_sniper/stream_sniper.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)quillhaven_viewmodel::replay_export::decode_html_entities(text);
  const auto half = text.substr(0, size / 2);
  (void)quillhaven_viewmodel::stream_sniper::twitch_name_matches(half, text.substr(size / 2));
  return 0;
}
