// The replay inspector tab in a real window (under Xvfb in CTest): the toolbar, the listing of the sample
// replays, an opened sample replay's tab, then the game chat and match timeline windows over it. Kept as PNGs
// for a person to look at.
#include "../../../support/screen.hpp"
#include "../listing/listing_fixture.hpp"

#include "quillhaven/app/shell/screenshot.hpp"
#include "quillhaven/app/shell/window.hpp"
#include "quillhaven/state/ui_memory/ui_memory.hpp"
#include "quillhaven/task/timeline/timeline_extraction.hpp"
#include "quillhaven/ui/inspector/replay_tab/replay_tab.hpp"

#include "krev_battle_world/report/battle_report.hpp"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <chrono>
#include <thread>

namespace {

using namespace quillhaven;
namespace cfg = quillhaven_config::settings;
using state::ui_memory::gui_id;
namespace keys = state::ui_memory::keys;

// Opens a sample replay against the first loaded build and stores its parse result. At least one
// build must be loaded, and an index past the samples throws from at(). If parsing fails, the
// replay is still returned, only without a stored result, so the caller has to check
// battle_report.
task::replay_parser::SharedReplay parsed_sample(const state::tab_state::TabState& state, std::size_t index) {
  auto build = state.krev_data->loaded_builds().front();
  auto file = krev_replays::ReplayFile::from_file(qh_test_paths::sample_replays().at(index));
  task::replay_parser::SharedReplay replay;
  std::string build_text;
  {
    // Everything needed from the build is copied or handed over inside this block, build number
    // included, so the long parse below runs without holding the build's lock.
    std::shared_lock lock(build->lock);
    replay = std::make_shared<task::replay_parser::Replay>(std::move(*file), qh_test_paths::sample_replays().at(index),
                                                           build->data.game_metadata, build->data.constants);
    build_text = std::to_string(build->data.build);
  }
  std::expected<task::replay_parser::ParsedReplay, krev_core::ErrorReport> parsed;
  {
    // Parsing needs only shared access, and its result is kept in a local. A shared lock can't be
    // upgraded, so it must be released before the exclusive one is taken; asking for both on one
    // thread would deadlock.
    std::shared_lock lock(replay->lock);
    parsed = replay->parse(build_text);
  }
  if (parsed) {
    std::unique_lock lock(replay->lock);
    replay->store_parse(std::move(*parsed));
  }
  return replay;
}

TEST(ReplayTabWindow, ShowsTheWorkspaceWithAnOpenedReplayThenItsChatAndTimeline) {
  app::shell::WindowOptions options;
  options.width = 1400;
  options.height = 760;
  auto window = app::shell::Window::open(options);
  ASSERT_TRUE(window) << window.error();
  quillhaven_i18n::set_current_locale("en");

  auto state = qh_test::listing_state(cfg::ReplayGrouping::Date);
  state->replay_workspace.directory = qh_test_paths::sample_replays().front().parent_path();
  state::ui_memory::UiMemory memory;
  ui::inspector::replay_tab::ReplayTabState tabs;
  ui::inspector::replay_tab::ReplayTabPorts ports;
  const ui::inspector::listing::ListingViewPorts listing_ports;
  // The listing is drawn through the same memory as the tab, captured by reference, so memory must
  // outlive the ports.
  ports.listing_view = [&](state::tab_state::TabState& s, state::task::WorkspaceId id) {
    ui::inspector::listing::replay_listing_view(s, memory, id, listing_ports);
  };
  ports.widest_listing_row = ui::inspector::replay_tab::widest_listing_row;
  // The battle view is another module's; this stand-in shows which replay the tab holds.
  ports.details_view = [](ui::inspector::replay_tab::WorkspaceTab& tab, task::replay_parser::Replay& replay,
                          const dovuzeruro::game_params::GameMetadataProvider&) {
    ImGui::Text("Tab %llu", static_cast<unsigned long long>(tab.tab_number));
    // Replay strings are drawn unformatted, so a percent sign in a player or map name isn't read
    // as a format.
    ImGui::TextUnformatted(replay.file.meta.playerName.c_str());
    ImGui::TextUnformatted(replay.file.meta.mapName.c_str());
    ImGui::TextUnformatted(replay.file.meta.dateTime.c_str());
    if (replay.battle_report) ImGui::Text("%zu chat messages", replay.battle_report->game_chat.size());
  };

  auto replay = parsed_sample(*state, 0);
  ASSERT_TRUE(replay->battle_report) << "the sample replay parses";
  // The tab is opened before the first frame, so the first picture already shows the replay beside
  // the listing.
  state->replay_workspace.open_replay_tab(replay);
  state->replay_workspace.summaries_loaded = true;

  auto draw = [&] {
    ImGui::SetNextWindowPos(ImVec2(0, 0), ImGuiCond_Always);
    ImGui::SetNextWindowSize(ImVec2(1400, 760), ImGuiCond_Always);
    ImGui::Begin("Replay Inspector", nullptr, ImGuiWindowFlags_NoCollapse);
    ui::inspector::replay_tab::build_replay_parser_tab(*state, tabs, memory, ports, state::task::WorkspaceId{0});
    ImGui::End();
    // Side by side over the dock, so both show in the picture.
    ImGui::SetWindowPos("###replay_game_chat_window", ImVec2(330, 120), ImGuiCond_Always);
    ImGui::SetWindowPos("###match_timeline_window", ImVec2(850, 120), ImGuiCond_Always);
  };
  auto shoot = [&](const char* name) {
    app::shell::Screenshot shot;
    // Docking and column widths need several frames to settle, so only the sixth is captured.
    for (int i = 0; i < 6; ++i) (*window)->frame(draw, i == 5 ? &shot : nullptr);
    EXPECT_GT(qh_test::distinct_colours(shot), 6U) << name << ": the frame is a flat colour";
    std::string error;
    ASSERT_TRUE(app::shell::save_png(shot, qh_test_paths::binary_dir() / name, error)) << error;
  };
  shoot("quillhaven-replay-tab-workspace.png");
  EXPECT_TRUE(state->replay_workspace.listing_width_computed);

  // The two windows are opened through the stored flags, as the tab reads them from memory on its
  // next frame.
  memory.store(gui_id(keys::SHOW_GAME_CHAT), true);
  memory.store(gui_id(keys::SHOW_TIMELINE), true);
  // Gives the timeline up to 200 frames with 20 ms pauses, about 4 seconds, to become ready.
  // Running out is not a failure: the picture is taken anyway, and the checks below only need both
  // windows to be open.
  for (int i = 0; i < 200; ++i) {
    (*window)->frame(draw, nullptr);
    std::shared_lock lock(replay->timeline->lock);
    if (std::holds_alternative<task::timeline::TimelineState::Ready>(replay->timeline->state.value)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  shoot("quillhaven-replay-tab-windows.png");
  const ImGuiWindow* chat = ImGui::FindWindowByName("###replay_game_chat_window");
  const ImGuiWindow* timeline = ImGui::FindWindowByName("###match_timeline_window");
  ASSERT_NE(chat, nullptr);
  ASSERT_NE(timeline, nullptr);
  // ImGui keeps a window it has seen once even after it stops being drawn, so finding it isn't
  // enough; Active tells that it was drawn in the latest frame.
  EXPECT_TRUE(chat->Active);
  EXPECT_TRUE(timeline->Active);
}

}  // namespace
