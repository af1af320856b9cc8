/*
 * Drives the text viewers and the realtime armor viewer without a real window, through ImGui
 * frames with simulated clicks and typing. A viewer carries a shared `open` flag: drawing it may
 * clear the flag, and the caller's list then drops it, as the `draw` lambdas here do. The armor
 * tests come in two layers: some run the whole window step, the others call the viewport callback
 * with made-up reports on closing, minimizing and geometry, and count repaints, drawings and
 * stored sizes. The locale is global and is set to English before each test, since titles and
 * labels are compared as text.
 */
#include "quillhaven/replay/aux_windows/aux_windows.hpp"

#include "../../support/drawn_text.hpp"
#include "../../support/headless_imgui.hpp"
#include "../../support/imgui_windows.hpp"
#include "quillhaven/replay/realtime_armor_viewer/window_panels.hpp"
#include "quillhaven/replay/session_steps/ports.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <algorithm>
#include <chrono>

namespace quillhaven::replay::aux_windows {
namespace {

// Records which pictures were asked for and released. Any bytes at all count as a picture and none
// at all as a broken one, so both branches can be tested without image data. The handle 7 is just
// a value that is not null, with no texture behind it.
struct FakeTextures final : ImageTextures {
  std::expected<ShownImage, std::string> image(const std::string& uri, std::span<const std::uint8_t> bytes) override {
    // Noted on each request, so a viewer drawn in several frames leaves several entries; tests
    // look at the last one or draw a single frame.
    asked.push_back(uri);
    if (bytes.empty()) return std::unexpected(std::string("not a picture"));
    return ShownImage{reinterpret_cast<void*>(std::uintptr_t{7}), 64, 32};
  }
  void forget(const std::string& uri) override { forgotten.push_back(uri); }
  std::vector<std::string> asked;
  std::vector<std::string> forgotten;
};

// The title must match in full, without the id part that the window name carries.
bool shows(std::string_view title) {
  const auto titles = qh_test::shown_window_titles();
  return std::find(titles.begin(), titles.end(), title) != titles.end();
}

// Clicks the close button of the window whose visible title is `title`.
void close_window(qh_test::HeadlessImGui& gui, std::string_view title, const std::function<void()>& draw) {
  // Searches the windows active in the last frame, so `draw` must have run before. It then clicks
  // where ImGui puts the close button and lets the click run its own frames with `draw`.
  ImGuiWindow* window = nullptr;
  for (ImGuiWindow* w : GImGui->Windows) {
    // A window's full name is the title followed by "###" and an id. Including the marks in the
    // prefix keeps "a.txt" from matching "a.txt.bak", and child windows are skipped because they
    // have no title bar.
    if (w->Active && (w->Flags & ImGuiWindowFlags_ChildWindow) == 0 &&
        std::string_view(w->Name).starts_with(std::string(title) + "###")) {
      window = w;
    }
  }
  // The message names the title, since several tests share this helper.
  ASSERT_NE(window, nullptr) << title;
  const float size = ImGui::GetFrameHeight();
  // The button is a square at the right end of the title bar. With a window at x=10, 400 wide and
  // a frame height of 20, the click lands at 10 + 400 - 10 - 2 = 398, half a bar below the top
  // edge.
  const ImVec2 at(window->Pos.x + window->Size.x - size * 0.5F - 2.0F, window->Pos.y + size * 0.5F);
  gui.click(draw, at);
}

class AuxWindows : public ::testing::Test {
 protected:
  // Tests that switch the language could otherwise leave it behind for the next one.
  void SetUp() override { quillhaven_i18n::set_current_locale("en"); }
  // Large enough for two windows side by side, so that both close buttons can be clicked.
  qh_test::HeadlessImGui gui{1280, 900};
};

TEST_F(AuxWindows, TextViewerShowsTextAndClosesThroughItsButton) {
  auto textures = std::make_shared<FakeTextures>();
  std::vector<session_steps::PlaintextViewer> viewers;
  viewers.push_back(
      plaintext_viewer(TextViewer::create("content/GameParams/ships.xml", TextFile{"<ships/>", "xml"}), textures));
  // Three arbitrary bytes will do, since the fake accepts whatever is not empty.
  viewers.push_back(plaintext_viewer(TextViewer::create("gui/flags/usa.png", ImageFile{{1, 2, 3}}), textures));
  // The frame's own handling: show each, then drop the closed ones.
  auto draw = [&] {
    for (std::size_t i = 0; i < viewers.size(); ++i) {
      // Side by side, so that each close button can be reached.
      ImGui::SetNextWindowPos(ImVec2(10.0F + 630.0F * static_cast<float>(i), 20.0F), ImGuiCond_FirstUseEver);
      // Uses the index only for the first position; with FirstUseEver a viewer that moves up in
      // the list does not jump.
      viewers[i].show();
    }
    // Runs after the loop, so a flag cleared by show() removes the viewer in the same frame, and
    // the vector is not changed while it is being walked.
    std::erase_if(viewers, [](const auto& viewer) { return !viewer.open->load(); });
  };
  // Two frames, because ImGui may settle the size of a new window only after it has been drawn
  // once, and the click depends on that size.
  gui.frame(draw);
  gui.frame(draw);
  EXPECT_TRUE(shows("content/GameParams/ships.xml"));
  EXPECT_TRUE(shows("gui/flags/usa.png"));
  EXPECT_EQ(textures->asked.back(), "bytes://gui/flags/usa.png");

  close_window(gui, "gui/flags/usa.png", draw);
  ASSERT_EQ(viewers.size(), 1u) << "the closed viewer's flag was cleared in the frame of the click";
  // Exactly one release, and none for the text viewer, which holds no picture.
  EXPECT_EQ(textures->forgotten, std::vector<std::string>{"bytes://gui/flags/usa.png"});
  gui.frame(draw);
  EXPECT_FALSE(shows("gui/flags/usa.png"));
  EXPECT_TRUE(shows("content/GameParams/ships.xml"));
}

TEST_F(AuxWindows, TextIsEditableInMemoryAndABrokenPictureSaysWhy) {
  TextViewerContent text = TextFile{"abc", "txt"};
  // Text content never asks for a picture, so null textures are accepted here.
  gui.frame([&] { qh_test::in_plain_window([&] { text_viewer_viewport_ui(text, "a.txt", nullptr); }); });
  // The point lies within the text field; the click gives it the keyboard focus, without which the
  // typed letter would go nowhere.
  gui.click([&] { qh_test::in_plain_window([&] { text_viewer_viewport_ui(text, "a.txt", nullptr); }); }, {200, 150});
  gui.type("Z");
  gui.frame([&] { qh_test::in_plain_window([&] { text_viewer_viewport_ui(text, "a.txt", nullptr); }); });
  // Only the presence of the letter is checked, because its place depends on where the click put
  // the cursor.
  EXPECT_NE(std::get<TextFile>(text).text.find('Z'), std::string::npos) << std::get<TextFile>(text).text;

  FakeTextures textures;
  // No bytes make the fake return its error, which takes the viewer down the branch that shows a
  // message in place of the picture.
  TextViewerContent broken = ImageFile{};
  gui.frame([&] { qh_test::in_plain_window([&] { text_viewer_viewport_ui(broken, "x.png", &textures); }); });
  EXPECT_EQ(textures.asked, std::vector<std::string>{"bytes://x.png"});
}

TEST_F(AuxWindows, WindowNamesKeepOutsideTextOutOfTheId) {
  // Marks that touch are separated by spaces: "a##b###c" becomes "a# #b# # #c", eleven characters,
  // and the "###" that starts the id makes fourteen.
  EXPECT_EQ(window_name("a##b###c", "k").substr(0, 14), "a# #b# # #c###");
  // The title takes part in the id too, so two files opened with the same key do not become one
  // window.
  EXPECT_NE(window_name("one", "k"), window_name("two", "k"));
  // The visible part ends where ImGui's id part begins, whatever the title held.
  const std::string name = window_name("x##y", "k");
  // The first "##" found is the start of the final "###", so the visible part has no such pair
  // left.
  EXPECT_EQ(name.find("##"), name.find("###"));
}

TEST_F(AuxWindows, RealtimeArmorViewerStartsFromTheRequest) {
  auto sizes = std::make_shared<cfg::Guarded<cfg::WindowSizes>>();
  // Knows a single ship, so the requests below can show a known, an unknown and a missing id.
  auto known = [](std::string_view id) { return id == "PASB017"; };
  const auto viewer =
      create_realtime_armor_viewer({"PASB017", "Montana", "captain_k", nullptr, 42, {7, 9}}, known, sizes);
  // The title is built from the ship's name and the player's name, with a dash from the
  // translation's text.
  EXPECT_EQ(*viewer.title, "Armor Viewer \u2014 Montana (captain_k)");
  EXPECT_EQ(viewer.pane.ship_param_index, std::optional<std::string>("PASB017"));
  // The pane's callback for saved defaults answers with plain defaults, whatever it is given.
  EXPECT_EQ(viewer.pane.display_defaults({}), state::armor_viewer::ArmorViewerDefaults{});
  EXPECT_TRUE(viewer.pane.trajectory_mode);
  EXPECT_FALSE(viewer.pane.trajectories_world_space);
  EXPECT_TRUE(viewer.open->load());
  EXPECT_EQ(viewer.target.entity_id, realtime_armor_viewer::EntityId{42});
  // Compares pointers: the viewer writes its size to the caller's record and not to a copy.
  EXPECT_EQ(viewer.window_sizes, sizes);
  // An id that the check rejects leaves the viewer without a ship index, but it is still created;
  // a missing id ends the same way.
  EXPECT_FALSE(
      create_realtime_armor_viewer({"PXXX999", "Ghost", "p", nullptr, 1, {}}, known, sizes).pane.ship_param_index);
  EXPECT_FALSE(
      create_realtime_armor_viewer({std::nullopt, "Ghost", "p", nullptr, 1, {}}, known, sizes).pane.ship_param_index);
}

TEST_F(AuxWindows, ArmorWindowPlacementFollowsTheSavedGeometry) {
  using WS = cfg::WindowSettings;
  // No record, or one without a size, gives 900 by 700. When both flags are saved, fullscreen wins
  // and maximized is dropped, as the last row shows.
  const struct {
    std::optional<WS> saved;
    WindowPlacement expected;
  } cases[] = {
      {std::nullopt, {900.0F, 700.0F, std::nullopt, false, false}},
      {WS{std::array{1000.0F, 640.0F}, std::array{30.0F, 40.0F}, false, false},
       {1000.0F, 640.0F, std::array{30.0F, 40.0F}, false, false}},
      {WS{std::nullopt, std::nullopt, false, true}, {900.0F, 700.0F, std::nullopt, false, true}},
      {WS{std::nullopt, std::nullopt, true, true}, {900.0F, 700.0F, std::nullopt, true, false}},
  };
  for (const auto& c : cases) {
    cfg::WindowSizes sizes;
    // A record of another kind with striking values: 10 by 10 and fullscreen. If the lookup took
    // the wrong kind, each row would fail.
    sizes[cfg::WindowKind::ReplayRenderer] = WS{std::array{10.0F, 10.0F}, std::nullopt, true, false};
    if (c.saved) sizes[cfg::WindowKind::ArmorViewer] = *c.saved;
    const auto got = armor_window_placement(sizes);
    EXPECT_EQ(got.width, c.expected.width);
    EXPECT_EQ(got.height, c.expected.height);
    EXPECT_EQ(got.position, c.expected.position);
    EXPECT_EQ(got.fullscreen, c.expected.fullscreen);
    EXPECT_EQ(got.maximized, c.expected.maximized);
  }
}

TEST_F(AuxWindows, ArmorWindowOpensAtItsSizeShowsItsContentAndCloses) {
  auto sizes = std::make_shared<cfg::Guarded<cfg::WindowSizes>>();
  auto viewer = util::threads::make_shared_locked(
      create_realtime_armor_viewer({std::nullopt, "Yamato", "p1", nullptr, 1, {}}, {}, sizes));
  // The drawing callback is called only for a loaded ship, so without this `drawn` would stay at
  // zero.
  viewer->with([](RealtimeArmorViewer& v) { v.ship_loaded = true; });
  std::vector<app::frame::ArmorViewerHandle> windows{armor_viewer_window(viewer)};
  int drawn = 0;
  const auto step = armor_window_step([&](RealtimeArmorViewer&) { ++drawn; });
  auto draw = [&] {
    // Closed windows are dropped before drawing, so a window closed in this frame stays in the
    // list until the next one. That is why the test draws once more before it expects an empty
    // list.
    std::erase_if(windows, [](const auto& w) { return !w->with([](const auto& x) { return x.open->load(); }); });
    for (const auto& window : windows) step(window);
  };
  gui.frame(draw);
  gui.frame(draw);
  const std::string title = "Armor Viewer \u2014 Yamato (p1)";
  ASSERT_TRUE(shows(title));
  ImGuiWindow* window = qh_test::shown_window(title);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->Size.x, 900.0F);
  EXPECT_EQ(window->Size.y, 700.0F);
  // One call for each of the two frames.
  EXPECT_EQ(drawn, 2);

