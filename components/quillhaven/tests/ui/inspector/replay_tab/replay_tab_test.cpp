// The replay inspector tab, headless: toolbar writes, the listing panel's fitted width and rail, the workspace
// dock, tab titles and bodies, and the per-frame upkeep and windows of the inspector tab.
#include "../../../support/drawn_text.hpp"
#include "../../../support/fake_gui.hpp"
#include "../../../support/headless_imgui.hpp"
#include "../../../support/imgui_windows.hpp"
#include "../../../support/reachable.hpp"
#include "../listing/listing_fixture.hpp"

#include "quillhaven/app/frame/end_of_frame.hpp"
#include "quillhaven/state/workspaces/workspaces.hpp"
#include "quillhaven/task/timeline/timeline_extraction.hpp"
#include "quillhaven/ui/inspector/replay_tab/replay_tab.hpp"

#include "dovuzeruro/game_params/provider.hpp"
#include "dovuzeruro/game_params/text_keys.hpp"
#include "krev_battle_world/report/battle_report.hpp"
#include "krev_core/utf8.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <imgui.h>
#include <imgui_internal.h>

#include <chrono>
#include <future>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace quillhaven;
using namespace quillhaven::ui::inspector::replay_tab;
namespace cfg = quillhaven_config::settings;
namespace fs = std::filesystem;
using state::ui_memory::gui_id;
namespace keys = state::ui_memory::keys;

// ImGui 1.86 holds no glyph above U+FFFF: the label of the Discord check box has none in any language, so it
// never draws a missing glyph in the toolbar.
TEST(ReplayToolbar, DiscordLabelStaysWithinTheGlyphsTheFontsCanHoldInEachLanguage) {
  // Each ending begins with a space, which can be the same one that closes the symbol prefix
  // checked after the loop. Both checks together pin the start and the end of the label, not what
  // might stand between them.
  struct Case {
    const char* locale;
    const char* ending;
  };
  for (const Case& c : {Case{"en", " Discord auto-post"}, Case{"fr", " Envoi Discord auto"},
                        Case{"de", " Discord-Autoversand"}, Case{"ja", " Discord自動投稿"}}) {
    // Set before the label is built, because the label is looked up in the current locale.
    quillhaven_i18n::set_current_locale(c.locale);
    const std::string label = discord_auto_post_label();
    // The loop header has no step: `i` moves by the byte length of the unit just decoded. The
    // leading symbol is three bytes long, so the second round starts at byte 3, on the space.
    for (std::size_t i = 0; i < label.size();) {
      const krev_core::Utf8Unit unit = krev_core::decode_utf8(label, i);
      EXPECT_LE(unit.code_point, 0xFFFFU) << c.locale << " at byte " << i;
      i += unit.length;
    }
    // The three bytes are the UTF-8 form of U+2709, which lies below the 0xFFFF limit checked
    // above.
    EXPECT_TRUE(label.starts_with("\xe2\x9c\x89 ")) << label;
    EXPECT_TRUE(label.ends_with(c.ending)) << label;
  }
  // The locale is not tied to this test and would stay Japanese for the code that runs next, so it
  // goes back to English.
  quillhaven_i18n::set_current_locale("en");
}

// Everything `content` draws as text, through ImGui's own text log. Call it inside a window: the end of any
// window that is not a child stops the log.
std::string logged(const std::function<void()>& content) {
  ImGui::LogToBuffer();
  content();
  // Copied before `LogFinish`, which empties ImGui's log buffer.
  std::string text = GImGui->LogBuffer.c_str();
  ImGui::LogFinish();
  return text;
}

// One frame of `content` in the plain test window, with what it drew as text.
std::string frame_text(qh_test::HeadlessImGui& gui, const std::function<void()>& content) {
  // This renders a real extra frame, so whatever `content` counts or changes is counted or changed
  // here too. The text lives outside the frame's closures because the log has to be read inside
  // the window.
  std::string text;
  gui.frame([&] { qh_test::in_plain_window([&] { text = logged(content); }); });
  return text;
}

// Only the receiving end leaves this function. The sending end dies with the call, so no outcome
// ever arrives. That is enough for tests that count started tasks and never wait for one.
state::task::BackgroundTask idle_task() {
  auto [sender, receiver] = util::ui_channel::ui_channel<state::task::BackgroundTaskOutcome>();
  return state::task::BackgroundTask{
      state::task::BackgroundTaskKind{state::task::BackgroundTaskKind::LoadingRowSummaries{}}, std::move(receiver)};
}

// Gives the first window drawn in the latest frame whose name contains `part`, or null. ImGui
// keeps closed windows in its list, hence the `Active` check; without it a closed list would still
// be found. A part of the name has to do, because ImGui adds the parent's name and an id to a
// child window's name and a number to a combo list's name.
ImGuiWindow* window_named_like(std::string_view part) {
  for (ImGuiWindow* window : GImGui->Windows) {
    if (window->Active && std::string_view(window->Name).find(part) != std::string_view::npos) return window;
  }
  return nullptr;
}

// Screen coordinates from the window's last layout, so the window must have been drawn at its
// current place before the result is used for a click.
ImVec2 centre_of(ImGuiWindow* window) {
  return ImVec2(window->Pos.x + window->Size.x / 2, window->Pos.y + window->Size.y / 2);
}

// Every test gets its own state, ImGui context, memory, ports and tab state, so nothing a test
// stores there reaches the next one. A test fills in only the ports that the functions it calls
// will use.
class ReplayTab : public ::testing::Test {
 protected:
  // Set for each test, so that one which ends in another language does not change the English
  // texts expected by the next test of this fixture.
  ReplayTab() { quillhaven_i18n::set_current_locale("en"); }

