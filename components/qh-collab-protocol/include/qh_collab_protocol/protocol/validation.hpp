#pragma once
// Content checks of a received message before anything acts on it: text and list lengths, finite numbers
// within the map, parallel lists of equal length, a picture's size against its dimensions. The first
// failing check wins; its text names the field.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "qh_collab_protocol/protocol/error.hpp"
#include "qh_collab_protocol/protocol/messages.hpp"

namespace qh_collab_protocol::protocol {

using CheckResult = std::expected<void, ProtocolError>;

inline constexpr std::uint64_t MAX_DRAW_COMMANDS = 5000;
inline constexpr float MAP_COORDINATE_LIMIT = 2000;
// What one sync may carry, so what a shared set may hold: a set past these could not be sent to a newcomer.
inline constexpr std::uint64_t MAX_ANNOTATIONS = 1000;
inline constexpr std::uint64_t MAX_CAP_POINTS = 50;
// Points of one stroke or polygon, and of all the strokes of one set together: within the set's budget the
// catch-up always encodes and a frame paints in time.
inline constexpr std::uint64_t MAX_ANNOTATION_POINTS = 10000;
inline constexpr std::uint64_t MAX_SET_POINTS = 200'000;

[[nodiscard]] CheckResult validate_message(const CollabMessage& message);
[[nodiscard]] CheckResult validate_annotation(const Annotation& annotation);
// "too many draw commands: {} > {}" past 5000.
[[nodiscard]] CheckResult check_draw_command_count(std::uint64_t count);

// Lengths are UTF-8 bytes.
[[nodiscard]] CheckResult check_text_len(std::string_view name, std::uint64_t length, std::uint64_t max);
[[nodiscard]] CheckResult check_finite(std::string_view name, float value);
// Finite and within -2000..2000, x then y, the name extended by ".x" or ".y".
[[nodiscard]] CheckResult check_position(std::string_view name, const MapPoint& pos);
[[nodiscard]] CheckResult validate_replay_info(const ReplayInfo& replay);
[[nodiscard]] CheckResult validate_cap_point(std::string_view name, const CapPoint& point);

// The shortest decimal form that reads back to the same float: 2000, -2000, 2500.5, NaN, inf, -inf.
[[nodiscard]] std::string format_f32(float value);

}  // namespace qh_collab_protocol::protocol
