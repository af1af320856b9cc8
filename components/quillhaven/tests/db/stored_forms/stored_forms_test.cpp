/*
 * Pins the JSON text in which saved records are kept, and how leniently each record is read back.
 * Most tests compare written text with literals, send a record through the writer and reader and
 * expect an equal one, then check refused inputs against exact error messages. Readers return a
 * result holding either the record or an error string. How strict a reader is differs by record:
 * some fill in missing keys, some demand them, and unknown keys are skipped where the tests try
 * them. Changing a field's name, order or default therefore breaks a literal here, and would
 * change how already stored text reads.
 */
#include "../../../src/db/stored_forms/mod_manager_read.hpp"
#include "quillhaven/db/stored_forms/dock_layout.hpp"
#include "quillhaven/db/stored_forms/mod_manager.hpp"
#include "quillhaven/db/stored_forms/render_options.hpp"
#include "quillhaven/db/stored_forms/session_stats.hpp"
#include "quillhaven/db/stored_forms/state_forms.hpp"

#include "qh_test_json/cpython.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace quillhaven::db::stored_forms;
using krev_minimap_renderer::encoder::VideoCodec;
using quillhaven::state::render_options::SavedRenderOptions;
namespace stored = quillhaven_config::settings::stored;

// Reading `{}` fills each field from the reader's own defaults, which are separate from the member
// defaults of a newly built record.
TEST(RenderOptionsForm, KeyMissingDefaultsDifferFromANewRecordInThreeFields) {
  const auto read = deserialize_render_options("{}").value();
  // The full literal fixes field order as well as values, and shows that empty optionals are
  // written as null, not left out.
  EXPECT_EQ(
      serialize_render_options(read),
      R"({"show_hp_bars":true,"show_tracers":true,"show_torpedoes":true,"show_planes":true,"show_smoke":true,)"
      R"("show_score":true,"show_timer":true,"show_kill_feed":true,"show_player_names":false,"show_ship_names":true,)"
      R"("show_capture_points":true,"show_buildings":true,"show_camera_direction":true,"show_consumables":true,)"
      R"("show_dead_ships":true,"show_dead_ship_names":false,"show_armament":false,"show_trails":false,)"
      R"("show_dead_trails":false,"show_speed_trails":false,"show_battle_result":true,"show_buffs":true,)"
      R"("show_ship_config":false,"show_self_detection_range":false,"show_self_main_battery_range":false,)"
      R"("show_self_secondary_range":false,"show_self_torpedo_range":false,"show_self_radar_range":false,)"
      R"("show_self_hydro_range":false,"show_chat":true,"show_advantage":true,"show_score_timer":true,)"
      R"("show_stats_panel":true,"show_team_rosters":true,"prefer_cpu_encoder":false,"video_codec":null,)"
      R"("include_pre_battle":false,"speed_multiplier":null})");
  // Only these three fields are set by hand. The others keep their member defaults, so changing
  // one of those defaults without changing the reader's makes the comparison below fail.
  SavedRenderOptions fresh;
  fresh.show_armament = false;
  fresh.show_chat = true;
  fresh.show_team_rosters = true;
  EXPECT_EQ(read, fresh);
}

