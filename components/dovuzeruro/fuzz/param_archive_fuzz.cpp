// libFuzzer target: any bytes given as a parameter cache payload are rejected or give records. Accepted
// records are written back; the archive format leaves gaps that our writer never makes, so the input's
// own bytes may differ, but the rewritten archive must read back and rewrite to exactly itself.
// The same payload behind megabytes of unused bytes takes the reader's path for large caches, which
// must accept what the small path accepts and give the same records.
#include "dovuzeruro/game_params/cache.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using dovuzeruro::game_params::ParamArchive;
  const auto params = ParamArchive::read({data, size});
  static std::vector<std::uint8_t> padded(std::size_t{4} << 20, 0);
  padded.resize(std::size_t{4} << 20);  // the zeros stay; only the input behind them changes
  padded.insert(padded.end(), data, data + size);
  const auto large = ParamArchive::read(padded);
  if (!params) return 0;
  const auto written = ParamArchive::write(*params);
  if (!written) std::abort();  // a record the reader accepts must be writable
  // Only the empty list, written alone, has no large form. Records compare as written (NaN is
  // unequal to itself).
  if (!params->empty() && (!large || ParamArchive::write(*large).value_or(std::vector<std::uint8_t>{}) != *written))
    std::abort();
  const auto reread = ParamArchive::read(*written);
  if (!reread) std::abort();
  const auto rewritten = ParamArchive::write(*reread);
  if (!rewritten || *rewritten != *written) std::abort();
  return 0;
}
