// Render in an opened replay's battle header, pressed with the mouse in the whole program's real window:
// the renderer window opens beside the inspector and gets its first frame. The PNGs are for a person to
// look at.
#include "../../support/drawn_text.hpp"
#include "../../support/locale_scope.hpp"
#include "../../support/program_window.hpp"
#include "krev_battle_world/report/battle_report.hpp"
#include "krev_core/utf8.hpp"
#include "krev_replay_insights/timeline/timeline.hpp"
#include "quillhaven/app/menus/menus.hpp"
#include "quillhaven/replay/session_steps/session_steps.hpp"
#include "quillhaven/replay/timeline_view/palette.hpp"
#include "quillhaven/replay/view/playback_controls.hpp"
#include "quillhaven/replay/window/messages.hpp"
#include "quillhaven/replay/window/window.hpp"
#include "quillhaven/state/discord_status/discord_status.hpp"
#include "quillhaven/task/replay_parser/replay.hpp"
#include "quillhaven/ui/inspector/results_table/cell_lines.hpp"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui_impl_glfw.h>
#include <imgui_internal.h>

#include <algorithm>

namespace {

using namespace quillhaven;

class BattleHeaderRender : public qh_test::ProgramWindow {
 protected:
  // Opens the first sample replay in the inspector and waits for its results.
  std::shared_ptr<task::replay_parser::Replay> open_first_replay() {
    EXPECT_TRUE(until([&] { return game_data_loaded(); })) << "the game data was not loaded";
    // As File > Open does with the chosen file.
    app->load_replay_file(sample_replay(0));
    EXPECT_TRUE(until([&] {
      const auto replays = app->state->replay_workspace.open_replays();
      if (replays.empty()) return false;
      std::shared_lock lock(replays.front()->lock);
      return replays.front()->display_report != nullptr;
    })) << "the replay did not open with its results";
    const auto replays = app->state->replay_workspace.open_replays();
    return replays.empty() ? nullptr : replays.front();
  }
  void move_to(ImVec2 at) {
    glfwSetCursorPos(glfwGetCurrentContext(), at.x, at.y);
    (void)draw(2);
  }
  // A press and release of the left button at `at`, as the window system delivers them to ImGui.
  void click(ImVec2 at) {
    GLFWwindow* glfw = glfwGetCurrentContext();
    glfwFocusWindow(glfw);
    glfwSetCursorPos(glfw, at.x, at.y);
    (void)draw(1);
    ImGui_ImplGlfw_MouseButtonCallback(glfw, GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS, 0);
    (void)draw(1);
    ImGui_ImplGlfw_MouseButtonCallback(glfw, GLFW_MOUSE_BUTTON_LEFT, GLFW_RELEASE, 0);
    (void)draw(1);
  }
};

TEST_F(BattleHeaderRender, RenderOpensTheRendererWindow) {
  ASSERT_TRUE(open_first_replay());
  (void)draw(6);
  const auto render = qh_test::drawn_text_centre("Render");
  ASSERT_TRUE(render) << "no Render button in the battle header";
  save(draw(1), "quillhaven-battle-header-before-render.png");

  click(*render);
  const auto windows = services->session->renderer_windows->copy();
  ASSERT_EQ(windows.size(), 1U) << "Render opened no renderer window";
  const auto& window = *windows.front();
  EXPECT_TRUE(window.title.find(qh_test_paths::sample_replays().at(0).stem().string()) != std::string::npos)
      << window.title;
  ASSERT_TRUE(until([&] {
    return window.shared->with(
        [](const replay::window::RendererSharedState& s) { return s.load_status.ready() && s.frame; });
  })) << "the renderer window did not get its first frame";
  save(draw(6), "quillhaven-battle-header-renderer-open.png");
}

// The header's Discord post runs on its own thread and its outcome shows beside the button. The webhook set
// here is plain http to another machine: the post refuses it before rendering, and the status line says so
// without the address.
TEST_F(BattleHeaderRender, DiscordPostShowsItsOutcomeBesideTheButton) {
  {
    auto write = app->state->settings->write();
    app->state->settings->value().settings.replay_settings.discord_webhook_url =
        "http://discord.example/api/webhooks/1/SECRETTOKEN";
  }
  const auto replay = open_first_replay();
  ASSERT_TRUE(replay);
  std::string key;
  {
    std::shared_lock lock(replay->lock);
    ASSERT_TRUE(replay->battle_report);
    key = std::to_string(static_cast<std::int64_t>(replay->battle_report->arena_id));
  }
  (void)draw(6);
  const auto post = qh_test::drawn_text_centre("Post this replay to Discord");
  ASSERT_TRUE(post) << "no Discord post in the battle header";
  click(*post);
  ASSERT_TRUE(until([&] {
    const auto status = state::discord_status::discord_post_status(key);
    return status && std::holds_alternative<state::discord_status::DiscordPostStatus::Failed>(status->value);
  })) << "the post did not end";
  const auto status = state::discord_status::discord_post_status(key);
  const auto* failed = std::get_if<state::discord_status::DiscordPostStatus::Failed>(&status->value);
  ASSERT_NE(failed, nullptr);
  const std::string refused =
      "sending the video: address refused (https required) ; sending the text: address refused (https required)";
  EXPECT_EQ(failed->message.shown(), refused);
  (void)draw(2);
  const auto line = qh_test::drawn_text_centre("Discord: error");
  ASSERT_TRUE(line) << "the header shows no status";
  move_to(*line);
  EXPECT_TRUE(qh_test::drawn_text_centre(refused)) << "the status line's hover does not say why";
  save(draw(1), "quillhaven-battle-header-discord-refused.png");

  // The kept failure follows a change of language at the next frames, with no new post.
  const qh_test::LocaleScope french("fr");
  (void)draw(2);
  const auto french_line = qh_test::drawn_text_centre("Discord : erreur");
  ASSERT_TRUE(french_line) << "the status line is not in French";
  move_to(*french_line);
  EXPECT_TRUE(qh_test::drawn_text_centre(
      "envoi video: adresse refusée (https requis) ; envoi texte: adresse refusée (https requis)"))
      << "the hover stayed in the language of the post";
  save(draw(1), "quillhaven-battle-header-discord-refused-fr.png");
}

// The addresses the program would hand to the browser.
class RecordedCommands final : public app::menus::GuiCommands {
 public:
  void open_url(std::string_view url) override { urls.emplace_back(url); }
  void copy_text(std::string_view) override {}
  void close_main_window() override {}
  std::vector<std::string> urls;
};

// A player's menu in the results table opens the statistics site's page on the host the settings name, as
// the player tracker's menu does.
TEST_F(BattleHeaderRender, PlayerMenuOpensTheStatisticsPageOnTheSetHost) {
  {
    auto write = app->state->settings->write();
    app->state->settings->value().settings.krev_numbers_host = "stats.test";
  }
  auto commands = std::make_shared<RecordedCommands>();
  app->gui_commands = commands;
  ASSERT_TRUE(open_first_replay());
  (void)draw(6);
  std::string glyph;
  krev_core::append_utf8(glyph, ui::inspector::results_table::kActionsGlyph);
  auto actions = qh_test::drawn_text_centre(glyph);
  if (!actions) actions = qh_test::drawn_text_centre("...");
  ASSERT_TRUE(actions) << "no player menu button in the results table";
  click(*actions);
  (void)draw(2);
  const auto open = qh_test::drawn_text_centre("Open Krev Numbers Page");
  ASSERT_TRUE(open) << "the player menu did not open";
  save(draw(1), "quillhaven-inspector-player-menu.png");
  click(*open);
  ASSERT_EQ(commands->urls.size(), 1U);
  EXPECT_TRUE(commands->urls[0].starts_with("https://eu.stats.test/player/")) << commands->urls[0];
}

std::vector<krev_minimap_renderer::RosterRow> roster_rows(const replay::window::RendererFrame& frame) {
  std::vector<krev_minimap_renderer::RosterRow> rows;
  for (const auto& command : frame.commands) {
    if (const auto* roster = command.get_if<krev_minimap_renderer::DrawCommand::TeamRoster>()) {
      rows.insert(rows.end(), roster->rows.begin(), roster->rows.end());
    }
  }
  return rows;
}

// Render on a replay with the other recording of its battle merged into it: the window plays both
// recordings with the team rosters shown, the rosters carry the damage of the battle, and the event panel
// colours its rows by side.
TEST_F(BattleHeaderRender, TheWindowShowsTheMergedBattleItsDamageAndItsSides) {
  const auto replay = open_first_replay();
  ASSERT_TRUE(replay);
  // As "Load Other Team Perspective..." leaves the replay once the other recording is chosen.
  const auto other_path = qh_test_paths::sample_replays().at(1);
  ASSERT_TRUE(other_path.stem().string().ends_with("first_battle_Wren")) << other_path;
  auto other = krev_replays::ReplayFile::from_file(other_path);
  ASSERT_TRUE(other);
  {
    std::unique_lock lock(replay->lock);
    replay->add_alt_perspective(std::move(*other));
  }
  (void)draw(6);
  const auto render = qh_test::drawn_text_centre("Render");
  ASSERT_TRUE(render) << "no Render button in the battle header";
  click(*render);
  const auto windows = services->session->renderer_windows->copy();
  ASSERT_EQ(windows.size(), 1U) << "Render opened no renderer window";
  const auto& window = *windows.front();
  // The pre-pass shows a first frame with the header's duration before playback starts; the players are
  // named once playback has drawn its own first frame.
  ASSERT_TRUE(until([&] {
    return window.shared->with([](const replay::window::RendererSharedState& s) {
      return s.load_status.ready() && s.frame && !s.self_player_ids.empty();
    });
  })) << "playback did not draw its first frame";
  const auto loaded = window.shared->copy();
  EXPECT_EQ(loaded.self_player_ids.size(), 2U) << "both recordings play";
  EXPECT_TRUE(loaded.render_options.show_team_rosters);
  EXPECT_TRUE(loaded.self_team);

  // To the end of the battle, where the rosters hold everybody's damage.
  ASSERT_TRUE(loaded.end_clock);
  const float end = *loaded.end_clock;
  replay::window::send_command(window.command_tx, replay::window::PlaybackCommand::seek(end));
  ASSERT_TRUE(until([&] {
    return window.shared->with(
        [&](const replay::window::RendererSharedState& s) { return s.frame && s.frame->clock >= end - 1.0F; });
  })) << "the seek to the end did not land";
  const auto rows = roster_rows(*window.shared->copy().frame);
  const auto rook = std::ranges::find(rows, std::string("Rook"), &krev_minimap_renderer::RosterRow::player_name);
  ASSERT_NE(rook, rows.end());
  EXPECT_EQ(rook->damage_known, 1U);
  EXPECT_GT(rook->damage, 0.0F);
  save(draw(6), "quillhaven-renderer-merged-rosters.png");

  // The pointer over the map brings the controls; their timeline button opens the event panel.
  const ImGuiWindow* shown = nullptr;
  for (const ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
    if (std::string_view(w->Name).starts_with("Replay Renderer - ")) shown = w;
  }
  ASSERT_NE(shown, nullptr) << "no renderer window on screen";
  move_to(ImVec2(shown->Pos.x + shown->Size.x / 2, shown->Pos.y + shown->Size.y / 2));
  // The same picture may be drawn elsewhere on the screen (the main window's toolbar): take the controls' one.
  std::optional<ImVec2> button;
  for (std::size_t skip = 0; skip < 16 && !button; ++skip) {
    const auto at = qh_test::drawn_text_centre(replay::view::kGlyphTimelinePanel, skip);
    if (!at) break;
    if (at->x >= shown->Pos.x && at->x <= shown->Pos.x + shown->Size.x && at->y >= shown->Pos.y &&
        at->y <= shown->Pos.y + shown->Size.y)
      button = at;
  }
  ASSERT_TRUE(button) << "no timeline button in the controls";
  click(*button);
  (void)draw(4);
  namespace ip = replay::timeline_view;
  const auto events = *window.shared->copy().timeline_events;
  ASSERT_FALSE(events.empty());
  bool coloured = false;
  for (const auto& event : events) {
    const auto [headline, detail] = krev_replay_insights::timeline::TimelineEvent::text(event);
    const auto colour = qh_test::drawn_text_colour(headline);
    if (!colour) continue;
    coloured = coloured || *colour == ImGui::ColorConvertFloat4ToU32(ip::panel_colour(ip::PanelColour::Ally)) ||
               *colour == ImGui::ColorConvertFloat4ToU32(ip::panel_colour(ip::PanelColour::Enemy));
  }
  EXPECT_TRUE(coloured) << "no event row in a side's colour";
  save(draw(1), "quillhaven-renderer-event-panel-sides.png");
}

}  // namespace