  // Each call builds a separate `Replay` from the sample at `index`, so a report or perspective
  // added in one test is not seen in another. The file is read before the lock is taken; the
  // shared lock covers only the use of the build's data. An index past the samples throws from
  // `at`.
  task::replay_parser::SharedReplay open_sample(std::size_t index) {
    auto build = state->krev_data->loaded_builds().front();
    auto file = krev_replays::ReplayFile::from_file(qh_test_paths::sample_replays().at(index));
    std::shared_lock lock(build->lock);
    return std::make_shared<task::replay_parser::Replay>(std::move(*file), qh_test_paths::sample_replays().at(index),
                                                         build->data.game_metadata, build->data.constants);
  }

  // Returns a copy made while the read guard is held. A test can compare it later without holding
  // the lock that the next click may need for writing.
  cfg::ReplaySettings replay_settings() {
    auto read = state->settings->read();
    return state->settings->value().settings.replay_settings;
  }

  // Starts grouped by date. The grouping test relies on this: its first click picks the current
  // grouping, its second another one.
  std::unique_ptr<state::tab_state::TabState> state = qh_test::listing_state(cfg::ReplayGrouping::Date);
  qh_test::HeadlessImGui gui;
  state::ui_memory::UiMemory memory;
  ReplayTabPorts ports;
  ReplayTabState tabs;
};

// --- toolbar ---------------------------------------------------------------------------------------------

TEST_F(ReplayTab, TheGroupingListWritesOnlyAnotherGroupingAndShowsItsNameInTheLanguage) {
  // Filled in by each draw from the rectangle of the item just drawn: ten pixels in from its left
  // edge and halfway down. The test therefore needs no fixed toolbar coordinates.
  ImVec2 combo;
  auto draw = [&] {
    qh_test::in_plain_window([&] {
      grouping_combo(*state);
      combo = ImVec2(ImGui::GetItemRectMin().x + 10, (ImGui::GetItemRectMin().y + ImGui::GetItemRectMax().y) / 2);
    });
  };
  // This frame only finds out where the combo is; before it, `combo` is still 0, 0.
  gui.frame(draw);
  auto combo_only = [&] { grouping_combo(*state); };
  EXPECT_NE(frame_text(gui, combo_only).find("Group: Date"), std::string::npos);

  // Taken before the list is opened, so a write caused by the opening itself would also break the
  // equality below.
  const auto writes = state->settings->write_accesses();
  gui.click(draw, combo);
  ImGuiWindow* list = window_named_like("##Combo_");
  ASSERT_NE(list, nullptr) << "the list opened";
  const float row = ImGui::GetTextLineHeightWithSpacing();
  const float first = list->Pos.y + ImGui::GetStyle().WindowPadding.y + row / 2;
  // Aims at the middle of the first row. Rows are one text line plus its spacing high, so adding
  // `row` once gives the middle of the second row, which is used for Ship.
  gui.click(draw, ImVec2(list->Pos.x + 20, first));  // Date, the current one
  EXPECT_EQ(state->settings->write_accesses(), writes) << "choosing the current grouping writes nothing";

  // The first choice closed the list although it wrote nothing, so it has to be opened again.
  gui.click(draw, combo);
  list = window_named_like("##Combo_");
  ASSERT_NE(list, nullptr);
  gui.click(draw, ImVec2(list->Pos.x + 20, first + row));  // Ship
  EXPECT_EQ(replay_settings().grouping, cfg::ReplayGrouping::Ship);
  EXPECT_EQ(state->settings->write_accesses(), writes + 1);
  // One more frame, because `window_named_like` goes by what the latest frame drew, and the list
  // was still drawn in the frame that took the click.
  gui.frame(draw);
  EXPECT_EQ(window_named_like("##Combo_"), nullptr) << "the list closes on the click";
  EXPECT_NE(frame_text(gui, combo_only).find("Group: Ship"), std::string::npos);

  // Switching the language between frames is enough: the name is translated while drawing. The
  // check that "Ship" is absent would catch a name taken from the enum instead of the
  // translations.
  quillhaven_i18n::set_current_locale("fr");
  const std::string french = frame_text(gui, combo_only);
  quillhaven_i18n::set_current_locale("en");
  EXPECT_NE(french.find("Groupe : Navire"), std::string::npos) << french;
  EXPECT_EQ(french.find("Ship"), std::string::npos) << french;
}

// A narrow window wraps the toolbar: every entry is drawn whole inside the window, down to its smallest width.
TEST_F(ReplayTab, TheToolbarWrapsSoEveryEntryStaysInANarrowWindow) {
  // Session and Tactics Board are among the entries searched for, so the toolbar gets a collab
  // port here. Its functions do nothing, as this test looks only at positions.
  CollabPort collab;
  collab.session_window = [](state::tab_state::TabState&) {};
  collab.board_count = [] { return std::size_t{0}; };
  collab.open_board = [](state::tab_state::TabState&) {};
  ports.collab = collab;
  const std::string entries[] = {"Manually Open Replay File...", "Autoload Latest Replay", "Group: Date",
                                 "Column Filters", "Session", "Tactics Board"};
  for (const float width : {1280.0F, 800.0F, 400.0F}) {
    SCOPED_TRACE(width);
    const auto draw = [&] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      // Placed at the origin, so the x of a drawn vertex can be compared directly with the
      // window's width.
      ImGui::SetNextWindowSize(ImVec2(width, 300));
      ImGui::Begin("toolbar", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
      replay_tab_toolbar(*state, ports);
      ImGui::End();
    };
    // Positions are read from the second frame, after the window has been laid out once at the new
    // width.
    gui.frame(draw);
    gui.frame(draw);
    float lowest = 0;
    for (const std::string& entry : entries) {
      const auto start = qh_test::drawn_text_start(entry);
      ASSERT_TRUE(start) << entry;
      // ImGui emits four vertices per visible glyph and none for a space, so only the other
      // characters count. "Column Filters" has 13 of them, so its last glyph starts 4 * 12 = 48
      // vertices after the first one, and 48 + 2 is that glyph's bottom right corner.
      int glyphs = 0;
      for (const char c : entry) glyphs += c != ' ' ? 1 : 0;
      const auto& vertices = start->first->VtxBuffer;
      const ImVec2 far = vertices[start->second + 4 * (glyphs - 1) + 2].pos;
      EXPECT_LE(far.x, width - ImGui::GetStyle().WindowPadding.x) << entry << " passes the right edge";
      // Keeps the lowest bottom edge of all entries, so a single entry that wrapped is enough to
      // fail the one-line check of the wide window.
      lowest = std::max(lowest, far.y);
    }
    if (width >= 1280.0F) {
      EXPECT_LT(lowest, 2.5F * ImGui::GetFrameHeightWithSpacing()) << "a wide window keeps the toolbar on one line";
    }
  }
}

