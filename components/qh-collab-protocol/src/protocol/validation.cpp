/*
 * Checks the contents of a message against the protocol's limits, beyond what its archive form
 * already ensures. validate_message picks the check for the message's type; annotations and draw
 * commands are picked apart the same way by a second visit. The checks are built from shared
 * helpers for text length, finite numbers, positions and counts. KREV_TRY hands the first failure
 * straight to the caller, so one error is reported and the order of the checks decides which.
 * Nothing is changed or stored.
 */
#include "qh_collab_protocol/protocol/validation.hpp"

#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "krev_core/try.hpp"
#include "krev_core/utf8.hpp"

namespace qh_collab_protocol::protocol {
namespace {

// Text limits count bytes, not characters: a name of 26 two-byte letters is 52 bytes and is
// refused.
constexpr std::uint64_t kMaxName = 50;
constexpr std::uint64_t kMaxVersion = 100;
constexpr std::uint64_t kMaxTitle = 200;
constexpr std::uint64_t kMaxAddressJson = 4096;
constexpr std::uint64_t kMaxReason = 500;
// The shared limits for peers, overrides, annotations, points and cap points also feed kMaxList,
// which refuses such lists before they are built. A separate number here would let the two
// disagree.
constexpr std::uint64_t kMaxPeers = MAX_PEERS;
constexpr std::uint64_t kMaxTrailEntries = MAX_SHIP_OVERRIDES;
constexpr std::uint64_t kMaxAnnotations = MAX_ANNOTATIONS;
constexpr std::uint64_t kMaxPoints = MAX_ANNOTATION_POINTS;
constexpr std::uint64_t kMaxImage = MAX_IMAGE_BYTES;
constexpr std::uint64_t kMaxCapPoints = MAX_CAP_POINTS;
constexpr float kMaxWidth = 100;
constexpr float kMaxRadius = 2000;

std::unexpected<ProtocolError> fail(std::string message) { return std::unexpected(ProtocolError{std::move(message)}); }

// `name` is the field's full name ("Line.width"): built on failure only, as every check here runs per message.
CheckResult check_width(std::string_view name, float width) {
  // Comes first so that a NaN or an infinity is reported as not finite rather than as out of
  // range.
  KREV_TRY(check_finite(name, width));
  // Zero is refused and 100 itself passes.
  if (!(width > 0 && width <= kMaxWidth)) return fail(fmt::format("{} out of range: {}", name, format_f32(width)));
  return {};
}

// The same open lower and closed upper bound as for widths, here up to 2000. It serves circles and
// triangles; cap points have their own rule in validate_cap_point.
CheckResult check_radius(std::string_view name, float radius) {
  KREV_TRY(check_finite(name, radius));
  if (!(radius > 0 && radius <= kMaxRadius)) {
    return fail(fmt::format("{} out of range: {}", name, format_f32(radius)));
  }
  return {};
}

// The count is tested before either pass, so the work is bounded by kMaxPoints. An empty list
// passes.
CheckResult check_points(std::string_view kind, const std::vector<MapPoint>& points) {
  if (points.size() > kMaxPoints) return fail(fmt::format("{} has {} points (max {})", kind, points.size(), kMaxPoints));
  // One pass without branches: a NaN or an infinity fails the range test too. Only a failing list is
  // walked again to name its first bad point.
  bool all_within = true;
  for (const auto& p : points) {
    // The single & evaluates both coordinates each time, where && would add a branch per point.
    all_within &= (std::fabs(p[0]) <= MAP_COORDINATE_LIMIT) & (std::fabs(p[1]) <= MAP_COORDINATE_LIMIT);
  }
  if (all_within) return {};
  // check_position applies the same limit, so whichever point cleared all_within fails here and
  // ends the function with its index, as in "Arrow.points[3].x". The return below is then not
  // reached.
  for (std::size_t i = 0; i < points.size(); ++i) KREV_TRY(check_position(fmt::format("{}.points[{}]", kind, i), points[i]));
  return {};
}

CheckResult check_annotation(const annotation::Ship& a) {
  KREV_TRY(check_position("Ship.pos", a.pos));
  KREV_TRY(check_finite("Ship.yaw", a.yaw));
  // The species text shares the 200-byte title limit.
  return check_text_len("Ship.species", a.species.size(), kMaxTitle);
}
CheckResult check_annotation(const annotation::FreehandStroke& a) {
  KREV_TRY(check_points("FreehandStroke", a.points));
  return check_width("FreehandStroke.width", a.width);
}
CheckResult check_annotation(const annotation::Line& a) {
  KREV_TRY(check_position("Line.start", a.start));
  KREV_TRY(check_position("Line.end", a.end));
  return check_width("Line.width", a.width);
}
CheckResult check_annotation(const annotation::Circle& a) {
  KREV_TRY(check_position("Circle.center", a.center));
  KREV_TRY(check_radius("Circle.radius", a.radius));
  return check_width("Circle.width", a.width);
}
CheckResult check_annotation(const annotation::Rectangle& a) {
  KREV_TRY(check_position("Rectangle.center", a.center));
  // The half size goes through the position check, so each of its axes is held to the limit of a
  // map coordinate.
  KREV_TRY(check_position("Rectangle.half_size", a.half_size));
  // A rotation has no range: any finite angle is accepted.
  KREV_TRY(check_finite("Rectangle.rotation", a.rotation));
  return check_width("Rectangle.width", a.width);
}
CheckResult check_annotation(const annotation::Triangle& a) {
  KREV_TRY(check_position("Triangle.center", a.center));
  KREV_TRY(check_radius("Triangle.radius", a.radius));
  KREV_TRY(check_finite("Triangle.rotation", a.rotation));
  return check_width("Triangle.width", a.width);
}
CheckResult check_annotation(const annotation::Arrow& a) {
  KREV_TRY(check_points("Arrow", a.points));
  return check_width("Arrow.width", a.width);
}
CheckResult check_annotation(const annotation::Measurement& a) {
  KREV_TRY(check_position("Measurement.start", a.start));
  KREV_TRY(check_position("Measurement.end", a.end));
  return check_width("Measurement.width", a.width);
}

// Looks at the length alone; the bytes are not decoded.
CheckResult check_image(std::string_view name, std::uint64_t length) {
  if (length > kMaxImage) return fail(fmt::format("{} too large: {} > {}", name, length, kMaxImage));
  return {};
}

namespace mr = krev_minimap_renderer;
using DC = mr::DrawCommand;

// The draw command's place and the field's name are put together only for a failure.
CheckResult check_entries(std::size_t index, std::string_view field, std::size_t count, std::uint64_t max) {
  if (count <= max) return {};
  return fail(fmt::format("Frame.commands[{}] {} too many entries: {} > {}", index, field, count, max));
}

// A command without a picture passes.
CheckResult check_picture(std::size_t index, std::string_view field, const std::optional<mr::RgbaImage>& image) {
  if (!image || image->data.size() <= kMaxImage) return {};
  return fail(fmt::format("Frame.commands[{}] {} too large: {} > {}", index, field, image->data.size(), kMaxImage));
}

// These overloads win over the template at the end of the group, which accepts anything. A command
// type that gains a list or a picture needs its own overload here, since without one it compiles
// and goes unchecked.
CheckResult check_command(std::size_t i, const DC::CapturePointCircle& c) {
  return check_picture(i, "CapturePointCircle.icon", c.icon);
}
CheckResult check_command(std::size_t i, const DC::ConsumableIcons& c) {
  return check_entries(i, "ConsumableIcons.icon_keys", c.icon_keys.size(), MAX_CONSUMABLE_ICONS);
}
CheckResult check_command(std::size_t i, const DC::Trail& c) {
  return check_entries(i, "Trail.points", c.points.size(), MAX_TRAIL_POINTS);
}
CheckResult check_command(std::size_t i, const DC::BuffPanel& c) {
  // Each side is held to the limit separately, so the panel may carry twice MAX_PANEL_LINES in
  // total.
  KREV_TRY(check_entries(i, "BuffPanel.left", c.left.size(), MAX_PANEL_LINES));
  return check_entries(i, "BuffPanel.right", c.right.size(), MAX_PANEL_LINES);
}
CheckResult check_command(std::size_t i, const DC::KillFeed& c) {
  return check_entries(i, "KillFeed.entries", c.entries.size(), MAX_PANEL_LINES);
}
CheckResult check_command(std::size_t i, const DC::ChatPanel& c) {
  return check_entries(i, "ChatPanel.lines", c.lines.size(), MAX_PANEL_LINES);
}
CheckResult check_command(std::size_t i, const DC::ShipCard& c) {
  return check_picture(i, "ShipCard.silhouette", c.silhouette);
}
CheckResult check_command(std::size_t i, const DC::DamagePanel& c) {
  // Three separate limits again, and the first list that is too long names the error.
  KREV_TRY(check_entries(i, "DamagePanel.damage", c.damage.size(), MAX_PANEL_LINES));
  KREV_TRY(check_entries(i, "DamagePanel.spotting", c.spotting.size(), MAX_PANEL_LINES));
  return check_entries(i, "DamagePanel.potential", c.potential.size(), MAX_PANEL_LINES);
}
CheckResult check_command(std::size_t i, const DC::RibbonPanel& c) {
  return check_entries(i, "RibbonPanel.ribbons", c.ribbons.size(), MAX_PANEL_LINES);
}
CheckResult check_command(std::size_t i, const DC::EventFeed& c) {
  return check_entries(i, "EventFeed.entries", c.entries.size(), MAX_FEED_ENTRIES);
}
CheckResult check_command(std::size_t i, const DC::TeamRoster& c) {
  // The row count is settled before the loop, which bounds how many rows are walked for their own
  // lists.
  KREV_TRY(check_entries(i, "TeamRoster.rows", c.rows.size(), MAX_ROSTER_ROWS));
  for (const auto& row : c.rows) {
    KREV_TRY(check_entries(i, "RosterRow.consumables", row.consumables.size(), MAX_ROW_CONSUMABLES));
  }
  return {};
}
CheckResult check_command(std::size_t i, const DC::Shape& c) {
  // Only the polyline and the polygon are tested for their points; other kinds of shape pass. Both
  // report the same field name, so the error does not tell them apart.
  if (const auto* line = std::get_if<mr::ShapeKind::Polyline>(&c.shape.value)) {
    return check_entries(i, "Shape.points", line->points.size(), MAX_SHAPE_POINTS);
  }
  if (const auto* polygon = std::get_if<mr::ShapeKind::Polygon>(&c.shape.value)) {
    return check_entries(i, "Shape.points", polygon->points.size(), MAX_SHAPE_POINTS);
  }
  return {};
}
// Commands without lists are bounded by the archive alone.
template <class T>
CheckResult check_command(std::size_t, const T&) {
  return {};
}

__extension__ typedef unsigned __int128 u128;

// Writes a 128-bit number in decimal, last digit first: 24 gives "4", then "24". The do loop runs
// once even for zero, so that zero prints as "0" and not as an empty text.
std::string decimal(u128 value) {
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(value % 10)));
    value /= 10;
  } while (value != 0);
  return digits;
}

