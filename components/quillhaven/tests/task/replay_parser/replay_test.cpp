// The opened replay: its parse with the build check and the battle-end presence, the merge of other
// perspectives, and storing the results with the display report.

#include "quillhaven/task/replay_parser/replay.hpp"

#include "krev_battle_world/report/battle_report.hpp"
#include "krev_core/game_version.hpp"
#include "qh_test_log/capture.hpp"
#include "quillhaven/state/tab_state/tab_state.hpp"
#include "quillhaven/task/replay_parser/open_replay.hpp"
#include "quillhaven/task/replay_parser/registry_session.hpp"
#include "quillhaven/task/timeline/timeline_extraction.hpp"
#include "quillhaven/util/error/quillhaven_error.hpp"
#include "sample_build.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

namespace quillhaven::task::replay_parser {
namespace {

using testing::FakeSession;
using testing::open_sample;
using testing::sample_build_text;

// Log target handed to each LogCapture below. It names ui although the parser sits in the task
// namespace, so a change to the logged target has to be made here as well or the message checks
// find nothing.
constexpr const char* kTarget = "quillhaven::ui::replay_parser";

// Byte offsets of the packets of a stream: where each begins, and whether it ends the battle (kind 1: the
// battle-end call, kind 2: the results).
struct Framed {
  // Counted from the start of packet_data, so it can be passed straight to resize() to keep all
  // that comes before the packet.
  std::size_t begin = 0;
  int kind = 0;
};
// Walks the stream with the replay's own client version and entity specs, as both decide how the
// packets are read. Call it before a stream is cut or given a broken packet: a packet that cannot
// be read fails the test here.
std::vector<Framed> frame(const Replay& replay) {
  const auto version = krev_core::GameVersion::from_client_exe(replay.file.meta.clientVersionFromExe).value();
  krev_replays::PacketParser parser(replay.game_metadata->entity_specs(), version);
  std::span<const std::uint8_t> cursor(replay.file.packet_data.data(), replay.file.packet_data.size());
  std::vector<Framed> out;
  while (true) {
    // The parser moves the cursor past each packet it reads, so the offset is taken before the
    // call. With 100 bytes in the stream and 60 still unread, the next packet begins at 40.
    const std::size_t begin = replay.file.packet_data.size() - cursor.size();
    auto packet = parser.parse_packet(cursor);
    EXPECT_TRUE(packet);
    // A parse error and an empty result, which marks the end of the stream, both end the walk;
    // only the error has failed the check above.
    if (!packet || !*packet) break;
    int kind = 0;
    if (std::holds_alternative<krev_replays::packets::BattleResults>((*packet)->payload)) kind = 2;
    if (auto* call = std::get_if<krev_replays::packets::EntityMethod>(&(*packet)->payload);
        call && call->method == "onBattleEnd") {
      kind = 1;
    }
    out.push_back({begin, kind});
  }
  return out;
}

// Returns the first packet of that kind. ADD_FAILURE does not stop the test, so after a miss the
// caller goes on with 0, which would cut the stream to nothing.
std::size_t offset_of(const std::vector<Framed>& packets, int kind) {
  for (const auto& packet : packets) {
    if (packet.kind == kind) return packet.begin;
  }
  ADD_FAILURE() << "no packet of kind " << kind;
  return 0;
}

// A packet head that promises more bytes than follow: the reader cannot frame it.
void append_cut_packet(Replay& replay) {
  const std::uint8_t head[] = {0xFF, 0x00, 0x00, 0x00, 0x08, 0x00};
  // The bytes go behind whatever the stream holds now, so a test that also shortens the stream
  // must do that first.
  replay.file.packet_data.insert(replay.file.packet_data.end(), std::begin(head), std::end(head));
}

TEST(OpenedReplay, StartsUnparsed) {
  const auto replay = open_sample(0);
  // 255 says that no parse has stored a presence yet. After a stored parse the field holds 0 for
  // Present or 1 for Absent, as the store tests below show.
  EXPECT_EQ(replay->results_presence, 255);
  EXPECT_FALSE(replay->battle_report);
  EXPECT_FALSE(replay->display_report);
  EXPECT_TRUE(replay->alt_perspectives.empty());
  EXPECT_TRUE(std::holds_alternative<timeline::TimelineState::NotRequested>(replay->timeline->state.value));
}

// Runs parse() alone with altered version texts. The loaded build is compared with the fourth part
// character by character, while the shape and the numbers of the whole version have errors of
// their own.
TEST(ReplayParse, ChecksTheBuildPartOfTheClientVersionAsText) {
  struct Case {
    const char* version;
    const char* loaded;
    const char* error;  // null: the parse succeeds
  };
  // In the third row the numbers are equal, but the space after the comma stays in the fourth
  // part, so " 9876543" differs from "9876543". In the last three rows the final part equals the
  // loaded build, which shows that a matching build does not excuse a wrong count of parts or a
  // part that is not a number.
  const Case cases[] = {
      {"12,7,0,9876543", "9876543", nullptr},
      {"12,7,0,9876543", "9876544", "Replay version \"9876543\" does not match loaded game version \"9876544\""},
      {"12, 7, 0, 9876543", "9876543", "Replay version \" 9876543\" does not match loaded game version \"9876543\""},
      {"12,7,0", "0", "replay client version \"12,7,0\" does not have four comma-separated parts"},
      {"12,7,0,1,2", "2", "replay client version \"12,7,0,1,2\" does not have four comma-separated parts"},
      {"12,x,0,5", "5", "replay reports an unreadable client version \"12,x,0,5\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    auto replay = open_sample(0);
    replay->file.meta.clientVersionFromExe = c.version;
    const auto parsed = replay->parse(c.loaded);
    if (c.error == nullptr) {
      ASSERT_TRUE(parsed) << parsed.error().to_string();
      EXPECT_FALSE(parsed->battle_report->players.empty());
    } else {
      ASSERT_FALSE(parsed);
      EXPECT_EQ(parsed.error().to_string(), c.error);
    }
  }
  auto replay = open_sample(0);
  replay->file.meta.clientVersionFromExe = "12,7,0,9876543";
  const auto mismatch = replay->parse("9876544");
  ASSERT_FALSE(mismatch);
  // The mismatch also carries a typed error that find() gets out of the returned one, so a caller
  // can tell it by its kind without reading the message.
  const auto* typed = mismatch.error().find<util::error::QuillhavenError>();
  ASSERT_NE(typed, nullptr);
  EXPECT_EQ(typed->kind(), util::error::QuillhavenError::Kind::ReplayVersionMismatch);
}

// Cuts the same stream at packet borders and checks what parse() concludes. Unknown is the answer
// only when reading stopped at a broken packet before any battle end was seen; a stream that
// simply runs out without one is Absent.
TEST(ReplayParse, TellsWhetherTheStreamCarriedTheBattleEnd) {
  const auto probe = open_sample(0);
  const auto packets = frame(*probe);
  const std::size_t battle_end = offset_of(packets, 1);
  const std::size_t results = offset_of(packets, 2);
  // The second case keeps the bytes up to the results packet and expects the battle-end call to be
  // among them, which holds only in this order.
  ASSERT_LT(battle_end, results);

  struct Case {
    const char* name;
    std::size_t keep;  // bytes of the stream kept
    bool cut_packet;   // an unreadable packet follows
    ResultsPresence presence;
  };
  const std::size_t whole = probe->file.packet_data.size();
  const Case cases[] = {
      {"whole stream", whole, false, ResultsPresence::Present},
      {"ends with the battle-end call", results, false, ResultsPresence::Present},
      {"cut before the battle-end call", battle_end, false, ResultsPresence::Absent},
      {"unreadable packet before the end", battle_end, true, ResultsPresence::Unknown},
      {"unreadable packet after the results", whole, true, ResultsPresence::Present},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new capture for each case, so a warning from one case cannot satisfy the check of the
    // next.
    qh_test::LogCapture log({kTarget});
    auto replay = open_sample(0);
    // Keeps the bytes before the offset, so the packet that begins there is dropped whole and the
    // rest still ends on a packet border. Any read error then comes from the packet appended
    // below.
    replay->file.packet_data.resize(c.keep);
    if (c.cut_packet) append_cut_packet(*replay);
    const auto parsed = replay->parse(sample_build_text());
    ASSERT_TRUE(parsed) << parsed.error().to_string();
    EXPECT_EQ(parsed->presence, c.presence);
    // A battle report comes out even when the stream was cut or could not be read to its end.
    EXPECT_TRUE(parsed->battle_report);
    bool warned = false;
    for (const auto& event : log.events()) {
      if (event.level == spdlog::level::warn &&
          event.message.starts_with("packet parse stopped early, results presence is unknown: ")) {
        warned = true;
      }
    }
    // The warning follows the unreadable packet and not the presence: the last case is Present and
    // still warns.
    EXPECT_EQ(warned, c.cut_packet);
  }
}

TEST(ReplayParse, LogsThePrimaryPlayerAndThePerspectiveCount) {
  qh_test::LogCapture log({kTarget});
  const auto replay = open_sample(0);
  ASSERT_TRUE(replay->parse(sample_build_text()));
  const auto messages = log.messages();
  // The name is taken from the replay's own meta data, and the count is 0 because no perspective
  // was added.
  EXPECT_NE(std::ranges::find(messages, "Replay::parse primary=" + replay->file.meta.playerName + " alt_count=0"),
            messages.end());
}

// As in the game's own replays, a division is a group of one team: its players all sail on one side.
TEST(ReplayParse, SampleDivisionsStayWithinOneTeam) {
  // Summed over the samples so that the test cannot pass on empty maps, with no division checked
  // at all.
  std::size_t divisions = 0;
  for (std::size_t index = 0; index < qh_test_paths::sample_replays().size(); ++index) {
    SCOPED_TRACE(index);
    FakeSession session;
    auto replay = open_sample(index);
    ASSERT_TRUE(parse_and_build_report(*replay, sample_build_text(), session));
    // Maps each division to the set of teams its players have. It is made anew for each replay, so
    // equal division ids in two battles are not taken for one division.
    std::map<std::uint32_t, std::set<std::uint32_t>> teams;
    for (const auto& row : replay->display_report->results.players) {
      // Players without a division are left out, as they say nothing about a group.
      if (row.division_id) teams[*row.division_id].insert(row.team_id);
    }
    for (const auto& [division, sides] : teams) EXPECT_EQ(sides.size(), 1U) << "division " << division;
    divisions += teams.size();
  }
  EXPECT_GT(divisions, 0U) << "the sample battles hold divisions";
}

TEST(ReplayParse, MergesOtherPerspectivesOfTheSameBattle) {
  auto replay = open_sample(0);
  // A merge is refused without the constants, so their absence should stop the test here and not
  // show up as a failed parse.
  ASSERT_TRUE(replay->battle_constants) << "the sample build carries battle constants";
  replay->add_alt_perspective(testing::sample_file(1));  // the same battle from another player
  const auto parsed = replay->parse(sample_build_text());
  ASSERT_TRUE(parsed) << parsed.error().to_string();
  EXPECT_EQ(parsed->presence, ResultsPresence::Present);
  // After the merge the self player is still the one who recorded the primary replay, not the one
  // from the added file.
  EXPECT_EQ(parsed->battle_report->self_player->initial_state().username, replay->file.meta.playerName);

  // Every parse merges the stored perspectives again and keeps them.
  FakeSession session;
  ASSERT_TRUE(parse_and_build_report(*replay, sample_build_text(), session));
  ASSERT_TRUE(parse_and_build_report(*replay, sample_build_text(), session));
  EXPECT_EQ(replay->alt_perspectives.size(), 1U);
  // 0 is the stored form of Present.
  EXPECT_EQ(replay->results_presence, 0);
  EXPECT_TRUE(replay->display_report->has_other_perspectives);

  // Without the battle end in any recording, the merged path says Absent, never Unknown.
  const auto probe = frame(*replay);
  replay->file.packet_data.resize(offset_of(probe, 1));
  append_cut_packet(*replay);
  // The offset was measured in the primary stream, and the other recording may have its battle end
  // elsewhere. Half of it leaves a wide margin: for an offset of 1000 the primary keeps 1000 bytes
  // and the other one 500.
  for (auto& other : replay->alt_perspectives) other.packet_data.resize(offset_of(probe, 1) / 2);
  const auto cut = replay->parse(sample_build_text());
  ASSERT_TRUE(cut) << cut.error().to_string();
  // A single recording cut in the same way, with the same broken packet behind it, gives Unknown
  // in the test above.
  EXPECT_EQ(cut->presence, ResultsPresence::Absent);
}

// Two refusals that come back as errors from parse(): no battle constants to merge with, and a
// perspective from another battle. Adding the perspective does not fail in either case; the check
// comes with the parse.
TEST(ReplayParse, RefusesMergesItCannotMake) {
  {
    auto replay = open_sample(0);
    replay->battle_constants.reset();
    replay->add_alt_perspective(testing::sample_file(1));
    replay->file.packet_data.clear();  // nothing may be read before the refusal
    const auto parsed = replay->parse(sample_build_text());
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error().to_string(), "game constants required to merge alt-perspective replays");
  }
  {
    auto replay = open_sample(0);
    replay->add_alt_perspective(testing::sample_file(2));  // another battle
    const auto parsed = replay->parse(sample_build_text());
    ASSERT_FALSE(parsed);
    // Only the start of the message is compared, since the arena ids that follow depend on the
    // sample files.
    EXPECT_TRUE(
        parsed.error().to_string().starts_with("arena ID mismatch: replays are not from the same match (primary="))
        << parsed.error().to_string();
  }
}

TEST(ReplayParse, AddingAPerspectiveStartsTheTimelineAgain) {
  auto replay = open_sample(0);
  // Set by hand to stand for an extraction under way. Adding a perspective must drop even this
  // state, because that extraction began without the new recording.
  replay->timeline->state.value = timeline::TimelineState::Extracting{};
  replay->add_alt_perspective(testing::sample_file(1));
  EXPECT_EQ(replay->alt_perspectives.size(), 1U);
  EXPECT_TRUE(std::holds_alternative<timeline::TimelineState::NotRequested>(replay->timeline->state.value));
}

// parse_and_build_report() replaces the battle report, the display report and the presence
// together, and only after a parse that succeeded. The steps run on one replay, so their order
// matters.
TEST(ReplayStore, ASecondParseReplacesBothReportsAndAFailedOneKeepsThem) {
  FakeSession session;
  auto replay = open_sample(0);
  ASSERT_TRUE(parse_and_build_report(*replay, sample_build_text(), session));
  ASSERT_TRUE(replay->battle_report);
  ASSERT_TRUE(replay->display_report);
  EXPECT_EQ(replay->results_presence, 0);
  const auto first_report = replay->battle_report;
  const auto first_id = replay->display_report->report_id;

  const auto again = parse_and_build_report(*replay, sample_build_text(), session);
  ASSERT_TRUE(again);
  EXPECT_NE(replay->battle_report, first_report);
  // The id goes up by one with each display report built: if the first was 7, the second is 8.
  EXPECT_EQ(replay->display_report->report_id, first_id + 1);

  const auto kept_report = replay->battle_report;
  const auto kept_id = replay->display_report->report_id;
  replay->file.packet_data.resize(offset_of(frame(*replay), 1));      // a later parse would say Absent...
  // The loaded build "1" does not match the replay's build, so parse() gives an error before there
  // is anything to store.
  const auto failed = parse_and_build_report(*replay, "1", session);  // ...but this one fails
  ASSERT_FALSE(failed);
  EXPECT_EQ(replay->battle_report, kept_report);
  EXPECT_EQ(replay->display_report->report_id, kept_id);
  EXPECT_EQ(replay->results_presence, 0);

  // Shows that the shortened stream does give Absent once a parse succeeds, so the 0 above was
  // really kept from before and not worked out again.
  ASSERT_TRUE(parse_and_build_report(*replay, sample_build_text(), session));
  EXPECT_EQ(replay->results_presence, 1);
}

// Calls build_report() directly on the stored battle report. No parse takes place, so the client
// version can be changed without running into the build check.
TEST(ReplayStore, AnUnresolvedBuildKeepsTheEarlierDisplayReport) {
  FakeSession session;
  auto replay = open_sample(0);
  ASSERT_TRUE(parse_and_build_report(*replay, sample_build_text(), session));
  const auto id = replay->display_report->report_id;

  session.resolvable = false;
  struct Case {
    std::string version;
    std::string warning;
  };
  // The build in the warning comes from the replay's client version. A build of 0, as in
  // "1,2,3,0", is written as unknown.
  const Case cases[] = {
      {replay->file.meta.clientVersionFromExe, "Could not resolve versioned data for build " + sample_build_text()},
      {"1,2,3,0", "Could not resolve versioned data for build unknown"},
  };
  for (const auto& c : cases) {
    qh_test::LogCapture log({kTarget});
    replay->file.meta.clientVersionFromExe = c.version;
    replay->build_report(session);
    // The id is the same as before, so the display report was neither replaced nor cleared.
    EXPECT_EQ(replay->display_report->report_id, id);
    const auto messages = log.messages();
    EXPECT_NE(std::ranges::find(messages, c.warning), messages.end()) << c.warning;
  }
}

TEST(ReplayStore, LoadsTheBuildBeforeTakingTheWriteLock) {
  // A build load can take seconds, and the inspector draws the replay's tab under its write lock.
  FakeSession session;
  auto replay = open_sample(0);
  // From here on the session also counts the resolves during which this replay's lock was free.
  session.watched = replay.get();
  ASSERT_TRUE(parse_and_build_report(*replay, sample_build_text(), session));
  // One of the two resolves must find the lock free. Without the early load this count would be 0,
  // and the slow work would fall under the write lock.
  EXPECT_EQ(session.resolves_unlocked, 1);
  EXPECT_EQ(session.resolves, 2);  // the second one, under the lock, finds the loaded build
}

TEST(ReplayStore, NoBattleReportBuildsNothing) {
  FakeSession session;
  auto replay = open_sample(0);
  replay->build_report(session);
  EXPECT_FALSE(replay->display_report);
  // build_report() returns before it asks for a build, so a replay that was never parsed cannot
  // set off a load.
  EXPECT_EQ(session.resolves, 0);
}

}  // namespace
}  // namespace quillhaven::task::replay_parser