  close_window(gui, title, draw);
  EXPECT_FALSE(viewer->with([](const RealtimeArmorViewer& v) { return v.open->load(); }));
  // A copy taken under the guard, so the checks do not hold it.
  const auto stored = sizes->copy();
  ASSERT_TRUE(stored.contains(cfg::WindowKind::ArmorViewer));
  // Nobody resized the window, so the close stores the default size with which it opened.
  EXPECT_EQ(stored.at(cfg::WindowKind::ArmorViewer).inner_size_points, (std::array{900.0F, 700.0F}));
  EXPECT_TRUE(stored.at(cfg::WindowKind::ArmorViewer).outer_position_pixels.has_value());
  gui.frame(draw);
  EXPECT_TRUE(windows.empty());
  EXPECT_FALSE(shows(title));

  // A second viewer after the saved size changed opens at that size, never below the minimum.
  sizes->set({{cfg::WindowKind::ArmorViewer, {std::array{500.0F, 800.0F}, std::nullopt, false, false}}});
  auto second = util::threads::make_shared_locked(
      create_realtime_armor_viewer({std::nullopt, "Iowa", "p2", nullptr, 2, {}}, {}, sizes));
  // The first viewer has left the list, so this one is drawn alone, with its own title and id.
  windows.push_back(armor_viewer_window(second));
  gui.frame(draw);
  gui.frame(draw);
  window = qh_test::shown_window("Armor Viewer \u2014 Iowa (p2)");
  ASSERT_NE(window, nullptr);
  // The saved width of 500 is below the minimum and is raised to it; the height of 800 is above
  // its own and stays.
  EXPECT_EQ(window->Size.x, kArmorWindowMinWidth);
  EXPECT_EQ(window->Size.y, 800.0F);
}

// The window callback driven with what a viewport reports, the viewer drawn in a plain window.
class ArmorWindowCallback : public AuxWindows {
 protected:
  // The base version must run first, as it sets the language. The rest wires the state to counters
  // and to records that the tests can read.
  void SetUp() override {
    AuxWindows::SetUp();
    // The other window's record is there to be left alone; it also means that one stored kind
    // stands for "nothing written yet".
    sizes->set({{cfg::WindowKind::ReplayRenderer, {std::array{10.0F, 20.0F}, std::nullopt, true, false}}});
    // The state shares the viewer's own flag, so a close through the callback is seen by whoever
    // holds the viewer.
    state.open = viewer->with([](const RealtimeArmorViewer& v) { return v.open; });
    state.window_sizes = sizes;
    state.persist_signal = persist;
    state.viewer = viewer;
    state.repaint_self = [this] { ++self_repaints; };
    state.repaint_parent = [this] { ++parent_repaints; };
  }
  // One ImGui frame with the given report in place of a real viewport. A default report, `{}`,
  // stands for a frame in which nothing special happened.
  void frame(const ViewportReport& report) {
    gui.frame([&] {
      qh_test::in_plain_window(
          [&] { realtime_armor_viewport_ui(state, report, [&](RealtimeArmorViewer&) { ++armor_drawn; }); });
    });
  }
  std::size_t stored_kinds() const { return sizes->copy().size(); }