TEST(RenderOptionsForm, AliasCodecNamesSpeedAndRefusals) {
  // One text covers three conversions: an alternative key, an alternative codec name, and a whole
  // number read into a floating-point field.
  const auto read =
      deserialize_render_options(R"({"show_turret_direction":false,"video_codec":"HEVC","speed_multiplier":2})")
          .value();
  EXPECT_FALSE(read.show_camera_direction);
  EXPECT_EQ(read.video_codec, VideoCodec::H265);
  EXPECT_EQ(read.speed_multiplier, 2.0);
  // Alternatives are accepted on reading but never reach this output: the key becomes
  // `show_camera_direction`, HEVC becomes `h265`, and 2 becomes `2.0`. The closing brace in the
  // last search also pins `speed_multiplier` as the final field.
  const auto text = serialize_render_options(read);
  EXPECT_NE(text.find(R"("show_camera_direction":false)"), std::string::npos);
  EXPECT_NE(text.find(R"("video_codec":"h265")"), std::string::npos);
  EXPECT_NE(text.find(R"("speed_multiplier":2.0})"), std::string::npos);
  EXPECT_EQ(text.find("turret"), std::string::npos);

  // An unknown codec name such as `vp9` reads as no choice instead of failing the whole record.
  // Only the name is treated leniently: a value that is not a string, like 264, is refused further
  // down.
  const std::pair<const char*, std::optional<VideoCodec>> codecs[] = {
      {"\"H.265\"", VideoCodec::H265}, {"\"h265\"", VideoCodec::H265}, {"\"AVC\"", VideoCodec::H264},
      {"\"av1\"", VideoCodec::Av1},    {"\"vp9\"", std::nullopt},      {"null", std::nullopt}};
  for (auto [json, codec] : codecs)
    EXPECT_EQ(deserialize_render_options(std::string(R"({"video_codec":)") + json + "}")->video_codec, codec) << json;
  EXPECT_EQ(deserialize_render_options(R"({"speed_multiplier":-1e3})")->speed_multiplier, -1000.0);
  EXPECT_EQ(deserialize_render_options(R"({"speed_multiplier":null})")->speed_multiplier, std::nullopt);
  // An unknown key is skipped together with its nested value, and reading goes on with the key
  // after it.
  EXPECT_TRUE(deserialize_render_options(R"({"other":{"x":[1]},"show_smoke":false})").value().show_smoke == false);
  // The alternative name resolves to the index of `show_camera_direction`, the thirteenth field
  // counted from zero. A name that matches nothing gives the field count, one past the last valid
  // index, and a difference in letter case is enough for that.
  EXPECT_EQ(render_options_field_from_name("show_turret_direction"), 12u);
  EXPECT_EQ(render_options_field_from_name("Show_hp_bars"), RENDER_OPTIONS_FIELD_COUNT);

  // Both spellings of one field in the same object count as a duplicate, and the message uses the
  // name that is written. Null is refused for a boolean although the two optional fields accept
  // it. In `{} x` the stray character is the fourth, hence column 4.
  const std::pair<const char*, const char*> refused[] = {
      {R"({"show_turret_direction":true,"show_camera_direction":true})", "duplicate field `show_camera_direction`"},
      {R"({"show_hp_bars":null})", "invalid type for `show_hp_bars`: expected a boolean"},
      {R"({"show_hp_bars":1})", "invalid type for `show_hp_bars`: expected a boolean"},
      {R"({"video_codec":264})", "invalid type for `video_codec`: expected a string"},
      {R"({"speed_multiplier":"2"})", "invalid type for `speed_multiplier`: expected a number"},
      {"true", "invalid type: expected struct SavedRenderOptions"},
      {"{} x", "trailing characters at line 1 column 4"},
  };
  for (auto [json, error] : refused) EXPECT_EQ(deserialize_render_options(json).error(), error) << json;

  // 0.1 has no exact binary value, so equality after the round trip requires the writer to give
  // enough digits to restore the same double.
  SavedRenderOptions odd;
  odd.video_codec = VideoCodec::Av1;
  odd.speed_multiplier = 0.1;
  odd.show_chat = true;
  SavedRenderOptions not_finite;
  // JSON has no spelling for infinity. The record is still written, and the multiplier comes back
  // empty, so this one value does not survive a round trip.
  not_finite.speed_multiplier = std::numeric_limits<double>::infinity();
  EXPECT_EQ(deserialize_render_options(serialize_render_options(odd)).value(), odd);
  EXPECT_EQ(deserialize_render_options(serialize_render_options(not_finite))->speed_multiplier, std::nullopt);
  EXPECT_TRUE(qh_test::cpython_json_mismatches({serialize_render_options(odd), serialize_render_options({})}).empty());
}

