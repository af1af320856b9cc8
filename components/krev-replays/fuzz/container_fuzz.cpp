// libFuzzer target: the replay container and its metadata, from arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "krev_replays/replay_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto replay = krev_replays::ReplayFile::from_bytes({data, size});
  if (!replay) (void)replay.error().to_string();
  auto parts = krev_replays::ReplayFile::from_parts({data, data + size}, {});
  if (!parts) (void)parts.error().debug_string();
  return 0;
}
