// What a peer's bytes may cost the decoder. As an archive: whatever converts takes no more heap than the
// walk before conversion reckoned, and that stays within the budget for the archive's size. As a payload
// read with a small inflate cap: the most held at once stays within the cap's buffer and its budget.
#include <malloc.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <span>

#include "qh_collab_protocol/protocol/codec.hpp"
#include "protocol/footprint.hpp"

namespace {

using namespace qh_collab_protocol::protocol;

std::int64_t held = 0;
std::int64_t most = 0;

void* take(std::size_t size) noexcept {
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) return nullptr;
  held += static_cast<std::int64_t>(malloc_usable_size(block));
  if (held > most) most = held;
  return block;
}

void give(void* block) noexcept {
  if (block == nullptr) return;
  held -= static_cast<std::int64_t>(malloc_usable_size(block));
  std::free(block);
}

std::int64_t reset_peak() {
  most = held;
  return held;
}

void check(bool ok) {
  if (!ok) std::abort();
}

constexpr std::uint64_t kMaxInflated = 256 << 10;

}  // namespace

// libFuzzer runs inputs on one thread; the counters are only read between calls on it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  if (void* block = take(size)) return block;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return take(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return take(size); }
void operator delete(void* block) noexcept { give(block); }
void operator delete[](void* block) noexcept { give(block); }
void operator delete(void* block, std::size_t) noexcept { give(block); }
void operator delete[](void* block, std::size_t) noexcept { give(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { give(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { give(block); }
#pragma GCC diagnostic pop

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  {
    const auto before = reset_peak();
    const auto message = unarchive_message(bytes);
    const auto cost = most - before;
    if (message) {
      using C = wire::MessageCodec;
      footprint::Walk walk{.data = data, .budget = UINT64_MAX};
      footprint::add<C::Value>(walk, size - C::size);
      check(walk.heap <= converted_budget(size));
      check(cost <= static_cast<std::int64_t>(walk.heap));
    }
  }
  {
    const auto before = reset_peak();
    const auto message = decode_payload(bytes, kMaxInflated);
    // The inflate buffer doubles up to the cap, and holds the half it grew from meanwhile.
    check(most - before <= static_cast<std::int64_t>(2 * kMaxInflated + converted_budget(kMaxInflated)));
  }
  return 0;
}