  std::shared_ptr<cfg::Guarded<cfg::WindowSizes>> sizes = std::make_shared<cfg::Guarded<cfg::WindowSizes>>();
  std::shared_ptr<util::threads::Wakeup> persist = std::make_shared<util::threads::Wakeup>();
  // Created without a size record; the callback writes to the one in `state`.
  RealtimeArmorHandle viewer = util::threads::make_shared_locked(
      create_realtime_armor_viewer({std::nullopt, "Yamato", "p1", nullptr, 1, {}}, {}, nullptr));
  RealtimeArmorWindowState state;
  int self_repaints = 0;
  int parent_repaints = 0;
  int armor_drawn = 0;
};

TEST_F(ArmorWindowCallback, AMinimizedWindowDrawsNothingAndActsOnItsCloseOnlyOnceRestored) {
  // Sets each thing that would cause drawing or a repaint, so that the zeros below come from the
  // minimized state alone.
  viewer->with([](RealtimeArmorViewer& v) {
    v.ship_loaded = true;
    v.repaint_parent_once = true;
    v.pane.splash_mode = true;
  });
  ViewportReport closing;
  closing.close_requested = true;
  closing.minimized = true;
  frame(closing);
  EXPECT_EQ(armor_drawn, 0);
  EXPECT_EQ(self_repaints + parent_repaints, 0);
  EXPECT_TRUE(state.open->load());
  // Only the seeded record of the other window: the close has not been stored.
  EXPECT_EQ(stored_kinds(), 1u);
  // A wait of zero just polls the signal and does not block the test.
  EXPECT_FALSE(persist->wait_for(std::chrono::nanoseconds{0}));
  // The request is kept and not used up, so it still takes effect after the window is restored.
  EXPECT_TRUE(viewer->with([](const RealtimeArmorViewer& v) { return v.repaint_parent_once; }));

  closing.minimized = false;
  // The same close request, now without minimizing, is carried out: the flag is cleared, the
  // geometry stored and the signal raised.
  frame(closing);
  EXPECT_FALSE(state.open->load());
  EXPECT_EQ(armor_drawn, 0) << "the frame of the close draws nothing";
  EXPECT_TRUE(persist->wait_for(std::chrono::nanoseconds{0}));
  // The successful wait used the signal up, so a second one would mean that it had been raised
  // twice.
  EXPECT_FALSE(persist->wait_for(std::chrono::nanoseconds{0})) << "raised once";
  // No close is requested here; the cleared flag alone keeps the callback from drawing.
  frame({});
  EXPECT_EQ(armor_drawn, 0) << "a closed window stays closed";
}

TEST_F(ArmorWindowCallback, EachCloseReplacesTheArmorViewerRecordAndLeavesTheOtherKinds) {
  using WS = cfg::WindowSettings;
  // Each row closes the window with other geometry. Negative positions are valid, as on a screen
  // to the left of the main one, and are stored unchanged.
  const struct {
    ViewportReport report;
    WS expected;
  } cases[] = {
      {{false, true, std::array{800.0F, 600.0F}, std::array{-5.0F, 12.0F}, false, true},
       WS{std::array{800.0F, 600.0F}, std::array{-5.0F, 12.0F}, false, true}},
      // Rectangles the library does not know are stored as none; the flags are still written.
      {{false, true, std::nullopt, std::nullopt, true, false}, WS{std::nullopt, std::nullopt, true, false}},
  };
  for (const auto& c : cases) {
    // The row before closed the window, and a closed one would ignore the report, so the flag is
    // set again.
    state.open->store(true);
    frame(c.report);
    const auto stored = sizes->copy();
    // Still two kinds after the second row: the record is replaced as a whole, and the old size
    // does not survive where the new report has none.
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored.at(cfg::WindowKind::ArmorViewer), c.expected);
    EXPECT_EQ(stored.at(cfg::WindowKind::ReplayRenderer), (WS{std::array{10.0F, 20.0F}, std::nullopt, true, false}));
  }
}

