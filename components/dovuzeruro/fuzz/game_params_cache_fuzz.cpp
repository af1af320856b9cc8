// libFuzzer target: a game-parameter cache archive as read from the cache folder or a dump's override. An
// archive that validates is built again from its records; that archive validates and builds to itself, and
// the records are released as the loader releases them.
#include "dovuzeruro/game_params/cache.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <utility>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using dovuzeruro::game_params::GameParamsCache;
  auto params = GameParamsCache::validate({data, size});
  if (!params) return 0;
  const auto built = GameParamsCache::build(*params);
  if (!built) std::abort();  // records the reader accepts must be writable
  auto again = GameParamsCache::validate(*built);
  if (!again) std::abort();
  const auto rebuilt = GameParamsCache::build(*again);
  if (!rebuilt || *rebuilt != *built) std::abort();
  GameParamsCache::release(std::move(*params));
  GameParamsCache::release(std::move(*again));
  return 0;
}
