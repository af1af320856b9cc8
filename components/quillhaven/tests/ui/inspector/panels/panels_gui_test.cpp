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

namespace quillhaven::ui::inspector::panels {
namespace {

// A failed ASSERT here returns from this helper only, not from the test that called it. That does
// no harm as long as the call stays the last step of a test.
void expect_drawn_and_save(const app::shell::Screenshot& shot, std::string_view name) {
  ASSERT_GT(shot.width, 0);
  EXPECT_GT(qh_test::distinct_colours(shot), 4U) << "the frame is a flat colour";
  std::string error;
  ASSERT_TRUE(app::shell::save_png(shot, qh_test_paths::binary_dir() / std::string(name), error)) << error;
}

TEST(InspectorPanelsWindow, TimelineWindowOfASampleBattle) {
  app::shell::WindowOptions options;
  options.width = 800;
  options.height = 600;
  auto window = app::shell::Window::open(options);
  ASSERT_TRUE(window) << window.error();
  quillhaven_i18n::set_current_locale("en");

  const auto replay = task::replay_parser::testing::open_sample(0);
  state::ui_memory::UiMemory memory;
  // The window is drawn only while this flag is set in the memory, so it must be stored before the
  // first frame.
  memory.store(state::ui_memory::gui_id(state::ui_memory::keys::SHOW_TIMELINE), true);
  replay::timeline_view::Toasts toasts;
  // An empty callback is enough because no test in this file clicks a button that would ask for a
  // file.
  const replay::timeline_view::AskFile ask;
  const auto draw = [&] {
    ImGui::SetNextWindowPos(ImVec2(20, 20), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(ImVec2(700, 540), ImGuiCond_FirstUseEver);
    replay::timeline_view::timeline_window(memory, replay, toasts, ask);
  };
  // The shared lock is released as soon as the state has been checked, so a writer can take it
  // between two polls and no frame is drawn while it is held.
  const auto ready = [&] {
    std::shared_lock lock(replay->timeline->lock);
    return std::holds_alternative<task::timeline::TimelineState::Ready>(replay->timeline->state.value);
  };
  // Frames keep flowing while the job runs.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Drawing has to go on during the wait, because the timeline is requested by the window and not
  // by the test. The 60 second limit turns a stuck job into a failure instead of a hang.
  while (!ready() && std::chrono::steady_clock::now() < deadline) {
    (*window)->frame(draw, nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Checks the state afresh, so a job that finishes just as the time runs out still passes.
  ASSERT_TRUE(ready());
  app::shell::Screenshot shot;
  // ImGui settles sizes and scroll ranges from the frame before, so two frames are drawn first and
  // only the third is captured.
  for (int i = 0; i < 3; ++i) (*window)->frame(draw, i == 2 ? &shot : nullptr);
  expect_drawn_and_save(shot, "quillhaven-timeline-window.png");
}

TEST(InspectorPanelsWindow, GameChatOfASampleBattle) {
  app::shell::WindowOptions options;
  options.width = 800;
  options.height = 600;
  auto window = app::shell::Window::open(options);
  ASSERT_TRUE(window) << window.error();
  quillhaven_i18n::set_current_locale("en");

  const auto replay = task::replay_parser::testing::open_sample(0);
  auto parsed = replay->parse(task::replay_parser::testing::sample_build_text());
  ASSERT_TRUE(parsed);
  // The report is copied so that lines can be added below without changing the parsed one.
  auto report = std::make_shared<BattleReport>(*parsed->battle_report);
  // The extra lines are appended after any the battle already has, so a battle with two messages
  // ends up with six. With three or more, nothing is added.
  if (report->game_chat.size() < 3) {
    // The sample battle is quiet: a few lines of every channel show the colours.
    const auto sender = report->players.empty() ? nullptr : report->players.front();
    // The relation also picks the sender: 1 gives the name "Player1" and the battle's first
    // player, while nullopt gives "System" with no player attached.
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
  // The view takes a pointer to a const report, so every change to the chat has to be made before
  // this point.
  const std::shared_ptr<const BattleReport> shared = report;
  replay::timeline_view::Toasts toasts;
  const replay::timeline_view::AskFile ask;
  app::shell::Screenshot shot;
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
  app::shell::WindowOptions options;
  options.width = 500;
  options.height = 400;
  auto window = app::shell::Window::open(options);
  ASSERT_TRUE(window) << window.error();
  quillhaven_i18n::set_current_locale("en");

  // A minimal in-memory state for the panel. lock() hands the caller ownership of the mutex, and
  // timeline_events() returns a reference into this object, so the state must outlive each frame
  // that draws it.
  class State final : public replay::timeline_view::RendererTimelineState {
   public:
    std::unique_lock<std::mutex> lock() override { return std::unique_lock(mutex); }
    const std::optional<std::vector<replay::timeline_view::TimelineEvent>>& timeline_events() const override {
      return events;
    }
    // Team 0 is the viewer's own side, so the Radar event, whose last field is 0, and the Death
    // event, whose last field is 1, give the panel two different team values to draw.
    std::optional<std::uint64_t> self_team() const override { return 0; }
    void set_armor_sync_flag() override {}
    std::mutex mutex;
    std::optional<std::vector<replay::timeline_view::TimelineEvent>> events;
  } state;
  namespace ev = krev_replay_insights::timeline::events;
  state.events = std::vector<replay::timeline_view::TimelineEvent>{
      {95.0F, ev::Death{"Kii", "Victim", "Zao", "killer", 1}}, {307.0F, ev::Radar{"Des Moines", "SomePlayer", 0}}};
  state::ui_memory::UiMemory memory;
  // The first port is left empty. The second is called with the current filter and draws a plain
  // button where the real export control would sit in the heading.
  const replay::timeline_view::RendererTimelinePorts ports{
      {}, [](const replay::timeline_view::TimelineFilter&) { ImGui::Button("Copy"); }};
  const auto draw = [&] {
    ImGui::SetNextWindowPos(ImVec2(20, 20));
    // An auto-resizing window takes its size from the content measured in the previous frame,
    // which is another reason to capture the third frame and not the first.
    ImGui::Begin("Event Timeline", nullptr, ImGuiWindowFlags_AlwaysAutoResize);
    replay::timeline_view::renderer_timeline_panel(memory, state, 30.0F, ports);
    ImGui::End();
  };
  app::shell::Screenshot shot;
  for (int i = 0; i < 3; ++i) (*window)->frame(draw, i == 2 ? &shot : nullptr);
  expect_drawn_and_save(shot, "quillhaven-renderer-event-timeline.png");
}

}  // namespace
}  // namespace quillhaven::ui::inspector::panels
