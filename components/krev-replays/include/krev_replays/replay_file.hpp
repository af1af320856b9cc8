#pragma once
// One replay as read from disk: metadata, further header blocks and the deciphered, inflated packet stream.

#include <algorithm>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "krev_core/error_report.hpp"
#include "krev_replays/parse_error.hpp"
#include "krev_replays/replay_meta.hpp"

namespace krev_replays {

// Leaves grown elements uninitialised, so a buffer that is about to be overwritten is not zero-filled first.
template <class T>
struct DefaultInitAllocator : std::allocator<T> {
  using value_type = T;
  DefaultInitAllocator() noexcept = default;
  template <class U>
  DefaultInitAllocator(const DefaultInitAllocator<U>&) noexcept {}
  template <class U>
  struct rebind {
    using other = DefaultInitAllocator<U>;
  };
  template <class U>
  void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    std::construct_at(p, std::forward<Args>(args)...);
  }
  template <class U>
  friend bool operator==(const DefaultInitAllocator&, const DefaultInitAllocator<U>&) noexcept {
    return true;
  }
};

using PacketBytes = std::vector<std::uint8_t, DefaultInitAllocator<std::uint8_t>>;

inline bool operator==(const PacketBytes& a, const std::vector<std::uint8_t>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

struct ReplayFile {
  ReplayMeta meta;
  std::string raw_meta;  // the metadata JSON text as stored
  std::vector<std::vector<std::uint8_t>> extra_blocks;
  PacketBytes packet_data;

  // Parses a whole container held in memory; reads nothing from disk.
  static std::expected<ReplayFile, ParseError> from_bytes(std::span<const std::uint8_t> bytes);
  // Reads the whole file and parses it. Every failure carries the context "path: {path}" and keeps the
  // ParseError findable with ErrorReport::find<ParseError>().
  static std::expected<ReplayFile, krev_core::ErrorReport> from_file(const std::filesystem::path& path);
  // Builds a replay from metadata text and an already plain packet stream (tempArenaInfo.json and the live
  // temp.krevreplay); keeps the metadata buffer and copies the packets. Fails with InvalidUtf8 or InvalidJson.
  static std::expected<ReplayFile, ParseError> from_parts(std::vector<std::uint8_t> meta_json,
                                                          std::vector<std::uint8_t> packet_data);
};

}  // namespace krev_replays