using M = CollabMessage;

CheckResult check_name(std::string_view field, const std::string& name) {
  // The length goes first, so the character scan in check_display_name runs over at most 50 bytes.
  KREV_TRY(check_text_len(field, name.size(), kMaxName));
  return check_display_name(field, name);
}

CheckResult check(const M::Join& m) {
  // check_name lets an empty name through, so a join has to refuse it separately.
  if (m.name.empty()) return fail("Join.name is empty");
  KREV_TRY(check_name("Join.name", m.name));
  if (const auto* desktop = std::get_if<ClientType::Desktop>(&m.client_type.value)) {
    KREV_TRY(check_text_len("Join.client_type.quillhaven_version", desktop->quillhaven_version.size(), kMaxVersion));
  }
  return {};
}
CheckResult check(const M::SessionInfo& m) {
  KREV_TRY(check_text_len("SessionInfo.quillhaven_version", m.quillhaven_version.size(), kMaxVersion));
  // Tested before the loop so that an oversized list is refused without looking at its peers.
  if (m.peers.size() > kMaxPeers) return fail(fmt::format("too many peers: {} > {}", m.peers.size(), kMaxPeers));
  for (const auto& peer : m.peers) {
    KREV_TRY(check_name("PeerInfo.name", peer.name));
    KREV_TRY(check_text_len("PeerInfo.endpoint_addr_json", peer.endpoint_addr_json.size(), kMaxAddressJson));
  }
  KREV_TRY(check_name("assigned_identity.name", m.assigned_identity.name));
  // The number of open replays has no limit of its own here; each one is checked in turn.
  for (const auto& replay : m.open_replays) KREV_TRY(validate_replay_info(replay));
  return {};
}
CheckResult check(const M::Rejected& m) { return check_text_len("Rejected.reason", m.reason.size(), kMaxReason); }
CheckResult check(const M::PeerAnnounce& m) {
  KREV_TRY(check_name("PeerAnnounce.name", m.name));
  return check_text_len("PeerAnnounce.endpoint_addr_json", m.endpoint_addr_json.size(), kMaxAddressJson);
}
CheckResult check(const M::MeshHello& m) { return check_name("MeshHello.name", m.name); }
CheckResult check(const M::CursorPosition& m) {
  // A missing position is valid and leaves nothing to check.
  if (m.pos) return check_position("CursorPosition", *m.pos);
  return {};
}
CheckResult check(const M::SetAnnotation& m) { return validate_annotation(m.annotation); }
CheckResult check(const M::ShipRangeOverrides& m) {
  // Each entry is an entity id and six flags, all bounded by the archive: only the count is open.
  if (m.entries.size() > MAX_SHIP_OVERRIDES) {
    return fail(fmt::format("ShipRangeOverrides too many entries: {} > {}", m.entries.size(), MAX_SHIP_OVERRIDES));
  }
  return {};
}
CheckResult check(const M::ShipTrailOverrides& m) {
  if (m.hidden.size() > kMaxTrailEntries) {
    return fail(fmt::format("ShipTrailOverrides too many entries: {} > {}", m.hidden.size(), kMaxTrailEntries));
  }
  // The hidden entries are texts, so besides their count each one is held to the 50-byte name
  // limit.
  for (const auto& key : m.hidden) KREV_TRY(check_text_len("ShipTrailOverrides.hidden", key.size(), kMaxName));
  return {};
}
CheckResult check(const M::Ping& m) { return check_position("Ping.pos", m.pos); }
CheckResult check(const M::AnnotationSync& m) {
  const auto n = m.annotations.size();
  if (n > kMaxAnnotations) return fail(fmt::format("too many annotations: {} > {}", n, kMaxAnnotations));
  // The three lists must be equally long, so that an index valid in one is valid in the others. As
  // n is already within the limit, this bounds owners and ids too.
  if (m.owners.size() != n) {
    return fail(fmt::format("annotations/owners length mismatch: {} vs {}", n, m.owners.size()));
  }
  if (m.ids.size() != n) return fail(fmt::format("annotations/ids length mismatch: {} vs {}", n, m.ids.size()));
  for (const auto& a : m.annotations) KREV_TRY(validate_annotation(a));
  return {};
}
// Any finite speed passes, zero and negative ones included.
CheckResult check(const M::PlaybackState& m) { return check_finite("PlaybackState.speed", m.speed); }
CheckResult check(const M::UserJoined& m) { return check_name("UserJoined.name", m.name); }
CheckResult check(const M::Frame& m) {
  KREV_TRY(check_finite("Frame.clock", m.clock));
  KREV_TRY(check_finite("Frame.game_duration", m.game_duration));
  // Equality is allowed, so a frame with index 0 of 0 frames passes.
  if (m.frame_index > m.total_frames) {
    return fail(fmt::format("frame_index ({}) > total_frames ({})", m.frame_index, m.total_frames));
  }
  // The count comes before the loop, which then visits at most MAX_DRAW_COMMANDS commands.
  KREV_TRY(check_draw_command_count(m.commands.size()));
  for (std::size_t i = 0; i < m.commands.size(); ++i) KREV_TRY(validate_draw_command(i, m.commands[i]));
  return {};
}
// This message holds the replay's fields itself and so does not go through validate_replay_info.
// The limits are the same, but a check added to one of the two functions has to be added to the
// other.
CheckResult check(const M::ReplayOpened& m) {
  KREV_TRY(check_text_len("ReplayInfo.replay_name", m.replay_name.size(), kMaxTitle));
  KREV_TRY(check_text_len("ReplayInfo.game_version", m.game_version.size(), kMaxVersion));
  KREV_TRY(check_image("ReplayInfo.map_image_png", m.map_image_png.size()));
  KREV_TRY(check_text_len("ReplayOpened.map_name", m.map_name.size(), kMaxTitle));
  return check_text_len("ReplayOpened.display_name", m.display_name.size(), kMaxTitle);
}
CheckResult check(const M::TacticsMapOpened& m) {
  KREV_TRY(check_text_len("TacticsMapOpened.map_name", m.map_name.size(), kMaxTitle));
  KREV_TRY(check_text_len("TacticsMapOpened.display_name", m.display_name.size(), kMaxTitle));
  return check_image("TacticsMapOpened.map_image_png", m.map_image_png.size());
}
CheckResult check(const M::SetCapPoint& m) { return validate_cap_point("SetCapPoint", m.cap_point); }
CheckResult check(const M::CapPointSync& m) {
  if (m.cap_points.size() > kMaxCapPoints) {
    return fail(fmt::format("CapPointSync too many cap points: {} > {}", m.cap_points.size(), kMaxCapPoints));
  }
  for (std::size_t i = 0; i < m.cap_points.size(); ++i) {
    // The index becomes part of the name, so an error reads like "CapPointSync[3].radius". The
    // text is built for good points too, at most kMaxCapPoints times per message.
    KREV_TRY(validate_cap_point(fmt::format("CapPointSync[{}]", i), m.cap_points[i]));
  }
  return {};
}
CheckResult check(const M::SelfSilhouette& m) {
  // Two 32-bit factors and 4 fit 66 bits: a product past 64 bits never matches a length.
  const u128 expected = u128{m.width} * m.height * 4;
  // Four bytes per pixel: 2 by 3 needs exactly 24, and a zero side needs empty data. In 64 bits,
  // 2^31 by 2^31 by 4 would wrap to 0 and match an empty image.
  if (expected != m.data.size()) {
    return fail(fmt::format("SelfSilhouette data length mismatch: {} != {} ({}x{}x4)", m.data.size(),
                            decimal(expected), m.width, m.height));
  }
  return {};
}
// Every other variant is checked by the archive alone or by its receiver.
template <class T>
CheckResult check(const T&) {
  return {};
}

}  // namespace

