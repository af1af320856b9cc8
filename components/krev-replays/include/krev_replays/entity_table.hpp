#pragma once
// Entity id to definition index, looked up for every property and method packet: open addressing over one
// array, so a look-up is a multiply and usually one cache line.

#include <cstdint>
#include <optional>
#include <vector>

namespace krev_replays::detail {

class EntityTable {
 public:
  std::optional<std::uint16_t> find(std::uint32_t id) const {
    if (slots_.empty()) return std::nullopt;
    for (std::size_t i = slot_of(id);; i = (i + 1) & mask()) {
      const Slot& s = slots_[i];
      if (!s.used) return std::nullopt;
      if (s.id == id) return s.spec;
    }
  }

  void insert_or_assign(std::uint32_t id, std::uint16_t spec) {
    if ((count_ + 1) * 2 > slots_.size()) grow();
    for (std::size_t i = slot_of(id);; i = (i + 1) & mask()) {
      Slot& s = slots_[i];
      if (!s.used) {
        s = {id, spec, true};
        ++count_;
        return;
      }
      if (s.id == id) {
        s.spec = spec;
        return;
      }
    }
  }

  std::size_t size() const { return count_; }

 private:
  struct Slot {
    std::uint32_t id = 0;
    std::uint16_t spec = 0;
    bool used = false;
  };

  std::size_t mask() const { return slots_.size() - 1; }
  // Fibonacci hashing: the top bits of the product, so ids that differ only in high bits spread too.
  std::size_t slot_of(std::uint32_t id) const {
    return static_cast<std::size_t>((std::uint64_t{id} * 0x9E3779B97F4A7C15ull) >> shift_);
  }

  void grow() {
    std::vector<Slot> old = std::move(slots_);
    const std::size_t size = old.empty() ? 64 : old.size() * 2;
    slots_.assign(size, Slot{});
    shift_ = 64;
    for (std::size_t s = size; s > 1; s >>= 1) --shift_;
    count_ = 0;
    for (const Slot& s : old) {
      if (s.used) insert_or_assign(s.id, s.spec);
    }
  }

  std::vector<Slot> slots_;
  std::size_t count_ = 0;
  int shift_ = 64;
};

}  // namespace krev_replays::detail