TEST_F(ArmorWindowCallback, RepaintsFollowTheViewerSplashModeAndTheParentFlagOncePerSetting) {
  viewer->with([](RealtimeArmorViewer& v) { v.ship_loaded = true; });
  frame({});
  // needs_repaint starts out true; the first frame answers it with one repaint and clears it, so
  // the second adds none.
  EXPECT_EQ(self_repaints, 1) << "a new viewer asks for its next frame";
  EXPECT_FALSE(viewer->with([](const RealtimeArmorViewer& v) { return v.needs_repaint; }));
  frame({});
  EXPECT_EQ(self_repaints, 1);
  EXPECT_EQ(parent_repaints, 0);
  self_repaints = 0;
  // Set once and followed by two frames: the first repaints the parent and the window itself and
  // clears the flag, the second does nothing.
  viewer->with([](RealtimeArmorViewer& v) { v.repaint_parent_once = true; });
  frame({});
  frame({});
  EXPECT_EQ(parent_repaints, 1);
  EXPECT_EQ(self_repaints, 1);
  EXPECT_FALSE(viewer->with([](const RealtimeArmorViewer& v) { return v.repaint_parent_once; }));

  viewer->with([](RealtimeArmorViewer& v) { v.pane.splash_mode = true; });
  frame({});
  frame({});
  // One from the parent's request plus one for each of the two splash frames. The parent is not
  // woken by splash mode and stays at one.
  EXPECT_EQ(self_repaints, 3) << "splash mode redraws its own window every frame";
  EXPECT_EQ(parent_repaints, 1);
}