// Gives every NaN one spelling, whatever its sign. Other values get the shortest text that reads
// back as the same float, so 0.1 prints as 0.1.
std::string format_f32(float value) {
  if (std::isnan(value)) return "NaN";
  return fmt::format("{}", value);
}

// A length equal to max passes, and empty text passes as well.
CheckResult check_text_len(std::string_view name, std::uint64_t length, std::uint64_t max) {
  if (length > max) return fail(fmt::format("{} too long: {} > {}", name, length, max));
  return {};
}

CheckResult check_finite(std::string_view name, float value) {
  if (!std::isfinite(value)) return fail(fmt::format("{} is not finite: {}", name, format_f32(value)));
  return {};
}

CheckResult check_position(std::string_view name, const MapPoint& pos) {
  // NaN and the infinities fail this too; the names are built only for a failure.
  if (std::fabs(pos[0]) <= MAP_COORDINATE_LIMIT && std::fabs(pos[1]) <= MAP_COORDINATE_LIMIT) return {};
  // Reached only when at least one axis is bad. x is looked at first, so it is the one named when
  // both are.
  for (std::size_t axis = 0; axis < 2; ++axis) {
    const std::string field = fmt::format("{}.{}", name, axis == 0 ? "x" : "y");
    // Needed before the range test below: comparing a NaN with > is false, so a NaN would slip
    // past it.
    KREV_TRY(check_finite(field, pos[axis]));
    if (std::fabs(pos[axis]) > MAP_COORDINATE_LIMIT) {
      return fail(fmt::format("{} out of range: {} (expected {}..{})", field, format_f32(pos[axis]),
                              format_f32(-MAP_COORDINATE_LIMIT), format_f32(MAP_COORDINATE_LIMIT)));
    }
  }
  return {};
}

