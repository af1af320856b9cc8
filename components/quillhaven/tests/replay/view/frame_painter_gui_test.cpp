// A frame of a sample battle painted through the frame painter in a real window (under Xvfb in CTest),
// written as a PNG for a look by eye: the whole canvas with both rosters, a build tooltip over a roster row,
// and a second view zoomed into the map.
#include "quillhaven/app/shell/screenshot.hpp"
#include "quillhaven/app/shell/window.hpp"
#include "quillhaven/app/textures/gl_textures.hpp"
#include "quillhaven/data/game_data/build_data.hpp"
#include "quillhaven/replay/playback/playback_thread.hpp"
#include "quillhaven/replay/view/advantage_tooltip.hpp"
#include "quillhaven/replay/view/frame_painter.hpp"
#include "quillhaven/replay/view/roster_hovers.hpp"
#include "quillhaven/replay/window/textures.hpp"
#include "quillhaven_i18n/translations.hpp"

#include "../../support/screen.hpp"
#include "qh_test_paths/paths.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>

namespace {

using namespace quillhaven;
namespace rw = replay::window;
namespace rv = replay::view;

// Stops the playback loop at its second wait: the load, the pre-pass and the first frame are done by the
// first, a seek sent before the start by the second.
class TwoTurnClock final : public replay::playback::LoopClock {
 public:
  // Shares the flag that the playback inputs also carry, so a store through this handle is what
  // the loop sees.
  explicit TwoTurnClock(rw::Flag open) : open_(std::move(open)) {}
  // Time stands still: each call gives the same time point, so the loop measures no elapsed time
  // from this clock.
  std::chrono::steady_clock::time_point now() override { return {}; }
  // Returns at once whatever the wait, so the test spends no real time here. The first call brings
  // turns to 1 and leaves the flag set; the second brings it to 2 and clears it.
  void sleep(std::chrono::milliseconds) override {
    if (++turns >= 2) open_->store(false);
  }

