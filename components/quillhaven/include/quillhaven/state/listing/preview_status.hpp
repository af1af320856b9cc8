#pragma once
// What the hover preview shows under its picture for each state of a preview, and which frame of a looping
// preview is shown at a time. No GUI code.

#include "krev_core/game_version.hpp"
#include "quillhaven/state/listing/listing_cache.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace quillhaven::state::listing {

// One preview's key: the replay and the modification time of its indexed file.
struct PreviewKey {
  ReplayKey replay;
  std::int64_t file_mtime = 0;
  bool operator==(const PreviewKey&) const = default;
};

struct PreviewState {
  struct NoGameData {
    krev_core::GameVersion version;
  };
  struct Unreadable {};
  struct UnknownVersion {
    std::string text;
  };
  struct NoMap {
    std::string map_name;
  };
  struct Cancelled {};
  struct Ready {
    std::uint64_t frames = 0;
  };
  struct Building {};
  struct Waiting {};
  std::variant<NoGameData, Unreadable, UnknownVersion, NoMap, Cancelled, Ready, Building, Waiting> value;
};

struct PreviewStatus {
  std::optional<std::string> text;  // the label under the picture
  bool spinner = false;
  std::optional<std::chrono::nanoseconds> repaint_after;
};

[[nodiscard]] PreviewStatus preview_status(const PreviewState& state);

// The animation clock of the popup: restarts at frame 0 when the key, the preview or its frame count change, or
// when more than 0.25 s passed since the last call.
struct PreviewClock {
  std::optional<PreviewKey> key;
  const void* preview = nullptr;
  double start = 0;
  double last_call = 0;
  std::uint64_t frame_count = 0;
};

// floor((now - start) x 15) modulo the frame count; 0 without frames.
[[nodiscard]] std::uint64_t preview_frame_index(PreviewClock& clock, const PreviewKey& key, const void* preview,
                                                double now, std::uint64_t frame_count);

}  // namespace quillhaven::state::listing