TEST_F(ReplayTab, ColumnFiltersStayOpenWhileTickedAndWriteTheWholeRecordPerChange) {
  {
    // The block ends the write guard before anything is drawn, since the combo reads and writes
    // the same settings. This write also comes before the baseline count is taken.
    auto write = state->settings->write();
    auto& settings = state->settings->value().settings.replay_settings;
    settings.show_raw_xp = false;
    settings.show_heals = true;
    settings.listing_collapsed = true;  // kept by the whole-record write
  }
  ImVec2 combo;
  auto draw = [&] {
    qh_test::in_plain_window([&] {
      column_filters_combo(*state);
      combo = ImVec2(ImGui::GetItemRectMin().x + 10, (ImGui::GetItemRectMin().y + ImGui::GetItemRectMax().y) / 2);
    });
  };
  gui.frame(draw);
  // Counted after the setup write, so the differences below come from the combo alone.
  const auto writes = state->settings->write_accesses();
  gui.click(draw, combo);
  ImGuiWindow* list = window_named_like("##Combo_");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(state->settings->write_accesses(), writes) << "opening writes nothing";
  gui.frame(draw);  // the list is placed once it has its size
  // The rows here are check boxes, which are a frame high, unlike the plain text rows of the
  // grouping list. Heals is the fourth box, so it lies three rows below the first.
  const float row = ImGui::GetFrameHeightWithSpacing();
  // `list` was found before the extra frame and is still valid: ImGui keeps the window object and
  // updates its `Pos`, which is read here only once it has settled.
  const float first = list->Pos.y + ImGui::GetStyle().WindowPadding.y + ImGui::GetFrameHeight() / 2;
  gui.click(draw, ImVec2(list->Pos.x + 14, first));  // Raw XP
  ASSERT_NE(window_named_like("##Combo_"), nullptr) << "the list stays open";
  gui.click(draw, ImVec2(list->Pos.x + 14, first + 3 * row));  // Heals
  ASSERT_NE(window_named_like("##Combo_"), nullptr);

  // Raw XP went from off to on and Heals from on to off. The entity id and the collapsed flag,
  // which were not clicked, must come through both writes unchanged.
  const auto settings = replay_settings();
  EXPECT_TRUE(settings.show_raw_xp);
  EXPECT_FALSE(settings.show_heals);
  EXPECT_FALSE(settings.show_entity_id);
  EXPECT_TRUE(settings.listing_collapsed);
  // Two clicks make two writes, however many frames were drawn in between: drawing alone writes
  // nothing.
  EXPECT_EQ(state->settings->write_accesses(), writes + 2);

  gui.click(draw, ImVec2(380, 280));
  EXPECT_EQ(window_named_like("##Combo_"), nullptr) << "a click outside closes it";
}

TEST_F(ReplayTab, TheTacticsBoardButtonNeedsGameDataAndOpensAtMostFourBoards) {
  // Starts one below the limit, so a single successful click reaches it.
  std::size_t boards = 3;
  int opened = 0;
  CollabPort collab;
  collab.board_count = [&] { return boards; };
  // Raises the count as well as recording the call, because the button asks `board_count` again on
  // each draw. Without the increase the fourth board would never be seen.
  collab.open_board = [&](state::tab_state::TabState&) {
    ++opened;
    ++boards;
  };
  ImVec2 button;
  auto draw = [&] {
    qh_test::in_plain_window([&] {
      tactics_board_button(*state, collab);
      button = ImVec2(ImGui::GetItemRectMin().x + 10, ImGui::GetItemRectMin().y + 5);
    });
  };
  // Takes the game data out of the state but keeps it, so the same data can be put back for the
  // second half of the test.
  auto game_data = std::exchange(state->krev_data, nullptr);
  gui.frame(draw);
  gui.click(draw, button);
  EXPECT_EQ(opened, 0) << "no game data";

  state->krev_data = game_data;
  gui.click(draw, button);
  EXPECT_EQ(opened, 1) << "three boards open: one more";
  gui.click(draw, button);
  EXPECT_EQ(opened, 1) << "four boards open";
  // Both notices are checked in the translation table and not on screen. The limit is a
  // placeholder in the text, filled here with 4.
  EXPECT_EQ(quillhaven_i18n::fill_placeholders(quillhaven_i18n::text("ui.collab.max_boards"), {{"count", "4"}}),
            "Maximum 4 tactics boards open");
  EXPECT_EQ(quillhaven_i18n::text("ui.collab.waiting_for_data"), "Waiting for game data to load\xe2\x80\xa6");
}

