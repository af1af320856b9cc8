// What a received frame may become in memory: lists past every valid message's limit and messages that
// would grow past their budget are refused before conversion, while messages at the limits still decode.
#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "qh_test_heap/heap_watch.hpp"
#include "qh_collab_protocol/protocol/codec.hpp"
#include "qh_collab_protocol/protocol/validation.hpp"

namespace qh_collab_protocol::protocol {
namespace {

using M = CollabMessage;
namespace mr = krev_minimap_renderer;
using DC = mr::DrawCommand;

Bytes deflated(const Bytes& data) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  Bytes out(size);
  EXPECT_EQ(compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), 1), Z_OK);
  out.resize(size);
  return out;
}

std::string decoded_text(const CollabMessage& message) {
  auto archive = archive_message(message);
  if (!archive) return "archive: " + archive.error().message;
  auto back = unarchive_message(*archive);
  if (!back) return back.error().message;
  return *back == message ? "ok" : "another message";
}

std::string long_list(std::uint64_t count, std::uint64_t limit) {
  return fmt::format("archive deserialize: a list of {} entries is longer than any message holds ({})", count, limit);
}

// About 130 KiB of payload whose archive is a list of millions of empty texts: each would become a 32-byte
// string. Refused with no more held than the inflate buffer.
TEST(DecodeBound, MillionsOfEmptyTextsAreRefusedWithoutBuildingThem) {
  constexpr std::size_t kTexts = 4'000'000;
  Bytes payload;
  std::size_t archive_size = 0;
  {
    const Bytes archive = archive_message(M::ShipTrailOverrides{std::vector<std::string>(kTexts)}).value();
    archive_size = archive.size();
    payload = deflated(archive);
  }
  ASSERT_LT(payload.size(), 200'000U);
  const auto before = qh_test_heap::reset_heap_peak();
  const auto decoded = decode_payload(payload);
  const auto held = qh_test_heap::heap_peak() - before;
  ASSERT_FALSE(decoded);
  EXPECT_EQ(decoded.error().message, long_list(kTexts, 288));
  // The inflate buffer grows by doubling: at most twice the archive, and the half it grew from.
  EXPECT_LT(held, static_cast<std::int64_t>(3 * archive_size)) << "the texts alone would take " << kTexts * 32;
}

// A list without a count limit is held to the budget: empty replay records grow 3.3 times from their images.
TEST(DecodeBound, AMessageThatWouldOutgrowItsBudgetIsRefusedBeforeConversion) {
  M::SessionInfo info;
  info.open_replays.resize(100'000);
  Bytes payload;
  std::size_t archive_size = 0;
  {
    const Bytes archive = archive_message(info).value();
    archive_size = archive.size();
    payload = deflated(archive);
  }
  info = {};
  const auto before = qh_test_heap::reset_heap_peak();
  const auto decoded = decode_payload(payload);
  const auto held = qh_test_heap::heap_peak() - before;
  ASSERT_FALSE(decoded);
  EXPECT_EQ(decoded.error().message,
            fmt::format("archive deserialize: the message would take more than {} bytes in memory for {} bytes of "
                        "archive",
                        converted_budget(archive_size), archive_size));
  EXPECT_LT(held, static_cast<std::int64_t>(3 * archive_size));
  // Replays that carry their pictures are mostly bytes and decode.
  info.open_replays.assign(200, ReplayInfo{1, "", Bytes(100, 7), "", "", ""});
  EXPECT_EQ(decoded_text(info), "ok");
}

// A budget that records what it was asked for, and refuses when told to.
struct RecordingBudget final : InflateBudget {
  std::vector<std::uint64_t> asked;
  bool grant = true;
  bool reserve(std::uint64_t bytes) override {
    asked.push_back(bytes);
    return grant;
  }
};

// With a budget a reader holds no more than its first window for a frame past the cap, and asks once for
// the whole archive of a large message before it keeps any of it.
TEST(DecodeBound, AReaderWithABudgetAsksForALargeArchiveWholeAndHoldsLittleForABomb) {
  constexpr std::uint64_t kCap = 11 << 20;
  const Bytes bomb = deflated(Bytes(std::size_t{128} << 20, 0));
  RecordingBudget budget;
  std::uint64_t inflated = 0;
  auto before = qh_test_heap::reset_heap_peak();
  const auto refused = decode_payload(bomb, ReadLimits{.max_inflated = kCap, .budget = &budget}, inflated);
  const auto held = qh_test_heap::heap_peak() - before;
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, fmt::format("zlib decompress: inflated size exceeds {} bytes", kCap));
  EXPECT_FALSE(refused.error().stream_in_step);
  EXPECT_TRUE(budget.asked.empty());
  EXPECT_LT(held, static_cast<std::int64_t>(2 * UNRESERVED_INFLATE)) << "held for a frame that is refused";

  M::TacticsMapOpened board;
  board.board_id = 7;
  board.map_image_png.assign(MAX_IMAGE_BYTES, 0);
  const CollabMessage large{board};
  const Bytes archive = archive_message(large).value();
  const Bytes payload = deflated(archive);
  before = qh_test_heap::reset_heap_peak();
  auto decoded = decode_payload(payload, ReadLimits{.max_inflated = kCap, .budget = &budget}, inflated);
  const auto held_large = qh_test_heap::heap_peak() - before;
  ASSERT_TRUE(decoded) << decoded.error().message;
  EXPECT_TRUE(*decoded == large);
  EXPECT_EQ(budget.asked, std::vector<std::uint64_t>{archive.size()});
  // The archive once, the message built from it, and the first window.
  EXPECT_LT(held_large, static_cast<std::int64_t>(2 * archive.size() + 2 * UNRESERVED_INFLATE));

  budget.grant = false;
  EXPECT_FALSE(decode_payload(payload, ReadLimits{.max_inflated = kCap, .budget = &budget}, inflated));
  budget.asked.clear();
  const Bytes small = deflated(archive_message(CollabMessage{M::Ping{1, {1, 1}, {}}}).value());
  EXPECT_TRUE(decode_payload(small, ReadLimits{.max_inflated = kCap, .budget = &budget}, inflated));
  EXPECT_TRUE(budget.asked.empty()) << "a small message asked the budget";
}

// A list of the root's own past every limit is refused once the archive has been counted, before it is asked
// for and inflated again: 1.4 M empty texts, 11.2 MB inflated from 11 KB, cost one pass of inflating.
TEST(DecodeBound, ALongListOfTheRootIsRefusedBeforeItsArchiveIsAskedFor) {
  constexpr std::uint64_t kCap = 11 << 20;
  constexpr std::size_t kTexts = 1'400'000;
  Bytes archive = archive_message(M::ShipTrailOverrides{std::vector<std::string>(kTexts)}).value();
  ASSERT_GT(archive.size(), UNRESERVED_INFLATE);
  ASSERT_LT(archive.size(), kCap);
  const Bytes payload = deflated(archive);
  const std::size_t archive_size = archive.size();
  archive = {};
  RecordingBudget budget;
  std::uint64_t inflated = 0;
  const auto refused = decode_payload(payload, ReadLimits{.max_inflated = kCap, .budget = &budget}, inflated);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, long_list(kTexts, 288));
  EXPECT_TRUE(refused.error().stream_in_step) << "a refused message leaves its link in step";
  EXPECT_TRUE(budget.asked.empty()) << "the archive was asked for";
  EXPECT_EQ(inflated, archive_size) << "what the refusal cost";
}

