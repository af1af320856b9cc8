/*
 * Builds the fixed sample messages that the protocol tests feed on. message_corpus is the entry
 * point: it gives names to hand-written messages and draws on annotation_corpus for the annotation
 * messages and on draw_command_sample for the full frame. The functions keep no state, so a call
 * builds its lists anew and returns equal content in the same order. That order matters, because
 * message_corpus picks two annotations by index.
 */
#include "corpus.hpp"

#include <bit>
#include <limits>

namespace qh_collab_protocol::protocol::test {
namespace {

using M = CollabMessage;
namespace mr = krev_minimap_renderer;

// A quiet NaN with a payload of its own, which a round trip must keep bit for bit.
float nan_with_payload() { return std::bit_cast<float>(0x7FC12345U); }

// Takes int so that a braced list can mix numbers and character literals without a narrowing
// error. The cast keeps the low eight bits, so 0x89 becomes 137, and an empty list gives an empty
// result.
Bytes bytes(std::initializer_list<int> values) {
  Bytes out;
  for (int v : values) out.push_back(static_cast<std::uint8_t>(v));
  return out;
}

}  // namespace

// The order is part of the contract: message_corpus takes index 1 as the ship with a config and
// index 2 as the freehand stroke. Append new entries at the end, or adjust those indexes.
std::vector<Annotation> annotation_corpus() {
  // 9007199254740993 is 2^53 + 1, the first positive integer a double cannot hold. An id that
  // passed through a double on its way would come back as 9007199254740992 and show the loss.
  const AnnotationShipConfig config{9007199254740993ULL, "Yamato", "B-hull long name", 0.5F, 0.25F, 0.125F,
                                    RangeFilter{true, false, true, true, false, true}};
  return {
      annotation::Ship{{1.5F, -2}, 3.25F, "Destroyer", true, std::nullopt},
      annotation::Ship{{4, 5}, -0.0F, "", false, config},
      annotation::FreehandStroke{{{1, 2}, {3, 4}, {-5, 6}}, {7, 8, 9, 10}, 11},
      annotation::FreehandStroke{{}, {0, 0, 0, 0}, 0.5F},
      annotation::Line{{1, 2}, {3, 4}, {5, 6, 7, 8}, 9},
      annotation::Circle{{1, 2}, 3, {4, 5, 6, 7}, 8, true},
      annotation::Rectangle{{1, 2}, {-3, -4}, 5, {6, 7, 8, 9}, 10, false},
      annotation::Triangle{{1, 2}, 3, 4, {5, 6, 7, 8}, 9, true},
      annotation::Arrow{{{1, 2}, {3, 4}}, {5, 6, 7, 8}, 9},
      annotation::Measurement{{1, 2}, {3, 4}, {5, 6, 7, 255}, 9},
  };
}

// Fields next to each other mostly get different values, so that two of them read in the wrong
// order give a different command. The fractions, such as 1.25 and 200.25, are sums of powers of
// two and therefore exact in binary.
std::vector<DrawCommand> draw_command_sample() {
  mr::KillFeedEntry kill;
  kill.killer_name = "Alpha";
  kill.victim_name = "Bravo long name";
  kill.killer_class_icon = "Cruiser";
  kill.reason = dovuzeruro::rpc::DeathReason::TORPEDO;
  kill.killer_friendly = true;
  kill.killer_colour = {1, 2, 3};
  // Copied only after the other fields are set, so the two kills differ in nothing but the reason:
  // one is a known value, the other a name carried as text.
  mr::KillFeedEntry unknown_reason = kill;
  unknown_reason.reason = dovuzeruro::rpc::DeathReason::other("NEW_REASON");
  mr::ChatLine chat;
  chat.message_font = 2;
  chat.player_name = "Charlie";
  // The three escaped bytes are the single character U+2693. The text thus has 7 characters but 9
  // bytes, and a length counted in characters would cut it short.
  chat.message = "gl hf \xE2\x9A\x93";
  chat.clan_colour = mr::Rgb{9, 8, 7};
  mr::RosterRow row;
  // Above 2147483647, the largest signed 32-bit value, yet within unsigned 32 bits; a signed
  // 32-bit step would turn it negative.
  row.ship_id = krev_core::GameParamId(4181604336ULL);
  row.player_name = "Delta";
  row.consumables.push_back({"icon_a", "Repair", std::string("heals"), 3, true, 1.5F, 1, 20, 80, 2});
  row.clan_tag = "TAG";
  mr::DrawCommand::TeamAdvantage advantage;
  advantage.level = 2;
  krev_core::TeamAdvantage estimate;
  estimate.total = {1.5F, -2.5F};
  estimate.capture_rate = {0.25, 0.125};
  estimate.side = krev_core::AdvantageSide::Second;
  estimate.grade = krev_core::AdvantageGrade::Moderate;
  advantage.estimate = estimate;
  // The three battle results put a different type into their first field: an end reason, a text
  // and std::monostate. The timer's -5 needs a signed integer to survive.
  return {
      mr::DrawCommand::ShellTracer{{1, 2}, {3, 4}, {5, 6, 7}},
      mr::DrawCommand::ShipIcon{"Destroyer", "Echo", std::nullopt, {100.5F, 200.25F}, mr::Rgb{1, 2, 3}, std::nullopt,
                                42, 1.25F, 0.75F, true, false, true, 1},
      mr::DrawCommand::CapturePointCircle{"A", mr::RgbaImage{1, 1, {1, 2, 3, 4}}, {10, 20}, std::nullopt, 30, 0.5F,
                                          0.25F, {4, 5, 6}},
      mr::DrawCommand::ConsumableIcons{{"radar", "hydro"}, {1, 1}, 7, true, false},
      mr::DrawCommand::Trail{{{1, 2, {3, 4, 5}}, {6, 7, {8, 9, 10}}}, "Foxtrot", 9},
      mr::DrawCommand::KillFeed{{kill, unknown_reason}},
      mr::DrawCommand::EventFeed{{kill, chat}, 1, 2, 3, 4},
      mr::DrawCommand::BattleResult{mr::HudLabel::EndReason{std::uint8_t{3}}, true, 1, {7, 7, 7}},
      mr::DrawCommand::BattleResult{std::string("Base captured"), false, 0, {}},
      mr::DrawCommand::BattleResult{std::monostate{}, false, 2, {}},
      advantage,
      mr::DrawCommand::Timer{std::int64_t{-5}, 12.5F},
      mr::DrawCommand::DamagePanel{{{"HE", 1234.5}}, {}, {{"potential", 1e9}}, 2.5, 3.5, 1, 2, 3},
      mr::DrawCommand::RibbonPanel{{{"Hit", "ribbon_hit", 12, false, 3}}, 4, 5, 6},
      mr::DrawCommand::TeamRoster{{row}, 1, 2, 3, 4, true},
      mr::DrawCommand::Shape{mr::ShapeKind{mr::ShapeKind::Polygon{{{0, 0}, {1, 0}, {0, 1}}, true}},
                             mr::Rgba{{1, 2, 3}, 128}, 2},
  };
}

// Entries come out in the order they are added. A new one needs a name not used before, since
// nothing here checks for duplicates.
std::vector<CorpusEntry> message_corpus() {
  std::vector<CorpusEntry> out;
  // Takes both arguments by value and moves them into the list. The parameter type lets a call
  // pass a variant's struct directly and have it converted to CollabMessage.
  auto add = [&](std::string name, CollabMessage message) { out.push_back({std::move(name), std::move(message)}); };

  add("Join", M::Join{"Alice", ClientType{ClientType::Desktop{"1.0.2"}}});
  add("Join.web", M::Join{"Web user with a long name", ClientType{ClientType::Web{"web-3"}}});
  add("SessionInfo", M::SessionInfo{"1.0.2",
                                    {PeerInfo{1, "Host", {169, 57, 229}, R"({"id":"ab","addrs":[]})"}},
                                    PeerIdentity{2, "alice (2)", {88, 57, 229}},
                                    1,
                                    {ReplayInfo{77, "20260101_battle.krevreplay", bytes({0x89, 'P', 'N', 'G'}), "13.5",
                                                "spaces/ocean", "Ocean"}}});
  add("SessionInfo.empty", M::SessionInfo{"", {}, PeerIdentity{}, 0, {}});
  add("Rejected", M::Rejected{"Version mismatch: host is v1.0.2, you have v1.0.1"});
  add("PeerAnnounce", M::PeerAnnounce{3, "Bob", {1, 2, 3}, R"({"id":"cd"})"});
  add("MeshHello", M::MeshHello{4, "Carol", {4, 5, 6}});
  add("CursorPosition", M::CursorPosition{5, MapPoint{-2000, 2000}});
  add("CursorPosition.none", M::CursorPosition{6, std::nullopt});
  // Index 1 is the ship with its config, so an optional struct nested inside an annotation is
  // covered here. The element is copied into the message before the temporary list goes away.
  add("SetAnnotation", M::SetAnnotation{std::nullopt, 10, annotation_corpus()[1], 2});
  // The largest 64-bit value as the optional id, against the absent one in the entry before. It
  // would read as -1 if taken as signed.
  add("SetAnnotation.board", M::SetAnnotation{std::uint64_t{0xFFFFFFFFFFFFFFFFULL}, 11, annotation_corpus()[2], 3});
  add("RemoveAnnotation", M::RemoveAnnotation{std::uint64_t{5}, 12});
  add("ClearAnnotations", M::ClearAnnotations{std::nullopt});
  add("ToggleDisplayOption", M::ToggleDisplayOption{DisplayOption::show_score_timer, true});
  add("ShipRangeOverrides",
      M::ShipRangeOverrides{{{7, RangeFilter{true, true, false, false, true, false}}, {8, RangeFilter{}}}});
  add("ShipTrailOverrides", M::ShipTrailOverrides{{"trail_1", "a-much-longer-trail-key"}});
  add("Ping", M::Ping{9, {12.5F, -7}, {10, 20, 30}});
  add("Permissions", M::Permissions{true, false});
  // All flags start false. Were 32 flags read back in reverse, 0 and 31 would merely trade places,
  // but 22 would land on 9 and give the mistake away.
  DisplayOptions options{};
  options[0] = true;
  options[22] = true;
  options[31] = true;
  add("RenderOptions", M::RenderOptions{options});
  const auto annotations = annotation_corpus();
  std::vector<std::uint64_t> owners;
  std::vector<std::uint64_t> ids;
  // Fills owners and ids in step with the annotations, so index i means the same annotation in all
  // three lists. The ten annotations get owners 0, 1, 2, 0 and so on up to 0, and ids 1000 to
  // 1009. Owners repeat while ids do not, so a list shifted by one shows in the ids.
  for (std::size_t i = 0; i < annotations.size(); ++i) {
    owners.push_back(i % 3);
    ids.push_back(1000 + i);
  }
  add("AnnotationSync", M::AnnotationSync{std::uint64_t{3}, annotations, owners, ids});
  add("AnnotationSync.empty", M::AnnotationSync{std::nullopt, {}, {}, {}});
  add("PlaybackState", M::PlaybackState{true, 1.5F});
  add("UserJoined", M::UserJoined{12, "Dave", {7, 8, 9}});
  add("UserLeft", M::UserLeft{12});
  add("PromoteToCoHost", M::PromoteToCoHost{13});
  add("FrameSourceChanged", M::FrameSourceChanged{14});
  add("Frame", M::Frame{77, 93.25F, 10, 1200, 1200.5F, draw_command_sample()});
  add("Frame.empty", M::Frame{0, 0, 0, 0, 0, {}});
  add("ReplayOpened", M::ReplayOpened{78, "replay", bytes({1, 2, 3}), "13.5", "spaces/bay", "Bay"});
  add("ReplayClosed", M::ReplayClosed{78});
  add("TacticsMapOpened", M::TacticsMapOpened{5, 1, "spaces/ocean", "Ocean", 42, bytes({9, 9}), 24000});
  add("TacticsMapOpened.no_space", M::TacticsMapOpened{6, 2, "m", "M", 0, {}, std::nullopt});
  add("TacticsMapClosed", M::TacticsMapClosed{5});
  // The -1 next to last checks that a negative value keeps its sign; the two points of
  // CapPointSync use 0 and 1 in that place.
  add("SetCapPoint", M::SetCapPoint{5, CapPoint{3, 0, -100.5F, 200.25F, 75, -1, true}});
  add("RemoveCapPoint", M::RemoveCapPoint{5, 3});
  add("CapPointSync", M::CapPointSync{5,
                                      {CapPoint{3, 0, 1, 2, 3, 0, false}, CapPoint{7, 1, 4, 5, 6, 1, true}}});
  add("OpenWindowForEveryone", M::OpenWindowForEveryone{99});
  add("RequestAssets", M::RequestAssets{});
  // The filled icon lists have empty neighbours, so a filled list read into the place beside it
  // changes the message. Pictures hold four bytes a pixel: 4 bytes for 1 by 1, 8 for 2 by 1, and
  // none for the 0 by 0 icon. Of the four fonts, the first and third are present and the others
  // absent.
  add("AssetBundle",
      M::AssetBundle{{IconAsset{"Destroyer", bytes({1, 2, 3, 4}), 1, 1}},
                     {},
                     {IconAsset{"radar", bytes({5, 6, 7, 8, 9, 10, 11, 12}), 2, 1}},
                     {},
                     {},
                     {IconAsset{"torpedo", {}, 0, 0}},
                     {},
                     GameFonts{bytes({0, 1, 0, 0}), std::nullopt, bytes({2}), std::nullopt}});
  add("AssetBundle.no_fonts", M::AssetBundle{{}, {}, {}, {}, {}, {}, {}, std::nullopt});
  add("SelfSilhouette", M::SelfSilhouette{bytes({1, 2, 3, 4, 5, 6, 7, 8}), 2, 1});
  add("Heartbeat", M::Heartbeat{});
  // Float edges: negative zero, infinities and a NaN with a payload travel bit for bit.
  add("PlaybackState.nan", M::PlaybackState{false, nan_with_payload()});
  // Both infinities sit in one message with opposite signs, so swapping the two fields or dropping
  // the sign is visible.
  add("Frame.infinite", M::Frame{1, std::numeric_limits<float>::infinity(), 0, 0,
                                 -std::numeric_limits<float>::infinity(), {}});
  return out;
}

}  // namespace qh_collab_protocol::protocol::test