// The file dialog is replaced by a port that records the request and keeps the callback. The test
// can then answer when it likes, and here it answers the same request twice: once with game data
// and once without.
TEST_F(ReplayTab, OpeningAFileByHandStoresItsPathAndStartsOneLoadOnlyWithGameData) {
  std::vector<replay::timeline_view::FileRequest> asked;
  replay::timeline_view::FileChosen answer;
  ports.ask_file = [&](replay::timeline_view::FileRequest request, replay::timeline_view::FileChosen chosen) {
    asked.push_back(std::move(request));
    answer = std::move(chosen);
  };
  std::vector<fs::path> loads;
  // Hands back a task that never finishes, so a started load shows up as exactly one more entry in
  // `background_tasks`.
  ports.spawn_load_replay = [&](data::game_data::LoadedGameData, const fs::path& path) {
    loads.push_back(path);
    return idle_task();
  };
  ImVec2 button;
  auto draw = [&] {
    qh_test::in_plain_window([&] {
      open_replay_button(*state, ports);
      button = ImVec2(ImGui::GetItemRectMin().x + 10, ImGui::GetItemRectMin().y + 5);
    });
  };
  gui.frame(draw);
  gui.click(draw, button);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].kind, replay::timeline_view::FileRequest::Kind::OpenFile);
  EXPECT_EQ(asked[0].filter_name, "Krev Replays");
  EXPECT_EQ(asked[0].extension, "krevreplay");

  const std::size_t tasks = state->background_tasks.size();
  answer("/replays/a.krevreplay");
  EXPECT_EQ(loads, (std::vector<fs::path>{"/replays/a.krevreplay"}));
  EXPECT_EQ(state->background_tasks.size(), tasks + 1);

  // The data goes away after the button was pressed and before the answer comes. The callback
  // therefore has to look at the game data when it is called, not when it was made.
  state->krev_data.reset();
  answer("/replays/b.krevreplay");
  EXPECT_EQ(loads.size(), 1u) << "without game data nothing starts";
  EXPECT_EQ(state->background_tasks.size(), tasks + 1);
  // The path is stored even though no load could start, so it is the second file that is
  // remembered. The guard stays until the end of the test, as `value()` is read under it.
  auto read = state->settings->read();
  EXPECT_EQ(state->settings->value().settings.current_replay_path, fs::path("/replays/b.krevreplay"));
}

TEST_F(ReplayTab, TheSessionButtonTogglesItsPopupWithTheSessionWindow) {
  // Counts how often the popup's content was drawn; with the popup closed it must stand still.
  int bodies = 0;
  CollabPort collab;
  collab.session_highlighted = [] { return true; };
  collab.session_window = [&](state::tab_state::TabState&) { ++bodies; };
  ImVec2 button;
  auto draw = [&] {
    qh_test::in_plain_window([&] {
      session_button(*state, collab);
      button = ImVec2(ImGui::GetItemRectMin().x + 10, ImGui::GetItemRectMin().y + 5);
    });
  };
  gui.frame(draw);
  EXPECT_EQ(bodies, 0);
  gui.click(draw, button);
  // Only growth is checked, because the exact number depends on how many frames a click draws.
  EXPECT_GT(bodies, 0);
  gui.click(draw, ImVec2(380, 280));
  // Taken after the outside click, whose own frames may still have drawn the popup. Only a later
  // frame shows whether it is shut.
  const int shown = bodies;
  gui.frame(draw);
  EXPECT_EQ(bodies, shown) << "a click outside closed it";
}

// --- layout --------------------------------------------------------------------------------------------

TEST(ListingWidth, IsTheWidestRowPlus44AndAtLeast200) {
  // The width is the widest row plus 44, raised to 200 where that is smaller. A row of 156 sits
  // exactly on the border, 156 + 44 = 200; a row of 100 would give 144 and is raised; 300 gives
  // 344.
  const std::pair<float, float> cases[] = {{0.0F, 200.0F}, {100.0F, 200.0F}, {156.0F, 200.0F}, {300.0F, 344.0F}};
  for (const auto& [widest, width] : cases) EXPECT_FLOAT_EQ(fitted_listing_width(widest), width) << widest;
}

// Draws the whole layout of the main workspace with a fake listing. Two counters tell how often
// the listing's content was drawn and how often its rows were measured, which lets tests separate
// the two.
class WorkspaceLayout : public ReplayTab {
 protected:
  // Uses a window of its own, 1200 by 700 at the origin, so the listing has room and the mouse can
  // be parked at a known point. With `text` set, the log is opened and closed inside the window.
  void draw(std::string* text = nullptr) {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1200, 700));
    ImGui::Begin("tab", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
    auto content = [&] { show_workspace_layout(*state, tabs, ports, state::task::WorkspaceId{0}); };
    if (text != nullptr) {
      *text = logged(content);
    } else {
      content();
    }
    ImGui::End();
  }
  // The width kept for the panel under its workspace and name, apart from the width it shows
  // during a slide. `at` throws until the layout has been drawn once.
  float remembered_width() { return tabs.listing_widths.at(gui_id(0, "replay_listing_panel")); }

  int listing_draws = 0;
  int fits = 0;
  WorkspaceLayout() {
    ports.listing_view = [this](state::tab_state::TabState&, state::task::WorkspaceId) { ++listing_draws; };
    // The fixed answer of 300 makes the expected fitted width 344, and the counter reveals any
    // repeated measuring.
    ports.widest_listing_row = [this](state::tab_state::TabState&, state::task::WorkspaceId) {
      ++fits;
      return 300.0F;
    };
  }
};

TEST_F(WorkspaceLayout, FitsTheListingOnceRowSummariesAndGameDataAreThere) {
  // Without summaries the panel takes its default width of 250 and its rows are not measured.
  gui.frame([&] { draw(); });
  EXPECT_EQ(fits, 0) << "no summaries yet";
  EXPECT_FLOAT_EQ(remembered_width(), 250.0F);

  state->replay_workspace.summaries_loaded = true;
  // Three frames and one fit: `listing_width_computed` is set by the first of them and keeps the
  // later ones from measuring again.
  for (int i = 0; i < 3; ++i) gui.frame([&] { draw(); });
  EXPECT_EQ(fits, 1);
  EXPECT_TRUE(state->replay_workspace.listing_width_computed);
  EXPECT_FLOAT_EQ(remembered_width(), 344.0F);

  // A new row could be wider than the fitted one, yet the width stays. The fit happens once and
  // does not follow the listing's contents.
  auto entry = std::make_shared<state::task::ListingEntry>();
  state->replay_workspace.listing->emplace("/later.krevreplay", entry);
  gui.frame([&] { draw(); });
  EXPECT_EQ(fits, 1) << "a later replay does not fit again";
  EXPECT_GT(listing_draws, 0);
}

