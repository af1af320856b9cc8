#include "qh_test_heap/heap_watch.hpp"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace {

std::atomic<std::int64_t> in_use{0};
std::atomic<std::int64_t> peak{0};

// Each block carries the size it was asked for just before it, so that what is counted is what the code
// asked for: allocators round sizes up, glibc and the sanitizers' differently. The header keeps the
// alignment that operator new promises.
constexpr std::size_t kHeader = __STDCPP_DEFAULT_NEW_ALIGNMENT__;
static_assert(kHeader >= sizeof(std::size_t));

void* take(std::size_t size) noexcept {
  if (size > std::numeric_limits<std::size_t>::max() - kHeader) return nullptr;
  auto* raw = static_cast<unsigned char*>(std::malloc(size + kHeader));
  if (raw == nullptr) return nullptr;
  std::memcpy(raw, &size, sizeof size);
  const auto added = static_cast<std::int64_t>(size);
  const auto now = in_use.fetch_add(added, std::memory_order_relaxed) + added;
  auto seen = peak.load(std::memory_order_relaxed);
  while (now > seen && !peak.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
  }
  return raw + kHeader;
}

void give(void* block) noexcept {
  if (block == nullptr) return;
  unsigned char* raw = static_cast<unsigned char*>(block) - kHeader;
  std::size_t size = 0;
  std::memcpy(&size, raw, sizeof size);
  in_use.fetch_sub(static_cast<std::int64_t>(size), std::memory_order_relaxed);
  std::free(raw);
}

}  // namespace

namespace qh_test_heap {
std::int64_t heap_in_use() { return in_use.load(); }
std::int64_t reset_heap_peak() {
  const auto now = in_use.load();
  peak.store(now);
  return now;
}
std::int64_t heap_peak() { return peak.load(); }
}  // namespace qh_test_heap

// Every block of the binary goes through take and give, whichever form took it.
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