 private:
  rw::Flag open_;
  int turns = 0;
};

// Copies the characters as they are, with no terminator added, because the playback inputs hold
// the metadata and the map name as byte vectors.
std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

TEST(FramePainterOnScreen, PaintsASampleBattleWithItsRostersAndZoomed) {
  quillhaven_i18n::set_current_locale("en");
  auto data = data::game_data::from_live_install(qh_test_paths::sample_dir(), 8123456, "en",
                                                 std::make_shared<const std::string>("null"), std::nullopt);
  // A machine without the sample data skips the test instead of failing it. The check has to come
  // before data is dereferenced below.
  if (!data) GTEST_SKIP() << "no sample installation";
  auto build = std::make_shared<data::game_data::SharedBuild>(std::move(*data));
  auto replay = krev_replays::ReplayFile::from_file(qh_test_paths::sample_dir() / "replays" /
                                                    "20260403_210509_first_battle_Rook.krevreplay");
  ASSERT_TRUE(replay);

  rw::ReplayRendererWindow window;
  window.shared->with([](rw::RendererSharedState& s) { s.debug_mode = true; });
  auto [commands_tx, commands_rx] = rw::command_channel();
  // The command waits in the channel before the loop starts. It seeks to 15% of the battle: a
  // duration of 1200 would give 180.
  rw::send_command(commands_tx, rw::PlaybackCommand::seek(static_cast<float>(replay->meta.duration) * 0.15F));
  // Only the command receiver is given by position. The other members start out empty or zero, and
  // those this run needs are filled by name below.
  rw::PlaybackInputs inputs{std::move(commands_rx), {}, {}, {}, {}, {}, {}, {}, {}, 0};
  inputs.meta_json = bytes(replay->raw_meta);
  inputs.packet_data.assign(replay->packet_data.begin(), replay->packet_data.end());
  inputs.map_name = bytes(replay->meta.mapName);
  inputs.duration_hint = static_cast<float>(replay->meta.duration);
  inputs.game_data = build;
  inputs.shared = window.shared;
  inputs.open = rw::make_flag(true);
  // The clock must take its copy of the flag before inputs is moved from in the next statement.
  TwoTurnClock clock(inputs.open);
  // Runs on the test's own thread and comes back once the clock has cleared the flag, so the state
  // copied afterwards is no longer changing.
  replay::playback::run_replay_playback(std::move(inputs), clock);
  const rw::RendererSharedState state = window.shared->copy();
  // Without a frame the message carries the load's own failure text if there is one, which tells a
  // failed load from a run that merely produced no frame.
  ASSERT_TRUE(state.frame) << (state.load_status.failed() ? *state.load_status.failed() : "no frame");
  ASSERT_TRUE(state.assets);

  app::shell::WindowOptions options;
  options.width = 1400;
  options.height = 1000;
  auto opened = app::shell::Window::open(options);
  ASSERT_TRUE(opened) << opened.error();
  std::unique_ptr<app::shell::Window> screen = std::move(*opened);

  // Uploading needs a current OpenGL context, so the textures are made only after the window has
  // been opened.
  auto uploader = std::make_shared<app::textures::GlTextureUploader>();
  // The window's textures as its show uploads them.
  auto textures = std::make_shared<rw::RendererTextures>();
  if (state.assets->map_image)
    textures->map = app::textures::upload_checked(*uploader, "replay_map", *state.assets->map_image);
  textures->icons = std::make_shared<const app::textures::RendererIconTextures>(
      app::textures::build_icon_textures(*uploader, app::textures::build_icon_sets_of(*state.assets)));
  // The painter gets at the textures through the window that each MapFrame refers to, so they have
  // to be in its cell before the first paint.
  window.textures->with([&](std::shared_ptr<rw::RendererTextures>& cell) { cell = textures; });
  rv::FramePainter painter = rv::make_frame_painter({});
  rv::MapViewInputs view_inputs;
  view_inputs.options = state.render_options;
  const auto commands = std::make_shared<const rw::DrawCommands>(state.frame->commands);
  const std::set<std::string, std::less<>> hidden;
  const std::map<std::uint32_t, rw::SelfRanges> ranges;
  // The request keeps plain pointers to the options, the hidden trails and the range overrides, so
  // those locals must outlive every paint. The view lambda captures the request by reference and
  // therefore sees the identity set anew in each turn of the loop.
  rv::FramePaintRequest request;
  request.commands = commands;
  request.frame_identity = state.frame->frame_index + 1;
  request.options = &view_inputs.options;
  request.hidden_trails = &hidden;
  request.range_overrides = &ranges;

  std::size_t rows_seen = 0;
  std::optional<ImVec2> row_centre;
  bool hover_row = false;
  // Paints one ImGui window with its own pan and zoom. Only the view with `hovers` set records
  // roster rows and runs the hover steps, so the zoomed view cannot overwrite the row position
  // found in the main one.
  const auto view = [&](const char* title, ImVec2 at, ImVec2 size, float zoom, rv::Point pan, bool hovers) {
    ImGui::SetNextWindowPos(at);
    ImGui::SetNextWindowSize(size);
    ImGui::Begin(title, nullptr, ImGuiWindowFlags_NoSavedSettings);
    const ImVec2 min = ImGui::GetCursorScreenPos();
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    const rv::ScreenRect region{{min.x, min.y}, {min.x + avail.x, min.y + avail.y}};
    const auto placement =
        rv::place_canvas(region, view_inputs.options.show_team_rosters, view_inputs.options.show_stats_panel);
    rv::MapFrame frame{window,
                       view_inputs,
                       region,
                       placement,
                       rv::map_transform(placement, pan, zoom),
                       ImGui::GetWindowDrawList(),
                       false,
                       false,
                       std::nullopt,
                       {},
                       {},
                       false};
    // The pointer rests on the first roster row once its place is known.
    if (hovers && row_centre && hover_row) {
      frame.pointer = rv::Point{row_centre->x, row_centre->y};
      frame.hovered = true;
    }
    const rv::FramePaintResult result = painter(frame, request);
    // The regions found while painting go back into the frame first, because roster_hovers reads
    // them from there.
    frame.consumables = result.consumables;
    frame.roster_rows = result.roster_rows;
    if (hovers) {
      rows_seen = result.roster_rows.size();
      if (!result.roster_rows.empty()) {
        // The centre is kept for a later GUI frame, since the pointer is set before painting and
        // the rows are known only after it. A row from (0, 100) to (280, 160) would give (140,
        // 130).
        const rv::ScreenRect& row = result.roster_rows.front().rect;
        row_centre = ImVec2((row.min.x + row.max.x) / 2, (row.min.y + row.max.y) / 2);
      }
      rv::roster_hovers(frame);
      rv::advantage_tooltip(frame);
    }
    // Drawing into the draw list does not move ImGui's cursor, so this item claims the painted
    // area as the window's content.
    ImGui::Dummy(avail);
    ImGui::End();
  };

  app::shell::Screenshot shot;
  // Frames 0 and 1 paint without a pointer and find the first row, frames 2 and 3 hover it, and
  // frame 3 is captured. The second hover frame is the one to capture because ImGui keeps a new
  // auto-sized tooltip hidden while it measures it.
  for (int i = 0; i < 4; ++i) {
    hover_row = i >= 2;
    // With a frame index of 10 the identities are 11, 12, 12, 12, so the painter meets a changed
    // identity once and then an unchanged one.
    request.frame_identity = state.frame->frame_index + 1 + static_cast<std::uint64_t>(std::min(i, 1));
    screen->frame(
        [&] {
          // The two windows must not overlap in the 1400 by 1000 picture: this one ends at y 570
          // and the next starts at 580 and ends at 990.
          view("Battle", ImVec2(10, 10), ImVec2(1380, 560), 1.0F, {}, true);
          view("Zoomed", ImVec2(10, 580), ImVec2(560, 410), 2.5F, {500, 420}, false);
        },
        i == 3 ? &shot : nullptr);
    uploader->release_unused();
  }
  EXPECT_GT(rows_seen, 0U) << "the sample frame has roster rows to hover";
  EXPECT_GT(qh_test::distinct_colours(shot), 200u) << "the picture looks blank";
  std::string error;
  EXPECT_TRUE(
      app::shell::save_png(shot, qh_test_paths::binary_dir() / "quillhaven-renderer-view-frame-painter.png", error))
      << error;
}

// The advantage breakdown as its tooltip shows it: the factor rows, the separator row and the strong total.
TEST(FramePainterOnScreen, ShowsTheAdvantageBreakdownGrid) {
  quillhaven_i18n::set_current_locale("en");
  app::shell::WindowOptions options;
  options.width = 420;
  options.height = 260;
  auto opened = app::shell::Window::open(options);
  ASSERT_TRUE(opened) << opened.error();
  std::unique_ptr<app::shell::Window> screen = std::move(*opened);

  // The total is the sum of the two factors for each team: 4.0 + 2.5 = 6.5 and 1.0 + 1.0 = 2.0.
  // The factors that are not set stay at their defaults.
  krev_core::TeamAdvantage estimate;
  estimate.score_projection = {4.0F, 1.0F};
  estimate.fleet_power = {2.5F, 1.0F};
  estimate.total = {6.5F, 2.0F};
  estimate.all_known = false;
  app::shell::Screenshot shot;
  // An auto-resized window takes its size from the content measured in an earlier frame, so only
  // the last of the three frames is captured.
  for (int i = 0; i < 3; ++i) {
    screen->frame(
        [&] {
          ImGui::SetNextWindowPos(ImVec2(10, 10));
          ImGui::Begin("Advantage", nullptr, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings);
          rv::advantage_tooltip_body(estimate);
          ImGui::End();
        },
        i == 2 ? &shot : nullptr);
  }
  EXPECT_GT(qh_test::distinct_colours(shot), 2u) << "the picture looks blank";
  std::string error;
  EXPECT_TRUE(
      app::shell::save_png(shot, qh_test_paths::binary_dir() / "quillhaven-renderer-view-advantage-grid.png", error))
      << error;
}

}  // namespace