TEST_F(WorkspaceLayout, WithoutGameDataTheDefaultWidthStaysAndTheFitWaits) {
  state->replay_workspace.summaries_loaded = true;
  // Summaries are loaded and only the game data is missing. The computed flag must stay false on
  // such a frame, or the fit would be skipped once the data is back.
  auto game_data = std::exchange(state->krev_data, nullptr);
  gui.frame([&] { draw(); });
  EXPECT_EQ(fits, 0);
  EXPECT_FALSE(state->replay_workspace.listing_width_computed);
  state->krev_data = game_data;
  gui.frame([&] { draw(); });
  EXPECT_EQ(fits, 1);
}

TEST_F(WorkspaceLayout, TheRailCollapsesTheListingOnceAndThePanelSlidesShut) {
  gui.frame([&] { draw(); });
  // Found only after a first frame, as the rail's position comes from the layout.
  ImGuiWindow* rail = window_named_like("replay_listing_rail");
  ASSERT_NE(rail, nullptr);
  const auto writes = state->settings->write_accesses();
  gui.click([&] { draw(); }, centre_of(rail));
  EXPECT_TRUE(replay_settings().listing_collapsed);
  EXPECT_EQ(state->settings->write_accesses(), writes + 1);

  // Moves the mouse off the rail and draws ten frames, enough for the slide to reach zero.
  gui.move_mouse(600, 650);
  for (int i = 0; i < 10; ++i) gui.frame([&] { draw(); });
  // Reset only after the slide, because the content may still be drawn while the panel is on its
  // way shut.
  listing_draws = 0;
  gui.frame([&] { draw(); });
  EXPECT_EQ(listing_draws, 0) << "no listing content while the panel is shut";
  // `shown_widths` holds the width of the running slide. It is a separate map from
  // `listing_widths`, which keeps the width the panel has when open.
  EXPECT_FLOAT_EQ(tabs.shown_widths.at(gui_id(0, "replay_listing_panel")), 0.0F);
  std::string text;
  gui.frame([&] { draw(&text); });
  EXPECT_EQ(state->settings->write_accesses(), writes + 1) << "drawing alone writes nothing";

  // Looked up again for its present centre, since the rail's place can differ now that the panel
  // beside it is shut.
  rail = window_named_like("replay_listing_rail");
  ASSERT_NE(rail, nullptr);
  gui.click([&] { draw(); }, centre_of(rail));
  EXPECT_FALSE(replay_settings().listing_collapsed);
  gui.move_mouse(600, 650);
  gui.frame([&] { draw(); });
  EXPECT_EQ(listing_draws, 0) << "still under 100 points wide on the first frames of the slide";
  // Opening slides as well, so the content comes back only after some frames; this loop gives it
  // time to pass the limit at which it is drawn.
  for (int i = 0; i < 10; ++i) gui.frame([&] { draw(); });
  EXPECT_GT(listing_draws, 0);
}

TEST_F(WorkspaceLayout, AListingCollapsedBeforeTheStartStaysCollapsed) {
  {
    // Stored before the first frame, with the guard released before drawing. The panel must then
    // start shut: if it began open and slid closed, its content could be drawn in these three
    // frames.
    auto write = state->settings->write();
    state->settings->value().settings.replay_settings.listing_collapsed = true;
  }
  for (int i = 0; i < 3; ++i) gui.frame([&] { draw(); });
  EXPECT_EQ(listing_draws, 0);
  EXPECT_EQ(window_named_like("replay_listing_panel"), nullptr);
  EXPECT_NE(window_named_like("replay_listing_rail"), nullptr);
}

TEST_F(WorkspaceLayout, AnEmptyDockShowsHowToOpenAReplay) {
  // Swaps in a dock without tabs, which makes the layout show its notice in place of a replay.
  state->replay_workspace.dock = state::dock::new_layout<WorkspaceTab>({});
  std::string text;
  gui.frame([&] { draw(&text); });
  EXPECT_NE(text.find("Click a replay to view, or double-click to open in a new tab"), std::string::npos) << text;
}

// The dock is moved out of the state while tabs are drawn, so a tab's body may change or even
// erase its own workspace. Afterwards the dock goes back only if the workspace still exists.
TEST_F(ReplayTab, TheDockIsDrawnDetachedAndPutBackUnlessItsWorkspaceClosed) {
  const auto id = state::workspaces::workspace_for_directory(*state, "/elsewhere");
  state->workspaces.at(id).open_replay_tab(open_sample(0));
  bool detached_while_drawn = false;
  int bodies = 0;
  ports.details_view = [&](WorkspaceTab&, task::replay_parser::Replay&,
                           const dovuzeruro::game_params::GameMetadataProvider&) {
    ++bodies;
    // Looks at the state from inside the drawing: no tabs are counted there although one is being
    // drawn at that moment.
    detached_while_drawn = state->workspaces.at(id).tab_count() == 0;
  };
  auto draw = [&] { qh_test::in_plain_window([&] { show_workspace_dock(*state, ports, id); }); };
  gui.frame(draw);
  EXPECT_EQ(bodies, 1);
  EXPECT_TRUE(detached_while_drawn);
  EXPECT_EQ(state->workspaces.at(id).tab_count(), 1u) << "put back";

  // This body erases the workspace that owns it. Putting the dock back must then look the id up
  // again; a reference kept from before the draw would dangle, and an insertion would bring the
  // closed workspace back.
  ports.details_view = [&](WorkspaceTab&, task::replay_parser::Replay&,
                           const dovuzeruro::game_params::GameMetadataProvider&) { state->workspaces.erase(id); };
  gui.frame(draw);
  EXPECT_FALSE(state->workspaces.contains(id));
  // The id no longer names a workspace, and drawing its dock falls back to the notice for an empty
  // one.
  const std::string text = frame_text(gui, [&] { show_workspace_dock(*state, ports, id); });
  EXPECT_NE(text.find("Click a replay to view"), std::string::npos);
}