// Each kind of limited list at its limit decodes and one entry more is refused by the archive's walk; the
// refusal says that the frame was read whole, so that a link can drop the message and go on.
TEST(DecodeBound, ListsPastEveryMessagesLimitAreRefusedAndListsAtItDecode) {
  const auto frame = [](DC command) {
    M::Frame f;
    f.commands.push_back(std::move(command));
    return CollabMessage{std::move(f)};
  };
  const auto dots = [](std::size_t n) {
    M::Frame f;
    f.commands.assign(n, DC{DC::TorpedoDot{}});
    return CollabMessage{std::move(f)};
  };
  const auto lines = [](std::size_t annotations, std::size_t owners) {
    return CollabMessage{M::AnnotationSync{std::nullopt,
                                           std::vector<Annotation>(annotations, annotation::Line{{}, {1, 1}, {}, 1}),
                                           std::vector<std::uint64_t>(owners, 1), {}}};
  };
  const auto stroke = [](std::size_t n) {
    return CollabMessage{
        M::SetAnnotation{std::nullopt, 1, annotation::FreehandStroke{std::vector<MapPoint>(n), {}, 1}, 1}};
  };
  const auto trail = [&](std::size_t n) { return frame(DC::Trail{std::vector<mr::TrailPoint>(n), "a", 1}); };
  const auto roster = [&](std::size_t n) { return frame(DC::TeamRoster{std::vector<mr::RosterRow>(n)}); };
  const auto shape = [&](std::size_t n) {
    return frame(DC::Shape{{mr::ShapeKind::Polyline{std::vector<mr::Point>(n)}}, {}, 1});
  };
  const auto feed = [&](std::size_t n) {
    mr::ChatLine line;
    line.player_name = "Player_12345";
    return frame(DC::EventFeed{std::vector<mr::FeedEntry>(n, line)});
  };
  const auto peers = [](std::size_t n) {
    M::SessionInfo info;
    info.peers.resize(n);
    return CollabMessage{std::move(info)};
  };
  struct Case {
    const char* what;
    std::function<CollabMessage(std::size_t)> make;
    std::uint64_t limit;
  };
  const Case cases[] = {
      {"draw commands", dots, MAX_DRAW_COMMANDS},
      {"annotations", [&](std::size_t n) { return lines(n, 0); }, MAX_ANNOTATIONS},
      {"owners of a sync", [&](std::size_t n) { return lines(0, n); }, MAX_ANNOTATIONS},
      {"cap points", [](std::size_t n) { return CollabMessage{M::CapPointSync{1, std::vector<CapPoint>(n)}}; },
       MAX_CAP_POINTS},
      {"range overrides",
       [](std::size_t n) { return CollabMessage{M::ShipRangeOverrides{std::vector<ShipRangeOverride>(n)}}; },
       MAX_SHIP_OVERRIDES},
      {"trail overrides",
       [](std::size_t n) { return CollabMessage{M::ShipTrailOverrides{std::vector<std::string>(n, "key")}}; },
       MAX_SHIP_OVERRIDES},
      {"peers", peers, MAX_PEERS},
      {"stroke points", stroke, MAX_ANNOTATION_POINTS},
      {"trail points", trail, MAX_TRAIL_POINTS},
      {"roster rows", roster, MAX_ROSTER_ROWS},
      {"shape points", shape, MAX_SHAPE_POINTS},
      {"event feed entries", feed, MAX_FEED_ENTRIES},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(decoded_text(c.make(c.limit)), "ok");
    EXPECT_EQ(decoded_text(c.make(c.limit + 1)), long_list(c.limit + 1, c.limit));
    EXPECT_TRUE(unarchive_message(archive_message(c.make(c.limit + 1)).value()).error().stream_in_step);
  }
}

