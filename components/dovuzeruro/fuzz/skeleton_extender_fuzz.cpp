// libFuzzer target: a skeleton-extender record of assets.bin with the data behind it, as the fire-node and
// misc-part readers hand it over. What reads has one parent and one matrix per node, as many as the record
// counts; an error describes itself.
#include "dovuzeruro/models/skeleton_extender.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using dovuzeruro::models::SkeletonExtender;
  const auto extender = SkeletonExtender::parse({data, size});
  if (!extender) {
    if (extender.error().to_string().empty()) std::abort();
    return 0;
  }
  if (size < SkeletonExtender::kRecordSize) std::abort();
  const std::size_t count = std::size_t{data[2]} | std::size_t{data[3]} << 8;
  if (extender->node_name_ids.size() != count || extender->parent_name_ids.size() != count ||
      extender->matrices.size() != count)
    std::abort();
  return 0;
}
