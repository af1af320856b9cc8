// libFuzzer target: the stored tracker text of earlier versions, read as players and as view modes, and
// the players turned into the rows an import writes.
#include "quillhaven_viewmodel/player_tracker/import.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillhaven_viewmodel::player_tracker;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto players = parse_tracker_blob(text)) (void)PlayerTracker::import_rows(*players);
  (void)parse_legacy_view_modes(text);
  return 0;
}