// A workspace without tabs says how to open one: a narrow pane shows the whole sentence, on as many lines as it
// takes, in English and in a longer language.
TEST_F(ReplayTab, TheEmptyDocksNoticeReadsWholeInANarrowPane) {
  const auto id = state::workspaces::workspace_for_directory(*state, "/elsewhere");
  constexpr float kWidth = 300.0F;
  for (const char* locale : {"en", "de"}) {
    quillhaven_i18n::set_current_locale(locale);
    gui.frame(qh_test::in_window_sized(kWidth, 400, [&] { show_workspace_dock(*state, ports, id); }));
    const std::string_view notice = quillhaven_i18n::text("ui.replay.no_selection");
    // Makes sure the test can fail: on one line the notice is wider than the pane, so it has to
    // wrap to stay inside.
    ASSERT_GT(ImGui::CalcTextSize(notice.data(), notice.data() + notice.size()).x, kWidth) << locale;
    // Looks for the words one by one, because where the lines break depends on the language and
    // the font.
    qh_test::expect_drawn_within(qh_test::words_of(notice), ImVec2(0, 0), ImVec2(qh_test::content_right(kWidth), 400));
  }
}

// --- tab title and body --------------------------------------------------------------------------------

TEST_F(ReplayTab, TitlesShipAndMapOnceGameDataIsThereAndLoadingBefore) {
  WorkspaceTab tab{std::nullopt, open_sample(0), 1};
  auto build = state->krev_data->loaded_builds().front();
  // The shared pointer is copied under the build's lock and used after it is released, so the lock
  // is not held while the title function runs.
  std::shared_ptr<const dovuzeruro::game_params::GameMetadataProvider> provider;
  {
    std::shared_lock lock(build->lock);
    provider = build->data.game_metadata;
  }
  const std::string map = dovuzeruro::game_params::translate_ids(tab.replay->file.meta.mapName, *provider);
  const std::string title = replay_tab_title(*state, tab);
  // Only the end is compared, since the ship's name in front depends on the sample.
  EXPECT_TRUE(title.ends_with(" - " + map)) << title;

  // With no vehicles there is no ship of the player's own to name, so the title says Spectator and
  // keeps the map.
  tab.replay->file.meta.vehicles.clear();
  EXPECT_EQ(replay_tab_title(*state, tab), "Spectator - " + map);

  state->krev_data.reset();
  EXPECT_EQ(replay_tab_title(*state, tab), "Loading...");
}

// A second thread holds the replay's lock as a parse would. Were the body to wait for it, the test
// would hang, because the lock is released by this thread only after the frame is drawn.
TEST_F(ReplayTab, TheBodyNeverWaitsForAReplayAParseHoldsAndSkipsADroppedOne) {
  WorkspaceTab tab{std::nullopt, open_sample(0), 1};
  int bodies = 0;
  ports.details_view = [&](WorkspaceTab&, task::replay_parser::Replay&,
                           const dovuzeruro::game_params::GameMetadataProvider&) { ++bodies; };
  auto body = [&] { replay_tab_body(*state, ports, tab); };
  auto draw = [&] { qh_test::in_plain_window(body); };

  std::promise<void> held;
  std::promise<void> release;
  // The thread keeps its own shared pointer, so the replay outlives the lock whatever happens to
  // the tab.
  std::thread parse([&, replay = tab.replay] {
    std::shared_lock lock(replay->lock);
    held.set_value();
    release.get_future().wait();
  });
  // Waits until the lock is really taken; otherwise the frame could run first and draw the body.
  // The checks before `join` are EXPECTs, as leaving the test early would destroy a running thread
  // and end the program.
  held.get_future().wait();
  const std::string text = frame_text(gui, body);
  EXPECT_EQ(bodies, 0);
  EXPECT_NE(text.find("Loading..."), std::string::npos) << text;
  EXPECT_EQ(replay_tab_title(*state, tab).find("Loading"), std::string::npos) << "a read lock does not hold the title";
  release.set_value();
  parse.join();

  // With the lock free the same tab draws its body. The next step empties the tab's pointer, and
  // the count then stays at one.
  gui.frame(draw);
  EXPECT_EQ(bodies, 1);
  tab.replay.reset();
  gui.frame(draw);
  EXPECT_EQ(bodies, 1);
}

// --- inspector tab upkeep ------------------------------------------------------------------------------

TEST_F(ReplayTab, AStagedPerspectiveIsMergedOnceAndReparsedOnlyWithGameData) {
  auto replay = open_sample(0);
  std::vector<task::replay_parser::SharedReplay> reparsed;
  ports.reparse = [&](const data::game_data::LoadedGameData&, task::replay_parser::SharedReplay r) {
    reparsed.push_back(r);
    return idle_task();
  };
  // Reads another recording and leaves a request in the memory under the key that
  // `apply_alt_perspective` looks up. Each call stages one request.
  auto stage = [&](std::size_t index) {
    auto other = std::make_shared<const krev_replays::ReplayFile>(
        *krev_replays::ReplayFile::from_file(qh_test_paths::sample_replays().at(index)));
    memory.store(gui_id(keys::ALT_PERSPECTIVE_PENDING), state::ui_memory::AltPerspectiveRequest{replay, other, 0});
  };
  {
    // Puts the timeline into a state other than `NotRequested`, so the check further down can see
    // that the merge set it back.
    std::unique_lock lock(replay->timeline->lock);
    replay->timeline->state.value = task::timeline::TimelineState::Extracting{};
  }
  stage(1);
  // Two calls for one staged request: the first takes it and merges, the second finds nothing. One
  // perspective and one reparse show that the request is used up.
  apply_alt_perspective(*state, memory, ports);
  apply_alt_perspective(*state, memory, ports);
  EXPECT_EQ(replay->alt_perspectives.size(), 1u);
  EXPECT_EQ(reparsed, (std::vector{replay}));
  {
    std::shared_lock lock(replay->timeline->lock);
    EXPECT_TRUE(std::holds_alternative<task::timeline::TimelineState::NotRequested>(replay->timeline->state.value));
  }

  // Merging the replay's own file would add the same view twice, so the number of perspectives
  // stays at one.
  stage(0);  // the replay's own recording
  apply_alt_perspective(*state, memory, ports);
  EXPECT_EQ(replay->alt_perspectives.size(), 1u);

  // Merging needs no game data but parsing does. The list of perspectives therefore grows to two
  // while the list of reparsed replays keeps its single entry.
  state->krev_data.reset();
  stage(2);
  apply_alt_perspective(*state, memory, ports);
  EXPECT_EQ(replay->alt_perspectives.size(), 2u) << "merged, though not parsed again";
  EXPECT_EQ(reparsed.size(), 1u);

  stage(2);
  replay.reset();
  apply_alt_perspective(*state, memory, ports);  // dropped: nothing to do
  EXPECT_FALSE(memory.get<state::ui_memory::AltPerspectiveRequest>(gui_id(keys::ALT_PERSPECTIVE_PENDING)));
}

