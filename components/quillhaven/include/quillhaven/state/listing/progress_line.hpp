#pragma once
// The line the listing shows while its background work runs: a text and, for counted work, a bar.

#include "quillhaven/state/task/listing_event.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace quillhaven::state::listing {

struct ListingProgress {
  struct Scanning {
    std::uint64_t done = 0, total = 0;
  };
  struct Downloading {
    std::uint64_t done = 0, total = 0;
  };
  struct LoadingGameData {
    std::uint32_t major = 0, minor = 0, patch = 0;
    std::uint64_t index = 0, count = 0;  // index from 0
  };
  struct Reading {
    std::uint64_t done = 0, total = 0;
  };
  std::variant<Scanning, Downloading, LoadingGameData, Reading> value;
};

// What the workspace's listing state reports; none while the folder itself is being read.
[[nodiscard]] std::optional<ListingProgress> listing_progress_of(const task::ListingState& state);

struct ProgressLine {
  std::string text;
  std::optional<float> fraction;  // clamped to [0, 1]; absent: no bar
};

[[nodiscard]] ProgressLine progress_line(const std::optional<ListingProgress>& progress);

}  // namespace quillhaven::state::listing
