// The battle view's header: result, rating, the manual Discord post and its status, the renderer request,
// the results JSON entries, and a sample battle's whole view drawn headless.
#include "quillhaven/ui/inspector/results_table/battle_view.hpp"

#include "krev_battle_world/report/battle_report.hpp"
#include "quillhaven/state/tab_state/tab_state.hpp"
#include "quillhaven/task/replay_parser/registry_session.hpp"
#include "quillhaven/task/report_rows/skill_remarks.hpp"
#include "quillhaven/ui/inspector/results_table/cell_lines.hpp"
#include "quillhaven/ui/inspector/results_table/results_json.hpp"
#include "quillhaven_i18n/translations.hpp"

#include "../../../support/cjk_glyphs.hpp"
#include "../../../support/drawn_text.hpp"
#include "../../../support/headless_imgui.hpp"
#include "../../../support/locale_scope.hpp"
#include "../../../support/reachable.hpp"
#include "../../../task/replay_parser/sample_build.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <sys/stat.h>
#include <unistd.h>

namespace quillhaven::ui::inspector::results_table {
namespace {

namespace fs = std::filesystem;
using task::replay_parser::BattleDisplayReport;
using task::replay_parser::ExpectedValuesData;

// Kept out of line: inlined, GCC 12 mistakes the error alternative's string for a stack object.
[[gnu::noinline]] std::shared_ptr<const ExpectedValuesData> expected_values() {
  // Only ship 123 has values here. The tests use 456 for a ship without any, and the enemy's 999
  // is missing as well.
  auto parsed = ExpectedValuesData::from_json(
      R"({"time": 1, "data": {"123": {"average_damage_dealt": 40000, "average_frags": 1, "win_rate": 50}}})");
  if (!parsed) return nullptr;
  return std::make_shared<const ExpectedValuesData>(std::move(*parsed));
}

// The enemy entry comes first on purpose: code that simply took the first vehicle would look up
// ship 999 and find no expected values.
krev_replays::ReplayMeta meta_with_self(std::uint64_t ship) {
  krev_replays::ReplayMeta meta;
  meta.vehicles.push_back({"Enemy", 999, 2, 2});
  meta.vehicles.push_back({"Self", ship, 1, 0});
  return meta;
}

// The recording player is always row 1, behind an enemy row without damage or kills. The tests
// below index player_rows[1] and rely on that order.
BattleDisplayReport report_with_self(std::uint64_t damage, std::uint64_t kills) {
  BattleDisplayReport report;
  task::replay_parser::PlayerRow enemy;
  enemy.relation = 2;
  task::replay_parser::PlayerRow self;
  self.relation = 0;
  self.damage = damage;
  self.kills = kills;
  report.player_rows = {enemy, self};
  return report;
}

TEST(BattleHeader, ResultPrefersTheBattleReport) {
  krev_battle_world::report::BattleReport report;
  BattleDisplayReport display;
  display.results.outcome = krev_battle_world::report::BattleOutcome::Defeat;
  // The results are numbers: 0 for victory, 1 for defeat. The battle report has no outcome yet, so
  // the display report's defeat is used.
  EXPECT_EQ(battle_result(report, &display), 1);  // only the display report knows
  report.outcome = krev_battle_world::report::BattleOutcome::Victory;
  // Both reports now have an outcome and they disagree; the battle report's victory wins over the
  // display report's defeat.
  EXPECT_EQ(battle_result(report, &display), 0);
  report.outcome.reset();
  // No outcome in the one and no display report at all gives no result, which differs from result
  // 0.
  EXPECT_EQ(battle_result(report, nullptr), std::nullopt);

  EXPECT_EQ(result_label(0, true)->key, "ui.replay.results.victory");
  EXPECT_EQ(result_label(1, false)->colour, (Rgba{96, 17, 24}));
  EXPECT_EQ(result_label(2, true)->colour, (Rgba{233, 229, 221}));
  // A number outside the known results gives no label, so a caller has to handle the empty case
  // before reading a key or colour.
  EXPECT_EQ(result_label(255, true), std::nullopt);
}

TEST(BattleHeader, RecordingPlayersRating) {
  const auto values = expected_values();
  ASSERT_TRUE(values);
  const ExpectedValuesData& expected = *values;
  const auto meta = meta_with_self(123);
  BattleDisplayReport display = report_with_self(80000, 2);
  // One battle with 80000 damage against an expected 40000, 2 kills against 1, and a win because
  // the result is 0. The same call with result 1 keeps damage and kills but counts no win, so its
  // text must differ.
  const auto win = recording_player_rating(meta, 0, &display, &expected);
  ASSERT_TRUE(win);
  EXPECT_TRUE(win->text.starts_with("PR: "));
  const auto loss = recording_player_rating(meta, 1, &display, &expected);
  ASSERT_TRUE(loss);
  EXPECT_NE(win->text, loss->text);  // a defeat counts no win
  // Rebuilds the text from the same rating function with the totals written out: ship 123, 80000
  // damage, 2 kills, one battle, one win. This pins the numbers passed in and the "PR: value
  // (band)" wording, but not the formula itself.
  EXPECT_EQ(win->text,
            "PR: " +
                whole_number_text(ExpectedValuesData::rating(
                                      &expected, std::array{krev_replay_insights::expected_values::ShipBattleTotals{
                                                     123, 80000, 2, 1, 1}})
                                      ->value) +
                " (" + std::string(band_name(win->band)) + ")");

  // From here each call takes away one input: the ship's expected values, the result, the display
  // report, the value table, and last the list of vehicles. Any one of them missing gives no
  // rating, not a rating of zero.
  EXPECT_EQ(recording_player_rating(meta_with_self(456), 0, &display, &expected), std::nullopt);  // no values
  EXPECT_EQ(recording_player_rating(meta, std::nullopt, &display, &expected), std::nullopt);      // no result
  EXPECT_EQ(recording_player_rating(meta, 0, nullptr, &expected), std::nullopt);
  EXPECT_EQ(recording_player_rating(meta, 0, &display, nullptr), std::nullopt);
  EXPECT_EQ(recording_player_rating(krev_replays::ReplayMeta{}, 0, &display, &expected), std::nullopt);

  // Hidden own values hide the rating too, unless hidden values are shown.
  display.player_rows[1].values_hidden = true;
  EXPECT_EQ(recording_player_rating(meta, 0, &display, &expected), std::nullopt);
  display.debug_mode = true;
  EXPECT_TRUE(recording_player_rating(meta, 0, &display, &expected));
}

TEST(BattleHeader, HidingOwnValuesReachesTheRecordingPlayersRow) {
  BattleDisplayReport display = report_with_self(80000, 2);
  // The last flag says whether the box was changed in this frame, and the middle one is its new
  // value. With the last flag false the value true is ignored and the row stays as it was.
  apply_header_outcome(display, {true, true, false});
  EXPECT_FALSE(display.player_rows[1].values_hidden);  // unchanged box: nothing written
  apply_header_outcome(display, {true, true, true});
  EXPECT_TRUE(display.player_rows[1].values_hidden);
  // Only the recording player's row is written; the enemy row keeps its own flag.
  EXPECT_FALSE(display.player_rows[0].values_hidden);
  apply_header_outcome(display, {true, false, true});
  EXPECT_FALSE(display.player_rows[1].values_hidden);
}

TEST(BattleHeader, DiscordButtonAndStatus) {
  using Status = state::discord_status::DiscordPostStatus;
  using quillhaven_i18n::Worded;
  // A kept failure is worded at each draw: the row follows a change of language, the server's words stay.
  const Status partly{Status::Failed{
      Worded::of("ui.discord.posted_partly",
                 {{"errors", Worded::of("ui.discord.video_status", {{"status", "413 Payload Too Large"}})}})}};
  // The locale is shared by the whole process, so the test sets it before comparing texts and sets
  // English again further down.
  quillhaven_i18n::set_current_locale("fr");
  // The arguments are the webhook link, whether the build's game data is there, and the last
  // post's status. The missing link is reported even though the data is present.
  const DiscordButton no_hook = discord_button("", true, std::nullopt);
  EXPECT_FALSE(no_hook.enabled);
  EXPECT_EQ(no_hook.hover, "Aucun lien webhook Discord réglé (Paramètres > Envoi automatique Discord)");
  EXPECT_EQ(discord_button("https://hook", true, std::nullopt),
            (DiscordButton{true, "Rend la vidéo à la vitesse réglée et poste la vidéo + le tableau des stats"}));
  EXPECT_EQ(discord_button("https://hook", false, std::nullopt),
            (DiscordButton{false, "Données de jeu de cette version absentes"}));
  // A post under way disables the button, so a second click cannot start another; once posted, it
  // can be pressed again.
  EXPECT_FALSE(discord_button("https://hook", true, Status{Status::InProgress{}}).enabled);
  EXPECT_TRUE(discord_button("https://hook", true, Status{Status::Posted{}}).enabled);

  // Without a status there is no line at all, so nothing is drawn where no post was tried.
  EXPECT_EQ(discord_status_line(std::nullopt, "", true), std::nullopt);
  const auto sending = discord_status_line(Status{Status::InProgress{}}, "", true);
  EXPECT_EQ(sending->text, "Discord : envoi en cours...");
  // Only a running post asks for another frame soon, because its status can change without any
  // input from the user.
  EXPECT_TRUE(sending->repaint_soon);
  EXPECT_EQ(discord_status_line(Status{Status::Posted{}}, "", true)->text, "Discord : posté");
  // Text from outside has no translation key, so "x" comes back unchanged in each language while
  // the words around it are translated.
  const Status x{Status::Failed{Worded::outside("x")}};
  const auto failed = discord_status_line(x, "", true);
  EXPECT_EQ(*failed, (DiscordStatusLine{"Discord : erreur", Rgba{242, 114, 124}, "x", false}));
  EXPECT_EQ(discord_status_line(x, "", false)->colour, (Rgba{168, 31, 42}));
  EXPECT_EQ(discord_status_line(partly, "", true)->hover,
            "posté en partie : statut Discord 413 Payload Too Large (vidéo trop lourde ?)");

  // The same texts in English, the journeys' language.
  quillhaven_i18n::set_current_locale("en");
  EXPECT_EQ(discord_button("", true, std::nullopt).hover, "No Discord webhook link set (Settings > Discord auto-post)");
  EXPECT_EQ(discord_status_line(Status{Status::InProgress{}}, "", true)->text, "Discord: sending...");
  EXPECT_EQ(discord_status_line(Status{Status::Posted{}}, "", true)->text, "Discord: posted");
  EXPECT_EQ(discord_status_line(x, "", true)->text, "Discord: error");
  // The same status object as in the French part, built before the language changed. It must read
  // in English now, which works because it keeps keys and placeholders and not a finished
  // sentence.
  EXPECT_EQ(discord_status_line(partly, "", true)->hover,
            "posted in part: Discord status 413 Payload Too Large (video too large?)");

  // The webhook address is a credential: a failure text that quotes it does not show it.
  const std::string hook = "https://discord.example/api/webhooks/123/secret-token";
  const auto leaked =
      discord_status_line(Status{Status::Failed{Worded::outside("POST " + hook + " failed: 404")}}, hook, true);
  ASSERT_TRUE(leaked->hover);
  // Checked as a pair: dropping the whole message would also hide the token, but the 404 must
  // survive so that the user still learns why the post failed.
  EXPECT_EQ(leaked->hover->find("secret-token"), std::string::npos);
  EXPECT_NE(leaked->hover->find("404"), std::string::npos);
}

TEST(BattleHeader, PostKeyAndRendererTitle) {
  krev_battle_world::report::BattleReport report;
  report.arena_id = 4242;
  EXPECT_EQ(discord_post_key(&report, fs::path("/r/20240101_120000_ship.krevreplay")), "4242");
  // Without a battle report the key is the file name with its extension, and the folder is left
  // out.
  EXPECT_EQ(discord_post_key(nullptr, fs::path("/r/20240101_120000_ship.krevreplay")),
            "20240101_120000_ship.krevreplay");
  // The automatic post's keys: an id from 2^63 up is negative, a path that names no file gives none.
  report.arena_id = 0xFFFFFFFFFFFFFFFE;
  // Read as a signed 64-bit number, 0xFFFFFFFFFFFFFFFE is 2^64 - 2 - 2^64, which is -2.
  EXPECT_EQ(discord_post_key(&report, fs::path("/r/a.krevreplay")), "-2");
  EXPECT_EQ(discord_post_key(nullptr, fs::path("/r/..")), "");
  EXPECT_EQ(discord_post_key(nullptr, std::nullopt), "");
  krev_replays::ReplayMeta meta;
  meta.playerName = "Alpha";
  // The title uses the file's stem, so ".krevreplay" is gone. Without a path the last part is
  // dropped together with its dash.
  EXPECT_EQ(renderer_title(meta, "Ocean", fs::path("/r/a.krevreplay")), "Alpha - Ocean - a");
  EXPECT_EQ(renderer_title(meta, "Ocean", std::nullopt), "Alpha - Ocean");
}

// Gives each test a new empty folder and removes it with everything inside afterwards, so folders
// made by one test are not found by the next.
class TempRoot : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "qh-results-table-XXXXXX").string();
    // mkdtemp replaces the XXXXXX inside the string it is given, which is why the root is taken
    // from the pattern only after this call.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root = pattern;
  }
  void TearDown() override { fs::remove_all(root); }
  fs::path root;
};

