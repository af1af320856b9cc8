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
inline constexpr std::uint64_t MAX_PEERS = 12;
// What one sync may carry, so what a shared set may hold: a set past these could not be sent to a newcomer.
inline constexpr std::uint64_t MAX_ANNOTATIONS = 1000;
inline constexpr std::uint64_t MAX_CAP_POINTS = 50;
// Points of one stroke or polygon, and of all the strokes of one set together: within the set's budget the
// catch-up always encodes and a frame paints in time.
inline constexpr std::uint64_t MAX_ANNOTATION_POINTS = 10000;
inline constexpr std::uint64_t MAX_SET_POINTS = 200'000;
// Per-ship lists: one entry per ship of a battle at most.
inline constexpr std::uint64_t MAX_SHIP_OVERRIDES = 288;
// The lists inside one draw command of a frame, well past what the renderer's own frames carry: a trail
// gains a point per quarter pixel moved, a team has at most a few dozen ships, the feeds keep a few entries
// and the event feed every kill and chat line of one battle.
inline constexpr std::uint64_t MAX_TRAIL_POINTS = 50'000;
inline constexpr std::uint64_t MAX_SHAPE_POINTS = MAX_ANNOTATION_POINTS;
inline constexpr std::uint64_t MAX_ROSTER_ROWS = 64;
inline constexpr std::uint64_t MAX_ROW_CONSUMABLES = 16;
inline constexpr std::uint64_t MAX_CONSUMABLE_ICONS = 16;
inline constexpr std::uint64_t MAX_PANEL_LINES = 128;
inline constexpr std::uint64_t MAX_FEED_ENTRIES = 10'000;
inline constexpr std::uint64_t MAX_IMAGE_BYTES = 10'485'760;

[[nodiscard]] CheckResult validate_message(const CollabMessage& message);
[[nodiscard]] CheckResult validate_annotation(const Annotation& annotation);
// "too many draw commands: {} > {}" past 5000.
[[nodiscard]] CheckResult check_draw_command_count(std::uint64_t count);
// The lists and pictures inside one draw command; `index` is its place in the frame, for the error text
// ("Frame.commands[3] Trail.points too many entries: 50001 > 50000").
[[nodiscard]] CheckResult validate_draw_command(std::size_t index, const DrawCommand& command);
// A member's display name: valid UTF-8 without control characters (C0, DEL, C1) or line separators, so that
// it cannot break a log line ("Join.name contains a control character").
[[nodiscard]] CheckResult check_display_name(std::string_view name, std::string_view text);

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
