#include "quillhaven/app/frame/frame_start.hpp"

#include "../../support/fake_gui.hpp"
#include "../../support/headless_imgui.hpp"
#include "fakes.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <variant>

namespace {

using namespace quillhaven;
using app::frame::ArmorViewerHandle;
using app::frame::ArmorViewerWindow;

std::unique_ptr<state::tab_state::TabState> new_state() {
  return state::tab_state::TabState::create([] { return std::make_shared<state::tab_state::HullforgeClient>(); });
}

ArmorViewerHandle armor_window(std::string id) {
  ArmorViewerWindow window;
  window.id_text = std::make_shared<const std::string>(std::move(id));
  return util::threads::make_shared_locked(std::move(window));
}

class FrameStart : public testing::Test {
 protected:
  qh_test::HeadlessImGui gui{1024.0F, 768.0F};
  std::unique_ptr<state::tab_state::TabState> state = new_state();
  std::shared_ptr<qh_test::FakeWindows> windows = std::make_shared<qh_test::FakeWindows>();
  std::shared_ptr<qh_test::FakePalette> palette = std::make_shared<qh_test::FakePalette>();
  app::frame::FramePorts ports;
  std::vector<ArmorViewerHandle> armor;
  // The background parser's end of the working state's channel.
  std::optional<state::tab_state::ParserReceiver> parser;

  void SetUp() override {
    ports.windows = windows;
    ports.palette = palette;
    ports.send_parser_debug_mode = app::frame::parser_debug_mode_sender(*state);
    auto [sender, receiver] = state::tab_state::parser_channel();
    state->parser_sender = std::move(sender);
    parser.emplace(std::move(receiver));
  }
  // The debug modes the parser received so far.
  std::vector<bool> parser_got() {
    std::vector<bool> got;
    while (auto message = parser->try_recv()) {
      const auto* mode = std::get_if<state::tab_state::ParserMessage::DebugMode>(&message->value);
      EXPECT_NE(mode, nullptr) << "only the debug mode is sent";
      if (mode != nullptr) got.push_back(mode->enabled);
    }
    return got;
  }

