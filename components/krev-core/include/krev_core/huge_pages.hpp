#pragma once
// A hint that a large buffer about to be filled be backed by huge pages: it then faults in a few times
// instead of once per 4 KiB page, and random reads across it miss the TLB far less. Only the whole 2 MiB
// pages inside the buffer are advised; failure is harmless.

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>

namespace krev_core {

inline void advise_huge_pages(const void* data, std::size_t size) {
  constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
  const auto at = reinterpret_cast<std::uintptr_t>(data);
  const auto begin = (at + kHuge - 1) & ~(kHuge - 1);
  const auto end = (at + size) & ~(kHuge - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

}  // namespace krev_core