TEST_F(ReplayTab, AMergedPerspectiveToastsThePlayerWhoseRecordingWasAdded) {
  auto replay = open_sample(0);
  ports.reparse = [&](const data::game_data::LoadedGameData&, task::replay_parser::SharedReplay) {
    return idle_task();
  };
  auto other = std::make_shared<const krev_replays::ReplayFile>(
      *krev_replays::ReplayFile::from_file(qh_test_paths::sample_replays().at(1)));
  // The expected texts contain this name, so a changed sample stops the test here and not at a
  // confusing text comparison.
  ASSERT_EQ(other->meta.playerName, "Wren");
  memory.store(gui_id(keys::ALT_PERSPECTIVE_PENDING), state::ui_memory::AltPerspectiveRequest{replay, other, 0});
  apply_alt_perspective(*state, memory, ports);
  auto toasts = state->toasts->copy();
  ASSERT_EQ(toasts.size(), 1u);
  EXPECT_EQ(toasts[0].level, state::tab_state::Toast::Level::Success);
  EXPECT_EQ(toasts[0].text, "Merged Wren's recording into this replay");

  // Drawn as the frame draws toasts: the text log of the toast's window ends on the clipboard.
  ImGui::SetClipboardText("");
  // The clipboard was emptied just before, so the text read from it afterwards comes from this
  // frame.
  gui.frame([&] {
    ImGui::LogToClipboard();
    app::frame::draw_toasts(toasts, 0.0F, qh_test::make_fake_gui());
  });
  // A toast wraps at spaces: its lines read as the text once joined.
  std::string drawn = ImGui::GetClipboardText();
  std::ranges::replace(drawn, '\n', ' ');
  EXPECT_NE(drawn.find("Merged Wren's recording into this replay"), std::string::npos) << drawn;

  // The text is put together when the perspective is merged, not when the toast is drawn. The
  // language is already English again when the toast is read, and it is still German.
  quillhaven_i18n::set_current_locale("de");
  auto again = std::make_shared<const krev_replays::ReplayFile>(
      *krev_replays::ReplayFile::from_file(qh_test_paths::sample_replays().at(1)));
  memory.store(gui_id(keys::ALT_PERSPECTIVE_PENDING), state::ui_memory::AltPerspectiveRequest{replay, again, 0});
  apply_alt_perspective(*state, memory, ports);
  quillhaven_i18n::set_current_locale("en");
  ASSERT_EQ(state->toasts->copy().size(), 2u);
  EXPECT_EQ(state->toasts->copy()[1].text, "Aufnahme von Wren mit diesem Replay zusammengeführt");
}

TEST_F(ReplayTab, RowSummariesLoadOncePerIndexGeneration) {
  std::uint64_t generation = 5;
  std::vector<std::uint64_t> started;
  // Read through a reference to the local variable, so the test can move the index on between two
  // requests.
  ports.index_generation = [&] { return generation; };
  ports.start_row_summaries = [&](state::task::WorkspaceId, state::task::SourceId, std::uint64_t g) {
    started.push_back(g);
    return std::optional<state::task::BackgroundTask>(idle_task());
  };
  auto& workspace = state->replay_workspace;
  // With nothing to load from, no generation is remembered either. Remembering it would block the
  // real load at the same generation later.
  request_row_summaries(*state, ports, state::task::WorkspaceId{0});
  EXPECT_TRUE(started.empty()) << "no directory and no index source";
  EXPECT_FALSE(workspace.summaries_index_generation);

  workspace.directory = "/replays";
  workspace.listing_source = state::task::SourceId{3};
  // The first call starts the load and the second must not start another while that one is
  // running.
  request_row_summaries(*state, ports, state::task::WorkspaceId{0});
  request_row_summaries(*state, ports, state::task::WorkspaceId{0});
  EXPECT_EQ(started, (std::vector<std::uint64_t>{5}));
  EXPECT_TRUE(workspace.loading_row_summaries);

  // With the loading flag cleared, only the remembered generation can hold back the next request.
  // At 5 nothing starts; once the index moves to 6, one more load does.
  workspace.loading_row_summaries = false;  // applied
  request_row_summaries(*state, ports, state::task::WorkspaceId{0});
  EXPECT_EQ(started.size(), 1u) << "same generation";
  generation = 6;
  request_row_summaries(*state, ports, state::task::WorkspaceId{0});
  EXPECT_EQ(started, (std::vector<std::uint64_t>{5, 6}));
}

