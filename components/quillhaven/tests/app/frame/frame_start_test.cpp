/*
 * Drives run_frame_start, the work done before a frame's widgets are drawn, with simulated keys
 * and fake ports. FrameStart covers the list of open windows, the removal of closed armor viewers,
 * the session repaint hook and the debug and palette shortcuts; it holds the receiving end of the
 * parser channel to see what is sent. OnScreen adds drawing after the frame start and checks that
 * windows and popups stay on screen and that Escape closes the topmost popup. Since the frame
 * start comes before drawing, it works on windows left by earlier frames, so these tests run
 * several frames before they look.
 */
#include "quillhaven/app/frame/frame_start.hpp"
#include "quillhaven/app/frame/screen_bounds.hpp"

#include "../../support/fake_gui.hpp"
#include "../../support/headless_imgui.hpp"
#include "fakes.hpp"

#include <gtest/gtest.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <functional>
#include <optional>
#include <string>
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
    // Made before parser_sender is filled below, so it has to look the sender up in the state when
    // it is called. One test also takes the sender away later.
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
  // Each entry pairs a kind number with a viewport id: 1 for renderers, 2 for tactics boards, 3
  // for armor viewers. The kinds come in that order, and each group keeps the order of its source.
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

// The list is published before closed viewers are dropped: in the first frame it still has both
// entries while only b is shown and kept, and the second frame lists b alone.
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
  // Calling the hook from another thread must reach the GUI too; the join makes sure its request
  // has been made before it is counted.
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
  // The counter rises with each write lock, so the total of 2 also shows that the held key and the
  // frames without a press write nothing.
  const std::uint64_t counter = state->settings->write_accesses();
  run({.ctrl = true, .shift = true, .down = {'D'}});
  run({.ctrl = true, .shift = true, .down = {'D'}});  // held: not a new press
  run();
  run({.ctrl = true, .shift = true, .down = {'D'}});
  EXPECT_FALSE(debug_mode());
  EXPECT_EQ(state->settings->write_accesses(), counter + 2);
  EXPECT_EQ(parser_got(), (std::vector<bool>{true, false}));
}

// Two ways of having no parser: a channel whose receiver is gone, then no sender at all. The
// toggle must work in both, turning the mode on and then off.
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
  // Starts true, so the false expected below must come from the query made after the frame start
  // in the same frame.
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
  // K and P arrive in the same frame; a toggle for each key would open the palette and close it
  // again.
  EXPECT_TRUE(palette->open);
  EXPECT_TRUE(p_seen_after) << "the P press stays in the input";
  run();
  run({.ctrl = true, .shift = true, .down = {'K'}});
  EXPECT_FALSE(palette->open);
  run();
  run({.ctrl = true, .down = {'P'}});
  EXPECT_TRUE(palette->open);
  // Widget memory is cleared at each toggle, closing included: open, close and open make 3.
  EXPECT_EQ(palette->widget_clears, 3);
  run();
  run({.down = {'K'}});
  EXPECT_TRUE(palette->open) << "K without Ctrl";
}

// Five toggles: open without data, close, open with data, close, open. Only the third builds the
// list; by the fifth it exists and is kept.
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

// ---- Windows and popups on screen, and Escape

class OnScreen : public FrameStart {
 protected:
  // A frame: the frame start as the program runs it, then `draw`.
  void run_with(const std::function<void()>& draw, qh_test::HeadlessImGui::Keys keys = {}) {
    gui.frame(
        [&] {
          app::frame::run_frame_start(*state, armor, ports);
          draw();
        },
        keys);
  }
  static void lines(int count) {
    for (int i = 0; i < count; ++i) ImGui::Text("entry %d", i);
  }
  static ImGuiWindow* window(const char* name) { return ImGui::FindWindowByName(name); }
  // The limits are the size of the fixture's 1024 by 768 screen and have to change with it.
  static void expect_inside(const ImGuiWindow* w, const char* what) {
    ASSERT_NE(w, nullptr) << what;
    EXPECT_GE(w->Pos.x, 0.0F) << what;
    EXPECT_GE(w->Pos.y, 0.0F) << what;
    EXPECT_LE(w->Pos.x + w->Size.x, 1024.0F) << what;
    EXPECT_LE(w->Pos.y + w->Size.y, 768.0F) << what;
  }
};

TEST(ScreenBounds, ARectangleMovesUpAndLeftOnlyAsFarAsItMust) {
  // Two corners, not a position and a size: a 300 high rectangle at y 600 ends at 900, which is
  // 100 past the lower edge at 800, and moves to 500. With a height of 2000 the lower edge would
  // ask for y -1200, and the upper edge at 20 wins.
  const app::frame::ScreenArea area{{0, 20}, {1000, 800}};
  struct Case {
    ImVec2 pos;
    ImVec2 size;
    ImVec2 placed;
  };
  const Case cases[] = {
      {{100, 100}, {200, 300}, {100, 100}},     // fits
      {{100, 600}, {200, 300}, {100, 500}},     // past the bottom: up
      {{900, 100}, {200, 300}, {800, 100}},     // past the right: left
      {{900, 700}, {200, 300}, {800, 500}},     // past both
      {{-50, 0}, {200, 300}, {0, 20}},          // above and left of the area: in
      {{100, 600}, {200, 2000}, {100, 20}},     // taller than the area: its top stays in
  };
  for (const Case& c : cases) {
    const ImVec2 placed = app::frame::inside_area(c.pos, c.size, area);
    EXPECT_EQ(placed.x, c.placed.x) << c.pos.x << "," << c.pos.y;
    EXPECT_EQ(placed.y, c.placed.y) << c.pos.x << "," << c.pos.y;
  }
}