namespace quillhaven::task::replay_parser {
namespace {

// The session is made before any expected values exist and must pick them up later, so it has to
// look into the shared ratings at each call and not keep what it found at the start.
TEST(RegistryReportSession, BuildsWithTheSessionsBuildsAndExpectedValues) {
  auto ratings = std::make_shared<state::tab_state::PersonalRatingData>();
  RegistryReportSession session(testing::sample_registry(), ratings, true);
  EXPECT_FALSE(session.expected_values());

  auto replay = open_sample(0);
  ASSERT_TRUE(parse_and_build_report(*replay, sample_build_text(), session));
  ASSERT_TRUE(replay->display_report);
  EXPECT_TRUE(replay->display_report->debug_mode);
  // Compares the shared handles: the report points to the registry's loaded build itself, not to
  // an equal copy.
  EXPECT_EQ(replay->display_report->build_data, testing::sample_build());

  auto expected = std::make_shared<const ExpectedValuesData>();
  {
    // The inner scope releases the lock before the session is asked for the values again on this
    // thread.
    std::unique_lock lock(ratings->lock);
    ratings->data = expected;
  }
  EXPECT_EQ(session.expected_values(), expected);
}

// The flag is read while a report is built. Storing true after the first report takes effect with
// the second parse_and_build_report() call, on the same session.
TEST(RegistryReportSession, ASharedDebugModeIsFollowedByLaterReports) {
  auto debug_mode = std::make_shared<std::atomic<bool>>(false);
  RegistryReportSession session(testing::sample_registry(), std::make_shared<state::tab_state::PersonalRatingData>(),
                                debug_mode);
  auto replay = open_sample(0);
  ASSERT_TRUE(parse_and_build_report(*replay, sample_build_text(), session));
  ASSERT_TRUE(replay->display_report);
  EXPECT_FALSE(replay->display_report->debug_mode);
  debug_mode->store(true);
  ASSERT_TRUE(parse_and_build_report(*replay, sample_build_text(), session));
  EXPECT_TRUE(replay->display_report->debug_mode);
}

// A file that cannot be opened gives an empty vector and no error, so the byte comparison then
// fails against any icon that has content. Binary mode keeps the bytes from being changed on
// platforms that translate line ends.
std::vector<std::uint8_t> unpacked_file(const std::string& path) {
  std::ifstream in(qh_test_paths::sample_dir() / "unpacked" / path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A report carries the game's nation flags and ship silhouettes from the loaded build, byte for byte the
// files the sample installation was made with.
TEST(RegistryReportSession, GivesReportsTheFlagsAndSilhouettesOfTheLoadedBuild) {
  // No ratings are given here; a report can be built without them.
  RegistryReportSession session(testing::sample_registry(), nullptr, false);
  auto replay = open_sample(0);
  ASSERT_TRUE(parse_and_build_report(*replay, sample_build_text(), session));
  ASSERT_TRUE(replay->display_report);
  const auto& report = *replay->display_report;

  std::vector<std::string> nations;
  for (const auto& [nation, bytes] : report.nation_flag_icons) {
    nations.push_back(nation);
    // The entry may be a null pointer, so this has to stop the test before the bytes are read
    // through it.
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, unpacked_file("gui/nation_flags/tiny/flag_" + nation + ".png")) << nation;
  }
  // The list is compared in order, so this relies on the icons being iterated by nation name.
  EXPECT_EQ(nations, (std::vector<std::string>{"Germany", "Japan", "USA"}));

  // One per ship of the sample parameters (3 nations, 6 classes, 2 ships each), under the ship's index.
  EXPECT_EQ(report.silhouette_icons.size(), 36U);
  for (const auto& [index, bytes] : report.silhouette_icons) {
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, unpacked_file("gui/ships_silhouettes/" + index + ".png")) << index;
  }
  // The size and byte checks would not show that this ship is among the keys, so one index is
  // looked up by name.
  EXPECT_TRUE(report.silhouette_icons.contains("PJSD001"));
}

}  // namespace
}  // namespace quillhaven::task::replay_parser