  void run(qh_test::HeadlessImGui::Keys keys = {}) {
    gui.frame([&] { app::frame::run_frame_start(*state, armor, ports); }, keys);
  }
  bool debug_mode() {
    auto lock = state->settings->read();
    return state->settings->value().settings.debug_mode;
  }
};

TEST_F(FrameStart, PublishesOpenWindowsInOrderAndReplacesTheList) {
  windows->renderers = {"renderer a", "renderer b"};
  windows->boards = {7, 9};
  armor.push_back(armor_window("armor x"));
  run();
  const auto list = state->open_windows->copy();
  const state::tab_state::OpenWindows expected = {{1, app::frame::viewport_id("renderer a")},
                                                  {1, app::frame::viewport_id("renderer b")},
                                                  {2, app::frame::tactics_board_viewport_id(7)},
                                                  {2, app::frame::tactics_board_viewport_id(9)},
                                                  {3, app::frame::viewport_id("armor x")}};
  EXPECT_EQ(list, expected);
  EXPECT_NE(app::frame::tactics_board_viewport_id(7), app::frame::tactics_board_viewport_id(9));
  EXPECT_NE(app::frame::viewport_id("renderer a"), 0u);

  windows->renderers.clear();
  windows->boards.clear();
  armor.clear();
  run();
  EXPECT_TRUE(state->open_windows->copy().empty());
}

TEST_F(FrameStart, ClosedArmorViewerIsListedOnceMoreThenDropped) {
  std::vector<std::string> shown;
  ports.show_armor_viewer_window = [&](const ArmorViewerHandle& w) { shown.push_back(*w->copy().id_text); };
  armor = {armor_window("a"), armor_window("b")};
  armor[0]->with([](ArmorViewerWindow& w) { w.open->store(false); });
  run();
  EXPECT_EQ(state->open_windows->copy().size(), 2u) << "listed in the frame that removes it";
  EXPECT_EQ(shown, std::vector<std::string>{"b"});
  ASSERT_EQ(armor.size(), 1u);
  run();
  EXPECT_EQ(state->open_windows->copy(), (state::tab_state::OpenWindows{{3, app::frame::viewport_id("b")}}));
}

TEST_F(FrameStart, SessionRepaintHookIsInstalledOnceAndWakesTheGui) {
  auto session = std::make_shared<qh_test::FakeSession>();
  ports.session = session;
  auto fake_gui = qh_test::make_fake_gui();
  state->gui_context = fake_gui;
  run();
  run();
  ASSERT_TRUE(session->hook);
  EXPECT_TRUE(fake_gui->take().empty());
  std::thread([hook = session->hook] { hook(); }).join();
  EXPECT_EQ(fake_gui->take().size(), 1u);
}

TEST_F(FrameStart, DebugShortcutNeedsCtrlAndShiftAndIgnoresAlt) {
  struct Case {
    qh_test::HeadlessImGui::Keys keys;
    bool toggles;
  };
  const Case cases[] = {
      {{.ctrl = true, .shift = true, .down = {'D'}}, true},
      {{.ctrl = true, .shift = true, .alt = true, .down = {'D'}}, true},
      {{.ctrl = true, .down = {'D'}}, false},
      {{.shift = true, .down = {'D'}}, false},
      {{.ctrl = true, .shift = true, .down = {'E'}}, false},
  };
  for (const Case& c : cases) {
    const bool before = debug_mode();
    run(c.keys);
    run();  // release
    EXPECT_EQ(debug_mode(), before != c.toggles);
  }
}

TEST_F(FrameStart, DebugShortcutTwiceRestoresTheModeAndCountsTwoChanges) {
  const std::uint64_t counter = state->settings->write_accesses();
  run({.ctrl = true, .shift = true, .down = {'D'}});
  run({.ctrl = true, .shift = true, .down = {'D'}});  // held: not a new press
  run();
  run({.ctrl = true, .shift = true, .down = {'D'}});
  EXPECT_FALSE(debug_mode());
  EXPECT_EQ(state->settings->write_accesses(), counter + 2);
  EXPECT_EQ(parser_got(), (std::vector<bool>{true, false}));
}

TEST_F(FrameStart, DebugShortcutWithoutARunningParserOnlyTogglesTheMode) {
  parser.reset();  // the parser has ended
  run({.ctrl = true, .shift = true, .down = {'D'}});
  EXPECT_TRUE(debug_mode());
  state->parser_sender.reset();  // no parser was started
  run();
  run({.ctrl = true, .shift = true, .down = {'D'}});
  EXPECT_FALSE(debug_mode());
}

TEST_F(FrameStart, ConsumedShortcutIsHiddenFromLaterWidgets) {
  bool d_seen_after = true;
  gui.frame(
      [&] {
        app::frame::run_frame_start(*state, armor, ports);
        d_seen_after = ImGui::IsKeyPressed('D');
      },
      {.ctrl = true, .shift = true, .down = {'D'}});
  EXPECT_FALSE(d_seen_after);
}

TEST_F(FrameStart, PaletteShortcutTogglesOncePerFrameAndLeavesPForWidgets) {
  bool p_seen_after = false;
  gui.frame(
      [&] {
        app::frame::run_frame_start(*state, armor, ports);
        p_seen_after = ImGui::IsKeyPressed('P');
      },
      {.ctrl = true, .down = {'K', 'P'}});
  EXPECT_TRUE(palette->open);
  EXPECT_TRUE(p_seen_after) << "the P press stays in the input";
  run();
  run({.ctrl = true, .shift = true, .down = {'K'}});
  EXPECT_FALSE(palette->open);
  run();
  run({.ctrl = true, .down = {'P'}});
  EXPECT_TRUE(palette->open);
  EXPECT_EQ(palette->widget_clears, 3);
  run();
  run({.down = {'K'}});
  EXPECT_TRUE(palette->open) << "K without Ctrl";
}

TEST_F(FrameStart, ShipListIsBuiltAtTheFirstOpeningWithGameDataOnly) {
  const auto toggle = [&] {
    run({.ctrl = true, .down = {'K'}});
    run();
  };
  toggle();  // opens without game data
  EXPECT_TRUE(palette->open);
  EXPECT_FALSE(palette->ship_list);
  toggle();  // closes
  palette->game_data = true;
  toggle();
  toggle();
  toggle();  // opens again: not rebuilt
  EXPECT_TRUE(palette->open);
  EXPECT_EQ(palette->ship_list_builds, 1);
}

}  // namespace