// `selected_ships` and `combined` may be missing and then read as empty and false, while a missing
// `mode` or `show_labels` is an error. The unknown `color` key is ignored.
TEST(ChartConfigForm, RequiredKeysAndLenientShipList) {
  const auto read =
      deserialize_chart_config(R"({"selected_stat":"Damage","mode":"Bar","selected_ships_manually_changed":false,)"
                               R"("rolling_average":true,"show_labels":true,"color":"red"})")
          .value();
  EXPECT_TRUE(read.selected_ships.empty());
  EXPECT_FALSE(read.combined);
  EXPECT_EQ(read.mode, stats::ChartMode::Bar);
  // Values are checked as they are read, before missing keys are looked for: the lowercase `line`
  // is reported although later required keys are absent too. With both `mode` and `show_labels`
  // missing, `mode` is named. An array must have all seven elements, so six fail even where the
  // object form would supply a default.
  const std::pair<const char*, const char*> refused[] = {
      {R"({"selected_stat":"Damage","mode":"Bar","selected_ships_manually_changed":false,"rolling_average":true})",
       "missing field `show_labels`"},
      {R"({"selected_stat":"Damage","selected_ships_manually_changed":false,"rolling_average":true})",
       "missing field `mode`"},
      {R"({"selected_stat":"Damage","mode":"line"})", "unknown variant, expected one of `Line`, `Bar`"},
      {R"({"selected_stat":"Damage","selected_stat":"Damage"})", "duplicate field `selected_stat`"},
      {R"({"selected_stat":"Damage","mode":"Bar","selected_ships":{}})",
       "invalid type for `selected_ships`: expected a sequence"},
      {R"(["Damage","Bar",[],false,true,false])", "invalid length 6, expected struct SessionStatsChartConfig"},
  };
  for (auto [json, error] : refused) EXPECT_EQ(deserialize_chart_config(json).error(), error) << json;
  // Inside the ship list, elements that are not unsigned 64-bit integers are dropped one by one
  // rather than failing the record. 18446744073709551616 is one above the largest such value, so
  // it goes as well, leaving 101 and 202 in their order. The mode may also be written as an object
  // with a null value.
  EXPECT_EQ(
      deserialize_chart_config(R"({"selected_stat":"WinRate","mode":{"Line":null},"selected_ships_manually_changed")"
                               R"(:true,"rolling_average":false,"show_labels":false,)"
                               R"("selected_ships":[101,"x",-1,2.5,null,[7],{"a":1},18446744073709551616,202]})")
          ->selected_ships,
      (std::vector<std::uint64_t>{101, 202}));

  // Initialised by position: after the ships come manually changed, rolling average, combined and
  // show labels. The ships are out of numeric order to show that order is kept, and the largest
  // 64-bit id would lose digits if it passed through a double.
  const stats::SessionStatsChartConfig config{stats::ChartableStat::PersonalRating,
                                              stats::ChartMode::Line,
                                              {9, 3, 18446744073709551615u},
                                              true,
                                              false,
                                              true,
                                              true};
  const auto text = serialize_chart_config(config);
  EXPECT_EQ(text,
            R"({"selected_stat":"PersonalRating","mode":"Line","selected_ships":[9,3,18446744073709551615],)"
            R"("selected_ships_manually_changed":true,"rolling_average":false,"combined":true,"show_labels":true})");
  EXPECT_EQ(deserialize_chart_config(text).value(), config);
  // An array is read by position, in the same order in which the writer puts the keys.
  EXPECT_EQ(
      deserialize_chart_config(R"(["PersonalRating","Line",[9,3,18446744073709551615],true,false,true,true])").value(),
      config);
  EXPECT_TRUE(qh_test::cpython_json_mismatches({text}).empty());
}

