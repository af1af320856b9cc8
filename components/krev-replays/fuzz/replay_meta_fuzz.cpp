// libFuzzer target: replay metadata text, read as a replay opens it and by the general JSON parser alone;
// both must give the same record or the same error.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "krev_replays/replay_meta.hpp"
#include "src/container/replay_meta_json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto usual = krev_replays::ReplayMeta::from_json(text);
  const auto general = krev_replays::detail::replay_meta_from_general_json(text);
  if (usual.has_value() != general.has_value()) std::abort();
  if (usual ? *usual != *general : usual.error().to_string() != general.error().to_string()) std::abort();
  return 0;
}