namespace quillhaven::task::replay_parser {
namespace {

// Success yields the replay together with the build it was bound to. The failures check where the
// context sits: message() gives the outermost text alone, while to_string() joins the whole chain
// with colons.
TEST(OpenReplay, BindsAReplayToItsBuildOrSaysWhyNot) {
  const auto& registry = testing::sample_registry();
  const auto path = qh_test_paths::sample_replays().at(0);
  const auto opened = open_replay(registry, path);
  ASSERT_TRUE(opened) << opened.error().to_string();
  const auto& replay = *opened->first;
  EXPECT_EQ(replay.path, path);
  // The replay shares the build's metadata and constants, so these compare equal as the same
  // objects.
  EXPECT_EQ(replay.game_metadata, testing::sample_build()->data.game_metadata);
  EXPECT_EQ(replay.battle_constants, testing::sample_build()->data.constants);
  EXPECT_EQ(replay.results_presence, kNoResultsPresence);
  EXPECT_EQ(opened->second, testing::sample_build());

  const auto missing = open_replay(registry, "/nonexistent/x.krevreplay");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "path: /nonexistent/x.krevreplay");

  // resolve_for_replay() takes a file that is already read, which lets the test change the version
  // first. The path only shows up in the error text and need not exist.
  auto unreadable = testing::sample_file(0);
  unreadable.meta.clientVersionFromExe = "12,x";
  const auto bad_version = resolve_for_replay(registry, std::move(unreadable), "/r/a.krevreplay");
  ASSERT_FALSE(bad_version);
  EXPECT_EQ(bad_version.error().to_string(),
            "path: /r/a.krevreplay: replay reports an unreadable client version \"12,x\"");

  auto other_build = testing::sample_file(0);
  // The version is well formed, but the sample installation has no build 4242, so the failure
  // comes from the lookup and its outermost text is the advice to install that client.
  other_build.meta.clientVersionFromExe = "1,2,3,4242";
  const auto unavailable = resolve_for_replay(registry, std::move(other_build), "/r/b.krevreplay");
  ASSERT_FALSE(unavailable);
  EXPECT_EQ(unavailable.error().message(), "try installing the matching game client version");
}

}  // namespace
}  // namespace quillhaven::task::replay_parser