TEST(AchievementsForm, ListsTabsAndTotals) {
  EXPECT_TRUE(deserialize_achievements("[]").value().empty());
  // The values stress the text form: a quote and a newline that need escaping, a non-ASCII letter,
  // empty strings, the largest id and a zero count.
  const std::vector<stats::SerializableAchievement> list = {{1, "First \"blood\"", "d\n", "FIRST", 2},
                                                            {18446744073709551615u, "é", "", "", 0}};
  const auto text = serialize_achievements(list);
  EXPECT_EQ(deserialize_achievements(text).value(), list);
  EXPECT_TRUE(qh_test::cpython_json_mismatches({text, serialize_achievements({})}).empty());
  EXPECT_EQ(serialize_achievements({}), "[]");
  // One incomplete entry fails the whole list, unlike the ship list above, where bad elements are
  // dropped.
  EXPECT_EQ(
      deserialize_achievements(R"([{"game_param_id":1,"display_name":"a","description":"","icon_key":"k","count":1},)"
                               R"({"game_param_id":2,"display_name":"b","description":"","icon_key":"k"}])")
          .error(),
      "missing field `count`");
  // A record may also be given as an array. A negative count has its own message, while 1.0 is
  // refused as the wrong type even though its value is whole.
  EXPECT_EQ(deserialize_achievements(R"([[1,"a","b","c",-1]])").error(), "invalid value for `count`: negative");
  EXPECT_EQ(deserialize_achievements(R"([[1,"a","b","c",1.0]])").error(),
            "invalid type for `count`: expected an unsigned integer");
  EXPECT_EQ(deserialize_achievements(R"({"x":1})").error(), "invalid type: expected a sequence");

  // Dock tab values.
  const auto tab = [](const char* json) { return read_stats_sub_tab(stored::parse(json).value()); };
  EXPECT_EQ(tab(R"({"Charts":12})").value(), stats::StatsSubTab::charts(12));
  // A tab without a payload is accepted both as a bare name and as an object holding null.
  EXPECT_EQ(tab(R"("Overview")").value(), stats::StatsSubTab::overview());
  EXPECT_EQ(tab(R"({"Overview":null})").value(), stats::StatsSubTab::overview());
  // `Charts` must carry an unsigned number and `Overview` must carry nothing, so each is refused
  // in the other's shape. Names must match in letter case.
  for (const char* bad :
       {R"("Charts")", R"({"Charts":null})", R"({"Charts":-1})", R"({"Overview":1})", R"("overview")"})
    EXPECT_FALSE(tab(bad)) << bad;
  // The tab writer emits one value into a writer the caller has opened, so tabs can sit inside a
  // larger array. The separating comma does not come from the test.
  stored::Writer w;
  w.begin_array();
  write_stats_sub_tab(w, stats::StatsSubTab::overview());
  write_stats_sub_tab(w, stats::StatsSubTab::charts(3));
  w.end_array();
  EXPECT_EQ(w.text(), R"(["Overview",{"Charts":3}])");

  EXPECT_EQ(per_game_stat_field_from_name("achievements"), 15u);
  EXPECT_EQ(per_game_stat_field_from_name("Damage"), PER_GAME_STAT_FIELD_COUNT);

  // Totals: merged by id in first-seen order, then larger count first, then shown name in byte order.
  std::vector<stats::PerGameStat> games(2);
  // Id 7 occurs in both games: its counts add to 1 + 2 = 3, and the record seen first supplies the
  // name, so `b-later` does not appear in the totals.
  games[0].achievements = {{7, "b", "", "B", 1}, {8, "a", "", "A", 3}, {9, "z", "", "Z", 5}};
  games[1].achievements = {{7, "b-later", "", "B", 2}, {10, "ab", "", "", 3}};
  const auto totals = achievement_totals(games, [](const auto& a) { return a.display_name; });
  std::vector<std::pair<std::string, std::uint64_t>> got;
  for (const auto& t : totals) got.emplace_back(t.display_name, t.count);
  // `z` leads with 5. The other three tie at 3 and are ordered by name, where `a` precedes `ab`
  // because a prefix sorts first.
  EXPECT_EQ(got, (std::vector<std::pair<std::string, std::uint64_t>>{{"z", 5}, {"a", 3}, {"ab", 3}, {"b", 3}}));
  // The translated name decides among equal totals when there is one.
  const auto translated =
      achievement_totals(games, [](const auto& a) { return a.icon_key == "A" ? "zz" : a.display_name; });
  // Shown as `zz`, the entry named `a` now sorts behind `ab` and `b` and lands last. The callback
  // affects only the order; the returned record keeps its stored name.
  EXPECT_EQ(translated[3].display_name, "a");
}