TEST_F(ArmorWindowCallback, TheCentralAreaShowsLoadingArmorOrWaiting) {
  // Loading is tested before readiness, so the spinner wins when both are set; with neither set
  // the viewer waits for its data.
  const struct {
    bool loading;
    bool ready;
    const char* text;  // none: the armor view
  } cases[] = {
      {true, false, "Loading ship armor..."},
      {true, true, "Loading ship armor..."},  // a reload shows the spinner over the old model
      {false, true, nullptr},
      {false, false, "Waiting for ship data..."},
  };
  for (const auto& c : cases) {
    // A fresh viewer for each row, without the lock, as side_panel takes the viewer itself.
    RealtimeArmorViewer v = create_realtime_armor_viewer({std::nullopt, "Yamato", "p1", nullptr, 1, {}}, {}, nullptr);
    v.pane.loading = c.loading;
    v.ship_loaded = c.ready;
    int drawn = 0;
    const auto draw = [&] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(1000, 600));
      ImGui::Begin("wide", nullptr, ImGuiWindowFlags_NoDecoration);
      realtime_armor_viewer::side_panel(v, [&](RealtimeArmorViewer&) { ++drawn; });
      ImGui::End();
    };
    gui.frame(draw);
    gui.frame(draw);
    // Two frames give two calls when the armor is shown and none otherwise, so text and model
    // exclude each other.
    EXPECT_EQ(drawn, c.text == nullptr ? 2 : 0) << c.loading << c.ready;
    if (c.text != nullptr) {
      EXPECT_TRUE(qh_test::drawn_text_start(c.text).has_value()) << c.text;
    }
  }
}

