// The match timeline window and the game chat view of a sample battle in a real window (under Xvfb in
// CTest), kept as PNGs for a person to look at.
#include "quillhaven/replay/timeline_view/timeline_view.hpp"
#include "quillhaven/ui/inspector/panels/chat_view.hpp"

#include "../../../support/screen.hpp"
#include "../../../task/replay_parser/sample_build.hpp"
#include "qh_test_paths/paths.hpp"
#include "quillhaven/app/shell/screenshot.hpp"
#include "quillhaven/app/shell/window.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <chrono>
#include <set>
#include <thread>

namespace quillhaven::inspector_panels {
namespace {

void expect_drawn_and_save(const shell::Screenshot& shot, std::string_view name) {
  ASSERT_GT(shot.width, 0);
  EXPECT_GT(qh_test::distinct_colours(shot), 4U) << "the frame is a flat colour";
  std::string error;
  ASSERT_TRUE(shell::save_png(shot, qh_test_paths::binary_dir() / std::string(name), error)) << error;
}

TEST(InspectorPanelsWindow, TimelineWindowOfASampleBattle) {
  shell::WindowOptions options;
  options.width = 800;
  options.height = 600;
  auto window = shell::Window::open(options);
  ASSERT_TRUE(window) << window.error();
  quillhaven_i18n::set_current_locale("en");

  const auto replay = replay_parser::testing::open_sample(0);
  ui_memory::UiMemory memory;
  memory.store(ui_memory::gui_id(ui_memory::keys::SHOW_TIMELINE), true);
  Toasts toasts;
  const AskFile ask;
  const auto draw = [&] {
    ImGui::SetNextWindowPos(ImVec2(20, 20), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(ImVec2(700, 540), ImGuiCond_FirstUseEver);
    timeline_window(memory, replay, toasts, ask);
  };
  const auto ready = [&] {
    std::shared_lock lock(replay->timeline->lock);
    return std::holds_alternative<timeline_thread::TimelineState::Ready>(replay->timeline->state.value);
  };
  // Frames keep flowing while the job runs.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!ready() && std::chrono::steady_clock::now() < deadline) {
    (*window)->frame(draw, nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(ready());
  shell::Screenshot shot;
  for (int i = 0; i < 3; ++i) (*window)->frame(draw, i == 2 ? &shot : nullptr);
  expect_drawn_and_save(shot, "quillhaven-timeline-window.png");
}

TEST(InspectorPanelsWindow, GameChatOfASampleBattle) {
  shell::WindowOptions options;
  options.width = 800;
  options.height = 600;
  auto window = shell::Window::open(options);
  ASSERT_TRUE(window) << window.error();
  quillhaven_i18n::set_current_locale("en");

  const auto replay = replay_parser::testing::open_sample(0);
  auto parsed = replay->parse(replay_parser::testing::sample_build_text());
  ASSERT_TRUE(parsed);
  auto report = std::make_shared<BattleReport>(*parsed->battle_report);
  if (report->game_chat.size() < 3) {
    // The sample battle is quiet: a few lines of every channel show the colours.
    const auto sender = report->players.empty() ? nullptr : report->players.front();
    const std::tuple<ChatChannel, std::string, std::optional<std::uint32_t>> lines[] = {
        {ChatChannel::Kind::Team, "push B together &amp; stay close", 1},
        {ChatChannel::Kind::Global, "gl hf", 2},
        {ChatChannel::Kind::Division, "I'll smoke the cap", 0},
        {ChatChannel::Kind::System, "IDS_SOME_SYSTEM_TEXT", std::nullopt},
    };
    for (const auto& [channel, text, relation] : lines) {
      ChatMessage message;
      message.sender_name = relation ? std::string("Player") + std::to_string(*relation) : "System";
      message.channel = channel;
      message.text = text;
      message.sender_relation = relation;
      if (relation) message.sender_player = sender;
      report->game_chat.push_back(message);
    }
  }
  const std::shared_ptr<const BattleReport> shared = report;
  Toasts toasts;
  const AskFile ask;
  shell::Screenshot shot;
  for (int i = 0; i < 3; ++i) {
    (*window)->frame(
        [&] {
          ImGui::SetNextWindowPos(ImVec2(20, 20));
          ImGui::SetNextWindowSize(ImVec2(600, 500));
          ImGui::Begin("Game Chat");
          game_chat_view(shared, toasts, replay->game_metadata, ask);
          ImGui::End();
        },
        i == 2 ? &shot : nullptr);
  }
  expect_drawn_and_save(shot, "quillhaven-game-chat.png");
}

// The renderer's event panel, its heading carrying an export control beside the title.
TEST(InspectorPanelsWindow, RendererEventTimelinePanel) {
  shell::WindowOptions options;
  options.width = 500;
  options.height = 400;
  auto window = shell::Window::open(options);
  ASSERT_TRUE(window) << window.error();
  quillhaven_i18n::set_current_locale("en");

  class State final : public RendererTimelineState {
   public:
    std::unique_lock<std::mutex> lock() override { return std::unique_lock(mutex); }
    const std::optional<std::vector<TimelineEvent>>& timeline_events() const override { return events; }
    std::optional<std::uint64_t> self_team() const override { return 0; }
    void set_armor_sync_flag() override {}
    std::mutex mutex;
    std::optional<std::vector<TimelineEvent>> events;
  } state;
  namespace ev = krev_replay_insights::timeline::events;
  state.events = std::vector<TimelineEvent>{{95.0F, ev::Death{"Kii", "Victim", "Zao", "killer", 1}},
                                            {307.0F, ev::Radar{"Des Moines", "SomePlayer", 0}}};
  ui_memory::UiMemory memory;
  const RendererTimelinePorts ports{{}, [](const TimelineFilter&) { ImGui::Button("Copy"); }};
  const auto draw = [&] {
    ImGui::SetNextWindowPos(ImVec2(20, 20));
    ImGui::Begin("Event Timeline", nullptr, ImGuiWindowFlags_AlwaysAutoResize);
    renderer_timeline_panel(memory, state, 30.0F, ports);
    ImGui::End();
  };
  shell::Screenshot shot;
  for (int i = 0; i < 3; ++i) (*window)->frame(draw, i == 2 ? &shot : nullptr);
  expect_drawn_and_save(shot, "quillhaven-renderer-event-timeline.png");
}

}  // namespace
}  // namespace quillhaven::inspector_panels