TEST_F(ReplayTab, ChangedFilesAreSentOnceWhenTheListingChanged) {
  auto& workspace = state->replay_workspace;
  workspace.listing.emplace();
  workspace.row_summaries.clear();
  // Each path is one case against a summary time of 1700000000. The same time is skipped; an
  // unreadable time and a different one are sent; a file without a summary is skipped, as it has
  // nothing to compare with; the queued one differs but is already waiting.
  const std::map<std::string, std::optional<std::int64_t>> now = {{"/r/same", 1700000000},
                                                                  {"/r/unreadable", std::nullopt},
                                                                  {"/r/newer", 1700000001},
                                                                  {"/r/unindexed", 1},
                                                                  {"/r/queued", 2}};
  for (const auto& [path, mtime] : now) {
    auto entry = std::make_shared<state::task::ListingEntry>();
    // The flag sent along is the entry's origin. Giving one path 3 and the others 1 shows that
    // each file carries its own.
    entry->origin = path == "/r/newer" ? 3 : 1;
    workspace.listing->emplace(path, entry);
    if (path == "/r/unindexed") continue;
    auto summary = std::make_shared<state::listing::ReplayRowSummary>();
    summary->file_mtime = 1700000000;
    workspace.row_summaries.emplace(path, summary);
  }
  workspace.queued_paths.emplace("/r/queued", 1);
  ports.file_mtime = [&](const fs::path& path) { return now.at(path.string()); };
  std::map<fs::path, std::uint8_t> sent;
  bool receiver_gone = false;
  ports.requeue_file = [&](const fs::path& path, std::uint8_t flag) {
    if (receiver_gone) return false;
    sent.emplace(path, flag);
    return true;
  };

  // The listing is not marked as changed yet, so files that differ are left alone.
  requeue_changed_files(*state, ports, state::task::WorkspaceId{0});
  EXPECT_TRUE(sent.empty()) << "only when the listing changed";

  workspace.listing_changed = true;
  requeue_changed_files(*state, ports, state::task::WorkspaceId{0});
  // The flag of the listing is cleared by the same call, so the files are compared once per change
  // and not on every frame.
  EXPECT_EQ(sent, (std::map<fs::path, std::uint8_t>{{"/r/newer", 3}, {"/r/unreadable", 1}}));
  EXPECT_FALSE(workspace.listing_changed);
  EXPECT_EQ(workspace.queued_paths.at("/r/newer"), 3);

  sent.clear();
  // Marked as changed again on purpose: only `queued_paths` can now keep the same two files from
  // being sent twice.
  workspace.listing_changed = true;
  requeue_changed_files(*state, ports, state::task::WorkspaceId{0});
  EXPECT_TRUE(sent.empty()) << "queued paths are never sent again";

  // With the queue empty the two files qualify again, but the send fails. Remembering them would
  // keep them from being sent at the next change.
  workspace.queued_paths.clear();
  receiver_gone = true;
  workspace.listing_changed = true;
  requeue_changed_files(*state, ports, state::task::WorkspaceId{0});
  EXPECT_TRUE(workspace.queued_paths.empty()) << "a failed send is not remembered";
}

TEST_F(ReplayTab, TheControlsWindowReadsTheKeySchemeOnlyWhenNeeded) {
  int reads = 0;
  std::optional<KeyCommandScheme> result;
  ports.load_command_scheme = [&](const std::vector<data::game_data::SharedBuildData>&) {
    ++reads;
    return result;
  };
  // Stores the flag before each call, since the controls window opens in answer to it.
  auto request = [&] {
    memory.store(gui_id(keys::OPEN_REPLAY_CONTROLS_WINDOW), true);
    take_controls_request(*state, tabs, memory, ports);
  };
  // Without game data the window still opens; only reading the key scheme has to wait.
  auto game_data = std::exchange(state->krev_data, nullptr);
  request();
  EXPECT_TRUE(tabs.controls_window_open);
  EXPECT_EQ(reads, 0);

  state->krev_data = game_data;
  request();
  EXPECT_EQ(reads, 1);
  EXPECT_FALSE(tabs.key_command_scheme) << "none read: asked again next time";
  result = KeyCommandScheme{quillhaven_viewmodel::controls::KeyBindingSection{}};
  // The first of these two requests reads and keeps the scheme, the second uses the kept one, so
  // the count goes from 1 to 2 and stays there.
  request();
  request();
  EXPECT_EQ(reads, 2);
  EXPECT_TRUE(tabs.key_command_scheme);
  take_controls_request(*state, tabs, memory, ports);
  EXPECT_EQ(reads, 2) << "no request, no read";
}

TEST_F(ReplayTab, TheChatWindowWaitsForAParsedReplayWithChatAndFollowsTheMainWorkspace) {
  auto replay = open_sample(0);
  state->replay_workspace.open_replay_tab(replay);
  memory.store(gui_id(keys::SHOW_GAME_CHAT), true);
  // Returns a frame's content for the given workspace. The id is captured by value because the
  // parameter is gone by the time the returned closure runs.
  auto draw = [&](state::task::WorkspaceId id) {
    return [&, id] { qh_test::in_plain_window([&] { build_replay_parser_tab(*state, tabs, memory, ports, id); }); };
  };
  gui.frame(draw(state::task::WorkspaceId{0}));
  EXPECT_EQ(qh_test::shown_window("\xee\x85\xba Game Chat"), nullptr) << "not parsed yet";
  // The request to show the chat is not used up by a frame that cannot meet it, so the window
  // appears without another click once the report is there.
  EXPECT_TRUE(memory.get<bool>(gui_id(keys::SHOW_GAME_CHAT)).value_or(false)) << "the flag stays";

  auto report = std::make_shared<krev_battle_world::report::BattleReport>();
  krev_battle_world::ChatMessage message;
  message.sender_name = "Sender";
  message.text = "o7";
  report->game_chat.push_back(message);
  {
    // The report is complete before it is attached, and attaching takes the replay's exclusive
    // lock, so no reader meets a half-filled report.
    std::unique_lock lock(replay->lock);
    replay->battle_report = report;
  }
  // No workspace has the id 42. The chat shown is that of the replay open in the main workspace,
  // to which the active one falls back.
  gui.frame(draw(state::task::WorkspaceId{42}));
  EXPECT_NE(qh_test::shown_window("\xee\x85\xba Game Chat"), nullptr);
  EXPECT_EQ(state->active_workspace, state::task::WorkspaceId{0}) << "an unknown workspace counts as the main one";

  // The chat window is not a child window, so its end would stop the text log before the notice
  // could be read. It is therefore switched off first.
  memory.store(gui_id(keys::SHOW_GAME_CHAT), false);
  std::string text;
  gui.frame([&] {
    qh_test::in_plain_window([&] {
      text = logged([&] { build_replay_parser_tab(*state, tabs, memory, ports, state::task::WorkspaceId{42}); });
    });
  });
  EXPECT_NE(text.find("This replay workspace was closed"), std::string::npos) << text;
}

}  // namespace
