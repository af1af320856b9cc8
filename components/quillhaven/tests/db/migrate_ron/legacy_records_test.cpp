/*
 * Feeds small handwritten texts to the readers of the legacy records and checks the values or the
 * error that come back. Each test first reads valid forms, covering defaults for absent fields,
 * and then texts that must be rejected. Whole records go through read_record_text, while maps,
 * variants and layouts pass their own reader function to read_text. Rejected texts are matched
 * with fails_with, which compares the error kind and, where given, the names the error carries.
 * The tests share no state and can run in any order.
 */
#include "quillhaven/db/migrate_ron/legacy_records.hpp"

#include "krev_core/try.hpp"
#include "legacy_test_support.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quillhaven::db::migrate_ron {
namespace {

using testing::bits;
using testing::fails_with;
using testing::read_record_text;
using testing::read_text;
using K = LegacyErrorKind;
namespace st = state::tabs::stats;

// The record rule, exercised through one record with required and defaulted fields.
TEST(LegacyRecordRule, FieldsOrderNamesCommasAndDuplicates) {
  using C = st::SessionStatsChartConfig;
  // Holds just the required fields, so the fields left out show their defaults in the checks
  // below.
  const std::string body =
      "selected_stat: WinRate, mode: Bar, selected_ships_manually_changed: true, rolling_average: false, "
      "show_labels: true";
  // The same fields in reverse with a trailing comma, which must read the same.
  const std::string reordered =
      "show_labels: true, rolling_average: false, selected_ships_manually_changed: true, mode: Bar, "
      "selected_stat: WinRate,";
  // The variants add a record name, comments, line breaks and unknown fields. Field names are
  // case-sensitive: "Mode: Line" counts as unknown and is skipped, so mode stays Bar and no
  // duplicate is reported.
  for (const std::string& text :
       {"(" + body + ")", "SessionStatsChartConfig (" + body + ",)", "(" + reordered + ")",
        "(/* c */ old: [1, (x: 2)], " + body + ", Mode: Line)", "(\n" + body + "\n// end\n)"}) {
    auto got = read_record_text<C>(text);
    ASSERT_TRUE(got.has_value()) << text << ": " << got.error().to_string();
    EXPECT_EQ(got->selected_stat, st::ChartableStat::WinRate);
    EXPECT_EQ(got->mode, st::ChartMode::Bar);
    EXPECT_TRUE(got->selected_ships_manually_changed);
    EXPECT_TRUE(got->selected_ships.empty());
    EXPECT_FALSE(got->combined);
  }
  struct Bad {
    std::string text;
    testing::ExpectedError want;
  };
  // When several fields are missing, the error names the earliest: the row without mode also lacks
  // show_labels, yet mode is reported. A bad value such as Winrate fails as soon as it is read,
  // before missing fields are looked for. Unknown fields are skipped but must still be well
  // formed, as the unclosed list under "old" shows.
  const Bad bad[] = {
      {"Chart(" + body + ")", {K::WrongRecordName, {"SessionStatsChartConfig", "Chart"}}},
      {"(" + body + ", mode: Line)", {K::DuplicateField, {"mode", "SessionStatsChartConfig"}}},
      {"(selected_stat: Damage mode: Line)", {K::ExpectedCharacter}},
      {"(selected_stat: Damage, mode: Line, selected_ships_manually_changed: false, rolling_average: false)",
       {K::MissingField, {"show_labels", "SessionStatsChartConfig"}}},
      {"(selected_stat: Damage, selected_ships_manually_changed: false, rolling_average: false)",
       {K::MissingField, {"mode", "SessionStatsChartConfig"}}},
      {"(selected_stat: Winrate)",
       {K::UnknownVariant,
        {"Winrate", "Damage", "SpottingDamage", "Frags", "RawXp", "BaseXp", "WinRate", "PersonalRating"}}},
      {"(mode: Line())", {K::ExpectedCharacter}},
      {"(old: [1, 2), " + body + ")", {K::ExpectedCharacter}},
      {"(" + body + ", combined: 1)", {K::ExpectedValue}},
      {"(" + body, {K::ExpectedCharacter}},
      {"#![enable(explicit_struct_names)] (" + body + ")", {K::MissingRecordName, {"SessionStatsChartConfig"}}},
  };
  for (const auto& b : bad) EXPECT_TRUE(fails_with(read_record_text<C>(b.text), b.want)) << b.text;
}

TEST(LegacyCharts, MapKeepsLaterEntryAndFiltersShipIds) {
  // Key 3 appears twice and the other key is the largest 64-bit value. The ship list mixes usable
  // ids with values of other types and numbers out of range.
  const char* text =
      "{3: (selected_stat: Damage, mode: Line, selected_ships_manually_changed: false, rolling_average: false, "
      "show_labels: true), 18446744073709551615: (selected_stat: Frags, mode: Bar, selected_ships: [5, \"abc\", -1, "
      "2.5, 7, 5, Some(9), 18446744073709551616, [1]], selected_ships_manually_changed: true, rolling_average: true, "
      "combined: true, show_labels: false), 3: (selected_stat: RawXp, mode: Bar, "
      "selected_ships_manually_changed: false, rolling_average: false, show_labels: false),}";
  auto got = read_text(text, read_legacy_chart_configs);
  ASSERT_TRUE(got.has_value()) << got.error().to_string();
  // Three entries with two distinct keys leave two, and key 3 holds the later one.
  ASSERT_EQ(got->size(), 2u);
  EXPECT_EQ(got->at(3).selected_stat, st::ChartableStat::RawXp);
  const auto& big = got->at(18446744073709551615ull);
  // Elements that are not unsigned 64-bit integers are dropped without an error, among them -1,
  // Some(9) and 18446744073709551616, which is one past the maximum. The order and the repeated 5
  // are kept.
  EXPECT_EQ(big.selected_ships, (std::vector<std::uint64_t>{5, 7, 5}));
  EXPECT_TRUE(big.combined);
  EXPECT_TRUE(read_text("{}", read_legacy_chart_configs).value().empty());
  // Keys are stricter than ship ids: a bad one fails the whole map, and a negative number gets a
  // different error from a string.
  EXPECT_TRUE(fails_with(read_text("{-1: ()}", read_legacy_chart_configs), {K::IntegerOutOfRange}));
  EXPECT_TRUE(fails_with(read_text("{\"1\": ()}", read_legacy_chart_configs), {K::ExpectedValue}));
  // The empty record under key 1 is read first, so its missing field is reported before the absent
  // colon after 2 is reached.
  EXPECT_TRUE(fails_with(read_text("{1: (), 2}", read_legacy_chart_configs), {K::MissingField}));
  // A malformed element is no integer but is not well formed either.
  EXPECT_FALSE(read_text("{1: (selected_ships: [5, (]))}", read_legacy_chart_configs).has_value());
}

TEST(LegacyCharts, SubTabs) {
  // Wraps the reader for a single tab in a small list loop, so that several tabs and the text
  // between them can be tested at once. KREV_TRY hands any error straight back to the caller.
  auto tabs = [](std::string_view text) {
    return read_text(text, [](LegacyTextReader& r) -> LegacyResult<std::vector<st::StatsSubTab>> {
      std::vector<st::StatsSubTab> out;
      KREV_TRY(r.expect('['));
      for (bool first = true;; first = false) {
        auto c = KREV_TRY(r.peek());
        // Leaves the bracket unread, and the expect after the loop consumes it on both ways out.
        if (c == ']') break;
        if (!first) {
          KREV_TRY(r.expect(','));
          // A bracket right after a comma ends the list, which allows a trailing comma. If the
          // peek fails, the tab reader below meets the same spot and reports the error.
          if (auto c2 = r.peek(); c2 && *c2 == ']') break;
        }
        auto tab = KREV_TRY(read_legacy_stats_sub_tab(r));
        out.push_back(tab);
      }
      KREV_TRY(r.expect(']'));
      return out;
    });
  };
  // The last element has a trailing comma inside its own parentheses, which is allowed too.
  auto got = tabs("[Overview, Charts(2), Charts(3,)]");
  ASSERT_TRUE(got.has_value()) << got.error().to_string();
  EXPECT_EQ(*got, (std::vector{st::StatsSubTab::overview(), st::StatsSubTab::charts(2), st::StatsSubTab::charts(3)}));
  // Charts needs its number, so neither the bare name nor empty parentheses will do. Neighbouring
  // tabs also need a comma between them.
  EXPECT_FALSE(tabs("[Charts]").has_value());
  EXPECT_FALSE(tabs("[Charts()]").has_value());
  EXPECT_FALSE(tabs("[Overview Charts(2)]").has_value());
  EXPECT_TRUE(fails_with(tabs("[Chart(1)]"), {K::UnknownVariant, {"Chart", "Overview", "Charts"}}));
}

TEST(LegacySessionStats, RequiredFieldsDefaultsAndOrder) {
  // Left without its closing parenthesis so that each use can append fields before closing it. Win
  // and loss are both true, which shows that the reader does not check fields against each other.
  const std::string game =
      "PerGameStat(ship_name: \"A\", ship_id: 18446744073709551615, game_time: \"\", player_id: -1, damage: 0, "
      "spotting_damage: 5, frags: -1, raw_xp: 1, base_xp: 2, is_win: true, is_loss: true, is_draw: false, "
      "is_div: false";
  const std::string ach = "(game_param_id: 1, display_name: \"d\", description: \"\", icon_key: \"i\", count: 0)";
  // The first game adds two equal achievements, and the second adds a sort key and an unknown
  // field holding an empty map. Both achievements must be kept.
  auto got = read_record_text<st::SessionStats>("SessionStats(games: [" + game + ", achievements: [" + ach + ", " +
                                                ach + "]), " + game + ", sort_key: \"z\", x: {}),],)");
  ASSERT_TRUE(got.has_value()) << got.error().to_string();
  ASSERT_EQ(got->games.size(), 2u);
  EXPECT_EQ(got->games[0].achievements.size(), 2u);
  EXPECT_EQ(got->games[0].ship_id, 18446744073709551615ull);
  EXPECT_EQ(got->games[0].player_id, -1);
  // The first game has no sort_key, so it reads as empty and does not pick up anything from the
  // game after it.
  EXPECT_EQ(got->games[0].sort_key, "");
  EXPECT_EQ(got->games[1].sort_key, "z");
  EXPECT_FALSE(got->game_count_limit.has_value());
  EXPECT_TRUE(got->game_mode_filter.empty());
  EXPECT_EQ(got->division_filter, st::DivisionFilter::All);

  struct Bad {
    std::string text;
    testing::ExpectedError want;
  };
  // Errors name the innermost record at fault, as with icon_key inside an achievement. "Is_div" is
  // an unknown field because of its capital, so that row fails on the stray dot and not as a
  // duplicate. The -1 put in for damage is out of range, although player_id and frags accept it.
  const Bad bad[] = {
      {"()", {K::MissingField, {"games", "SessionStats"}}},
      {"(games: [(ship_name: \"A\", game_time: \"\")])", {K::MissingField, {"ship_id", "PerGameStat"}}},
      {"(games: [" + game + ", achievements: [(game_param_id: 1, display_name: \"\", description: \"\", count: 0)])])",
       {K::MissingField, {"icon_key", "SerializableAchievement"}}},
      {"(games: [" + game + ", is_div: true)])", {K::DuplicateField, {"is_div", "PerGameStat"}}},
      {"(games: [" + game + ", damage: 1)])", {K::DuplicateField, {"damage", "PerGameStat"}}},
      {"(games: [" + game + ", Is_div: 1).])", {K::ExpectedCharacter}},
      {"(games: [" + std::string(game).replace(game.find("damage: 0"), 9, "damage: -1") + ")])",
       {K::IntegerOutOfRange}},
      {"(games: ())", {K::ExpectedValue}},
  };
  for (const auto& b : bad) EXPECT_TRUE(fails_with(read_record_text<st::SessionStats>(b.text), b.want)) << b.text;
}

TEST(LegacyRenderOptions, AbsentValuesAliasCodecAndSpeed) {
  using R = state::render_options::SavedRenderOptions;
  // An empty record is valid here, since every field has a value to use when it is absent.
  auto empty = read_record_text<R>("()").value();
  int on = 0;
  // Lists the flags by hand, so a flag added to the struct is not counted until it is also added
  // here.
  for (bool flag : {empty.show_hp_bars,
                    empty.show_tracers,
                    empty.show_torpedoes,
                    empty.show_planes,
                    empty.show_smoke,
                    empty.show_score,
                    empty.show_timer,
                    empty.show_kill_feed,
                    empty.show_player_names,
                    empty.show_ship_names,
                    empty.show_capture_points,
                    empty.show_buildings,
                    empty.show_camera_direction,
                    empty.show_consumables,
                    empty.show_dead_ships,
                    empty.show_dead_ship_names,
                    empty.show_armament,
                    empty.show_trails,
                    empty.show_dead_trails,
                    empty.show_speed_trails,
                    empty.show_battle_result,
                    empty.show_buffs,
                    empty.show_ship_config,
                    empty.show_self_detection_range,
                    empty.show_self_main_battery_range,
                    empty.show_self_secondary_range,
                    empty.show_self_torpedo_range,
                    empty.show_self_radar_range,
                    empty.show_self_hydro_range,
                    empty.show_chat,
                    empty.show_advantage,
                    empty.show_score_timer,
                    empty.show_stats_panel,
                    empty.show_team_rosters,
                    empty.prefer_cpu_encoder,
                    empty.include_pre_battle}) {
    on += flag ? 1 : 0;
  }
  // The total catches a single changed default, but two opposite changes would cancel out. The
  // checks after it therefore pin three flags by name.
  EXPECT_EQ(on, 21);
  EXPECT_FALSE(empty.show_armament);
  EXPECT_TRUE(empty.show_chat);
  EXPECT_TRUE(empty.show_team_rosters);
  // The value of an absent field is not the default of the struct. These three flags come out the
  // other way round in a default-constructed object, so the reader must not fall back on one.
  const R defaults;
  EXPECT_TRUE(defaults.show_armament);
  EXPECT_FALSE(defaults.show_chat);
  EXPECT_FALSE(defaults.show_team_rosters);

  using krev_minimap_renderer::encoder::VideoCodec;
  struct Codec {
    const char* text;
    std::optional<VideoCodec> want;
  };
  // HEVC and AVC are accepted as other names for H265 and H264. A string that matches no codec
  // reads as no choice instead of failing the record.
  for (const Codec& c : {Codec{"Some(\"HEVC\")", VideoCodec::H265}, Codec{"Some(\"AVC\")", VideoCodec::H264},
                         Codec{"Some(\"Av1\")", VideoCodec::Av1}, Codec{"Some(\"x265\")", std::nullopt},
                         Codec{"Some(\"\")", std::nullopt}, Codec{"None", std::nullopt}}) {
    auto got = read_record_text<R>(std::string("(video_codec: ") + c.text + ")");
    ASSERT_TRUE(got.has_value()) << c.text;
    EXPECT_EQ(got->video_codec, c.want) << c.text;
  }
  // show_turret_direction is another name for show_camera_direction and sets the same member.
  EXPECT_FALSE(read_record_text<R>("(show_turret_direction: false)").value().show_camera_direction);
  // Negative and zero speeds come through unchanged, so code that uses the value cannot assume it
  // is positive.
  EXPECT_EQ(read_record_text<R>("(speed_multiplier: Some(-2.5))").value().speed_multiplier, -2.5);
  EXPECT_EQ(read_record_text<R>("(speed_multiplier: Some(0))").value().speed_multiplier, 0.0);
  // A bare number is accepted for an optional field only when the text enables implicit_some. The
  // same value without that header fails further down.
  EXPECT_EQ(read_record_text<R>("#![enable(implicit_some)] (speed_multiplier: 4.0)").value().speed_multiplier, 4.0);
  // Both names of one field count as a duplicate, reported under show_camera_direction whichever
  // name was written.
  EXPECT_TRUE(fails_with(read_record_text<R>("(show_camera_direction: true, show_turret_direction: false)"),
                         {K::DuplicateField, {"show_camera_direction", "SavedRenderOptions"}}));
  EXPECT_TRUE(fails_with(read_record_text<R>("(speed_multiplier: 4.0)"), {K::ExpectedValue}));
  // An unknown codec is tolerated only as a string. A bare word is the wrong kind of value and
  // fails.
  EXPECT_TRUE(fails_with(read_record_text<R>("(video_codec: Some(HEVC))"), {K::ExpectedValue}));
  EXPECT_TRUE(fails_with(read_record_text<R>("(show_chat: 1)"), {K::ExpectedValue}));
  // The misspelt name is skipped, so the flag keeps its absent value, true, and not the false in
  // the text.
  EXPECT_TRUE(read_record_text<R>("(Show_chat: false)").value().show_chat);
}

TEST(LegacyArmorViewer, DefaultsBitPatternsAndForms) {
  using A = state::armor_viewer::ArmorViewerDefaults;
  auto empty = read_record_text<A>("ArmorViewerDefaults()").value();
  // Unlike the render options, absent fields here do match the defaults of the struct.
  EXPECT_EQ(empty, A{});
  // Expected bit patterns from Python's struct.pack('<f', x).
  EXPECT_EQ(bits(empty.waterline_opacity), 0x3E99999Au);
  EXPECT_EQ(bits(empty.lighting.key_intensity), 0x3F19999Au);
  EXPECT_EQ(bits(empty.lighting.key_color[1]), 0x3F7851ECu);
  EXPECT_EQ(bits(empty.lighting.key_color[2]), 0x3F6B851Fu);
  EXPECT_EQ(bits(empty.lighting.rim_strength), 0x3E19999Au);
  EXPECT_EQ(bits(empty.lighting.specular_strength), 0x3E4CCCCDu);
  // An empty nested record means the same as leaving the field out.
  EXPECT_EQ(read_record_text<A>("(lighting: ())").value(), A{});

  // The opacity of 1.7 and the angle of 720 must come back as written, without clamping or
  // wrapping. Whole numbers such as -3 are accepted for floats, and a tuple may end with a comma.
  auto got = read_record_text<A>(
      "(armor_opacity: 1.7, legend_pos: Some((0.25, -3)), lighting: LightingSettings(enabled: false, "
      "flat_color: (1, -0.5, 2.0,), azimuth_deg: 720), extra: Foo(a: 1))");
  ASSERT_TRUE(got.has_value()) << got.error().to_string();
  EXPECT_EQ(got->armor_opacity, 1.7f);
  EXPECT_EQ(got->legend_pos, (std::pair{0.25f, -3.0f}));
  EXPECT_FALSE(got->lighting.enabled);
  EXPECT_EQ(got->lighting.flat_color, (std::array{1.0f, -0.5f, 2.0f}));
  EXPECT_EQ(got->lighting.azimuth_deg, 720.0f);
  // A nested record that sets only some fields keeps the defaults for the others.
  EXPECT_EQ(got->lighting.shininess, 24.0f);

  // Tuples need their exact length: two and four colour parts both fail, as do one and three
  // coordinates.
  for (const char* bad : {"(lighting: Some(()))", "(lighting: (flat_color: (1.0, 1.0)))",
                          "(lighting: (flat_color: (1.0, 1.0, 1.0, 1.0)))", "(legend_pos: Some((1.0)))",
                          "(legend_pos: Some((1.0, 2.0, 3.0)))", "(show_legend: 1)", "(armor_opacity: true)",
                          "(lighting: 5)", "(show_legend: true, show_legend: true)"}) {
    EXPECT_FALSE(read_record_text<A>(bad).has_value()) << bad;
  }
  // lighting is not optional, so "Some" is taken for the name of the record and rejected as the
  // wrong one.
  EXPECT_TRUE(
      fails_with(read_record_text<A>("(lighting: Some(()))"), {K::WrongRecordName, {"LightingSettings", "Some"}}));
}

TEST(LegacyModManager, GroupsHandlesAndDefaults) {
  namespace mods = state::tabs::mods;
  auto empty = read_record_text<mods::ModManagerInfo>("()").value();
  EXPECT_TRUE(empty.index_hash.empty() && empty.categories.empty() && empty.filter_text.empty());
  EXPECT_EQ(empty.selected_mod, nullptr);

  // Each category entry is a pair of a group name and a list of categories. The first and third
  // mods are written identically as empty records, for the handle checks below.
  auto got = read_record_text<mods::ModManagerInfo>(
      "ModManagerInfo(index_hash: \"h\", categories: [(\"g\", [ModManagerCategory(name: \"c\", enabled: true, "
      "mods: [(), (mod_paths: [\"a/b\", \"\"], meta: IndexModInfo(discord_approval_url: Some(\"u\"), paths: "
      "[\"x\", \"x\"])), ()])],), (\"h\", [])], filter_text: \"\")");
  ASSERT_TRUE(got.has_value()) << got.error().to_string();
  ASSERT_EQ(got->categories.size(), 2u);
  const auto& cat = got->categories[0].second.at(0);
  ASSERT_EQ(cat.mods.size(), 3u);
  // Two mods with equal text must still get separate handles, and separate mod_paths inside them.
  // With one shared default object, a change to one mod would show up in the other.
  EXPECT_NE(cat.mods[0], cat.mods[2]);
  const auto first = cat.mods[0]->copy();
  const auto third = cat.mods[2]->copy();
  EXPECT_NE(first.mod_paths, third.mod_paths);
  EXPECT_TRUE(first.mod_paths->copy().empty());
  const auto second = cat.mods[1]->copy();
  // The empty path is kept as an element, and repeated entries in meta.paths stay as well.
  EXPECT_EQ(second.mod_paths->copy(), (std::vector<std::filesystem::path>{"a/b", ""}));
  EXPECT_EQ(second.meta.discord_approval_url, "u");
  EXPECT_EQ(second.meta.paths, (std::vector<std::string>{"x", "x"}));
  EXPECT_FALSE(first.meta.discord_approval_url.has_value());
  EXPECT_TRUE(got->categories[1].second.empty());

  // The pairs must have exactly two parts and carry no name, and errors deep inside a mod fail the
  // whole read.
  for (const char* bad : {"(categories: [(\"g\")])", "(categories: [(\"g\", [], 1)])", "(categories: [X(\"g\", [])])",
                          "(categories: [(\"g\", [\"m\"])])", "(index_hash: 5)",
                          "(categories: [(\"g\", [(mods: [\"m\"])])])", "(categories: [(\"g\", [(enabled: \"yes\")])])",
                          "(categories: [(\"g\", [(mods: [(meta: (preview_images: [1]))])])])",
                          "(filter_text: \"\", filter_text: \"\")"}) {
    EXPECT_FALSE(read_record_text<mods::ModManagerInfo>(bad).has_value()) << bad;
  }
  // Writing None gives the same result as leaving the field out.
  auto none_url = read_record_text<mods::IndexModInfo>("(discord_approval_url: None)").value();
  EXPECT_FALSE(none_url.discord_approval_url.has_value());
}

TEST(LegacyDockLayout, PlainAndUnwrappedForms) {
  // Used for all rectangles in the plain form below. It mixes whole and fractional numbers, which
  // must both read as floats.
  const char* rect = "(min: (x: 0, y: 0), max: (x: 10, y: 5.5))";
  const std::string leaf = std::string("(rect: ") + rect + ", viewport: " + rect +
                           ", tabs: [Overview, Charts(4)], active: (1), scroll: 0.0, collapsed: false)";
  // The count of -1 checks that the field is signed.
  const std::string split =
      std::string("(rect: ") + rect + ", fraction: 0.25, fully_collapsed: false, " + "collapsed_leaf_count: -1)";
  // Three surfaces: a tree in Main, an Empty one, and a Window made of a tree and its window
  // state. The nodes form a flat list with the split at index 0 and its leaves at 1 and 2, so
  // focused_node 1 is the first leaf. Its active index 1 selects Charts(4).
  const std::string text = "DockLayout(surfaces: [Main(Tree(nodes: [Vertical(" + split + "), Leaf(" + leaf +
                           "), Leaf(" + leaf +
                           ")], focused_node: Some(NodeIndex(1)), collapsed: false, collapsed_leaf_count: 0)), Empty, "
                           "Window((nodes: [Leaf(" +
                           leaf +
                           ")], collapsed: true, collapsed_leaf_count: 2147483647), "
                           "(dragged: false, new: true, minimized: false, screen_rect: Some(" +
                           rect +
                           "), next_size: None))], "
                           "focused_surface: Some((2)))";
  auto got = read_text(text, read_legacy_stats_dock_layout);
  ASSERT_TRUE(got.has_value()) << got.error().to_string();
  ASSERT_EQ(got->surfaces.size(), 3u);
  EXPECT_TRUE(state::dock::is_consistent(*got));
  const auto& main = got->surfaces[0].tree;
  EXPECT_EQ(main.nodes[0].split.collapsed_leaf_count, -1);
  EXPECT_EQ(main.nodes[1].leaf.tabs[1], st::StatsSubTab::charts(4));
  EXPECT_EQ(main.nodes[1].leaf.active.value, 1u);
  EXPECT_EQ(main.focused_node->value, 1u);
  EXPECT_EQ(got->surfaces[2].window.screen_rect->max.y, 5.5f);
  EXPECT_EQ(got->focused_surface->value, 2u);

  // The same layout with the extensions that leave out wrappers.
  const std::string unwrapped =
      "#![enable(unwrap_newtypes, unwrap_variant_newtypes, implicit_some)]\n"
      "(surfaces: [Main(nodes: [Vertical(rect: " +
      std::string(rect) + ", fraction: 0.25, fully_collapsed: false, collapsed_leaf_count: -1), Leaf(rect: " + rect +
      ", viewport: " + rect +
      ", tabs: [Overview, Charts(4)], active: 1, scroll: 0.0, collapsed: false), Leaf(rect: " + rect +
      ", viewport: " + rect +
      ", tabs: [Overview, Charts(4)], active: 1, scroll: 0.0, collapsed: false)], focused_node: 1, "
      "collapsed: false, collapsed_leaf_count: 0), Empty, Window((nodes: [Leaf(rect: " +
      rect + ", viewport: " + rect +
      ", tabs: [Overview, Charts(4)], active: 1, scroll: 0.0, collapsed: false)], collapsed: true, "
      "collapsed_leaf_count: 2147483647), (dragged: false, new: true, minimized: false, screen_rect: Some(min: "
      "(x: 0, y: 0), max: (x: 10, y: 5.5)), next_size: None))], focused_surface: 2)";
  // Single-value variants lose their inner parentheses, and indexes such as active are bare
  // numbers. focused_node: 1 leaves out two wrappers at once, Some and NodeIndex. Window holds two
  // values, so its parts keep their own parentheses.
  auto same = read_text(unwrapped, read_legacy_stats_dock_layout);
  ASSERT_TRUE(same.has_value()) << same.error().to_string();
  // The extensions change only the spelling, so both texts must give equal layouts.
  EXPECT_EQ(*same, *got);

  // Inconsistent layouts read; their users check them.
  auto odd = read_text("(surfaces: [])", read_legacy_stats_dock_layout);
  ASSERT_TRUE(odd.has_value());
  EXPECT_FALSE(state::dock::is_consistent(*odd));
  // Cuts the leaf text before its active field and finishes it with index 7, although the leaf has
  // two tabs. It must read without an error and then be found inconsistent.
  auto far = read_text("(surfaces: [Main((nodes: [Leaf(" + leaf.substr(0, leaf.find("active")) +
                           "active: (7), scroll: 0, collapsed: false))], collapsed: false, collapsed_leaf_count: 0))])",
                       read_legacy_stats_dock_layout);
  ASSERT_TRUE(far.has_value()) << far.error().to_string();
  EXPECT_FALSE(state::dock::is_consistent(*far));
  EXPECT_TRUE(state::dock::is_consistent(state::dock::new_layout(std::vector{st::StatsSubTab::overview()})));

  struct Bad {
    std::string text;
    testing::ExpectedError want;
  };
  // Nested records are checked while they are read: a Rect without max is reported before the
  // fields missing from the Leaf around it. 2147483648 is one past the largest 32-bit signed
  // value, and a surface index cannot be negative.
  const Bad bad[] = {
      {"(surfaces: [Window((nodes: [], collapsed: false, collapsed_leaf_count: 0))])", {K::ExpectedValue}},
      {"(surfaces: [Main((nodes: [], collapsed_leaf_count: 0))])", {K::MissingField, {"collapsed", "Tree"}}},
      {"(surfaces: [Main((nodes: [], collapsed: false, collapsed_leaf_count: 2147483648))])", {K::IntegerOutOfRange}},
      {"(surfaces: [Main((nodes: [Leaf((rect: (min: (x: 0, y: 0)), viewport: ()))], collapsed: false, "
       "collapsed_leaf_count: 0))])",
       {K::MissingField, {"max", "Rect"}}},
      {"(surfaces: [Main((nodes: [Leaf((rect: (min: (x: 0), max: (x: 0, y: 0))))], collapsed: false, "
       "collapsed_leaf_count: 0))])",
       {K::MissingField, {"y", "Pos2"}}},
      {"(surfaces: [Floating])", {K::UnknownVariant, {"Floating", "Empty", "Main", "Window"}}},
      {"(focused_surface: None)", {K::MissingField, {"surfaces", "DockLayout"}}},
      {"(surfaces: [Main((nodes: [], collapsed: false, collapsed_leaf_count: 0))], focused_surface: Some((-1)))",
       {K::IntegerOutOfRange}},
  };
  for (const auto& b : bad) EXPECT_TRUE(fails_with(read_text(b.text, read_legacy_stats_dock_layout), b.want)) << b.text;
}

TEST(LegacyReplaySort, VariantsAndColumns) {
  using quillhaven_config::settings::ReplaySort;
  using quillhaven_config::settings::SortOrder;
  using SortColumn = quillhaven_config::settings::ReplaySortColumn;
  auto got = read_text("Desc(Kills)", read_legacy_replay_sort);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, (ReplaySort{SortOrder::Desc, SortColumn::Kills}));
  // Blanks around the parentheses and a trailing comma are allowed.
  EXPECT_EQ(read_text("Asc ( PersonalRating , )", read_legacy_replay_sort).value().column, SortColumn::PersonalRating);
  auto unknown = read_text("Asc(Unknown)", read_legacy_replay_sort);
  // Only the first names are given: the rejected one, then the first accepted one. fails_with
  // matches these against the start of the longer list in the error.
  ASSERT_TRUE(fails_with(unknown, {K::UnknownVariant, {"Unknown", "Name"}}));
  // The rejected name plus 20 accepted column names. Adding a column to the reader means raising
  // this number.
  EXPECT_EQ(unknown.error().names.size(), 21u);
  // A direction without a column is incomplete, and no default column is filled in.
  EXPECT_FALSE(read_text("Asc", read_legacy_replay_sort).has_value());
  EXPECT_TRUE(fails_with(read_text("Up(Kills)", read_legacy_replay_sort), {K::UnknownVariant, {"Up", "Asc", "Desc"}}));
}

}  // namespace
}  // namespace quillhaven::db::migrate_ron