// Takes just the count, so it can run before any command is looked at.
CheckResult check_draw_command_count(std::uint64_t count) {
  if (count > MAX_DRAW_COMMANDS) return fail(fmt::format("too many draw commands: {} > {}", count, MAX_DRAW_COMMANDS));
  return {};
}

CheckResult validate_draw_command(std::size_t index, const DrawCommand& command) {
  // The visit resolves to a check_command overload, or to the accepting template when the type has
  // none.
  return std::visit([index](const auto& c) { return check_command(index, c); }, command.value);
}

CheckResult check_display_name(std::string_view name, std::string_view text) {
  // Malformed text is refused first, so the scan below works on valid UTF-8 only. Empty text
  // passes both steps.
  if (!krev_core::is_valid_utf8(text)) return fail(fmt::format("{} is not valid UTF-8", name));
  // Advances by bytes rather than characters, so a control character is found wherever it starts,
  // also one encoded in more than one byte.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (krev_core::control_character_length(text.substr(i)) != 0) {
      return fail(fmt::format("{} contains a control character", name));
    }
  }
  return {};
}

CheckResult validate_replay_info(const ReplayInfo& replay) {
  KREV_TRY(check_text_len("ReplayInfo.replay_name", replay.replay_name.size(), kMaxTitle));
  KREV_TRY(check_text_len("ReplayInfo.game_version", replay.game_version.size(), kMaxVersion));
  KREV_TRY(check_image("ReplayInfo.map_image_png", replay.map_image_png.size()));
  KREV_TRY(check_text_len("ReplayInfo.map_name", replay.map_name.size(), kMaxTitle));
  return check_text_len("ReplayInfo.display_name", replay.display_name.size(), kMaxTitle);
}

// name is the prefix for the field names in errors. World coordinates need only be finite and are
// not held to MAP_COORDINATE_LIMIT.
CheckResult validate_cap_point(std::string_view name, const CapPoint& point) {
  KREV_TRY(check_finite(fmt::format("{}.world_x", name), point.world_x));
  KREV_TRY(check_finite(fmt::format("{}.world_z", name), point.world_z));
  KREV_TRY(check_finite(fmt::format("{}.radius", name), point.radius));
  // Infinity and NaN are gone by now, so this refuses zero and negative values. Unlike
  // check_radius it sets no upper bound.
  if (!(point.radius > 0)) return fail(fmt::format("{}.radius must be positive: {}", name, format_f32(point.radius)));
  return {};
}

// check_annotation has no accepting template, so a new annotation type does not compile until it
// gets its own check.
CheckResult validate_annotation(const Annotation& annotation) {
  return std::visit([](const auto& a) { return check_annotation(a); }, annotation);
}

// Here the accepting template does exist: a new message type passes unchecked until an overload of
// check is written for it.
CheckResult validate_message(const CollabMessage& message) {
  return std::visit([](const auto& m) { return check(m); }, message.value);
}

}  // namespace qh_collab_protocol::protocol