// The path list has a lock holder of its own inside the mod, so two `copy()` calls are needed to
// get a plain vector that can be compared.
std::vector<std::filesystem::path> paths_of(const quillhaven::util::threads::Shared<mods::ModInfo>& mod) {
  return mod->copy().mod_paths->copy();
}

// The fast reader takes only the writer's own form and reads it as the strict reader does; every other text
// goes to the strict reader, whose results and errors stand.
TEST(ModManagerForm, FastReaderAgreesWithTheStrictOne) {
  // In a raw string the escapes reach the reader undecoded. They include a surrogate pair, which
  // must be joined into one character, and an escaped slash. Several meta fields are left out to
  // check that the fast reader fills them in too.
  const std::string mod =
      R"({"enabled":true,"mod_paths":["/m/a"],"meta":{"unique_id":"u","name":"N\u00e9\ud83d\ude00\n\"q\"\/",)"
      R"("discord_approval_url":null,"preview_images":["https://e.org/a.png"],"paths":[],"dependencies":["d"]}})";
  // `fast` tells whether the fast reader should accept the text, not whether the text is valid.
  // Texts it declines may still read well through the strict reader, such as an unknown key or a
  // top-level array.
  struct Case {
    std::string text;
    bool fast;
  };
  // Whitespace and missing keys are within the fast reader's reach. It gives up on unknown or
  // repeated keys, wrong types, records written as arrays, a lone surrogate, a byte that is not
  // UTF-8 and trailing text.
  const Case cases[] = {
      {R"({"index_hash":"","categories":[],"filter_text":""})", true},
      {" {\n\t\"categories\" : [ [ \"G\" , [ {\"name\":\"C\",\"enabled\":false,\"mods\":[" + mod + "," + mod +
           "]} ] ] ] } ",
       true},
      {R"({"filter_text":"x"})", true},
      {R"({"filter_text":"x","other":1})", false},
      {R"({"filter_text":"x","filter_text":"y"})", false},
      {R"({"categories":[["G",[{"mods":[{"enabled":null}]}]]]})", false},
      {R"({"categories":[["G",[["C",true,[]]]]]})", false},
      {R"({"filter_text":"\ud800"})", false},
      {"{\"filter_text\":\"\xff\"}", false},
      {R"({"filter_text":"x"} x)", false},
      {"[]", false},
  };
  for (const auto& c : cases) {
    const auto fast = deserialize_mod_manager_fast(c.text);
    EXPECT_EQ(fast.has_value(), c.fast) << c.text;
    const auto strict = deserialize_mod_manager_strict(c.text);
    const auto either = deserialize_mod_manager(c.text);
    // The strict reader is the reference. The combined reader must succeed exactly when it does,
    // and on failure must return the same message, so a refusal by the fast reader must not leak
    // out as its own error.
    EXPECT_EQ(either.has_value(), strict.has_value()) << c.text;
    if (!strict) {
      EXPECT_EQ(either.error(), strict.error());
      continue;
    }
    if (fast) {
      // Results are compared as written text, because the mods are held through shared handles,
      // and two handles to equal mods compare as different.
      EXPECT_EQ(serialize_mod_manager(*fast).value(), serialize_mod_manager(*strict).value()) << c.text;
    }
    EXPECT_EQ(serialize_mod_manager(*either).value(), serialize_mod_manager(*strict).value()) << c.text;
  }
}

