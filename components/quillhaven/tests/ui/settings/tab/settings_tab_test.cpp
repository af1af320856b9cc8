// The settings tab drawn headless: inside the wired application for the first-start path, and on its own
// for the sections' rules.
#include "quillhaven/ui/settings/tab/settings_tab.hpp"

#include "../../../../src/ui/settings/tab/widgets.hpp"
#include "../../../support/answered_state.hpp"
#include "../../../support/cjk_glyphs.hpp"
#include "../../../support/drawn_text.hpp"
#include "../../../support/fake_gui.hpp"
#include "../../../support/headless_imgui.hpp"
#include "../../../support/locale_scope.hpp"
#include "../../../support/reachable.hpp"
#include "../../../support/sample_app.hpp"
#include "../../../support/slider_grabs.hpp"
#include "dovuzeruro/game_params/provider.hpp"
#include "krev_core/temp_dir.hpp"
#include "krev_data_mgr/builds.hpp"
#include "qh_test_log/capture.hpp"
#include "qh_test_paths/paths.hpp"
#include "quillhaven/app/list_rows/list_rows.hpp"
#include "quillhaven/boot/wiring/app_services.hpp"
#include "quillhaven/data/game_data/build_data.hpp"
#include "quillhaven/ui/settings/tab/section_header.hpp"
#include "quillhaven/ui/settings/tab/wiring.hpp"
#include "quillhaven_config/db/database.hpp"
#include "quillhaven_config/tables/blocking.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <thread>

namespace quillhaven::ui::settings::tab {
namespace {

namespace fs = std::filesystem;
using state::tab_state::TabState;

struct Rect {
  ImVec2 min, max;
  ImVec2 centre() const { return ImVec2((min.x + max.x) * 0.5F, (min.y + max.y) * 0.5F); }
};

struct FakePicker final : app::menus::FolderPicker {
  void ask(const std::filesystem::path& start_folder) override {
    ++asked;
    started_in = start_folder;
  }
  std::filesystem::path started_in;
  std::optional<std::string> take_choice() override {
    if (asked == 0) return std::nullopt;
    return std::exchange(choice, std::nullopt);
  }
  int asked = 0;
  std::optional<std::string> choice;
};

std::unique_ptr<TabState> new_state() {
  return TabState::create([] { return std::make_shared<state::tab_state::HullforgeClient>(); });
}

class Drawn : public ::testing::Test {
 protected:
  void SetUp() override {
    quillhaven_i18n::set_current_locale("en");
    detail::set_item_sink([this](std::string_view id, ImVec2 min, ImVec2 max) { items[std::string(id)] = {min, max}; });
  }
  void TearDown() override { detail::set_item_sink({}); }

  void frame(const std::function<void()>& draw) {
    items.clear();
    gui.frame(draw);
  }
  bool drawn(const std::string& id) const { return items.contains(id); }
  void click(const std::string& id, const std::function<void()>& draw) {
    if (!drawn(id)) frame(draw);
    ASSERT_TRUE(drawn(id)) << id << " was not drawn";
    const ImVec2 at = items[id].centre();
    gui.move_mouse(at.x, at.y);
    frame(draw);
    gui.click(at.x, at.y);
    frame(draw);
    frame(draw);
  }
  void type_into(const std::string& id, std::string_view text, const std::function<void()>& draw) {
    click(id, draw);
    ImGui::GetIO().KeyCtrl = true;
    gui.press(ImGuiKey_A);
    frame(draw);
    ImGui::GetIO().KeyCtrl = false;
    gui.type(text);
    frame(draw);
  }