TEST_F(TempRoot, DiscordFolderIsTheUsersOwn) {
  // The order of choice is the video folder, then the export folder, then a private folder under
  // the given root. The first one that is set wins, and nothing has to exist on disk for it.
  EXPECT_EQ(discord_output_folder("/videos", "/exports", root), fs::path("/videos"));
  EXPECT_EQ(discord_output_folder("", "/exports", root), fs::path("/exports"));

  const auto own = discord_output_folder("", "", root);
  ASSERT_TRUE(own);
  EXPECT_EQ(own->parent_path(), root);
  struct stat info {};
  // lstat looks at the entry itself where stat would follow a link. The mask keeps only the
  // permission bits, and 0700 leaves access to the owner alone.
  ASSERT_EQ(::lstat(own->c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_EQ(discord_output_folder("", "", root), own);  // found again

  // A link planted in its place is never followed: a fresh private folder is made instead.
  fs::remove(*own);
  fs::create_directory(root / "elsewhere");
  // The link leads to a real directory, so a check that followed links would accept it as the
  // existing folder.
  fs::create_directory_symlink(root / "elsewhere", *own);
  const auto other = discord_output_folder("", "", root);
  ASSERT_TRUE(other);
  EXPECT_NE(*other, *own);
  EXPECT_FALSE(fs::is_symlink(*other));
  ASSERT_EQ(::lstat(other->c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(ResultsJson, RawIsReindentedAndMappedIsSerialised) {
  const std::string raw = R"({"a":[1,2],"b":{"c":null}})";
  ResultsJsonInputs inputs;
  inputs.has_results = true;
  inputs.raw_results = &raw;
  const auto viewer = raw_results_viewer(inputs);
  ASSERT_TRUE(viewer);
  EXPECT_EQ(viewer->title, "results_raw.json");
  EXPECT_EQ(viewer->extension, ".json");
  // The text is laid out again with two spaces per level; the null and the order of keys come
  // through unchanged.
  EXPECT_EQ(viewer->text, "{\n  \"a\": [\n    1,\n    2\n  ],\n  \"b\": {\n    \"c\": null\n  }\n}");
  // The mapped entry depends on its own input, so having raw results alone does not open it.
  EXPECT_EQ(mapped_results_viewer(inputs), std::nullopt);

  // "z" is put in before "a" and must stay in front: the value keeps the order of insertion where
  // a sorted map would swap the two.
  const task::replay_parser::JsonValue named = {{"z", 1}, {"a", 2}};
  inputs.named_results = &named;
  EXPECT_EQ(mapped_results_viewer(inputs)->text, "{\n  \"z\": 1,\n  \"a\": 2\n}");
  EXPECT_EQ(mapped_results_viewer(inputs)->title, "results_mapped.json");
}

TEST(ResultsJson, BadOrDeepTextOpensNothing) {
  EXPECT_EQ(indented_results("{oops"), std::nullopt);
  // Text nested 600 deep is refused and 500 is accepted, so the limit lies between. Both texts
  // have balanced brackets, which makes depth the only reason for the refusal.
  EXPECT_EQ(indented_results(std::string(600, '[') + std::string(600, ']')), std::nullopt);
  EXPECT_TRUE(indented_results(std::string(500, '[') + std::string(500, ']')));
  // The second string also holds an escaped quote. A scan that took it for the end of the string
  // would count the braces after it as nesting.
  EXPECT_TRUE(indented_results(R"(["[[[[", "\"{{{"])"));  // brackets inside strings do not count
}

TEST(ResultsJson, EntriesDisabledWithoutResults) {
  qh_test::HeadlessImGui gui;
  int opened = 0;
  const std::string raw = "[1]";
  ResultsJsonInputs inputs;
  // The raw text is present from the start while has_results is still false, so the first click
  // shows that the flag alone disables the entry.
  inputs.raw_results = &raw;
  inputs.open_viewer = [&opened](panels::FileViewerEntry) { ++opened; };
  ImVec2 button;
  const auto draw = [&] {
    qh_test::in_plain_window([&] {
      button = ImGui::GetCursorScreenPos();
      battle_results_json_entries(inputs);
    });
  };
  // This frame fills in the button's position, which the click below needs. The position is the
  // cursor just before the entries, so five points in from it lies on the first one.
  gui.frame(draw);
  gui.click(draw, ImVec2(button.x + 5, button.y + 5));
  EXPECT_EQ(opened, 0);
  inputs.has_results = true;
  gui.click(draw, ImVec2(button.x + 5, button.y + 5));
  EXPECT_EQ(opened, 1);
}

// Each test gets its own parsed sample battle, and the view's outside calls are routed into
// members of the fixture. A test sets status before drawing, then reads seen_key and repaint to
// learn what the view asked for. A failed parse in SetUp is fatal, so the test body does not run
// on a half-built replay.
class SampleBattleView : public ::testing::Test {
 protected:
  struct FakeHullforge : state::tab_state::HullforgeClient {};

  void SetUp() override {
    quillhaven_i18n::set_current_locale("en");
    state = state::tab_state::TabState::create([] { return std::make_shared<FakeHullforge>(); });
    replay = task::replay_parser::testing::open_sample(0);
    const task::replay_parser::RegistryReportSession session(task::replay_parser::testing::sample_registry(), nullptr,
                                                             false);
    ASSERT_TRUE(task::replay_parser::parse_and_build_report(*replay, task::replay_parser::testing::sample_build_text(),
                                                            session));
  }

  // The returned context refers to the fixture's state and memory, and its callbacks capture the
  // fixture, so it must not outlive the test.
  BattleViewContext context() {
    BattleViewContext out{*state, memory, replay, 0, table_inputs(*state), {}, {}, {}};
    out.ports.post_status = [this](std::string_view key) {
      seen_key = std::string(key);
      return status;
    };
    out.ports.repaint_after = [this](float seconds) { repaint = seconds; };
    return out;
  }

  // One frame's drawing of the battle in a 1200 x 760 window.
  auto battle_frame(BattleViewContext& view) {
    return [this, &view] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(1200, 760));
      ImGui::Begin("battle", nullptr, ImGuiWindowFlags_NoDecoration);
      std::unique_lock lock(replay->lock);
      show_battle_view(view, *replay);
      ImGui::End();
    };
  }

  void draw(BattleViewContext& view) { gui.frame(battle_frame(view)); }

  // Declared first and therefore destroyed last, so the ImGui context is still there while the
  // other members go away.
  qh_test::HeadlessImGui gui;
  std::unique_ptr<state::tab_state::TabState> state;
  state::ui_memory::UiMemory memory;
  task::replay_parser::SharedReplay replay;
  std::optional<state::discord_status::DiscordPostStatus> status;
  std::string seen_key;
  std::optional<float> repaint;
};

TEST_F(SampleBattleView, DrawsAndSortsOnTheFirstFrame) {
  auto view = context();
  draw(view);
  EXPECT_TRUE(replay->display_report->initial_sort_done);
  // The post status is asked for under the battle's arena id, the key that discord_post_key gives
  // when there is a report.
  EXPECT_EQ(seen_key, std::to_string(replay->battle_report->arena_id));
  EXPECT_FALSE(repaint);
}

// Each captain the recorder saw shows its points and skills in the remark's colour, and its remark on hover.
TEST_F(SampleBattleView, SkillsCellsShowTheirLabelColourAndRemark) {
  auto& rows = replay->display_report->player_rows;
  // The skills are drawn only for rows with build info and a relation below 2, so the test picks
  // its captain by the same condition that its loop uses later.
  const auto shown_row =
      std::ranges::find_if(rows, [](const auto& row) { return row.has_build_info && row.relation < 2; });
  ASSERT_NE(shown_row, rows.end()) << "the sample battle shows a captain";
  // The sample's captains have no skills; one gets a remark the way the row builder makes it.
  const std::vector<dovuzeruro::game_params::CrewSkillEntry> learned = {{"DetectionAlert", {}, {}, 0, 2, true}};
  const auto remarks = task::report_rows::captain_skill_remarks(14, 5, 4, 1, learned);
  shown_row->skill_points_allocated = 14;
  shown_row->num_skills = 5;
  shown_row->skills_summary_text = remarks.label;
  shown_row->remark_level = remarks.points_class;
  shown_row->skill_warning_text = remarks.remark;

  auto view = context();
  view.table.cell_ui = [&view](CellContext& cell) {
    player_cell_main_line(cell, view.table.cells, view.table.translate);
  };
  draw(view);
  const ImVec4 bg = ImGui::GetStyleColorVec4(ImGuiCol_WindowBg);
  // Weighs red, green and blue by how bright they look and calls the theme dark below one half.
  // remark_colour needs this to choose between its two sets of colours.
  const bool dark = (bg.x * 0.2126F + bg.y * 0.7152F + bg.z * 0.0722F) < 0.5F;
  for (const auto& row : rows) {
    if (!row.has_build_info || row.relation >= 2) continue;
    // The column may be too narrow for the whole label; its start is always in view.
    const std::string tail = std::to_string(row.skill_points_allocated) + "pts";
    const auto colour = qh_test::drawn_text_colour(tail);
    ASSERT_TRUE(colour) << row.player_name << " " << tail;
    const auto want = remark_colour(row.remark_level, dark);
    EXPECT_EQ(*colour, IM_COL32(want.r, want.g, want.b, want.a)) << row.player_name;
  }

  // Checked before the pointer moves, so that finding the remark later shows that hovering brought
  // it up.
  EXPECT_FALSE(qh_test::drawn_text_start("Player has IFA"));
  const auto centre = qh_test::drawn_text_centre("14pts");
  ASSERT_TRUE(centre);
  const auto frame = battle_frame(view);
  // Repeated frames let ImGui first notice the hovered cell, then measure the tooltip, then draw
  // it.
  for (int i = 0; i < 3; ++i) gui.frame(frame, *centre);
  EXPECT_TRUE(qh_test::drawn_text_start("Player has IFA"));
}

// A skills label longer than its column, as German, Russian and Japanese make it, ends in an ellipsis after its
// longest start that fits, and shows whole, with its remark, on hover.
TEST_F(SampleBattleView, ACutSkillsLabelEndsInAnEllipsisAndShowsWholeOnHover) {
  auto& rows = replay->display_report->player_rows;
  const auto captain =
      std::ranges::find_if(rows, [](const auto& row) { return row.has_build_info && row.relation < 2; });
  ASSERT_NE(captain, rows.end()) << "the sample battle shows a captain";
  // Drawing sorts the rows: the captain's is found again by name.
  const std::string name = captain->player_name;
  const char* const locales[] = {"en", "de", "ru", "ja"};
  // The cell's label as the row builder words it, twice: longer than the column in the test font.
  const auto label = [] {
    const std::string skills =
        quillhaven_i18n::fill_placeholders(quillhaven_i18n::text("ui.replay.skills.many"), {{"count", "5"}});
    const std::string once = quillhaven_i18n::fill_placeholders(quillhaven_i18n::text("ui.replay.skills.points"),
                                                                {{"points", "14"}, {"skills", skills}});
    return once + " " + once;
  };
  std::vector<std::string> labels;
  for (const char* locale : locales) {
    const qh_test::LocaleScope scope(locale);
    // The labels for all four languages are made before anything is drawn, as the font needs their
    // glyphs merged in first. Each is worded while its locale is set.
    labels.push_back(label());
  }
  ASSERT_TRUE(qh_test::merge_cjk_glyphs(labels)) << "fonts-wqy-microhei";
  for (std::size_t l = 0; l < labels.size(); ++l) {
    SCOPED_TRACE(locales[l]);
    const qh_test::LocaleScope scope(locales[l]);
    const std::string& whole = labels[l];
    // Looked up by name on each pass, since drawing the last language may have moved the row.
    auto shown_row = std::ranges::find(rows, name, &task::replay_parser::PlayerRow::player_name);
    ASSERT_NE(shown_row, rows.end());
    shown_row->skills_summary_text = whole;
    shown_row->remark_level = 2;
    shown_row->skill_warning_text = "Player has IFA";

    auto view = context();
    view.table.cell_ui = [&view](CellContext& cell) {
      player_cell_main_line(cell, view.table.cells, view.table.translate);
    };
    gui.move_mouse(-100, -100);  // no tooltip of the language before
    draw(view);
    draw(view);
    // A guard for the test itself: if the whole label fitted, there would be no ellipsis to look
    // for.
    ASSERT_FALSE(qh_test::drawn_text_start(whole)) << "the label is too long for its column";
    // The longest start of whole characters drawn with the ellipsis after it.
    std::optional<ImVec2> cut;
    // Tries shorter and shorter starts and stops at the first one drawn with "..." after it, which
    // is the longest. Starting at size() is allowed, as a string's element there is a null
    // character.
    for (std::size_t end = whole.size(); end > 0 && !cut; --end) {
      // Skips cuts that would split a character. UTF-8 continuation bytes have the form 10xxxxxx:
      // "é" is C3 A9, and A9 & C0 is 80, so no cut is tried between the two bytes.
      if ((static_cast<unsigned char>(whole[end]) & 0xC0U) == 0x80U) continue;
      std::string start = whole.substr(0, end);
      while (!start.empty() && start.back() == ' ') start.pop_back();
      if (!start.empty()) cut = qh_test::drawn_text_centre(start + "...");
    }
    ASSERT_TRUE(cut) << "a cut label ends in an ellipsis";
    const auto frame = battle_frame(view);
    // The pointer rests on the cut label itself, so the tooltip found next belongs to this cell.
    for (int i = 0; i < 3; ++i) gui.frame(frame, *cut);
    EXPECT_TRUE(qh_test::drawn_text_start(whole)) << "the tooltip holds the whole label";
    EXPECT_TRUE(qh_test::drawn_text_start("Player has IFA")) << "and the remark after it";
  }
}

// The header and the summary line wrap in a narrow tab: every entry is drawn whole inside it, in English and in
// German's longer words; a wide tab keeps the header on one line.
TEST_F(SampleBattleView, TheHeaderAndSummaryKeepEveryEntryInReachAtEachWidth) {
  if (!replay->path) replay->path = fs::path("/replays/sample.krevreplay");
  auto view = context();
  view.ports.game_data_loaded = true;
  const std::string map = replay->battle_report->map_name;
  for (const char* locale : {"en", "de"}) {
    quillhaven_i18n::set_current_locale(locale);
    // Looks the word up in the current locale, so the list of entries has to be built after the
    // locale is set, once for each language.
    const auto word = [](const char* key) { return std::string(quillhaven_i18n::text(key)); };
    const std::vector<std::string> entries{word("ui.replay.actions"), word("ui.replay.chat"),
                                           word("ui.discord.post_replay"), word("ui.replay.render"), map};
    for (const float width : qh_test::kToolbarWidths) {
      SCOPED_TRACE(std::string(locale) + " " + std::to_string(width));
      const auto body = qh_test::in_window_sized(width, 700, [&] {
        std::unique_lock lock(replay->lock);
        show_battle_view(view, *replay);
      });
      gui.frame(body);
      // A second frame at the same width, because ImGui lays out some things from sizes measured
      // in the frame before.
      gui.frame(body);
      qh_test::expect_drawn_within(entries, ImVec2(0, 0), ImVec2(qh_test::content_right(width), 700));
      if (width >= 1600.0F) {
        const auto actions = qh_test::drawn_text_box(entries[0]);
        // The first and fourth entries, actions and render, stand for the header's line; tops
        // within one point of each other mean that it did not wrap.
        const auto render = qh_test::drawn_text_box(entries[3]);
        ASSERT_TRUE(actions && render);
        EXPECT_NEAR(render->first.y, actions->first.y, 1.0F) << "one line in a wide tab";
      }
    }
  }
  // Puts the shared locale back, so later tests do not start in German.
  quillhaven_i18n::set_current_locale("en");
}

TEST_F(SampleBattleView, SendingPostRepaintsSoon) {
  // Set before the draw, because the status callback hands back whatever the member holds at that
  // moment.
  status = state::discord_status::DiscordPostStatus{state::discord_status::DiscordPostStatus::InProgress{}};
  auto view = context();
  draw(view);
  EXPECT_EQ(repaint, 0.5F);
}

TEST_F(SampleBattleView, NothingWithoutABattleReport) {
  // Without a battle report the view stops early: it neither asks for a post status nor sorts the
  // table, so the empty key and the unset flag both have to hold.
  replay->battle_report.reset();
  auto view = context();
  draw(view);
  EXPECT_TRUE(seen_key.empty());
  EXPECT_FALSE(replay->display_report->initial_sort_done);
}

}  // namespace
}  // namespace quillhaven::ui::inspector::results_table

namespace quillhaven::ui::inspector::results_table {
namespace {

TEST_F(SampleBattleView, RendererRequestNeedsTheBuildsGameData) {
  BattleViewPorts ports;
  // The ports have no game data callback yet, and no request is made without the build's data.
  // Once the callback is set, the same replay gives one.
  EXPECT_EQ(renderer_request(*replay, ports, replay, false), std::nullopt);
  ports.game_data = [](const krev_core::GameVersion&) {
    return std::optional(task::replay_parser::testing::sample_build());
  };
  // The "Map " prefix marks text that went through this callback, so the title shows that the
  // map's name was translated and not copied from the replay.
  ports.game_text = [](std::string_view name) { return "Map " + std::string(name); };
  const auto request = renderer_request(*replay, ports, replay, true);
  ASSERT_TRUE(request);
  const std::string stem = replay->path->stem().string();
  EXPECT_EQ(request->title, replay->file.meta.playerName + " - Map " + replay->file.meta.mapDisplayName + " - " + stem);
  EXPECT_TRUE(request->default_file_name.starts_with("2026-04-03_21-05-09")) << request->default_file_name;
  EXPECT_TRUE(request->debug_mode);
  // The request holds the replay weakly: it must be locked before use, and it does not keep a
  // closed replay alive.
  EXPECT_EQ(request->replay.lock(), replay);
  EXPECT_EQ(request->path, replay->path);
  EXPECT_TRUE(request->perspectives.empty());

  // The request is made under the replay's lock, so it carries the recordings merged into the replay.
  krev_replays::ReplayFile other;
  other.raw_meta = R"({"playerName":"Wren"})";
  other.packet_data = {1, 2, 3};
  replay->alt_perspectives.push_back(other);
  const auto merged = renderer_request(*replay, ports, replay, true);
  ASSERT_TRUE(merged);
  // Each merged recording becomes a pair of byte lists, its meta text first and its packets
  // second. The earlier request, made before the merge, had none.
  ASSERT_EQ(merged->perspectives.size(), 1U);
  EXPECT_EQ(std::string(merged->perspectives[0].first.begin(), merged->perspectives[0].first.end()), other.raw_meta);
  EXPECT_EQ(merged->perspectives[0].second, (std::vector<std::uint8_t>{1, 2, 3}));
  replay->alt_perspectives.clear();
}

TEST_F(SampleBattleView, DiscordVideoIsOneFileInTheOutputFolder) {
  std::string pattern = (fs::temp_directory_path() / "qh-discord-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path folder = pattern;
  // Replay text that names folders must not lead the video out of the output folder.
  auto report = std::make_shared<krev_battle_world::report::BattleReport>(*replay->battle_report);
  // Changes a copy and swaps it in, so the original report object is left as it was. The name
  // tries to climb two folders up and then into another one.
  report->map_name = "../../outside/Ocean";
  replay->battle_report = report;

  const DiscordPostSettings settings{folder.string(), "", 30, fs::temp_directory_path()};
  const auto build = task::replay_parser::testing::sample_build();
  const auto request = discord_post_request(*replay, "4242", "https://hook", build, settings);
  ASSERT_TRUE(request);
  // The parent must be exactly the output folder. If the map name's slashes had been kept, the
  // parent would be a deeper or outside path.
  EXPECT_EQ(request->video_path.parent_path(), folder);
  EXPECT_EQ(request->video_path.extension(), ".mp4");
  EXPECT_EQ(request->video_path.filename().string().find('/'), std::string::npos);
  EXPECT_EQ(request->key, "4242");
  EXPECT_EQ(request->webhook, "https://hook");
  EXPECT_EQ(request->replay_path, *replay->path);
  EXPECT_EQ(request->replay_file_name, replay->path->filename().string());
  // The speed comes straight from the settings' 30, and the key and webhook pass through unchanged
  // too.
  EXPECT_EQ(request->video_speed, 30u);
  EXPECT_TRUE(request->export_record);

  replay->display_report.reset();
  // The same call with the same settings now gives nothing, so the request depends on the display
  // report as well as on the battle report.
  EXPECT_EQ(discord_post_request(*replay, "4242", "https://hook", build, settings), std::nullopt);
  fs::remove_all(folder);
}

}  // namespace
}  // namespace quillhaven::ui::inspector::results_table