// The panel is never narrower than 200 points, nor than its checkboxes' labels in the language shown
// ("Show secondary armament" was cut at the least width).
TEST_F(ArmorWindowCallback, TheSidePanelKeepsItsMinimumWidthAndItsLabelsWhole) {
  // Label lengths differ between languages, so the least width has to be worked out for each.
  for (const char* locale : {"en", "ru"}) {
    quillhaven_i18n::set_current_locale(locale);
    RealtimeArmorViewer v = create_realtime_armor_viewer({std::nullopt, "Yamato", "p1", nullptr, 1, {}}, {}, nullptr);
    // Well below the minimum, so the panel must raise the value and write it back into the viewer.
    v.side_panel_width = 50.0F;
    float narrowest = 0.0F;
    float label = 0.0F;
    gui.frame([&] {
      qh_test::in_plain_window([&] { realtime_armor_viewer::side_panel(v, {}); });
      // Measured within the frame, since text sizes depend on the font that is current there.
      narrowest = realtime_armor_viewer::side_panel_min_width();
      const std::string_view text = quillhaven_i18n::text("ui.armor.realtime.show_secondaries");
      label = ImGui::CalcTextSize(text.data(), text.data() + text.size()).x;
    });
    EXPECT_GE(narrowest, realtime_armor_viewer::kSidePanelMinWidth);
    EXPECT_EQ(v.side_panel_width, narrowest) << locale;
    ImGuiWindow* panel = nullptr;
    // ImGui names a child window by its parent's name, a slash and its own. Another slash after
    // the panel's name marks a list nested in it, which has a different width.
    for (ImGuiWindow* w : GImGui->Windows) {
      // The panel itself, not the lists drawn inside it.
      const std::string_view name(w->Name);
      const std::size_t at = name.find("/rtav_side_panel");
      if (at != std::string_view::npos && name.find('/', at + 1) == std::string_view::npos) panel = w;
    }
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->Size.x, narrowest) << locale;
    const ImGuiStyle& style = ImGui::GetStyle();
    // What remains for content is the width less the padding on both sides and the scrollbar. A
    // checkbox needs its square, a gap and the label: with 20, 4 and 180 points that is 204, more
    // than a 200-point panel could hold.
    EXPECT_GE(panel->Size.x - 2 * style.WindowPadding.x - style.ScrollbarSize,
              ImGui::GetFrameHeight() + style.ItemInnerSpacing.x + label)
        << locale << ": the checkbox's label fits";
  }
  // The language outlives the test, so it is put back for code that does not go through this
  // fixture.
  quillhaven_i18n::set_current_locale("en");
}

}  // namespace
}  // namespace quillhaven::replay::aux_windows