  qh_test::HeadlessImGui gui{1200.0F, 2400.0F};
  std::map<std::string, Rect> items;
};

// The tab on its own, in a window as tall as all its sections.
class SettingsTabTest : public Drawn {
 protected:
  void SetUp() override {
    Drawn::SetUp();
    state = new_state();
    tab.ports.picker = &picker;
    tab.ports.game_dir_is_valid = [](TabState&) {};
  }
  std::function<void()> draw() {
    return in_window([this] { show_settings_tab(*state, tab); });
  }
  // The application section alone: the replay section takes the settings' write lock on every frame.
  std::function<void()> draw_application() {
    return in_window([this] { show_application_section(*state, tab); });
  }
  static std::function<void()> in_window(std::function<void()> body) {
    return [body = std::move(body)] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(1200, 2400));
      ImGui::Begin("settings", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
      detail::set_column_right(1190.0F);
      body();
      ImGui::End();
    };
  }
  cfg::AppSettings settings() {
    auto read = state->settings->read();
    return state->settings->value().settings;
  }

  std::unique_ptr<TabState> state;
  SettingsTab tab;
  FakePicker picker;
};

// Every control of every section lies whole inside the tab, down to the window's least width: rows of
// choices and buttons wrap.
TEST_F(SettingsTabTest, EveryControlStaysInReachAtEachWidth) {
  ImGui::GetIO().DisplaySize = ImVec2(1700, 2400);
  for (const float width : qh_test::kToolbarWidths) {
    SCOPED_TRACE(width);
    const auto draw = qh_test::in_window_sized(width, 2400, [this] { show_settings_tab(*state, tab); });
    frame(draw);
    frame(draw);
    ASSERT_TRUE(drawn("theme_light") && drawn("ci_never") && drawn("index_all_replays"));
    for (const auto& [id, rect] : items) {
      EXPECT_GE(rect.min.x, 0.0F) << id;
      EXPECT_LE(rect.max.x, qh_test::content_right(width)) << id << " passes the right edge";
    }
  }
}

TEST_F(SettingsTabTest, SectionsInOrderAndMissingOnesSayTheyAreNotAvailable) {
  std::vector<std::string> calls;
  tab.bodies.clan = [&] { calls.emplace_back("clan"); };
  tab.bodies.twitch = [&] { calls.emplace_back("twitch"); };
  frame(draw());
  EXPECT_EQ(calls, (std::vector<std::string>{"clan", "twitch"}));
  for (const char* id :
       {"check_for_updates", "krev_dir_choose", "auto_dump", "cache_dir", "show_raw_xp", "index_all_replays"}) {
    EXPECT_TRUE(drawn(id)) << id;
  }
  EXPECT_LT(items["proxy_url"].max.y, items["krev_dir"].min.y);
  EXPECT_LT(items["krev_dir"].max.y, items["auto_dump"].min.y);
  EXPECT_LT(items["cache_dir"].max.y, items["show_raw_xp"].min.y);
}

TEST_F(SettingsTabTest, ApplicationControlsStoreAtOnceWithOneCountedWrite) {
  struct Case {
    const char* id;
    std::function<bool(const cfg::AppSettings&)> stored;
  };
  const Case cases[] = {
      {"check_for_updates", [](const cfg::AppSettings& s) { return !s.check_for_updates; }},
      {"enable_logging", [](const cfg::AppSettings& s) { return !s.enable_logging; }},
      {"sharing_replays",
       [](const cfg::AppSettings& s) { return s.data_sharing_mode == cfg::DataSharingMode::Replays; }},
      {"theme_light", [](const cfg::AppSettings& s) { return s.theme == cfg::Theme::Light; }},
      {"ci_never", [](const cfg::AppSettings& s) { return s.code_integrity == cfg::CodeIntegrityMode::Never; }},
  };
  for (const Case& c : cases) {
    frame(draw_application());
    const auto before = state->settings->write_accesses();
    click(c.id, draw_application());
    EXPECT_TRUE(c.stored(settings())) << c.id;
    EXPECT_EQ(state->settings->write_accesses(), before + 1) << c.id;
  }
}

// The zoom factor is written beside its slider, clear of the grab, and its label reads whole beside or above it,
// at every width and in languages of longer and wider labels.
TEST_F(SettingsTabTest, TheZoomFactorAndItsLabelReadWholeAtEachWidth) {
  tab.ports.live_zoom = []() -> std::optional<float> { return 1.15F; };
  const char* const locales[] = {"en", "de", "ru", "ja"};
  std::vector<std::string> labels;
  for (const char* locale : locales) {
    const qh_test::LocaleScope scope(locale);
    labels.emplace_back(quillhaven_i18n::text("ui.settings.app.zoom_factor"));
  }
  ASSERT_TRUE(qh_test::merge_cjk_glyphs(labels)) << "fonts-wqy-microhei";
  qh_test::mark_slider_grabs();
  ImGui::GetIO().DisplaySize = ImVec2(1700, 2400);
  for (std::size_t l = 0; l < labels.size(); ++l) {
    const qh_test::LocaleScope scope(locales[l]);
    for (const float width : qh_test::kToolbarWidths) {
      SCOPED_TRACE(testing::Message() << locales[l] << " " << width);
      const auto draw = qh_test::in_window_sized(width, 2400, [this] { show_settings_tab(*state, tab); });
      frame(draw);
      frame(draw);
      const auto covered = qh_test::grab_covers("1.15");
      ASSERT_TRUE(covered) << "the zoom factor is drawn";
      EXPECT_FALSE(*covered);
      EXPECT_LE(qh_test::drawn_text_bounds("1.15")->max.x, qh_test::content_right(width));
      const auto label = qh_test::drawn_text_bounds(labels[l]);
      ASSERT_TRUE(label) << "the label is drawn whole";
      EXPECT_LE(label->max.x, qh_test::content_right(width) + 0.5F);
    }
  }
}

TEST_F(SettingsTabTest, ZoomResetStoresTheDefaultAndSetsTheLiveZoom) {
  float live = 1.6F;
  tab.ports.live_zoom = [&]() -> std::optional<float> { return live; };
  tab.ports.set_live_zoom = [&](float zoom) { live = zoom; };
  {
    auto write = state->settings->write();
    state->settings->value().settings.zoom_factor = 1.15F;
  }
  const auto before = state->settings->write_accesses();
  click("zoom_reset", draw_application());
  EXPECT_FLOAT_EQ(live, 1.15F);
  EXPECT_FLOAT_EQ(settings().zoom_factor, 1.15F);
  EXPECT_EQ(state->settings->write_accesses(), before + 1) << "stored even when it already was 1.15";
}

TEST_F(SettingsTabTest, LanguageChoiceSwitchesTheTextsAndReloadsEvenWhenUnchanged) {
  std::vector<std::string> reloaded;
  tab.ports.reload_translations = [&](TabState&, std::string_view code) { reloaded.emplace_back(code); };
  const auto choose = [&](const std::string& code) {
    gui.move_mouse(1100.0F, 2300.0F);
    frame(draw());
    frame(draw());
    click("language_selector", draw());
    frame(draw());  // the list's first frame only measures it
    click(code, draw());
  };
  choose("fr");
  EXPECT_EQ(settings().locale, "fr");
  EXPECT_EQ(*quillhaven_i18n::current_locale(), "fr");
  choose("fr");
  EXPECT_EQ(reloaded, (std::vector<std::string>{"fr", "fr"}));
  frame(draw());
  quillhaven_i18n::set_current_locale("en");
}

TEST_F(SettingsTabTest, ProxyTextIsStoredTrimmedAndBlanksMakeItAbsent) {
  type_into("proxy_url", "  proxy.lan:3128 ", draw());
  EXPECT_EQ(settings().proxy_url, "proxy.lan:3128");
  type_into("proxy_url", "   ", draw());
  EXPECT_EQ(settings().proxy_url, std::nullopt);
}

TEST_F(SettingsTabTest, TypedGameFolderLoadsOnlyWhenItPassesTheCheckAndLocksTheRow) {
  krev_core::TempDir dir;
  fs::create_directories(dir.path() / "empty");
  fs::create_directories(dir.path() / "game" / "bin");
  tab.ports.game_dir_is_valid = [](TabState& s) {
    auto read = s.settings->read();
    const fs::path folder(s.settings->value().settings.krev_dir);
    s.game_dir_invalid = !fs::exists(folder / "bin") && !fs::exists(folder / "replays");
  };
  std::vector<fs::path> loads;
  tab.ports.start_game_data_load = [&](TabState&, const fs::path& folder) {
    loads.push_back(folder);
    return state::task::BackgroundTask{{state::task::BackgroundTaskKind::LoadingGameData{}}, {}};
  };
  type_into("krev_dir", (dir.path() / "empty").string(), draw());
  EXPECT_TRUE(state->game_dir_invalid);
  EXPECT_TRUE(loads.empty());

  type_into("krev_dir", (dir.path() / "game").string(), draw());
  ASSERT_EQ(loads.size(), 1U);
  EXPECT_EQ(loads[0], dir.path() / "game");
  EXPECT_EQ(state->background_tasks.size(), 1U);
  // Locked until the load ends: a further click asks no picker.
  click("krev_dir_choose", draw());
  EXPECT_EQ(picker.asked, 0);
  state->krev_dir_editable = true;  // the status area, when the load's task ends
  click("krev_dir_choose", draw());
  EXPECT_EQ(picker.asked, 1);
  EXPECT_EQ(picker.started_in, dir.path() / "game") << "the picker starts in the game folder";
}

TEST_F(SettingsTabTest, MissingGameFolderIsSaidOnTheTab) {
  const auto set_folder = [&](std::string folder, bool invalid) {
    {
      auto write = state->settings->write();
      state->settings->value().settings.krev_dir = std::move(folder);
    }
    state->game_dir_invalid = invalid;
    frame(draw());
  };
  set_folder("", false);
  EXPECT_TRUE(drawn("krev_dir_notice"));
  set_folder("C:\\Games\\Brinmoor", true);
  EXPECT_TRUE(drawn("krev_dir_notice"));
  set_folder("/games/brinmoor", false);
  EXPECT_FALSE(drawn("krev_dir_notice")) << "a usable folder whose load has not run yet needs no notice";
}

TEST_F(SettingsTabTest, CacheBlockMeasuresOnceAndShowsRowsByCount) {
  krev_core::TempDir cache;
  {
    auto write = state->settings->write();
    state->settings->value().settings.game_data_cache_dir = cache.path().string();
  }
  frame(draw());
  // An empty cache says so and offers its folder; there is nothing to check, validate or delete.
  EXPECT_TRUE(drawn("cache_no_builds"));
  EXPECT_TRUE(drawn("cache_open"));
  for (const char* id : {"cache_delete_old", "cache_check_updates", "cache_validate"}) EXPECT_FALSE(drawn(id)) << id;
  ASSERT_TRUE(state->cache_usage.has_value());

  for (const char* name : {"a_100", "b_200"}) {
    fs::create_directories(cache.path() / name);
    std::ofstream(cache.path() / name / "metadata.toml") << "build = 1\n";
  }
  std::ofstream(cache.path() / "builds.toml")
      << "[[builds]]\nversion = \"1.0.0\"\nbuild = 100\ndir = \"a_100\"\ndumped_at = \"t\"\n"
         "[[builds]]\nversion = \"1.0.0\"\nbuild = 200\ndir = \"b_200\"\ndumped_at = \"t\"\n";
  frame(draw());
  EXPECT_TRUE(drawn("cache_no_builds")) << "the memo stands until it is cleared";
  state->cache_usage.reset();
  frame(draw());
  EXPECT_FALSE(drawn("cache_no_builds"));
  EXPECT_TRUE(drawn("cache_open"));
  EXPECT_TRUE(drawn("cache_delete_old"));
  EXPECT_TRUE(drawn("cache_check_updates"));
  EXPECT_TRUE(drawn("cache_validate"));
  EXPECT_FALSE(drawn("cache_update_all"));
  EXPECT_FALSE(drawn("cache_repair"));

  click("cache_delete_old", draw());
  EXPECT_FALSE(fs::exists(cache.path() / "a_100"));
  EXPECT_TRUE(fs::exists(cache.path() / "b_200"));
  const auto index = krev_data_mgr::BuildsIndex::load(cache.path() / "builds.toml");
  ASSERT_EQ(index.builds.size(), 1U) << "the deleted build leaves the index too";
  EXPECT_EQ(index.builds[0].dir, "b_200");
  frame(draw());
  EXPECT_EQ(state->cache_usage->second, 1U) << "measured again after the deletion";
  EXPECT_FALSE(drawn("cache_delete_old"));

  state->builds_with_updates = {{"15.1.0", 200}};
  state->builds_failing_validation = {{"15.1.0", 200}};
  frame(draw());
  EXPECT_TRUE(drawn("cache_update_all"));
  EXPECT_TRUE(drawn("cache_repair"));
}

// Before the first dump the cache folder may not exist yet: the block still says that nothing is cached.
TEST_F(SettingsTabTest, ACacheFolderNotMadeYetShowsThatNothingIsCached) {
  krev_core::TempDir root;
  {
    auto write = state->settings->write();
    state->settings->value().settings.game_data_cache_dir = (root.path() / "not-yet").string();
  }
  frame(draw());
  EXPECT_TRUE(drawn("cache_no_builds"));
  EXPECT_FALSE(drawn("cache_open")) << "no folder to open";
  EXPECT_FALSE(state->cache_usage.has_value()) << "nothing measured";
  EXPECT_FALSE(fs::exists(root.path() / "not-yet")) << "drawing the tab makes no folder";
}

TEST_F(SettingsTabTest, TypingTheDefaultCacheFolderStoresItEmptyAndBrowseStoresItAsIs) {
  krev_core::TempDir dir;
  const fs::path fallback = dir.path() / "game_data";
  tab.ports.default_game_data_dir = [&]() -> std::optional<fs::path> { return fallback; };
  type_into("cache_dir", "/srv/elsewhere", draw());
  EXPECT_EQ(settings().game_data_cache_dir, "/srv/elsewhere");
  type_into("cache_dir", fallback.string(), draw());
  EXPECT_EQ(settings().game_data_cache_dir, "");
  click("cache_browse", draw());
  picker.choice = fallback.string();
  frame(draw());
  EXPECT_EQ(settings().game_data_cache_dir, fallback.string());
}

TEST_F(SettingsTabTest, ExportFolderChoiceIsSentAtOnceAndTheIndexRowWaitsForGameData) {
  std::vector<std::tuple<bool, std::string, cfg::ReplayExportFormat>> sent;
  tab.ports.send_export_settings = [&](bool on, const std::string& path, cfg::ReplayExportFormat format) {
    sent.emplace_back(on, path, format);
  };
  click("auto_export_choose", draw());
  picker.choice = "/srv/exports";
  frame(draw());
  ASSERT_EQ(sent.size(), 1U) << "sent even while auto-export is off";
  EXPECT_EQ(sent[0], std::tuple(false, std::string("/srv/exports"), cfg::ReplayExportFormat::Json));
  frame(draw());
  EXPECT_EQ(sent.size(), 1U);

  bool ready = false;
  int started = 0;
  tab.ports.can_index_replays = [&](const TabState&) { return ready; };
  tab.ports.index_all_replays = [&](TabState&) -> std::optional<state::task::BackgroundTask> {
    ++started;
    return std::nullopt;
  };
  click("index_all_replays", draw());
  click("reindex_all_replays", draw());
  EXPECT_EQ(started, 0);
  EXPECT_FALSE(state->refresh_persisted_data_requested);
  ready = true;
  click("index_all_replays", draw());
  click("reindex_all_replays", draw());
  EXPECT_EQ(started, 1);
  EXPECT_TRUE(state->refresh_persisted_data_requested) << "the full re-index only asks for its confirmation";
}

TEST_F(SettingsTabTest, ThemeChosenOnTheTabIsAppliedBeforeTheDock) {
  app::gui_setup::GuiOptions options;
  options.dark_style = app::gui_setup::dark_style();
  options.light_style = app::gui_setup::light_style();
  click("theme_light", draw());
  follow_theme_setting(*state, options);
  EXPECT_EQ(state->effective_theme, state::tab_state::Theme::Light);
  EXPECT_EQ(options.theme_preference, app::gui_setup::ThemePreference::Light);
  EXPECT_EQ(ImGui::GetStyle().Colors[ImGuiCol_WindowBg].x, options.light_style.Colors[ImGuiCol_WindowBg].x);
}

TEST_F(Drawn, SectionHeaderPutsIconAndHeadingOnOneRowOverTheDescription) {
  float after = 0;
  const auto draw = [&] {
    qh_test::in_plain_window([&] {
      settings_section_header("\uE8B8", "Application", "What the program does at start");
      after = ImGui::GetCursorScreenPos().y;
    });
  };
  frame(draw);
  ASSERT_TRUE(drawn("section_header.icon") && drawn("section_header.heading") && drawn("section_header.description"));
  const Rect icon = items["section_header.icon"], heading = items["section_header.heading"],
             description = items["section_header.description"];
  const auto height = [](const Rect& r) { return r.max.y - r.min.y; };
  // Text heights follow the sizes 16, 14 and 11 points.
  EXPECT_NEAR(height(icon) / height(heading), 16.0F / 14.0F, 0.01F);
  EXPECT_NEAR(height(description) / height(heading), 11.0F / 14.0F, 0.01F);
  EXPECT_LE(icon.max.x, heading.min.x);
  EXPECT_LT(heading.min.y, icon.max.y) << "the heading sits on the icon's row";
  EXPECT_GE(description.min.y, std::max(icon.max.y, heading.max.y));
  EXPECT_FLOAT_EQ(description.min.x, icon.min.x);
  // The 2 points of space after the description, besides the usual gaps between items.
  EXPECT_GE(after - description.max.y, 2.0F + 2.0F * ImGui::GetStyle().ItemSpacing.y - 1.0F);
}

// A description longer than the column wraps inside it instead of running past the window's edge.
TEST_F(Drawn, ALongSectionDescriptionWrapsAtTheColumnsEdge) {
  float right = 0;
  float line = 0;
  const auto draw = [&] {
    qh_test::in_plain_window([&] {
      right = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
      detail::set_column_right(right);
      line = ImGui::GetTextLineHeight() * 11.0F / 12.5F;
      settings_section_header("\uE8B8", "Discord",
                              "Posts the battle's video and the stats table to a Discord channel at the end of "
                              "each battle, once the game has written its replay");
    });
  };
  frame(draw);
  ASSERT_TRUE(drawn("section_header.description"));
  const Rect description = items["section_header.description"];
  EXPECT_LE(description.max.x, right + 0.5F) << "the description passes the column's edge";
  EXPECT_GT(description.max.y - description.min.y, 1.5F * line) << "the description stays on one line";
}

TEST_F(Drawn, CapTeamChoicesSetTheOwner) {
  std::int64_t owner = -1;
  const auto draw = [&] {
    qh_test::in_plain_window([&] {
      app::list_rows::show_cap_team_choices(owner);
      const ImVec2 at = ImGui::GetItemRectMin();
      items["last"] = {at, ImGui::GetItemRectMax()};
    });
  };
  frame(draw);
  const ImVec2 team2 = items["last"].centre();
  gui.move_mouse(team2.x, team2.y);
  frame(draw);
  gui.click(team2.x, team2.y);
  frame(draw);
  frame(draw);
  EXPECT_EQ(owner, 1);
  // Breakdown rows: nothing for an empty list, a separator and the total for one row.
  const auto grid = [&](std::span<const app::list_rows::BreakdownRow> rows) {
    int drawn_rows = -1;
    gui.frame([&] {
      qh_test::in_plain_window([&] {
        if (ImGui::BeginTable("adv_grid", 2)) {
          app::list_rows::show_breakdown_rows(rows);
          drawn_rows = ImGui::TableGetRowIndex() + 1;
          ImGui::EndTable();
        }
      });
    });
    return drawn_rows;
  };
  EXPECT_EQ(grid({}), 0);
  const app::list_rows::BreakdownRow one[] = {{"+3", "ui.renderer.advantage.total"}};
  EXPECT_EQ(grid(one), 2);
  const app::list_rows::BreakdownRow three[] = {{"1", "a"}, {"2", "b"}, {"3", "total"}};
  EXPECT_EQ(grid(three), 4);
}

// The first start: no game folder, the tab says so, the sample installation is chosen through the picker,
// its game data loads with a status line, and the replay listing fills.
class FirstStart : public Drawn {
 protected:
  void SetUp() override {
    Drawn::SetUp();
    fs::copy(qh_test_paths::sample_dir(), install.path() / "Brinmoor", fs::copy_options::recursive);
    auto state = new_state();
    {
      auto& s = state->settings->value().settings;
      s.krev_dir.clear();
      qh_test::answer_first_run(s);
    }
    auto pool = quillhaven_config::db::open_database_and_migrate(install.path() / "quillhaven.db");
    ASSERT_TRUE(pool) << pool.error().to_string();
    state->db_pool = *pool;
    state->runtime = quillhaven_config::tables::Runtime::multi_thread(2);
    app = std::make_unique<app::shell::App>(std::move(state));
    app->state->gui_context = qh_test::make_fake_gui();
    services = boot::wiring::wire_app_services(*app);
    services->settings_tab->ports.picker = &picker;
    app->focus_or_open_tab(state::tabs::AppTab::of(state::tabs::AppTabKind::Settings));
  }
  // The replays folder's watcher thread ends with the app; the installation is removed only after it did.
  void TearDown() override {
    services.reset();
    app.reset();
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (qh_test::replay_watcher_running() && std::chrono::steady_clock::now() < limit) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(qh_test::replay_watcher_running());
    Drawn::TearDown();
  }
  std::function<void()> draw() {
    return [this] { app->draw(); };
  }
  bool frames_until(const std::function<bool()>& done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
      if (std::chrono::steady_clock::now() > limit) return false;
      frame(draw());
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

  krev_core::TempDir install;
  FakePicker picker;
  std::unique_ptr<app::shell::App> app;
  std::shared_ptr<boot::wiring::AppServices> services;
};

TEST_F(FirstStart, TheProgramFillsTheIntegrationSectionsWithTheirOwnBodies) {
  const SectionBodies& bodies = services->settings_tab->bodies;
  EXPECT_TRUE(bodies.discord && bodies.clan && bodies.session && bodies.twitch);
  frame(draw());
  frame(draw());
  EXPECT_TRUE(drawn("cache_dir")) << "the whole tab is drawn, the integration sections with it";
}

TEST_F(FirstStart, ExportSettingsGoToTheRunningReplayParser) {
  const auto& send = services->settings_tab->ports.send_export_settings;
  ASSERT_TRUE(send);
  send(true, "/exports", cfg::ReplayExportFormat::Cbor);  // no parser yet: nothing to send to
  auto [sender, receiver] = state::tab_state::parser_channel();
  app->state->parser_sender = sender;
  send(true, "/exports", cfg::ReplayExportFormat::Cbor);
  bool ended = false;
  const auto message = receiver.recv_for(std::chrono::milliseconds(0), ended);
  ASSERT_TRUE(message);
  const auto* sent = std::get_if<state::tab_state::ParserMessage::ExportSettings>(&message->value);
  ASSERT_NE(sent, nullptr);
  EXPECT_EQ(sent->auto_export_path, "/exports");
  EXPECT_EQ(sent->auto_export_format, cfg::ReplayExportFormat::Cbor);
}

// The Replay Inspector at the first start says that the game folder is not set, and its Choose button loads
// the folder picked there while the Settings tab is never drawn.
TEST_F(FirstStart, TheEmptyListingSaysTheGameFolderIsMissingAndChoosesIt) {
  app->focus_or_open_tab(state::tabs::AppTab::replay_parser(0));
  frame(draw());
  frame(draw());
  EXPECT_FALSE(drawn("krev_dir_choose")) << "the Settings tab is not shown";
  ASSERT_TRUE(drawn("listing_krev_dir_notice"));
  EXPECT_TRUE(qh_test::drawn_text_start("No replays can be listed: the Brinmoor folder is not set yet."));
  click("listing_krev_dir_choose", draw());
  ASSERT_EQ(picker.asked, 1);
  picker.choice = (install.path() / "Brinmoor").string();
  ASSERT_TRUE(frames_until([&] {
    const auto& listing = app->state->replay_workspace.listing;
    return listing && listing->size() >= qh_test_paths::sample_replays().size();
  })) << "the replay listing fills";
  frame(draw());
  EXPECT_FALSE(drawn("listing_krev_dir_notice")) << "the notice goes with the loaded game data";
  EXPECT_FALSE(drawn("krev_dir_choose"));
}

TEST_F(FirstStart, ChoosingTheSampleInstallationLoadsItsGameDataAndFillsTheListing) {
  frame(draw());
  frame(draw());
  ASSERT_TRUE(drawn("krev_dir_choose")) << "the Settings tab is shown";
  EXPECT_FALSE(app->state->krev_data);

  click("krev_dir_choose", draw());
  ASSERT_EQ(picker.asked, 1);
  picker.choice = (install.path() / "Brinmoor").string();
  frame(draw());
  EXPECT_TRUE(std::ranges::any_of(app->state->background_tasks, [](const state::task::BackgroundTask& t) {
    return std::holds_alternative<state::task::BackgroundTaskKind::LoadingGameData>(t.kind.value);
  })) << "the status area follows the load";

  ASSERT_TRUE(frames_until([&] { return data::game_data::loaded_game_data(*app->state).has_value(); }));
  {
    auto read = app->state->settings->read();
    EXPECT_EQ(app->state->settings->value().settings.krev_dir, (install.path() / "Brinmoor").string());
  }
  EXPECT_FALSE(app->state->game_dir_invalid);
  ASSERT_TRUE(frames_until([&] {
    const auto& listing = app->state->replay_workspace.listing;
    return listing && listing->size() >= qh_test_paths::sample_replays().size();
  })) << "the replay listing fills";
  for (const auto& toast : app->state->toasts->copy()) {
    EXPECT_NE(toast.level, state::tab_state::Toast::Level::Error) << toast.text;
  }
  frame(draw());
  EXPECT_TRUE(drawn("krev_dir_choose"));
  EXPECT_TRUE(app->state->krev_dir_editable) << "the row is unlocked once the load ended";

  // A language chosen later reloads the game's own catalogue, made here by gettext's msgfmt.
  const auto build = app->state->current_build;
  const fs::path texts =
      install.path() / "Brinmoor" / "bin" / std::to_string(build) / "res" / "texts" / "fr" / "LC_MESSAGES";
  fs::create_directories(texts);
  std::ofstream(texts / "global.po") << "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
                                        "msgid \"IDS_SETTINGS_PROBE\"\nmsgstr \"Sonde\"\n";
  const std::string command =
      "msgfmt -o '" + (texts / "global.mo").string() + "' '" + (texts / "global.po").string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const auto builds = app->state->krev_data->loaded_builds();
  ASSERT_FALSE(builds.empty());
  const auto metadata = builds.front()->data.game_metadata;
  ASSERT_TRUE(metadata);
  EXPECT_EQ(metadata->translate("IDS_SETTINGS_PROBE"), std::nullopt);
  services->settings_tab->ports.reload_translations(*app->state, "fr");
  EXPECT_EQ(metadata->translate("IDS_SETTINGS_PROBE"), "Sonde");

  // The first catalogue found is the one read: a broken "pt_br" one is reported and the build keeps its texts
  // rather than falling back to the installed "en".
  const fs::path broken = texts.parent_path().parent_path() / "pt_br" / "LC_MESSAGES";
  fs::create_directories(broken);
  std::ofstream(broken / "global.mo") << "not a catalogue";
  qh_test::LogCapture log({"quillhaven::data::krev_data"});
  services->settings_tab->ports.reload_translations(*app->state, "pt_br");
  EXPECT_EQ(metadata->translate("IDS_SETTINGS_PROBE"), "Sonde");
  EXPECT_TRUE(std::ranges::any_of(log.events(), [](const qh_test::LogEvent& event) {
    return event.level == spdlog::level::warn && event.message.starts_with("Failed to reload translations");
  }));
}

}  // namespace
}  // namespace quillhaven::ui::settings::tab
