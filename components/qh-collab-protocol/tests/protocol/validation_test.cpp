/*
 * Checks the validators of collab messages and annotations through the exact text of their
 * refusals. Table rows pair a value with either "ok" or a whole error message, and one helper
 * folds both outcomes into a string, so a single comparison serves each row. Small builders make
 * messages that are valid apart from the sizes or indexes passed in, which lets rows sit right at
 * a limit and one past it. The expected texts carry field, value and limit, so a changed wording,
 * bound or order of checks fails here. Further tests cover the shared corpus, lists nested in draw
 * commands, characters in display names and the float format seen in the messages.
 */
#include "qh_collab_protocol/protocol/validation.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "corpus.hpp"

namespace qh_collab_protocol::protocol {
namespace {

using M = CollabMessage;
constexpr float kInf = std::numeric_limits<float>::infinity();

// error() is read only when the result is false, since a successful result has no error to give.
std::string text_of(const CheckResult& result) { return result ? "ok" : result.error().message; }

// Takes the three lengths separately so that the parallel lists can be made to disagree. Each line
// has width 1 and both ends well inside the map range, so the annotations themselves pass and only
// the lengths can cause a refusal.
M::AnnotationSync sync_of(std::size_t annotations, std::size_t owners, std::size_t ids) {
  M::AnnotationSync sync;
  sync.annotations.assign(annotations, annotation::Line{{0, 0}, {1, 1}, {}, 1});
  sync.owners.assign(owners, 1);
  sync.ids.assign(ids, 2);
  return sync;
}

// A default ZoneDisc passes validation, so a refusal of this frame comes from the number of
// commands or from the index against the total.
M::Frame frame_with(std::size_t commands, std::uint32_t index, std::uint32_t total) {
  M::Frame frame;
  frame.frame_index = index;
  frame.total_frames = total;
  frame.commands.assign(commands, krev_minimap_renderer::DrawCommand::ZoneDisc{});
  return frame;
}

// resize() leaves each peer with default fields, including an empty name. Twelve of them pass, so
// an empty peer name is accepted, unlike an empty Join.name.
M::SessionInfo session_with(std::size_t peers) {
  M::SessionInfo info;
  info.peers.resize(peers);
  return info;
}

TEST(ValidateMessage, EachRefusalGivesItsText) {
  // Exactly at the name limit; appending one "n" gives the 51 bytes of the first refused row.
  const std::string fifty(50, 'n');
  // 17 three-byte characters are 51 bytes.
  std::string seventeen_wide;
  // A limit counted in characters would let these 17 pass; the expected "51 > 50" pins the count
  // to bytes.
  for (int i = 0; i < 17; ++i) seventeen_wide += "\xE2\x9A\x93";
  CapPoint good_cap{1, 0, 0, 0, 1, 0, false};
  // Differs from the good point in its radius alone, so a refusal can only come from there. In the
  // sync of three it stands last and is reported as [2], which shows that the index counts from 0
  // and that the points before it passed.
  CapPoint flat_cap = good_cap;
  flat_cap.radius = 0;
  // `expected` is compared as a whole, not searched for, so the numbers and punctuation in it
  // matter too.
  struct Case {
    const char* what;
    CollabMessage message;
    std::string expected;
  };
  // Rows that break two rules fix which is reported: an empty name wins over a 101-byte version,
  // and lists of 2, 1 and 1 name owners before ids. The silhouette needs width x height x 4 bytes,
  // so 2 x 3 takes 24 and 23 is refused. With both sides at 4294967295 the product is
  // 73786976260478468100, beyond the 64-bit maximum of 18446744073709551615; a wrapped product
  // would print another number. Halves such as 2000.5 are exact in a float, so their text has no
  // rounding digits.
  const Case cases[] = {
      {"join name of 50 bytes", M::Join{fifty, {}}, "ok"},
      {"join name of 51 bytes", M::Join{fifty + "n", {}}, "Join.name too long: 51 > 50"},
      {"join name of 17 wide characters", M::Join{seventeen_wide, {}}, "Join.name too long: 51 > 50"},
      {"empty join name before any length", M::Join{"", ClientType{ClientType::Desktop{std::string(101, 'v')}}},
       "Join.name is empty"},
      {"desktop version too long", M::Join{"a", ClientType{ClientType::Desktop{std::string(101, 'v')}}},
       "Join.client_type.quillhaven_version too long: 101 > 100"},
      {"web version is not checked", M::Join{"a", ClientType{ClientType::Web{std::string(1000, 'v')}}}, "ok"},
      {"twelve peers", session_with(12), "ok"},
      {"thirteen peers", session_with(13), "too many peers: 13 > 12"},
      {"peer address json", M::SessionInfo{"", {PeerInfo{1, "p", {}, std::string(4097, '{')}}, {}, 0, {}},
       "PeerInfo.endpoint_addr_json too long: 4097 > 4096"},
      {"assigned name", M::SessionInfo{"", {}, PeerIdentity{1, std::string(51, 'x'), {}}, 0, {}},
       "assigned_identity.name too long: 51 > 50"},
      {"open replay name", M::SessionInfo{"", {}, {}, 0, {ReplayInfo{1, std::string(201, 'r'), {}, "", "", ""}}},
       "ReplayInfo.replay_name too long: 201 > 200"},
      {"rejected reason", M::Rejected{std::string(501, 'r')}, "Rejected.reason too long: 501 > 500"},
      {"announce json", M::PeerAnnounce{1, "a", {}, std::string(4097, 'j')},
       "PeerAnnounce.endpoint_addr_json too long: 4097 > 4096"},
      {"mesh hello name", M::MeshHello{1, std::string(51, 'm'), {}}, "MeshHello.name too long: 51 > 50"},
      {"position at the corners", M::Ping{1, {2000, -2000}, {}}, "ok"},
      {"position past the edge", M::Ping{1, {2000.5F, 0}, {}},
       "Ping.pos.x out of range: 2000.5 (expected -2000..2000)"},
      {"position NaN", M::Ping{1, {NAN, 0}, {}}, "Ping.pos.x is not finite: NaN"},
      {"position y infinite", M::Ping{1, {0, -kInf}, {}}, "Ping.pos.y is not finite: -inf"},
      {"cursor without a position", M::CursorPosition{1, std::nullopt}, "ok"},
      {"cursor out of range", M::CursorPosition{1, MapPoint{0, 2500.5F}},
       "CursorPosition.y out of range: 2500.5 (expected -2000..2000)"},
      {"set annotation checks the annotation", M::SetAnnotation{std::nullopt, 1, annotation::Line{{}, {}, {}, 0}, 1},
       "Line.width out of range: 0"},
      {"trail entries", M::ShipTrailOverrides{std::vector<std::string>(289, "t")},
       "ShipTrailOverrides too many entries: 289 > 288"},
      {"trail key", M::ShipTrailOverrides{{std::string(51, 'k')}}, "ShipTrailOverrides.hidden too long: 51 > 50"},
      {"a thousand annotations", sync_of(1000, 1000, 1000), "ok"},
      {"too many annotations", sync_of(1001, 1001, 1001), "too many annotations: 1001 > 1000"},
      {"owners compared before ids", sync_of(2, 1, 1), "annotations/owners length mismatch: 2 vs 1"},
      {"ids", sync_of(2, 2, 3), "annotations/ids length mismatch: 2 vs 3"},
      {"empty sync", sync_of(0, 0, 0), "ok"},
      {"playback speed", M::PlaybackState{true, NAN}, "PlaybackState.speed is not finite: NaN"},
      {"user joined", M::UserJoined{1, std::string(51, 'u'), {}}, "UserJoined.name too long: 51 > 50"},
      {"frame index at the total", frame_with(5000, 10, 10), "ok"},
      {"frame index past the total", frame_with(0, 11, 10), "frame_index (11) > total_frames (10)"},
      {"too many draw commands", frame_with(5001, 0, 0), "too many draw commands: 5001 > 5000"},
      {"frame clock", M::Frame{0, kInf, 0, 0, 0, {}}, "Frame.clock is not finite: inf"},
      {"frame duration", M::Frame{0, 0, 0, 0, NAN, {}}, "Frame.game_duration is not finite: NaN"},
      {"replay opened names ReplayInfo", M::ReplayOpened{1, std::string(201, 'r'), {}, "", "", ""},
       "ReplayInfo.replay_name too long: 201 > 200"},
      {"replay opened image", M::ReplayOpened{1, "", Bytes(10'485'761), "", "", ""},
       "ReplayInfo.map_image_png too large: 10485761 > 10485760"},
      {"replay opened map name", M::ReplayOpened{1, "", {}, "", std::string(201, 'm'), ""},
       "ReplayOpened.map_name too long: 201 > 200"},
      {"tactics map image", M::TacticsMapOpened{1, 1, "", "", 0, Bytes(10'485'761), std::nullopt},
       "TacticsMapOpened.map_image_png too large: 10485761 > 10485760"},
      {"tactics display name", M::TacticsMapOpened{1, 1, "", std::string(201, 'd'), 0, {}, std::nullopt},
       "TacticsMapOpened.display_name too long: 201 > 200"},
      {"cap point radius 0", M::SetCapPoint{1, flat_cap}, "SetCapPoint.radius must be positive: 0"},
      {"cap point NaN x", M::SetCapPoint{1, CapPoint{1, 0, NAN, 0, 1, 0, false}}, "SetCapPoint.world_x is not finite: NaN"},
      {"third point of a sync", M::CapPointSync{1, {good_cap, good_cap, flat_cap}},
       "CapPointSync[2].radius must be positive: 0"},
      {"fifty-one cap points", M::CapPointSync{1, std::vector<CapPoint>(51, good_cap)},
       "CapPointSync too many cap points: 51 > 50"},
      {"silhouette of the right size", M::SelfSilhouette{Bytes(24), 2, 3}, "ok"},
      {"silhouette one byte short", M::SelfSilhouette{Bytes(23), 2, 3},
       "SelfSilhouette data length mismatch: 23 != 24 (2x3x4)"},
      {"silhouette product past 64 bits", M::SelfSilhouette{Bytes{}, 0xFFFFFFFFU, 0xFFFFFFFFU},
       "SelfSilhouette data length mismatch: 0 != 73786976260478468100 (4294967295x4294967295x4)"},
      {"unchecked variant with any values", M::Permissions{true, true}, "ok"},
  };
  // Bound by reference because some rows own images of more than 10 MiB that a copy would
  // duplicate.
  for (const auto& c : cases) {
    // All rows fail at the same EXPECT line, so the trace is what tells which one it was.
    SCOPED_TRACE(c.what);
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch.
    EXPECT_EQ(text_of(validate_message(c.message)), c.expected);
  }
}

// Compares has_value() with !edge, so the two entries with non-finite floats must be refused, not
// just tolerated. A new corpus entry has to satisfy the validator or be added to the exceptions.
TEST(ValidateMessage, EveryCorpusMessagePassesExceptItsFloatEdges) {
  for (const auto& entry : test::message_corpus()) {
    SCOPED_TRACE(entry.name);
    // Matched by the entry's exact name: renaming either one in the corpus makes this test expect
    // it to pass, and it then fails.
    const bool edge = entry.name == "PlaybackState.nan" || entry.name == "Frame.infinite";
    EXPECT_EQ(validate_message(entry.message).has_value(), !edge);
  }
}

// The shape's name prefixes each field in the text, so rows for similar fields, such as the widths
// of a line and a measurement, cannot stand in for one another.
TEST(ValidateAnnotation, EachShapeChecksItsFieldsInOrder) {
  namespace an = annotation;
  // One point past the limit of 10000, each of them a valid position, so only the count can be
  // refused. Both the stroke and the arrow use it.
  std::vector<MapPoint> too_many(10001, MapPoint{0, 0});
  struct Case {
    const char* what;
    Annotation annotation;
    std::string expected;
  };
  // Widths must lie above 0 and at most 100: 0, -1 and 100.5 are refused while 100 passes. An
  // infinite width reads "not finite" rather than "out of range", so finiteness is tested first.
  // Half sizes use the coordinate range of -2000..2000 and may be negative, hence {-3, -4} passes
  // and 2001 does not. A stroke without points and an arrow with just one are both accepted. Point
  // indexes count from 0, so the third stroke point is points[2].
  const Case cases[] = {
      {"ship without config", an::Ship{{1, 1}, 0, "Destroyer", false, std::nullopt}, "ok"},
      {"ship position", an::Ship{{0, 2001}, 0, "", false, std::nullopt},
       "Ship.pos.y out of range: 2001 (expected -2000..2000)"},
      {"ship yaw", an::Ship{{0, 0}, kInf, "", false, std::nullopt}, "Ship.yaw is not finite: inf"},
      {"ship species", an::Ship{{0, 0}, 0, std::string(201, 's'), false, std::nullopt},
       "Ship.species too long: 201 > 200"},
      {"empty stroke", an::FreehandStroke{{}, {}, 1}, "ok"},
      {"stroke point count", an::FreehandStroke{too_many, {}, 1}, "FreehandStroke has 10001 points (max 10000)"},
      {"stroke point", an::FreehandStroke{{{0, 0}, {0, 0}, {-2001, 0}}, {}, 1},
       "FreehandStroke.points[2].x out of range: -2001 (expected -2000..2000)"},
      {"stroke width", an::FreehandStroke{{}, {}, 100.5F}, "FreehandStroke.width out of range: 100.5"},
      {"line width 100", an::Line{{}, {}, {}, 100}, "ok"},
      {"line width 0", an::Line{{}, {}, {}, 0}, "Line.width out of range: 0"},
      {"line width infinite", an::Line{{}, {}, {}, kInf}, "Line.width is not finite: inf"},
      {"line end", an::Line{{}, {NAN, 0}, {}, 1}, "Line.end.x is not finite: NaN"},
      {"circle radius", an::Circle{{}, 0, {}, 1, false}, "Circle.radius out of range: 0"},
      {"circle radius NaN", an::Circle{{}, NAN, {}, 1, false}, "Circle.radius is not finite: NaN"},
      {"rectangle with negative half size", an::Rectangle{{}, {-3, -4}, 0, {}, 1, true}, "ok"},
      {"rectangle rotation", an::Rectangle{{}, {1, 1}, NAN, {}, 1, true}, "Rectangle.rotation is not finite: NaN"},
      {"rectangle half size", an::Rectangle{{}, {2001, 1}, 0, {}, 1, true},
       "Rectangle.half_size.x out of range: 2001 (expected -2000..2000)"},
      {"triangle radius", an::Triangle{{}, 2000.5F, 0, {}, 1, false}, "Triangle.radius out of range: 2000.5"},
      {"triangle rotation", an::Triangle{{}, 5, kInf, {}, 1, false}, "Triangle.rotation is not finite: inf"},
      {"arrow of one point", an::Arrow{{{1, 1}}, {}, 2}, "ok"},
      {"arrow point count", an::Arrow{too_many, {}, 1}, "Arrow has 10001 points (max 10000)"},
      {"arrow point", an::Arrow{{{0, NAN}}, {}, 1}, "Arrow.points[0].y is not finite: NaN"},
      {"measurement start", an::Measurement{{-2000.5F, 0}, {}, {}, 1},
       "Measurement.start.x out of range: -2000.5 (expected -2000..2000)"},
      {"measurement width", an::Measurement{{}, {}, {}, -1}, "Measurement.width out of range: -1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Goes straight to the annotation validator; the SetAnnotation row of the message table shows
    // that a message reports the same text with no prefix of its own.
    EXPECT_EQ(text_of(validate_annotation(c.annotation)), c.expected);
  }
}

TEST(ValidateMessage, ShipRangeOverridesHoldOneEntryPerShipAtMost) {
  // The same id is repeated in every entry, so the limit counts entries and not distinct ships:
  // 288 duplicates pass.
  const ShipRangeOverride entry{7, {}};
  EXPECT_EQ(text_of(validate_message(M::ShipRangeOverrides{std::vector(288, entry)})), "ok");
  EXPECT_EQ(text_of(validate_message(M::ShipRangeOverrides{std::vector(289, entry)})),
            "ShipRangeOverrides too many entries: 289 > 288");
}

// Each list inside a draw command at its limit passes and one past it fails with the command's place;
// the failing command comes after a good one so the place is not always 0.
TEST(ValidateMessage, ListsInsideADrawCommandAreBoundedAtTheirLimits) {
  namespace mr = krev_minimap_renderer;
  using DC = mr::DrawCommand;
  // The points are default ones, which the validator accepts, so only their number decides.
  const auto trail = [](std::size_t n) { return DC::Trail{std::vector<mr::TrailPoint>(n), std::nullopt, 1}; };
  // Rows and consumables are sized apart so that each limit can be crossed alone: 65 rows with no
  // consumables, or 2 rows with 17 each. The second error names RosterRow without saying which
  // row.
  const auto roster = [](std::size_t rows, std::size_t consumables) {
    DC::TeamRoster r;
    r.rows.resize(rows);
    // Taken by reference, since resizing a copy would leave the stored rows empty.
    for (auto& row : r.rows) row.consumables.resize(consumables);
    return r;
  };
  // Polyline and polygon are separate alternatives of a shape but share the error name
  // Shape.points, so each needs its own row to show that it is bounded.
  const auto polyline = [](std::size_t n) {
    return DC::Shape{{mr::ShapeKind::Polyline{std::vector<mr::Point>(n)}}, {}, 1};
  };
  const auto polygon = [](std::size_t n) {
    return DC::Shape{{mr::ShapeKind::Polygon{std::vector<mr::Point>(n), true}}, {}, 1};
  };
  // The stated 1 x 1 size stays fixed while the byte count varies, so these rows turn on the bytes
  // alone. The limit of 10485760 is 10 x 1024 x 1024.
  const auto card = [](std::size_t bytes) {
    DC::ShipCard c;
    c.silhouette = mr::RgbaImage{1, 1, Bytes(bytes)};
    return c;
  };
  const auto cap = [](std::size_t bytes) {
    DC::CapturePointCircle c;
    c.icon = mr::RgbaImage{1, 1, Bytes(bytes)};
    return c;
  };
  // One key past the limit of 16.
  const std::vector<std::string> keys(17, "k");
  // `expected` leaves out the "Frame.commands[2] " prefix, which the loop puts in front, and also
  // serves as the row's name in the trace.
  struct Case {
    DC at_limit;
    DC past_limit;
    std::string expected;
  };
  const Case cases[] = {
      {trail(50'000), trail(50'001), "Trail.points too many entries: 50001 > 50000"},
      {roster(64, 16), roster(65, 0), "TeamRoster.rows too many entries: 65 > 64"},
      {roster(1, 16), roster(2, 17), "RosterRow.consumables too many entries: 17 > 16"},
      {DC::ConsumableIcons{std::vector<std::string>(16, "k"), {}, 1, true, false},
       DC::ConsumableIcons{keys, {}, 1, true, false}, "ConsumableIcons.icon_keys too many entries: 17 > 16"},
      {DC::BuffPanel{{}, std::vector<mr::BuffCount>(128)}, DC::BuffPanel{{}, std::vector<mr::BuffCount>(129)},
       "BuffPanel.right too many entries: 129 > 128"},
      {DC::KillFeed{std::vector<mr::KillFeedEntry>(128)}, DC::KillFeed{std::vector<mr::KillFeedEntry>(129)},
       "KillFeed.entries too many entries: 129 > 128"},
      {DC::ChatPanel{std::vector<mr::ChatLine>(128)}, DC::ChatPanel{std::vector<mr::ChatLine>(129)},
       "ChatPanel.lines too many entries: 129 > 128"},
      {DC::DamagePanel{{}, {}, std::vector<mr::DamageLine>(128)}, DC::DamagePanel{{}, {}, std::vector<mr::DamageLine>(129)},
       "DamagePanel.potential too many entries: 129 > 128"},
      {DC::RibbonPanel{std::vector<mr::RibbonCount>(128)}, DC::RibbonPanel{std::vector<mr::RibbonCount>(129)},
       "RibbonPanel.ribbons too many entries: 129 > 128"},
      {DC::EventFeed{std::vector<mr::FeedEntry>(10'000)}, DC::EventFeed{std::vector<mr::FeedEntry>(10'001)},
       "EventFeed.entries too many entries: 10001 > 10000"},
      {polyline(10'000), polyline(10'001), "Shape.points too many entries: 10001 > 10000"},
      {polygon(10'000), polygon(10'001), "Shape.points too many entries: 10001 > 10000"},
      {card(10'485'760), card(10'485'761), "ShipCard.silhouette too large: 10485761 > 10485760"},
      {cap(10'485'760), cap(10'485'761), "CapturePointCircle.icon too large: 10485761 > 10485760"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    M::Frame frame;
    // The command at its limit takes index 1 and stays there, so the one pushed later lands at
    // index 2. The first check must run before that push, while the frame is still valid.
    frame.commands = {DC::ZoneDisc{}, c.at_limit};
    EXPECT_EQ(text_of(validate_message(frame)), "ok");
    frame.commands.push_back(c.past_limit);
    EXPECT_EQ(text_of(validate_message(frame)), "Frame.commands[2] " + c.expected);
  }
}

// Every display name of every message refuses C0, DEL, C1 and the Unicode line separators, and the
// error names the field; printable text in any script passes.
TEST(ValidateMessage, DisplayNamesRefuseControlCharacters) {
  // Wraps one name in each message that carries a display name, paired with the field the error
  // must start with. SessionInfo has two such fields, so it appears twice with only one of them
  // filled; otherwise the first refusal would hide the second.
  const auto messages = [](const std::string& name) {
    M::SessionInfo peer;
    peer.peers.push_back(PeerInfo{1, name, {}, ""});
    M::SessionInfo assigned;
    assigned.assigned_identity.name = name;
    return std::vector<std::pair<std::string, CollabMessage>>{
        {"Join.name", M::Join{name, {}}},
        {"PeerInfo.name", peer},
        {"assigned_identity.name", assigned},
        {"PeerAnnounce.name", M::PeerAnnounce{1, name, {}, ""}},
        {"MeshHello.name", M::MeshHello{1, name, {}}},
        {"UserJoined.name", M::UserJoined{1, name, {}}},
    };
  };
  // The NUL entry needs its explicit length of 5: built from the bare literal, the string would
  // end at "nul" and be accepted. C2 80 and C2 9F are the two ends of the C1 range, and E2 80 A8
  // and E2 80 A9 are U+2028 and U+2029.
  const std::string refused[] = {
      "B\n[12:00:00] [error] X", "tab\there", std::string("nul\0x", 5), "\x1b[31mred", "del\x7f",
      "c1\xc2\x80", "c1\xc2\x9f", "ls\xe2\x80\xa8", "ps\xe2\x80\xa9", "\r",
  };
  for (const auto& name : refused) {
    for (const auto& [field, message] : messages(name)) {
      // PrintToString escapes the control characters, so a failure does not write them raw to the
      // terminal.
      SCOPED_TRACE(field + " with " + testing::PrintToString(name));
      EXPECT_EQ(text_of(validate_message(message)), field + " contains a control character");
    }
  }
  // C3 opens a two-byte sequence that never gets its second byte. Malformed text has its own
  // error, distinct from the one for control characters.
  for (const auto& [field, message] : messages("bad\xc3")) {
    EXPECT_EQ(text_of(validate_message(message)), field + " is not valid UTF-8");
  }
  // Next to the refused ones: U+00A0 (C2 A0), U+00BF, U+2027 and U+202A share their first bytes.
  for (const std::string name : {"Anna-Lena_99", "\xc2\xa0nbsp\xc2\xbf", "\xe2\x80\xa7 \xe2\x80\xaa",
                                 "\xe8\x88\xb9\xe9\x95\xb7", "\xf0\x9f\x9a\xa2"}) {
    // The last name is F0 9F 9A A2, whose inner bytes 9F and 9A would look like C1 controls if
    // read one by one. It passes only if the check works on decoded code points.
    for (const auto& [field, message] : messages(name)) {
      SCOPED_TRACE(field + " with " + testing::PrintToString(name));
      EXPECT_EQ(text_of(validate_message(message)), "ok");
    }
  }
}

TEST(FormatF32, PrintsTheShortestRoundTripForm) {
  EXPECT_EQ(format_f32(2000), "2000");
  EXPECT_EQ(format_f32(-2000), "-2000");
  EXPECT_EQ(format_f32(2500.5F), "2500.5");
  // The nearest float to 0.1 is about 0.10000000149; widening it to double before printing would
  // expose those digits, while the shortest text that reads back as the same float is 0.1.
  EXPECT_EQ(format_f32(0.1F), "0.1");
  // The capitals are deliberate in the expected text: the standard library's own formatting gives
  // "nan".
  EXPECT_EQ(format_f32(NAN), "NaN");
  EXPECT_EQ(format_f32(kInf), "inf");
}

}  // namespace
}  // namespace qh_collab_protocol::protocol
