// What a peer's bytes may cost the decoder. As an archive: whatever converts takes no more heap than the
// walk before conversion reckoned, and that stays within the budget for the archive's size. As a payload
// read with a small inflate cap: the most held at once stays within the cap's buffer and its budget.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "protocol/footprint.hpp"
#include "qh_collab_protocol/protocol/codec.hpp"
#include "qh_test_heap/heap_watch.hpp"

namespace {

using namespace qh_collab_protocol::protocol;

void check(bool ok) {
  if (!ok) std::abort();
}

constexpr std::uint64_t kMaxInflated = 256 << 10;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  {
    const auto before = qh_test_heap::reset_heap_peak();
    const auto message = unarchive_message(bytes);
    const auto cost = qh_test_heap::heap_peak() - before;
    if (message) {
      using C = wire::MessageCodec;
      footprint::Walk walk{.data = data, .budget = UINT64_MAX};
      footprint::add<C::Value>(walk, size - C::size);
      check(walk.heap <= converted_budget(size));
      check(cost <= static_cast<std::int64_t>(walk.heap));
    }
  }
  {
    const auto before = qh_test_heap::reset_heap_peak();
    const auto message = decode_payload(bytes, kMaxInflated);
    // The inflate buffer doubles up to the cap, and holds the half it grew from meanwhile.
    check(qh_test_heap::heap_peak() - before <= static_cast<std::int64_t>(2 * kMaxInflated + converted_budget(kMaxInflated)));
  }
  return 0;
}
