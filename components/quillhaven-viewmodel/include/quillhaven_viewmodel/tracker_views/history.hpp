#pragma once
// When a player was last seen, as an age ("1y 2mo 3d", "45m") and as a local date and time, and whether
// the raw-replay upload has waited long enough. Both texts read the current time zone.

#include "krev_core/instant.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace quillhaven_viewmodel::player_tracker::history {

using Timestamp = krev_core::Instant;

// How long before `now` the instant `then` lies, on the calendar, to the nearest minute; "0s" under
// half a minute, and the magnitude with " ago" for an instant after `now`.
std::string format_encounter_age(Timestamp then, Timestamp now);

// An age with every unit and two-digit counts ("88y 88mo 88d 88h 88m"): what a column of ages must give room to
// in the current language, as no age of under a hundred years is wider in a font of even digits.
std::string widest_encounter_age();

// "2024-05-03 21:14:07" in the current time zone.
std::string format_local_timestamp(Timestamp at);

// A raw replay is sent this long after the program first saw it.
inline constexpr std::int64_t RAW_UPLOAD_DELAY_SECONDS = 1800;

struct NoAnchor {
  friend bool operator==(const NoAnchor&, const NoAnchor&) = default;
};
struct WaitUntil {
  Timestamp deadline;
  friend bool operator==(const WaitUntil&, const WaitUntil&) = default;
};
struct Due {
  friend bool operator==(const Due&, const Due&) = default;
};
using RawUploadWait = std::variant<NoAnchor, WaitUntil, Due>;

RawUploadWait raw_upload_wait(const std::optional<Timestamp>& first_seen, Timestamp now);

}  // namespace quillhaven_viewmodel::player_tracker::history