TEST_F(OnScreen, WindowsPastAnEdgeComeBackAndOverlongOnesScroll) {
  auto draw = [] {
    // Appearing sets the position once. Set in every frame, it would undo the correction made by
    // the frame start.
    ImGui::SetNextWindowPos({900, 700}, ImGuiCond_Appearing);
    ImGui::Begin("corner", nullptr, ImGuiWindowFlags_AlwaysAutoResize);
    lines(10);
    ImGui::End();
    ImGui::SetNextWindowPos({100, 300}, ImGuiCond_Appearing);
    // At 2000 high on a 768 high screen the window must be shrunk, not just moved, and its content
    // then scrolls.
    ImGui::SetNextWindowSize({300, 2000}, ImGuiCond_Appearing);
    ImGui::Begin("tall");
    lines(200);
    ImGui::End();
  };
  for (int i = 0; i < 4; ++i) run_with(draw);
  expect_inside(window("corner"), "a window opened near the corner");
  expect_inside(window("tall"), "a window taller than the screen");
  EXPECT_GT(window("tall")->ScrollMax.y, 0.0F) << "what does not fit scrolls";
}

TEST_F(OnScreen, APopupPlacedAtAClickStaysOnScreenAndScrolls) {
  struct Case {
    ImVec2 click;
    int entries;
  };
  const Case cases[] = {{{600, 700}, 30}, {{1000, 400}, 10}, {{200, 500}, 120}};
  for (const Case& c : cases) {
    ImGuiWindow* popup = nullptr;
    auto draw = [&] {
      ImGui::SetNextWindowPos({0, 0});
      ImGui::SetNextWindowSize({1024, 768});
      ImGui::Begin("map", nullptr, ImGuiWindowFlags_NoDecoration);
      if (!ImGui::IsPopupOpen("menu")) ImGui::OpenPopup("menu");
      // Without a condition this position applies in every frame, so popup_position_on_screen has
      // to return a fitting place each time from the popup's name and the click.
      ImGui::SetNextWindowPos(app::frame::popup_position_on_screen("menu", c.click));
      if (ImGui::BeginPopup("menu")) {
        lines(c.entries);
        popup = ImGui::GetCurrentWindow();
        ImGui::EndPopup();
      }
      ImGui::End();
    };
    for (int i = 0; i < 4; ++i) run_with(draw);
    expect_inside(popup, "the menu");
    if (c.entries == 120) {
      EXPECT_GT(popup->ScrollMax.y, 0.0F) << "a menu taller than the screen scrolls";
    }
    // Closes the menu so that the next case opens it at its own click. ClosePopupToLevel requires
    // a level that is in the stack, hence the test for an empty one.
    if (!ImGui::GetCurrentContext()->OpenPopupStack.empty()) ImGui::ClosePopupToLevel(0, false);
  }
}

// One Escape removes one level: of two nested popups the outer one stays. A modal window stays
// open, and a text field being edited takes the key before its popup does.
TEST_F(OnScreen, EscapeClosesTheTopmostPopupOnly) {
  struct Case {
    const char* what;
    bool modal;
    bool nested;
    bool editing;
    bool escape;
    int open_after;
  };
  const Case cases[] = {
      {"a popup", false, false, false, true, 0},
      {"a menu inside a popup", false, true, false, true, 1},
      {"a modal window", true, false, false, true, 1},
      {"a popup whose text field has the key", false, false, true, true, 1},
      {"no Escape", false, false, false, false, 1},
  };
  for (const Case& c : cases) {
    std::string text = "abc";
    int open = 0;
    bool opened = false;
    auto draw = [&] {
      // Counted anew in each frame, so afterwards it holds how many popup levels that frame drew.
      open = 0;
      ImGui::SetNextWindowPos({0, 0});
      ImGui::SetNextWindowSize({400, 300});
      ImGui::Begin("host", nullptr, ImGuiWindowFlags_NoDecoration);
      // Opened in the first frame alone; opening it in each frame would bring the popup back right
      // after Escape closed it.
      if (!opened) ImGui::OpenPopup("outer");
      const bool shown = c.modal ? ImGui::BeginPopupModal("outer") : ImGui::BeginPopup("outer");
      if (shown) {
        ++open;
        if (c.editing) {
          if (!opened) ImGui::SetKeyboardFocusHere();
          ImGui::InputText("##field", &text);
        }
        if (c.nested) {
          if (!opened) ImGui::OpenPopup("inner");
          if (ImGui::BeginPopup("inner")) {
            ++open;
            ImGui::TextUnformatted("inner");
            ImGui::EndPopup();
          }
        }
        ImGui::EndPopup();
      }
      ImGui::End();
      opened = true;
    };
    for (int i = 0; i < 3; ++i) run_with(draw);
    ASSERT_EQ(open, c.nested ? 2 : 1) << c.what;
    if (c.escape) {
      run_with(draw, {.down = {ImGui::GetKeyIndex(ImGuiKey_Escape)}});
    } else {
      run_with(draw);
    }
    // The count is taken one frame later, with no key down, so a popup that was still drawn in the
    // Escape frame no longer counts.
    run_with(draw);
    EXPECT_EQ(open, c.open_after) << c.what;
    if (!ImGui::GetCurrentContext()->OpenPopupStack.empty()) ImGui::ClosePopupToLevel(0, false);
    // Releases the text field; the empty frame after it draws none of this case's windows, so the
    // next case starts without leftovers.
    ImGui::ClearActiveID();
    run_with([] {});
  }
}