TEST(ModManagerForm, DefaultTextNestedRecordsAndRefusals) {
  const std::string empty = R"({"index_hash":"","categories":[],"filter_text":""})";
  EXPECT_EQ(serialize_mod_manager({}).value(), empty);
  // An empty array is accepted here and gives the default record, whereas the chart settings
  // refuse an array that is too short.
  for (const char* text : {"{}", "[]", " {\"other\":[1,{\"a\":null}]} "}) {
    const auto read = deserialize_mod_manager(text).value();
    EXPECT_EQ(serialize_mod_manager(read).value(), empty) << text;
  }
  // At the end of input the column is one past the last character, so two spaces give column 3. A
  // category group must be an array of exactly two elements: one, three or an object are refused.
  // A present null does not count as a missing key.
  const std::pair<const char*, const char*> refused[] = {
      {"", "invalid JSON at line 1 column 1"},
      {"  ", "invalid JSON at line 1 column 3"},
      {"null", "invalid type: expected struct ModManagerInfo"},
      {"\"x\"", "invalid type: expected struct ModManagerInfo"},
      {"3", "invalid type: expected struct ModManagerInfo"},
      {R"({"index_hash":"a","index_hash":"a"})", "duplicate field `index_hash`"},
      {R"({"categories":[["h"]]})", "invalid type for `categories`: expected pairs of a heading and its categories"},
      {R"({"categories":[["h",[],1]]})",
       "invalid type for `categories`: expected pairs of a heading and its categories"},
      {R"({"categories":[{"h":[]}]})", "invalid type for `categories`: expected pairs of a heading and its categories"},
      {R"({"categories":[["h",[{"name":null}]]]})", "invalid type for `name`: expected a string"},
      {R"({"categories":[["h",[{"enabled":null}]]]})", "invalid type for `enabled`: expected a boolean"},
      {R"({"categories":[["h",[{"mods":null}]]]})", "invalid type for `mods`: expected a sequence"},
      {R"({"categories":[["h",[{"mods":[{"meta":{"commit":null}}]}]]]})",
       "invalid type for `commit`: expected a string"},
  };
  for (auto [json, error] : refused) EXPECT_EQ(deserialize_mod_manager(json).error(), error) << json;

  // The same mod in two categories, one without meta and paths, one with a null approval address.
  const std::string text = R"({"index_hash":"h1","filter_text":"f","categories":[["Group",[)"
                           R"({"name":"A","enabled":true,"mods":[{"enabled":true,"x":5}]},)"
                           R"({"name":"B","mods":[["enabled-as-array"]]}]]]})";
  // The inner array stands for a mod and is read by position, so its string lands in `enabled`,
  // the first field, and gives the boolean error.
  EXPECT_EQ(deserialize_mod_manager(text).error(), "invalid type for `enabled`: expected a boolean");
  const std::string good =
      R"({"index_hash":"h1","filter_text":"f","categories":[["Group",[)"
      R"({"name":"A","enabled":true,"mods":[{"enabled":true,"x":5}]},)"
      R"({"name":"B","mods":[[false,["/m/a b"],{"unique_id":"u","discord_approval_url":null,"Name":"skip"}],)"
      R"([false,["/m/a b"],{"unique_id":"u"}]]}]]]})";
  auto info = deserialize_mod_manager(good).value();
  // These size checks stop the test on failure, because the lines after them index into the lists.
  ASSERT_EQ(info.categories.size(), 1u);
  auto& [heading, categories] = info.categories[0];
  EXPECT_EQ(heading, "Group");
  ASSERT_EQ(categories.size(), 2u);
  // Only `enabled` was given for this mod. The unknown `x` is skipped, the path list is empty but
  // present, and the meta record equals a default one.
  const auto first = categories[0].mods.at(0)->copy();
  EXPECT_TRUE(first.enabled);
  EXPECT_TRUE(first.mod_paths->copy().empty());
  EXPECT_EQ(first.meta, mods::IndexModInfo{});
  // Both entries were written with the same contents, yet each gets its own shared object. Merging
  // equal entries on load would let an edit to one change the other.
  auto& twins = categories[1].mods;
  ASSERT_EQ(twins.size(), 2u);
  EXPECT_NE(twins[0], twins[1]);
  EXPECT_EQ(twins[0]->copy().meta.name, "");  // "Name" names no field
  EXPECT_EQ(twins[0]->copy().meta.discord_approval_url, std::nullopt);
  // Changing one entry after loading leaves its twin alone.
  twins[0]->with([](mods::ModInfo& m) { m.mod_paths->with([](auto& p) { p.push_back("/m/extra"); }); });
  EXPECT_EQ(paths_of(twins[1]), (std::vector<std::filesystem::path>{"/m/a b"}));

  const auto written = serialize_mod_manager(info).value();
  // The input had `filter_text` before `categories`, but the writer uses its own fixed order. It
  // also writes each field the input left out, with its default value.
  EXPECT_TRUE(written.starts_with(
      R"({"index_hash":"h1","categories":[["Group",[{"name":"A","enabled":true,"mods":[{"enabled":true,"mod_paths":[],)"
      R"("meta":{"unique_id":"","category":"","author":"","name":"","description":"","repo_url":"","preview_images":[],)"
      R"("discord_approval_url":null,"commit":"","paths":[],"dependencies":[]}}]},)"))
      << written;
  EXPECT_TRUE(written.ends_with(R"(]}]]],"filter_text":"f"})")) << written;
  EXPECT_NE(written.find(R"("discord_approval_url":null)"), std::string::npos);
  const auto again = deserialize_mod_manager(written).value();
  // Text produced by the writer is stable: reading it and writing it again gives the same bytes.
  EXPECT_EQ(serialize_mod_manager(again).value(), written);
  EXPECT_TRUE(qh_test::cpython_json_mismatches({written}).empty());

  EXPECT_EQ(index_mod_info_field_from_name("dependencies"), 10u);
  EXPECT_EQ(index_mod_info_field_from_name("Unique_id"), INDEX_MOD_INFO_FIELD_COUNT);
}

