#include "quillhaven/db/migrate_ron/legacy_state.hpp"

#include "krev_core/temp_dir.hpp"
#include "krev_core/try.hpp"
#include "legacy_test_support.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include "qh_test_log/capture.hpp"
#include "qh_test_paths/paths.hpp"

namespace quillhaven::db::migrate_ron {
namespace {

namespace fs = std::filesystem;
using testing::bits;
using testing::fails_with;
using K = LegacyErrorKind;
namespace st = state::tabs::stats;
namespace pt = quillhaven_viewmodel::player_tracker;

// The persisted part of a tracker: what a new one holds unless the file says otherwise.
void expect_new_tracker(const pt::PlayerTracker& t) {
  // Comparing with a fresh tracker ties the reader to the type's own default, and the literal
  // values below also pin what that default is, so a changed default fails here.
  const pt::PlayerTracker fresh;
  EXPECT_TRUE(t.tracked_players.empty());
  EXPECT_EQ(t.filter_time_period, fresh.filter_time_period);
  EXPECT_EQ(t.filter_time_period, cfg::TimePeriod::LastDay);
  EXPECT_EQ(t.sort_order, (cfg::SortedBy{cfg::SortedBy::Field::TimesEncounteredInTimeRange, cfg::SortOrder::Desc}));
  EXPECT_EQ(t.clan_sort_order, (cfg::ClanSortedBy{cfg::ClanSortedBy::Field::Matches, cfg::SortOrder::Desc}));
  EXPECT_EQ(t.player_filter, "");
  EXPECT_FALSE(t.show_division_mates);
  EXPECT_EQ(t.win_rate_mode, cfg::WinRateMode::Overall);
  EXPECT_EQ(t.current_match_view_mode, cfg::CurrentMatchViewMode::Detailed);
  EXPECT_FALSE(t.changes.pending());
}

// Binary mode keeps the bytes unchanged, so offsets and line endings match the file. A file that
// can't be opened gives an empty string rather than an error.
std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const fs::path kFixture = qh_test_paths::source_dir() / "components/quillhaven/tests/db/migrate_ron/data/app_full.ron";

// Reads the inner text and keeps just the tab state. KREV_TRY hands a read error on to the caller,
// so the same helper serves both the accepting and the rejecting tests.
[[nodiscard]] LegacyResult<LegacyTabState> tab_state(std::string_view text) {
  auto app = KREV_TRY(read_legacy_state(text));
  return std::move(app.tab_state);
}

TEST(LegacyState, EmptyRootsGiveTheDefaultTabState) {
  // The record may be empty, may hold an empty tab_state, and may carry its type name or leave it
  // out. With explicit_struct_names enabled the names are written at both levels.
  for (const char* text : {"()", "(tab_state: ())", "LegacyQuillhavenApp(tab_state: LegacyTabState())",
                           "#![enable(explicit_struct_names)] LegacyQuillhavenApp(tab_state: LegacyTabState())"}) {
    auto got = tab_state(text);
    ASSERT_TRUE(got.has_value()) << text << ": " << got.error().to_string();
    EXPECT_EQ(got->output_dir, "");
    EXPECT_TRUE(got->auto_load_latest_replay);
    EXPECT_EQ(got->replay_sort->copy(), (cfg::ReplaySort{cfg::SortOrder::Asc, cfg::ReplaySortColumn::ShipClass}));
    EXPECT_EQ(got->next_chart_tab_id, 0u);
    EXPECT_TRUE(got->chart_configs.empty());
    // True here because the settings record is absent as a whole. A settings record that is
    // written but leaves this field out gives false, as SettingsAbsentValuesAndSets checks, so the
    // two defaults must stay separate.
    EXPECT_TRUE(got->settings.has_052_game_params_fix);
    EXPECT_EQ(got->stats_dock_state, state::dock::new_layout(std::vector{st::StatsSubTab::overview()}));
    EXPECT_EQ(got->armor_viewer_defaults, state::armor_viewer::ArmorViewerDefaults{});
    EXPECT_TRUE(got->mod_manager_info.categories.empty());
  }
}

TEST(LegacyState, TabStateFieldsAndFailures) {
  // In a raw C++ string both backslashes reach the reader, which decodes the pair to one. The
  // trailing comma after the record is allowed.
  auto got = tab_state(R"((tab_state: (replay_sort: Desc(Kills), output_dir: "D:\\exports",)))");
  ASSERT_TRUE(got.has_value()) << got.error().to_string();
  EXPECT_EQ(got->output_dir, "D:\\exports");
  EXPECT_EQ(got->replay_sort->copy(), (cfg::ReplaySort{cfg::SortOrder::Desc, cfg::ReplaySortColumn::Kills}));
  // An unknown field is skipped with its whole nested value, and reading goes on with the field
  // after it.
  EXPECT_EQ(tab_state("(tab_state: (old_field: [1, (x: 2)], next_chart_tab_id: 4))").value().next_chart_tab_id, 4u);
  EXPECT_TRUE(tab_state("(tab_state: (replay_sort: Asc(ShipClass,)))").has_value());
  // Each read makes holders of its own.
  EXPECT_NE(tab_state("()").value().replay_sort, tab_state("()").value().replay_sort);

  struct Bad {
    const char* text;
    testing::ExpectedError want;
  };
  // Record names are checked where they are written, at every depth shown here. A skipped field
  // must still be well formed: the list closed by a parenthesis fails although nothing would use
  // old_field.
  const Bad bad[] = {
      {"LegacyTabState(tab_state: ())", {K::WrongRecordName, {"LegacyQuillhavenApp", "LegacyTabState"}}},
      {"(tab_state: Settings())", {K::WrongRecordName, {"LegacyTabState", "Settings"}}},
      {"(tab_state: (settings: Other()))", {K::WrongRecordName, {"LegacySettings", "Other"}}},
      {"(tab_state: (output_dir: 5))", {K::ExpectedValue}},
      {"(tab_state: (output_dir: \"a\", output_dir: \"b\"))", {K::DuplicateField, {"output_dir", "LegacyTabState"}}},
      {"(tab_state: (output_dir: \"a\" auto_load_latest_replay: true))", {K::ExpectedCharacter}},
      {"(tab_state: (old_field: [1, 2), next_chart_tab_id: 4))", {K::ExpectedCharacter}},
      {"(tab_state: (replay_sort: Asc(Unknown)))", {K::UnknownVariant, {"Unknown", "Name", "BaseXp"}}},
      {"(tab_state: (replay_sort: Asc))", {K::ExpectedCharacter}},
      {"(tab_state: (next_chart_tab_id: -1))", {K::IntegerOutOfRange}},
      {"(tab_state: (next_chart_tab_id: 18446744073709551616))", {K::IntegerOutOfRange}},
      {"(tab_state: (next_chart_tab_id: 1.5))", {K::ExpectedValue}},
      {"(tab_state: ()) x", {K::TrailingCharacters}},
      {"(tab_state: (), tab_state: ())", {K::DuplicateField, {"tab_state", "LegacyQuillhavenApp"}}},
      {"#![enable(explicit_struct_names)] (tab_state: ())", {K::MissingRecordName, {"LegacyQuillhavenApp"}}},
  };
  for (const auto& b : bad) EXPECT_TRUE(fails_with(read_legacy_state(b.text), b.want)) << b.text;
  // The names are the one found followed by the accepted ones, so 21 means 20 sort columns. Adding
  // a column changes this count.
  EXPECT_EQ(read_legacy_state("(tab_state: (replay_sort: Asc(Unknown)))").error().names.size(), 21u);
  EXPECT_EQ(tab_state("(tab_state: (next_chart_tab_id: 18446744073709551615))").value().next_chart_tab_id,
            18446744073709551615ull);
}

TEST(LegacyState, SettingsAbsentValuesAndSets) {
  auto got = tab_state("(tab_state: (settings: ()))");
  ASSERT_TRUE(got.has_value()) << got.error().to_string();
  const auto& s = got->settings;
  // An empty settings record fills in these values field by field. They are what a user gets whose
  // file was written before a field existed.
  EXPECT_EQ(s.krev_dir, "C:\\Games\\Brinmoor");
  EXPECT_EQ(s.locale, "en");
  EXPECT_TRUE(s.check_for_updates);
  EXPECT_TRUE(s.enable_logging);
  EXPECT_FALSE(s.has_052_game_params_fix);
  EXPECT_EQ(s.session_stats_game_count, 20u);
  EXPECT_EQ(s.session_stats_division_filter, cfg::DivisionFilter::All);
  EXPECT_FALSE(s.twitch_token.has_value());
  EXPECT_EQ(s.replay_settings, cfg::ReplaySettings{});
  EXPECT_EQ(s.renderer_options, state::render_options::SavedRenderOptions{});
  expect_new_tracker(s.player_tracker->value);
  EXPECT_TRUE(s.sent_replays->copy().empty());

  // Wraps a list of fields in the settings record and its parents, so each case below shows just
  // the field it is about.
  auto settings = [](std::string body) { return tab_state("(tab_state: (settings: (" + body + ")))"); };
  // An explicit None clears the value, whereas an absent locale becomes "en". A misspelt Locale is
  // skipped and so also ends up as "en".
  EXPECT_FALSE(settings("locale: None").value().settings.locale.has_value());
  EXPECT_EQ(settings("locale: Some(\"fr\")").value().settings.locale, "fr");
  EXPECT_EQ(settings("Locale: \"de\"").value().settings.locale, "en");
  // The doubled backslash leaves an escape for the reader to decode, giving the two UTF-8 bytes C3
  // A9. The repeated "b" is dropped, while "B" stays since comparison is by exact bytes.
  EXPECT_EQ(settings("session_stats_game_mode_filter: [\"b\", \"a\", \"b\", \"\\u{E9}\", \"B\"]")
                .value()
                .settings.session_stats_game_mode_filter,
            (std::set<std::string>{"B", "a", "b", "\xC3\xA9"}));
  EXPECT_EQ(settings("sent_replays: [\"x\", \"y\", \"x\"]").value().settings.sent_replays->copy(),
            (std::unordered_set<std::string>{"x", "y"}));
  EXPECT_EQ(settings("session_stats_division_filter: DivOnly").value().settings.session_stats_division_filter,
            cfg::DivisionFilter::DivOnly);
  // A written zero is kept; 20 applies only when the field is absent.
  EXPECT_EQ(settings("session_stats_game_count: 0").value().settings.session_stats_game_count, 0u);
  EXPECT_FALSE(settings("twitch_token: None").value().settings.twitch_token.has_value());
  // An empty record is accepted here and show_chat falls back to true, unlike replay_settings
  // below, which has required fields once it is written.
  EXPECT_TRUE(settings("renderer_options: ()").value().settings.renderer_options.show_chat);
  EXPECT_TRUE(fails_with(settings("session_stats_division_filter: divonly"),
                         {K::UnknownVariant, {"divonly", "All", "SoloOnly", "DivOnly"}}));
  EXPECT_TRUE(fails_with(settings("session_stats_game_count: -1"), {K::IntegerOutOfRange}));
  EXPECT_TRUE(fails_with(settings("debug_mode: true, debug_mode: true"), {K::DuplicateField, {"debug_mode"}}));
  // Leaving session_stats or replay_settings out is fine, but a record that is present must hold
  // its required fields. The default for the whole record doesn't extend to its parts.
  EXPECT_TRUE(fails_with(settings("session_stats: ()"), {K::MissingField, {"games", "SessionStats"}}));
  EXPECT_TRUE(fails_with(settings("replay_settings: ()"), {K::MissingField, {"show_entity_id"}}));
  EXPECT_TRUE(fails_with(settings("twitch_token: Some((username: \"u\", user_id: 1, client_id: \"c\"))"),
                         {K::MissingField, {"oauth_token", "Token"}}));
}

TEST(LegacyState, TrackerAndTrackedPlayers) {
  // Wraps the text as the player_tracker field and moves the tracker out of its holder. The holder
  // belongs to this read alone, so emptying it affects no other result.
  auto tracker = [](std::string body) -> LegacyResult<pt::PlayerTracker> {
    auto got = KREV_TRY(tab_state("(tab_state: (settings: (player_tracker: " + body + ")))"));
    return std::move(got.settings.player_tracker->value);
  };
  for (const char* empty : {"()", "PlayerTracker()", "(tracked_players: {})"}) {
    expect_new_tracker(tracker(empty).value());
  }
  auto sorted = tracker("(sort_order: Name(Asc,), win_rate_mode: Ship)").value();
  EXPECT_EQ(sorted.sort_order, (cfg::SortedBy{cfg::SortedBy::Field::Name, cfg::SortOrder::Asc}));
  EXPECT_EQ(sorted.win_rate_mode, cfg::WinRateMode::Ship);
  // Sightings is a sort field for clans but not for players, and Asc is a direction rather than a
  // field. The test accepts either error kind because a missing argument list and an unknown name
  // fail in different ways.
  for (const char* bad : {"(sort_order: Name)", "(sort_order: Sightings(Asc))", "(filter_time_period: lastDay)",
                          "(sort_order: Asc)", "(sort_order: Name(Up))"}) {
    EXPECT_TRUE(fails_with(tracker(bad), {K::UnknownVariant}) || fails_with(tracker(bad), {K::ExpectedCharacter}))
        << bad;
  }

  // Holds the required fields of a tracked player. notes and division_encounters are left out on
  // purpose, as they may be absent.
  const std::string base =
      "last_name: \"n\", db_id: 5, names: [], clan_id: 0, clan: \"\", timestamps: [], arena_ids: []";
  auto players = [&](std::string map) -> LegacyResult<TrackedPlayers> {
    auto got = KREV_TRY(tracker("(tracked_players: " + map + ")"));
    return got.tracked_players;
  };
  // Key 5 comes twice and the later record replaces the earlier one completely, so notes is empty
  // rather than "first". The other key is the lowest 64-bit value and its record has db_id 5,
  // which shows that the key need not equal db_id.
  auto got = players("{5: (" + base + ", notes: \"first\"), 5: (" + base +
                     "), -9223372036854775808: (last_name: \"n\", db_id: 5, clan_id: 0, clan: \"\", "
                     "arena_ids: [5, 3, 5, 1, -2], names: [\"a\", \"a\"], timestamps: [\"2024-01-01T14:00:00+02:00\", "
                     "\"2024-01-01T12:00:00Z\", \"2023-01-01T00:00:00Z\"])}");
  ASSERT_TRUE(got.has_value()) << got.error().to_string();
  ASSERT_EQ(got->size(), 2u);
  EXPECT_EQ(got->at(5).notes, "");
  EXPECT_EQ(got->at(5).division_encounters, pt::DivisionEncounters{});
  const auto& low = got->at(std::numeric_limits<std::int64_t>::min());
  // Ids are sorted and stripped of duplicates, so 5, 3, 5, 1, -2 becomes -2, 1, 3, 5. A repeated
  // name likewise counts once.
  EXPECT_EQ(low.arena_ids, (std::vector<std::int64_t>{-2, 1, 3, 5}));
  EXPECT_EQ(low.names.size(), 1u);
  // 14:00 at +02:00 and 12:00Z are the same instant, so three texts give two timestamps. They are
  // sorted, which puts the 2023 one at index 0 and this one, 1704110400 seconds, at index 1.
  ASSERT_EQ(low.timestamps.size(), 2u);
  EXPECT_EQ(low.timestamps[1], (quillhaven_config::tracker::Instant{1704110400, 0}));

  struct Bad {
    std::string map;
    testing::ExpectedError want;
  };
  // Map keys must be integers, so a quoted "5" fails. A date without a time is a malformed
  // instant, while a bare number isn't the string a timestamp needs. The cut at "timestamps" keeps
  // the fields before it so that a replacement can be added.
  const Bad bad[] = {
      {"{1: (last_name: \"n\", db_id: 5, names: [], clan_id: 0, timestamps: [], arena_ids: [])}",
       {K::MissingField, {"clan", "TrackedPlayer"}}},
      {"{1: (db_id: 5, names: [], clan_id: 0, timestamps: [], arena_ids: [])}",
       {K::MissingField, {"last_name", "TrackedPlayer"}}},
      {"{\"5\": (" + base + ")}", {K::ExpectedValue}},
      {"{1: (" + base + ", notes: \"\", notes: \"\")}", {K::DuplicateField, {"notes", "TrackedPlayer"}}},
      {"{1: (" + base.substr(0, base.find("timestamps")) + "timestamps: [\"2024-01-01\"], arena_ids: [])}",
       {K::MalformedInstant}},
      {"{1: (" + base.substr(0, base.find("timestamps")) + "timestamps: [1704110400], arena_ids: [])}",
       {K::ExpectedValue}},
      {"{1: (" + base + ", division_encounters: (arena_ids: [1.5]))}", {K::ExpectedValue}},
  };
  for (const auto& b : bad) EXPECT_TRUE(fails_with(players(b.map), b.want)) << b.map;
}

TEST(LegacyState, AttributesOfTheOuterTextDoNotReachTheInnerOne) {
  const std::string inner = "(tab_state: (settings: (locale: \"de\")))";
  // The inner text is escaped once for the outer string, so its quotes reach the file as backslash
  // and quote. Taking the entry out removes that layer and must give inner exactly.
  const std::string outer =
      "#![enable(implicit_some)]\n{\"app\": \"" + std::string("(tab_state: (settings: (locale: \\\"de\\\")))") + "\"}";
  auto entry = read_legacy_app_entry(outer);
  ASSERT_EQ(entry, inner);
  // locale is optional, so without implicit_some a value has to be written as Some("de"). The
  // extension enabled in the outer text ends there; the same inner text passes once it carries the
  // attribute itself.
  EXPECT_TRUE(fails_with(read_legacy_state(*entry), {K::ExpectedValue}));
  EXPECT_EQ(tab_state("#![enable(implicit_some)] " + inner).value().settings.locale, "de");
}

TEST(LegacyState, OuterMapEntries) {
  // The ~ delimiter is needed because the texts contain a parenthesis followed by a quote, which
  // would end a plain raw string. The second case shows the last app entry winning, with a
  // trailing comma allowed. An empty entry counts as none, and a malformed map gives no entry
  // rather than an error.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {R"~({"app": "()"})~", "()"},
      {R"~({"app": "(", "app": "()",})~", "()"},
      {"{\"app\": r#\"(tab_state: (output_dir: \"x\"))\"#} // end", "(tab_state: (output_dir: \"x\"))"},
      {"\xEF\xBB\xBF{\"app\": \"()\"}", std::nullopt},
      {"\xFF", std::nullopt},
      {R"~({"app": ""})~", std::nullopt},
      {R"~({"window": "()"})~", std::nullopt},
      {R"~({"app": "()"} x)~", std::nullopt},
      {R"~({"app": 5})~", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(read_legacy_app_entry(text), want) << text;
}

TEST(LegacyState, WholeRealisticFileEndToEnd) {
  auto entry = read_legacy_app_entry(slurp(kFixture));
  // Stops the test here if the fixture can't be read, since slurp then returns an empty text and
  // that has no app entry.
  ASSERT_TRUE(entry.has_value());
  auto app = read_legacy_state(*entry);
  ASSERT_TRUE(app.has_value()) << app.error().to_string();
  const auto& t = app->tab_state;
  const auto& s = t.settings;
  EXPECT_EQ(s.current_replay_path.string(), "C:\\Games\\Brinmoor\\replays\\20240101_120000.krevreplay");
  EXPECT_EQ(s.locale, "de");
  EXPECT_EQ(s.replay_settings.grouping, cfg::ReplayGrouping::Ship);
  EXPECT_EQ(s.replay_settings.discord_video_speed, 16u);
  EXPECT_EQ(s.replay_settings.clan_upload_code, "CLAN-SECRET");
  EXPECT_EQ(s.sent_replays->copy().size(), 2u);
  EXPECT_TRUE(s.has_052_game_params_fix);
  const auto& tracker = s.player_tracker->value;
  ASSERT_EQ(tracker.tracked_players.size(), 2u);
  // This player exercises the clean-up of lists on file data: ids come out sorted, names and
  // instants without duplicates.
  const auto& nemo = tracker.tracked_players.at(1001);
  EXPECT_EQ(nemo.clan_id, 5000000123);
  EXPECT_EQ(nemo.names.size(), 2u);
  EXPECT_EQ(nemo.timestamps.size(), 2u);  // 14:00+02:00 and 12:00Z are one instant
  EXPECT_EQ(nemo.arena_ids, (std::vector<std::int64_t>{1, 3, 5}));
  EXPECT_EQ(nemo.notes, "friendly\nsecond line");
  // A fraction of a second is kept in nanoseconds: 250000000 is a quarter of a second.
  EXPECT_EQ(nemo.division_encounters.timestamps.at(0).nanos, 250000000u);
  EXPECT_EQ(tracker.filter_time_period, cfg::TimePeriod::LastWeek);
  EXPECT_EQ(tracker.clan_sort_order, (cfg::ClanSortedBy{cfg::ClanSortedBy::Field::Sightings, cfg::SortOrder::Desc}));
  EXPECT_EQ(tracker.current_match_view_mode, cfg::CurrentMatchViewMode::Compact);
  EXPECT_EQ(s.twitch_token->oauth_token, "OAUTH-SECRET");
  EXPECT_EQ(s.constants_file_commit, "abc123");
  EXPECT_FALSE(s.renderer_options.show_chat);
  EXPECT_FALSE(s.renderer_options.show_camera_direction);
  EXPECT_FALSE(s.renderer_options.show_armament);  // absent from a written record
  EXPECT_EQ(s.renderer_options.video_codec, krev_minimap_renderer::encoder::VideoCodec::H265);
  EXPECT_EQ(s.renderer_options.speed_multiplier, 2.5);
  EXPECT_EQ(s.session_stats_game_count, 1000u);
  EXPECT_EQ(s.session_stats_game_mode_filter, (std::set<std::string>{"clan", "ranked"}));
  ASSERT_EQ(s.session_stats.games.size(), 2u);
  EXPECT_EQ(s.session_stats.games[0].achievements.at(0).game_param_id, 4289640368u);
  // The key is text, so its leading zeros must survive; read as a number it would become 2.
  EXPECT_EQ(s.session_stats.games[1].sort_key, "0002");
  // The last four bytes are one character outside the 16-bit range, U+1F6A2, so this checks that
  // four-byte UTF-8 passes through both reading stages.
  EXPECT_EQ(s.collab_display_name, "Nemo \xF0\x9F\x9A\xA2");
  EXPECT_FALSE(t.auto_load_latest_replay);
  EXPECT_EQ(t.replay_sort->copy().column, cfg::ReplaySortColumn::Kills);
  // Categories are a list of pairs rather than a map, hence the steps through second. The mod and
  // its paths each sit in a holder, and copy takes the value out for comparison.
  const auto& mod = t.mod_manager_info.categories.at(0).second.at(0).mods.at(0)->copy();
  EXPECT_EQ(mod.mod_paths->copy(), (std::vector<fs::path>{"res_mods/crosshair"}));
  EXPECT_EQ(mod.meta.dependencies, (std::vector<std::string>{"core"}));
  ASSERT_EQ(t.stats_dock_state.surfaces.size(), 2u);
  // The layout's links are checked as a whole before single nodes are indexed below.
  EXPECT_TRUE(state::dock::is_consistent(t.stats_dock_state));
  EXPECT_EQ(t.stats_dock_state.surfaces[0].tree.nodes[2].leaf.tabs,
            (std::vector{st::StatsSubTab::charts(3), st::StatsSubTab::charts(4)}));
  EXPECT_EQ(t.stats_dock_state.surfaces[1].window.next_position, (state::dock::Pos2{100, 50}));
  EXPECT_TRUE(t.stats_dock_state.surfaces[1].window.minimized);
  EXPECT_EQ(t.next_chart_tab_id, 8u);
  ASSERT_EQ(t.chart_configs.size(), 3u);
  EXPECT_EQ(t.chart_configs.at(3).selected_ships, (std::vector<std::uint64_t>{4181637360}));
  EXPECT_TRUE(t.chart_configs.at(4).combined);
  EXPECT_EQ(t.armor_viewer_defaults.legend_pos, (std::pair{10.5f, 20.0f}));
  // Bits are compared so that the 32-bit value must match exactly. 0x3E19999A is the float nearest
  // to 0.15.
  EXPECT_EQ(bits(t.armor_viewer_defaults.lighting.key_color[0]), bits(0.5f));
  EXPECT_EQ(bits(t.armor_viewer_defaults.lighting.rim_strength), 0x3E19999Au);
}

// The start-up step against a private folder and a captured log.
class LegacyStartup : public ::testing::Test {
 protected:
  // Fails early if there is no temporary folder; with an empty dir_ the files would be written
  // relative to the working directory.
  void SetUp() override { ASSERT_FALSE(dir_.empty()); }
  // Replaces any earlier file. The temporary stream is closed at the end of the statement, so the
  // text is on disk before run reads it.
  void write_state(std::string_view text) { std::ofstream(dir_ / "app.ron", std::ios::binary) << text; }

  // Calls the start-up step with a migration that counts its calls and returns the given result.
  // The default is success. The count restarts at each run, so migrated_ tells about the latest
  // one.
  std::optional<LegacyQuillhavenApp> run(DatabaseStatus db, std::expected<void, std::string> migration = {}) {
    migrated_ = 0;
    return load_legacy_state_file(
        dir_, db,
        [&](const LegacyQuillhavenApp&) {
          ++migrated_;
          return migration;
        });
  }
  // One "level message" line per event.
  std::string logged() const {
    std::string out;
    for (const auto& event : log_.events()) {
      const auto level = spdlog::level::to_string_view(event.level);
      out.append(level.data(), level.size()).append(" ").append(event.message).append("\n");
    }
    return out;
  }

  // dir_ is initialised from temp_, and members are initialised in the order they are declared, so
  // temp_ has to stay first. It also has to outlive the test body, as it owns the folder.
  krev_core::TempDir temp_{"qh-legacy"};
  fs::path dir_ = temp_.path();
  qh_test::LogCapture log_{{"quillhaven::app"}};
  int migrated_ = 0;
};

TEST_F(LegacyStartup, MissingOrEmptyStateStartsFromDefaultsWithoutReadError) {
  // The empty text must come first: it stands for a missing file, since nothing is written for it,
  // and later cases may leave a file behind.
  for (const char* text : {"", "\xEF\xBB\xBF{\"app\": \"()\"}", "{\"app\": \"\"}", "{\"window\": \"()\"}", "\xFF"}) {
    log_.clear();
    if (*text != '\0') write_state(text);
    EXPECT_FALSE(run(DatabaseStatus::MigrationPending).has_value());
    // The exact match also proves that no error line is logged, so a missing entry is told apart
    // from one that can't be parsed.
    EXPECT_EQ(logged(), "warning Creating new default app settings\n") << text;
    EXPECT_EQ(migrated_, 0);
  }
}

TEST_F(LegacyStartup, UnreadableStateIsLoggedAndLeftInPlace) {
  write_state(R"~({"app": "LegacyTabState(tab_state: ())"})~");
  EXPECT_FALSE(run(DatabaseStatus::MigrationPending).has_value());
  // The position counts within the inner text. In the file itself that name starts at column 10,
  // after the map's opening and the entry's key.
  EXPECT_EQ(logged(),
            "error Failed to deserialize app.ron: wrong record name: expected `LegacyQuillhavenApp`, found "
            "`LegacyTabState` at line 1, column 1\nwarning Creating new default app settings\n");
  EXPECT_TRUE(fs::exists(dir_ / "app.ron"));
  EXPECT_FALSE(fs::exists(dir_ / "app.ron.migrated"));
}

TEST_F(LegacyStartup, SuccessfulMigrationKeepsACopyWithoutCredentials) {
  const std::string original = slurp(kFixture);
  write_state(original);
  // The state is returned as well as migrated, so the caller can go on using it in the same run.
  auto state = run(DatabaseStatus::MigrationPending);
  ASSERT_TRUE(state.has_value());
  EXPECT_EQ(migrated_, 1);
  // Comparing the whole log fixes the order: load, then migrate, then rename. Renaming before the
  // migration had succeeded would take away the file needed for another try.
  EXPECT_EQ(logged(), "info Loaded legacy app state from " + (dir_ / "app.ron").string() +
                          "\ninfo Migrating app.ron data to SQLite...\ninfo Renamed app.ron to app.ron.migrated\n");
  EXPECT_FALSE(fs::exists(dir_ / "app.ron"));
  const std::string kept = slurp(dir_ / "app.ron.migrated");
  // The search covers the raw bytes of the kept file, so it would also find a value left in a part
  // that the reader skips.
  for (const char* secret : {"OAUTH-SECRET", "WEBHOOK-SECRET", "CLAN-SECRET"}) {
    EXPECT_EQ(kept.find(secret), std::string::npos) << secret;
  }
  // The local name hides the namespace alias st for the rest of this test. The struct keyword is
  // needed because stat is also the function called below.
  struct stat st {};
  ASSERT_EQ(stat((dir_ / "app.ron.migrated").c_str(), &st), 0);
  // The mask drops the file type bits. 0600 lets the owner read and write and gives nobody else
  // access.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Everything else reads back as before.
  auto again = read_legacy_state(read_legacy_app_entry(kept).value());
  ASSERT_TRUE(again.has_value()) << again.error().to_string();
  // The token record stays with its username and just the secret emptied, so oauth_token must be
  // present as an empty string for the record to be read again.
  EXPECT_EQ(again->tab_state.settings.twitch_token->username, "streamer");
  EXPECT_EQ(again->tab_state.settings.twitch_token->oauth_token, "");
  EXPECT_EQ(again->tab_state.settings.replay_settings.discord_webhook_url, "");
  EXPECT_EQ(again->tab_state.settings.player_tracker->value.tracked_players,
            state->tab_state.settings.player_tracker->value.tracked_players);
}

TEST_F(LegacyStartup, FileIsKeptUntilAMigrationSucceeds) {
  write_state(R"~({"app": "(tab_state: (output_dir: \"x\"))"})~");
  // With the database unavailable the state is still loaded and returned for this session, but the
  // migration isn't called and the file stays for a later start.
  auto unavailable = run(DatabaseStatus::Unavailable);
  ASSERT_TRUE(unavailable.has_value());
  EXPECT_EQ(unavailable->tab_state.output_dir, "x");
  EXPECT_EQ(migrated_, 0);
  EXPECT_TRUE(fs::exists(dir_ / "app.ron"));

  log_.clear();
  // A failed migration is logged with its reason. The state is returned all the same, and the file
  // keeps its name so that the next start can try again.
  ASSERT_TRUE(run(DatabaseStatus::MigrationPending, std::unexpected("disk full")).has_value());
  EXPECT_NE(logged().find("error Failed to migrate app.ron to SQLite: disk full\n"), std::string::npos);
  EXPECT_TRUE(fs::exists(dir_ / "app.ron"));
  EXPECT_FALSE(fs::exists(dir_ / "app.ron.migrated"));

  log_.clear();
  // Once the migration is recorded as complete, the file is ignored even if it is still there:
  // nothing is returned and nothing logged. The log was cleared first because this compares it
  // with an empty text.
  EXPECT_FALSE(run(DatabaseStatus::MigrationCompleted).has_value());
  EXPECT_EQ(logged(), "");
  EXPECT_TRUE(fs::exists(dir_ / "app.ron"));
}

TEST_F(LegacyStartup, AnExistingMigratedFileIsLeftAlone) {
  write_state(R"~({"app": "()"})~");
  // The older copy may be the sole record of an earlier migration, so it must not be overwritten.
  // The migration still runs and returns the state, but app.ron then keeps its own name.
  std::ofstream(dir_ / "app.ron.migrated") << "older";
  ASSERT_TRUE(run(DatabaseStatus::MigrationPending).has_value());
  EXPECT_EQ(logged().find("Renamed"), std::string::npos);
  EXPECT_EQ(slurp(dir_ / "app.ron.migrated"), "older");
  EXPECT_TRUE(fs::exists(dir_ / "app.ron"));
}

TEST_F(LegacyStartup, NoLogLineQuotesACredential) {
  // A read error after a token, and a migration error that quotes the webhook.
  write_state(
      R"~({"app": "(tab_state: (settings: (twitch_token: Some((username: \"u\", user_id: 1, client_id: \"c\", oauth_token: \"SECRET-MARKER\")), replay_settings: (show_entity_id: true, show_observed_damage: true, discord_webhook_url: \"SECRET-HOOK\", clan_upload_code: \"SECRET-CODE\\q\"))))"})~");
  run(DatabaseStatus::MigrationPending);
  EXPECT_NE(logged().find("Failed to deserialize"), std::string::npos);
  // The same settings without the invalid escape, so reading succeeds and the migration's own
  // error text is what reaches the log.
  write_state(
      R"~({"app": "(tab_state: (settings: (twitch_token: Some((username: \"u\", user_id: 1, client_id: \"c\", oauth_token: \"SECRET-MARKER\")), replay_settings: (show_entity_id: true, show_observed_damage: true, discord_webhook_url: \"SECRET-HOOK\"))))"})~");
  run(DatabaseStatus::MigrationPending, std::unexpected("POST SECRET-HOOK failed for SECRET-MARKER"));
  EXPECT_NE(logged().find("[redacted]"), std::string::npos);
  // The log isn't cleared between the runs, so this covers the read error and the migration error
  // together.
  EXPECT_EQ(logged().find("SECRET"), std::string::npos) << logged();
}

}  // namespace
}  // namespace quillhaven::db::migrate_ron
