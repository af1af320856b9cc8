// libFuzzer target: any bytes given as a parameter cache payload are rejected or give records. Accepted
// records are written back; the archive format leaves gaps that our writer never makes, so the input's
// own bytes may differ, but the rewritten archive must read back and rewrite to exactly itself.
#include "dovuzeruro/game_params/cache.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using dovuzeruro::game_params::ParamArchive;
  const auto params = ParamArchive::read({data, size});
  if (!params) return 0;
  const auto written = ParamArchive::write(*params);
  if (!written) std::abort();  // a record the reader accepts must be writable
  const auto reread = ParamArchive::read(*written);
  if (!reread) std::abort();
  const auto rewritten = ParamArchive::write(*reread);
  if (!rewritten || *rewritten != *written) std::abort();
  return 0;
}