// The heaviest messages a session really sends, at their counts' limits, stay within the budget: named
// ships and rosters in a full frame, a full sync of configured ships, a bundle of many small icons.
TEST(DecodeBound, FullMessagesOfEveryDayContentDecode) {
  M::Frame frame;
  for (std::uint32_t i = 0; frame.commands.size() < MAX_DRAW_COMMANDS - 2; ++i) {
    frame.commands.push_back(DC::ShipIcon{"Cruiser", "Player_" + std::to_string(i), "Ship " + std::to_string(i),
                                          {1, 2}, mr::Rgb{}, mr::Rgb{}, i, 0, 1, false, false, false, 0});
    frame.commands.push_back(DC::ConsumableIcons{std::vector<std::string>(MAX_CONSUMABLE_ICONS, "PCY009"), {}, i});
  }
  mr::RosterConsumable slot;
  slot.icon_key = "PCY009";
  slot.title = "Repair";
  DC::TeamRoster roster;
  roster.rows.resize(MAX_ROSTER_ROWS);
  for (auto& row : roster.rows) {
    row.player_name = "Player";
    row.consumables.assign(MAX_ROW_CONSUMABLES, slot);
  }
  frame.commands.push_back(roster);
  mr::KillFeedEntry kill;
  kill.killer_name = "Killer_1";
  kill.victim_name = "Victim_2";
  frame.commands.push_back(DC::EventFeed{std::vector<mr::FeedEntry>(MAX_FEED_ENTRIES, kill)});
  EXPECT_EQ(decoded_text(frame), "ok");

  M::AnnotationSync sync;
  for (std::uint64_t i = 0; i < MAX_ANNOTATIONS; ++i) {
    AnnotationShipConfig config;
    config.ship_name = "Ship";
    config.hull_name = "A";
    sync.annotations.push_back(annotation::Ship{{1, 1}, 0, "Destroyer", true, config});
    sync.owners.push_back(i);
    sync.ids.push_back(i);
  }
  EXPECT_EQ(decoded_text(sync), "ok");

  M::AssetBundle bundle;
  bundle.ship_icons.assign(5000, IconAsset{"icon", Bytes(4, 1), 1, 1});
  EXPECT_EQ(decoded_text(bundle), "ok");
}

}  // namespace
}  // namespace qh_collab_protocol::protocol