TEST(ModManagerForm, APathThatIsNotTextFailsTheWholeWrite) {
  mods::ModManagerInfo info;
  mods::ModInfo mod;
  // The byte 0xFF never occurs in UTF-8, while a path can hold it on systems whose paths are plain
  // bytes. The writer returns an error for the whole record instead of dropping or altering the
  // path, so no partial list is stored.
  mod.mod_paths->with([](auto& p) { p.push_back(std::filesystem::path("/m/\xff")); });
  mod.meta.discord_approval_url = "https://example.invalid/a";
  info.categories.push_back(
      {"G", {mods::ModManagerCategory{"C", true, {quillhaven::util::threads::make_shared_locked(mod)}}}});
  EXPECT_EQ(serialize_mod_manager(info).error(), "path contains invalid UTF-8 characters");
}

}  // namespace

namespace {

using quillhaven_config::settings::PlayerTrackerSubTab;
namespace dock = quillhaven::state::dock;

// Fills in as many parts of a layout as possible with non-default values, since a part left at its
// default could be lost in writing without the comparison noticing.
TEST(DockLayoutForm, TabsSitInTheirLeavesAndEveryPartReadsBack) {
  auto stats_layout = dock::new_layout(std::vector{stats::StatsSubTab::overview(), stats::StatsSubTab::charts(3)});
  auto& tree = stats_layout.surfaces[0].tree;
  // Tabs are counted from zero, so this makes `charts(3)`, the second tab, the active one. The
  // rectangle's fractions, 0.5 and 600.25, are exact in binary.
  tree.nodes[0].leaf.active = {1};
  tree.nodes[0].leaf.rect = {{0.5f, 1}, {800, 600.25f}};
  tree.focused_node = dock::NodeIndex{0};
  dock::Surface<stats::StatsSubTab> window;
  window.kind = dock::Surface<stats::StatsSubTab>::Kind::Window;
  // A tree keeps its nodes in one flat vector: node 0 is the split, nodes 1 and 2 are leaves with
  // a tab each.
  window.tree.nodes.resize(3);
  window.tree.nodes[0].kind = dock::Node<stats::StatsSubTab>::Kind::Vertical;
  window.tree.nodes[0].split.fraction = 0.25f;
  window.tree.nodes[1].kind = dock::Node<stats::StatsSubTab>::Kind::Leaf;
  window.tree.nodes[1].leaf.tabs = {stats::StatsSubTab::charts(18446744073709551615u)};
  window.tree.nodes[2].kind = dock::Node<stats::StatsSubTab>::Kind::Leaf;
  window.tree.nodes[2].leaf.tabs = {stats::StatsSubTab::charts(7)};
  window.window.screen_rect = dock::Rect{{10, 20}, {30, 40}};
  window.window.next_size = dock::Vec2{5, 6};
  window.window.expanded_height = 12.5f;
  window.window.is_new = false;
  stats_layout.surfaces.push_back(window);
  // A default surface must keep its place in the list as well, because surfaces are referred to by
  // index, as the focused one is just below.
  stats_layout.surfaces.push_back({});
  stats_layout.focused_surface = dock::SurfaceIndex{1};

  const auto text = serialize_stats_dock(stats_layout);
  EXPECT_NE(text.find(R"("tabs":["Overview",{"Charts":3}])"), std::string::npos) << text;
  const auto back = deserialize_stats_dock(text).value();
  EXPECT_EQ(back, stats_layout);
  // Equality alone would also hold for a layout that was malformed from the start, so the
  // structure is checked separately.
  EXPECT_TRUE(dock::is_consistent(back));

  // The same layout type is used with another tab type, whose values are written as bare names.
  auto tracker = dock::new_layout(
      std::vector{PlayerTrackerSubTab::Historical, PlayerTrackerSubTab::CurrentMatch, PlayerTrackerSubTab::Clans});
  const auto tracker_text = serialize_player_tracker_dock(tracker);
  EXPECT_NE(tracker_text.find(R"("tabs":["Historical","CurrentMatch","Clans"])"), std::string::npos);
  EXPECT_EQ(deserialize_player_tracker_dock(tracker_text).value(), tracker);
  EXPECT_TRUE(qh_test::cpython_json_mismatches({text, tracker_text}).empty());

  // One tab that does not read spoils the layout; so does a stats tab in the tracker's dock.
  auto replace = [](std::string s, std::string_view from, std::string_view to) {
    // If `from` does not occur, `find` returns npos and `replace` throws, so a change in the
    // written form fails the test instead of leaving the text unaltered. Only the first occurrence
    // is replaced, in a copy.
    return s.replace(s.find(from), from.size(), to);
  };
  EXPECT_FALSE(deserialize_player_tracker_dock(replace(tracker_text, "\"Clans\"", "\"clans\"")));
  EXPECT_FALSE(deserialize_player_tracker_dock(text));
  EXPECT_FALSE(deserialize_stats_dock(replace(text, R"({"Charts":3})", R"("Charts")")));
  // A repeated key is refused even when both values agree, while the unknown `later` key in the
  // next check is skipped.
  EXPECT_FALSE(deserialize_stats_dock(replace(text, R"("active":1)", R"("active":1,"active":1)")));
  EXPECT_TRUE(deserialize_stats_dock(replace(text, R"("active":1)", R"("active":1,"later":{"x":[]})")));
}

}  // namespace

namespace {

// Checks the table that pairs an encode and a decode function with each kind of record. Sending a
// value through both shows that the two belong together.
TEST(StateForms, EveryTableRecordHasItsForm) {
  const auto forms = quillhaven::db::stored_forms::state_forms();
  // The three fields whose reading defaults differ from a new record's are set here to those
  // reading defaults.
  quillhaven::state::render_options::SavedRenderOptions render;
  render.show_chat = true;
  render.show_armament = false;
  render.show_team_rosters = true;
  EXPECT_EQ(forms.render_options.decode(forms.render_options.encode(render).value()).value(), render);
  const stats::SessionStatsChartConfig chart{
      stats::ChartableStat::Frags, stats::ChartMode::Bar, {4}, true, true, false, true};
  EXPECT_EQ(forms.chart_config.decode(forms.chart_config.encode(chart).value()).value(), chart);
  const std::vector<stats::SerializableAchievement> achievements{{1, "a", "b", "c", 2}};
  EXPECT_EQ(forms.achievements.decode(forms.achievements.encode(achievements).value()).value(), achievements);
  const auto dock = quillhaven::state::dock::new_layout(std::vector{stats::StatsSubTab::charts(2)});
  EXPECT_EQ(forms.stats_dock.decode(forms.stats_dock.encode(dock).value()).value(), dock);
  // This one starts from text and ends in text, since the shared handles inside the record make a
  // direct comparison of two loaded records unsuitable.
  EXPECT_EQ(forms.mod_manager.encode(forms.mod_manager.decode("{}").value()).value(),
            R"({"index_hash":"","categories":[],"filter_text":""})");
}

}  // namespace
