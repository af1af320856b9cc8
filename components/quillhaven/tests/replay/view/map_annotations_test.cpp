// The map's annotations, right-click target, context menu, shortcuts and session sends, driven headless.
#include "quillhaven/replay/view/map_annotations.hpp"

#include "quillhaven_i18n/translations.hpp"

#include "../../support/drawn_text.hpp"
#include "../../support/headless_imgui.hpp"
#include "../../support/imgui_windows.hpp"
#include "../../support/locale_scope.hpp"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace quillhaven;
using namespace quillhaven::replay::view;
using replay::session_steps::SessionAction;
using replay::session_steps::SessionCommand;
namespace action = replay::session_steps::action;
namespace annotation_op = replay::session_steps::annotation_op;
namespace command = replay::session_steps::command;
namespace tool = qh_collab_ui::tool;
using replay::window::DrawCommand;
using replay::window::range_flags;
using replay::window::RendererSharedState;
using replay::window::self_ranges;
using replay::window::SelfRanges;

// Checks the map's annotation code without a real window. The fixture's tests put a frame and
// annotations into a renderer window, run one map function inside a headless GUI frame, then read
// the result from a copy of the annotations, from the shared state or from the far end of the
// session and playback channels. Free functions such as the target search, the session sends and
// the pings are called directly. Session traffic shows up only after the test has handed the
// senders to the window, and a right click needs a further menu frame before the popup exists.
DrawCommand ship_at(float x, float y, std::uint32_t entity, std::optional<std::string> player,
                    std::optional<std::string> ship = std::nullopt) {
  DrawCommand::ShipIcon icon;
  icon.pos = {x, y};
  icon.entity_id = entity;
  icon.player_name = std::move(player);
  icon.ship_name = std::move(ship);
  return DrawCommand{icon};
}

// A trail may lack a player name; the trail test uses such a one to show that it does not count as
// a visible trail.
DrawCommand trail_of(std::optional<std::string> player) {
  DrawCommand::Trail trail;
  trail.player_name = std::move(player);
  return DrawCommand{trail};
}

// An annotation told apart by its radius.
replay::session_steps::Annotation annotation(std::uint8_t tag) {
  qh_collab_client::proto::annotation::Circle circle;
  circle.radius = tag;
  return replay::session_steps::Annotation{circle};
}
// Works only on annotations built by the helper above: std::get throws for any shape other than a
// circle.
int tag_of(const replay::session_steps::Annotation& a) {
  return static_cast<int>(std::get<qh_collab_client::proto::annotation::Circle>(a).radius);
}

// What reached the far end of a session queue, and the items of one kind among them; an annotation edit is
// looked up inside its action.
template <class T, class V>
constexpr bool is_alternative = false;
// The fold is true when T equals one of the variant's alternatives, and the primary template
// answers false for a type that is no variant. That lets the lookup below skip a std::get_if that
// would not compile.
template <class T, class... Alternatives>
constexpr bool is_alternative<T, std::variant<Alternatives...>> = (std::is_same_v<T, Alternatives> || ...);

// Received items are moved out of the channel and kept, so counts are cumulative: asking twice for
// the same kind gives the same answer, and a test that wants a fresh start has to clear the items
// itself.
template <class Item>
struct Drained {
  qh_collab_client::Receiver<Item> rx;
  std::vector<Item> items;
  std::vector<Item>& all() {
    while (auto next = rx.try_recv()) items.push_back(std::move(*next));
    // The reference leads into the growing vector, so a later call that appends may leave
    // references to its elements dangling.
    return items;
  }
  template <class T>
  std::vector<T> of() {
    std::vector<T> out;
    for (const auto& item : all()) {
      // Top-level kinds such as a ping match here. A kind that is not an alternative of the item
      // type falls through to the check below.
      if constexpr (is_alternative<T, Item>) {
        if (const auto* v = std::get_if<T>(&item)) out.push_back(*v);
      }
      // Set, Remove and Clear are not actions themselves but travel as the op of an annotation
      // action, so they need a second look one level down.
      if constexpr (std::is_same_v<Item, SessionAction> && is_alternative<T, qh_collab_client::AnnotationOp>) {
        if (const auto* edit = std::get_if<action::Annotation>(&item)) {
          if (const auto* v = std::get_if<T>(&edit->op)) out.push_back(*v);
        }
      }
    }
    return out;
  }
};
// The receiver goes into the recorder and the sender back to the caller, so a test can send
// through one half and read what arrived from the other.
template <class Item>
std::pair<qh_collab_client::Sender<Item>, Drained<Item>> drained_channel() {
  auto [tx, rx] = qh_collab_client::make_channel<Item>();
  return {std::move(tx), Drained<Item>{std::move(rx), {}}};
}

// The map at scale 1 in the top-left corner: map (x, y) is screen (x, y + 32).
MapTransform unit_transform() { return map_transform(place_canvas({{0, 0}, {768, 800}}, false, false), {}, 1.0F); }

// The pointer sits on map point (100, 100) in each case. A ship at x 130 is exactly 30 away and
// misses, one at 129.9 hits, and 10 beats 12. Ships at 110 and 90 are equally far, so the earlier
// command wins.
TEST(ContextTarget, NearestShipStrictlyInsideThirtyPoints) {
  const MapTransform t = unit_transform();
  struct Case {
    const char* what;
    std::vector<DrawCommand> commands;
    std::optional<replay::window::ContextTarget> expected;
  };
  // The target's name falls back in steps: the player's name, then the ship's name, then "Ship"
  // with the entity id.
  const std::vector<Case> cases = {
      {"exactly 30 points away", {ship_at(130, 100, 1, "far")}, std::nullopt},
      {"29.9 points away", {ship_at(129.9F, 100, 1, "near")}, replay::window::ContextTarget{1, "near"}},
      {"nearest of two",
       {ship_at(112, 100, 1, "twelve"), ship_at(110, 100, 2, "ten")},
       replay::window::ContextTarget{2, "ten"}},
      {"earlier on a tie",
       {ship_at(110, 100, 1, "first"), ship_at(90, 100, 2, "second")},
       replay::window::ContextTarget{1, "first"}},
      {"ship name without player",
       {ship_at(100, 100, 3, std::nullopt, "Yamato")},
       replay::window::ContextTarget{3, "Yamato"}},
      {"no names", {ship_at(100, 100, 4711, std::nullopt)}, replay::window::ContextTarget{4711, "Ship 4711"}},
      {"trails are no ships", {trail_of("t")}, std::nullopt},
  };
  for (const Case& c : cases) {
    // Screen y 132 is map y 100, because the map starts 32 below the top of its region.
    EXPECT_EQ(find_context_target(c.commands, t, {100, 132}), c.expected) << c.what;
  }
}

// A renderer window with its session and playback channels recorded, and one map frame per GUI frame.
class MapAnnotations : public ::testing::Test {
 protected:
  // The session channels are created here but not given to the window, so a test runs without a
  // session until it links one. The playback channel is connected from the start.
  void SetUp() override {
    // Menu items are found by hashing their full label, visible text included, so the lookups
    // below work only while the menu is in English.
    quillhaven_i18n::set_current_locale("en");
    std::tie(action_tx, commands) = drained_channel<SessionAction>();
    std::tie(command_tx, messages) = drained_channel<SessionCommand>();
    auto [tx, rx] = replay::window::command_channel();
    window->command_tx = tx;
    playback = std::make_unique<replay::window::CommandReceiver>(std::move(rx));
    inputs.frame_info = FrameInfo{};
    // The fixture and the window refer to the same ports object, so a callback that a test
    // installs later is seen by the map code in its next frame.
    ports = std::make_shared<MapViewPorts>();
    window->view_ports = ports;
  }

  // Call this before the step whose messages are checked: a send made without these senders goes
  // nowhere and is not replayed afterwards.
  void link_session() {
    window->shared->with([&](RendererSharedState& s) {
      s.session_action_tx = action_tx;
      s.session_header_tx = command_tx;
    });
  }

  template <class T>
  std::vector<T> sent() {
    return commands.of<T>();
  }

  // Replaces the whole frame, so nothing of an earlier one survives. A test that never calls this
  // runs in the state before the first frame, where there are no commands and no clock.
  void set_frame(std::vector<DrawCommand> drawn, float clock = 0.0F) {
    window->shared->with([&](RendererSharedState& s) {
      s.frame = replay::window::RendererFrame{};
      s.frame->commands = std::move(drawn);
      s.frame->clock = clock;
    });
  }

  // A snapshot taken at the time of the call: frames run afterwards do not change it, so tests ask
  // again after each step.
  Annotations view() const { return window->annotations->copy(); }
  template <class F>
  void edit(F&& fn) {
    window->annotations->with(std::forward<F>(fn));
  }

  // One GUI frame in which the map runs `step`; `pointer` is where the map sees the pointer.
  void map_frame(const std::function<void(MapFrame&)>& step, qh_test::HeldKeys keys = {},
                 std::optional<Point> pointer = std::nullopt, bool right_click = false) {
    // The button has to be set before the GUI frame starts, since ImGui works out clicks from the
    // button states at that moment.
    ImGui::GetIO().MouseDown[1] = right_click;
    gui.frame(
        [&] {
          ImGui::SetNextWindowPos(ImVec2(0, 0));
          // Wider than the 768 of the map region, which leaves room to the right where a test can
          // place a text field in the same window.
          ImGui::SetNextWindowSize(ImVec2(1280, 800));
          ImGui::Begin("renderer", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
          // A region 800 high less the 32 above the map leaves a square of 768, which gives scale
          // 1 and keeps the numbers in the tests easy to follow.
          const CanvasPlacement placement = place_canvas({{0, 0}, {768, 800}}, false, false);
          // Hover is fixed to true and the pointer is passed in, so what the map sees does not
          // depend on where ImGui's own mouse is. The menu helpers below move that mouse
          // separately.
          MapFrame frame{.window = *window,
                         .inputs = inputs,
                         .region = {{0, 0}, {768, 800}},
                         .placement = placement,
                         .transform = map_transform(placement, {}, 1.0F),
                         .painter = ImGui::GetWindowDrawList(),
                         .hovered = true,
                         .dragging = false,
                         .pointer = pointer,
                         .consumables = {},
                         .roster_rows = {},
                         .repaint_requested = false};
          step(frame);
          // Read before the frame object goes out of scope; it holds the request of the latest map
          // frame only.
          repaint = frame.repaint_requested;
          ImGui::End();
          // Runs after the map's window has ended, so the extra window is a sibling of it and can
          // take the focus away.
          if (also_draw) also_draw();
        },
        keys);
    // Released at once, so that GUI frames run outside this helper do not see a button still held.
    ImGui::GetIO().MouseDown[1] = false;
  }

  // ImGui reports a click when a button goes from up to down, which takes two frames. The second
  // one runs the overlay, which records the position and target; the popup itself appears once a
  // menu frame follows.
  void right_click(Point at) {
    map_frame([](MapFrame&) {}, {}, at);  // the button is up in the frame before
    map_frame(map_annotation_overlay, {}, at, true);
  }
  void menu_frame() { map_frame(show_map_context_menu); }

  // Finds the first popup that was submitted in the latest frame, or null if there is none. Closed
  // popups stay in ImGui's window list, which is why the active flag is checked too.
  ImGuiWindow* menu_window() const {
    for (ImGuiWindow* w : GImGui->Windows) {
      if (w->Active && (w->Flags & ImGuiWindowFlags_Popup) != 0) return w;
    }
    return nullptr;
  }

  // Where the open menu drew the item with this label, found by moving the pointer over it.
  std::optional<ImVec2> menu_item(const std::string& text) {
    menu_frame();  // an auto-sized window takes its size in its second frame
    ImGuiWindow* menu = menu_window();
    if (menu == nullptr) return std::nullopt;
    // Repeats how ImGui forms an item's id: the whole label, with the part after ##, hashed with
    // the window's id as seed. An item drawn under a pushed id would not be found this way.
    const ImGuiID id = ImHashStr(text.c_str(), 0, menu->ID);
    const ImVec2 pos = menu->Pos;
    const ImVec2 size = menu->Size;
    // Walks down the menu in steps of 4, 16 in from the left edge. Each step needs a frame of its
    // own, as the hovered id is set while the items are drawn. Running off the end means that no
    // item has this label.
    for (float y = pos.y + 2; y < pos.y + size.y; y += 4) {
      const ImVec2 at(pos.x + 16, y);
      gui.move_mouse(at.x, at.y);
      menu_frame();
      if (GImGui->HoveredId == id) return at;
    }
    return std::nullopt;
  }

  // A failed assertion here leaves only this helper, and the calling test carries on. Menu items
  // react only while they are drawn, so menu frames follow the click; they also let a menu that
  // closes disappear.
  void click_menu_item(const std::string& text) {
    const auto at = menu_item(text);
    ASSERT_TRUE(at) << text << " is not in the menu";
    gui.click(at->x, at->y);
    menu_frame();
    menu_frame();
  }

  bool menu_open() const { return view().context_menu_open; }

  // Empties the channel and keeps nothing, unlike the session recorders, so a second call returns
  // only commands sent since the first.
  std::vector<replay::window::PlaybackCommand> playback_commands() {
    std::vector<replay::window::PlaybackCommand> out;
    while (auto c = playback->try_recv()) out.push_back(*c);
    return out;
  }

  // Comes first so that it is built before the other members and destroyed after them.
  qh_test::HeadlessImGui gui;
  std::shared_ptr<replay::window::ReplayRendererWindow> window =
      std::make_shared<replay::window::ReplayRendererWindow>();
  std::shared_ptr<MapViewPorts> ports;
  std::unique_ptr<replay::window::CommandReceiver> playback;
  MapViewInputs inputs;
  // The window's edits and its whole layers, as the session would receive them.
  qh_collab_client::Sender<SessionAction> action_tx;
  Drained<SessionAction> commands;
  qh_collab_client::Sender<SessionCommand> command_tx;
  Drained<SessionCommand> messages;
  bool repaint = false;
  std::function<void()> also_draw;  // further windows of every frame
};

TEST_F(MapAnnotations, RightClickOpensTheMenuOnTheShipUnderThePointer) {
  set_frame({ship_at(100, 100, 7, "captain_k")});
  // The ship at map (100, 100) is drawn at screen (100, 132), 10 points left of the click. The
  // menu is expected at the click and not at the ship.
  right_click({110, 132});
  Annotations v = view();
  EXPECT_TRUE(v.context_menu_open);
  EXPECT_EQ(v.context_menu_pos, (Point{110, 132}));
  EXPECT_EQ(v.context_ship, (std::pair<std::uint32_t, std::string>{7, "captain_k"}));

  // Far from every ship: the menu opens, the old target is gone.
  edit([](Annotations& a) { a.context_menu_open = false; });
  // The flag was reset by hand just before, so finding it set again can only be the work of this
  // click.
  right_click({600, 600});
  v = view();
  EXPECT_TRUE(v.context_menu_open);
  EXPECT_FALSE(v.context_ship);
}

// While a drawing tool is active a right click is spent on going back to Select, and the
// half-drawn stroke goes with the tool. The click lands right on the ship, so distance cannot be
// the reason for the missing target.
TEST_F(MapAnnotations, RightClickWithADrawingToolOnlyCancelsTheTool) {
  set_frame({ship_at(100, 100, 7, "captain_k")});
  edit([](Annotations& a) { a.tool = tool::Freehand{std::vector<qh_collab_ui::MapPoint>{{1, 2}, {3, 4}}}; });
  right_click({100, 132});
  const Annotations v = view();
  EXPECT_EQ(v.tool, qh_collab_ui::AnnotationTool{tool::Select{}});
  EXPECT_FALSE(v.context_menu_open);
  EXPECT_FALSE(v.context_ship);
}

TEST_F(MapAnnotations, MenuWithoutTargetShowsOnlyTheDrawingTools) {
  int tools_drawn = 0;
  // This callback supplies the body of the tools section; counting its calls shows that the
  // section was reached.
  ports->annotations.drawing_tools_window = [&](Annotations&) {
    ++tools_drawn;
    return DrawingToolsResult{};
  };
  right_click({600, 600});
  menu_frame();
  ASSERT_NE(menu_window(), nullptr);
  EXPECT_GT(tools_drawn, 0);
  // The menu is open at this point, so a failed search means that the entry is absent and not that
  // the popup is.
  EXPECT_FALSE(menu_item("Show Trail##show_trail"));
}

TEST_F(MapAnnotations, DrawingToolsClearAndUndoReachTheSession) {
  link_session();
  // Both answers are given once: the exchange leaves an empty result behind, so later frames do
  // not clear or undo again.
  DrawingToolsResult next{true, true};
  ports->annotations.drawing_tools_window = [&](Annotations&) { return std::exchange(next, DrawingToolsResult{}); };
  edit([](Annotations& a) { a.context_menu_open = true; });
  menu_frame();
  EXPECT_EQ(sent<annotation_op::Clear>().size(), 1u);
  // Clearing goes out as an edit on the action channel, while undo sends the whole layer on the
  // command channel.
  ASSERT_EQ(messages.all().size(), 1u);
  EXPECT_FALSE(std::get<command::SyncAnnotations>(messages.all()[0]).board_id) << "the window's own layer";
}

TEST_F(MapAnnotations, TrailSwitchDrivesHeatTrailAndTellsTheSession) {
  link_session();
  set_frame({ship_at(100, 100, 7, "a"), trail_of("a"), trail_of("b"), trail_of(std::nullopt)});
  // The set holds hidden names. With "b" hidden, "a" is the last named trail on show, and the
  // unnamed one must not keep trails switched on.
  edit([](Annotations& a) { a.trail_names = {"b"}; });
  right_click({100, 132});
  menu_frame();

  // Hiding the last visible trail switches trails off.
  click_menu_item("Show Trail##show_trail");
  EXPECT_EQ(view().trail_names, (std::set<std::string, std::less<>>{"a", "b"}));
  EXPECT_FALSE(window->shared->with([](RendererSharedState& s) { return s.render_options.show_trails; }));
  ASSERT_FALSE(sent<action::ShipTrailOverrides>().empty());
  // The names come from an ordered set, so the list that is sent is sorted.
  EXPECT_EQ(sent<action::ShipTrailOverrides>().back().hidden, (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(menu_open());

  // Showing it again switches them on.
  click_menu_item("Show Trail##show_trail");
  EXPECT_EQ(view().trail_names, (std::set<std::string, std::less<>>{"b"}));
  EXPECT_TRUE(window->shared->with([](RendererSharedState& s) { return s.render_options.show_trails; }));

  // Hides each named trail but the target's. "a" stays visible and "b" was hidden already, so the
  // set does not change. Unlike the single switch, this button closes the menu.
  click_menu_item("Disable All Other Trails##disable_other_trails");
  EXPECT_EQ(view().trail_names, (std::set<std::string, std::less<>>{"b"}));
  EXPECT_FALSE(menu_open());
}

// With no frame there are no trails to compare against. An empty list must not be taken to mean
// that every trail is hidden, or this one click would switch trails off altogether.
TEST_F(MapAnnotations, HidingATrailBeforeTheFirstFrameKeepsHeatTrail) {
  edit([](Annotations& a) {
    a.context_menu_open = true;
    a.context_ship.emplace(7, "a");
  });
  menu_frame();
  click_menu_item("Show Trail##show_trail");
  EXPECT_TRUE(view().trail_names.contains("a"));
  EXPECT_TRUE(window->shared->with([](RendererSharedState& s) { return s.render_options.show_trails; }));
  EXPECT_TRUE(commands.all().empty()) << "nothing goes out without a session";
}

TEST_F(MapAnnotations, RangeSwitchesKeepOneEntryPerShipAndDriveShipRanges) {
  link_session();
  // Switched off first, so that the first range turned on has to bring it back.
  window->shared->with([](RendererSharedState& s) { s.render_options.show_ship_config = false; });
  set_frame({ship_at(100, 100, 7, "a"), ship_at(300, 300, 8, "b")});
  right_click({100, 132});
  menu_frame();

  click_menu_item("Main Battery##range1");
  // Detection is the first of the six flags and main battery the second, so item range1 sets just
  // the second one.
  EXPECT_EQ(self_ranges(view().range_overrides.at(7)), (SelfRanges{false, true, false, false, false, false}));
  EXPECT_TRUE(window->shared->with([](RendererSharedState& s) { return s.render_options.show_ship_config; }));
  ASSERT_EQ(sent<action::ShipRangeOverrides>().size(), 1u);
  EXPECT_EQ(sent<action::ShipRangeOverrides>()[0].entries.size(), 1u);

  click_menu_item("Enable All##ranges_all");
  EXPECT_EQ(self_ranges(view().range_overrides.at(7)), (SelfRanges{true, true, true, true, true, true}));
  EXPECT_TRUE(menu_open());

  // With all six on the same button reads Disable All and removes the entry; the last one switches ranges off.
  EXPECT_FALSE(menu_item("Enable All##ranges_all"));
  click_menu_item("Disable All##ranges_all");
  EXPECT_FALSE(view().range_overrides.contains(7));
  EXPECT_FALSE(window->shared->with([](RendererSharedState& s) { return s.render_options.show_ship_config; }));
  // The recorder keeps the earlier messages, so the last one is the message that belongs to this
  // click.
  EXPECT_TRUE(sent<action::ShipRangeOverrides>().back().entries.empty()) << "an empty list is still sent";
}

TEST_F(MapAnnotations, BulkRangeButtonsCoverEveryShipOrOnlyTheTarget) {
  link_session();
  set_frame({ship_at(100, 100, 7, "a"), ship_at(300, 300, 8, "b"), ship_at(400, 300, 9, "c")});
  edit([](Annotations& a) {
    // Ship 8 begins with detection alone. The bulk button has to widen this entry to all six
    // ranges and add ships 7 and 9, which makes three entries.
    a.range_overrides = {{8, range_flags(SelfRanges{true, false, false, false, false, false})}};
  });
  right_click({100, 132});
  menu_frame();
  click_menu_item("Enable All Ships' Ranges##enable_all_ranges");
  EXPECT_EQ(view().range_overrides.size(), 3u);
  EXPECT_EQ(self_ranges(view().range_overrides.at(8)), (SelfRanges{true, true, true, true, true, true}));
  EXPECT_FALSE(menu_open());

  // Set to true so the check below shows that removing the other ships' ranges leaves the display
  // on while ship 7 still has an entry.
  window->shared->with([](RendererSharedState& s) { s.render_options.show_ship_config = true; });
  // The bulk button closed the menu, so it has to be opened again for the second one.
  right_click({100, 132});
  menu_frame();
  click_menu_item("Disable All Other Ranges##disable_other_ranges");
  EXPECT_EQ(view().range_overrides.size(), 1u);
  EXPECT_TRUE(view().range_overrides.contains(7));
  EXPECT_TRUE(window->shared->with([](RendererSharedState& s) { return s.render_options.show_ship_config; }));
  EXPECT_FALSE(menu_open());
}

TEST_F(MapAnnotations, ShowRealtimeArmorAddsABridgeAndSeeksToTheShownClock) {
  set_frame({ship_at(100, 100, 7, "a")}, 95.5F);
  // Compared as a pointer further down: the bridge must share this very history object and not
  // hold an equal copy.
  auto hits = std::make_shared<const replay::window::ShipHitHistory>();
  window->shared->with([&](RendererSharedState& s) {
    s.armor_bridge_index = std::make_shared<const replay::window::ShipHitIndex>(
        replay::window::ShipHitIndex{{krev_core::EntityId{7}, hits}});
  });
  // The second round shows that asking again for the same ship adds another bridge, view request
  // and seek rather than reusing the first.
  for (int i = 0; i < 2; ++i) {
    right_click({100, 132});
    menu_frame();
    click_menu_item("\xee\x90\x8a Show Realtime Armor##show_armor");
    EXPECT_FALSE(menu_open());
  }
  window->shared->with([&](RendererSharedState& s) {
    ASSERT_EQ(s.armor_bridges.size(), 2u);
    EXPECT_EQ(s.armor_bridges[1]->copy().ship, krev_core::EntityId{7});
    EXPECT_EQ(s.armor_bridges[0]->copy().ship_hits, hits);
    ASSERT_EQ(s.armor_view_requests.size(), 2u);
    EXPECT_EQ(s.armor_view_requests[0].ship_id, 7u);
  });
  // The seek target is the clock of the frame on show, 95.5, once for each round.
  EXPECT_EQ(playback_commands(),
            (std::vector{replay::window::PlaybackCommand::seek(95.5F), replay::window::PlaybackCommand::seek(95.5F)}));
}

// The menu is opened through the state because there is no ship to click on yet. Without a frame
// there is no clock to read, so the seek falls back to 0.
TEST_F(MapAnnotations, ShowRealtimeArmorBeforeTheFirstFrameSeeksToZero) {
  edit([](Annotations& a) {
    a.context_menu_open = true;
    a.context_ship.emplace(7, "a");
  });
  menu_frame();
  click_menu_item("\xee\x90\x8a Show Realtime Armor##show_armor");
  EXPECT_EQ(playback_commands(), std::vector{replay::window::PlaybackCommand::seek(0.0F)});
}

TEST_F(MapAnnotations, AClickOutsideClosesTheMenu) {
  set_frame({ship_at(100, 100, 7, "a")});
  right_click({100, 132});
  menu_frame();
  ASSERT_NE(menu_window(), nullptr);
  // Lands well away from the menu, which was opened at (100, 132).
  gui.click(700, 700);
  menu_frame();
  menu_frame();
  // The flag lives in the annotations and the popup in ImGui, so both are checked: closing one
  // must carry over to the other.
  EXPECT_FALSE(menu_open());
  EXPECT_EQ(menu_window(), nullptr);
}

TEST_F(MapAnnotations, ARightClickWhileTheMenuIsUpMovesItToTheNewShip) {
  set_frame({ship_at(100, 100, 7, "a"), ship_at(400, 300, 8, "b")});
  right_click({100, 132});
  menu_frame();
  menu_frame();
  ASSERT_NE(menu_window(), nullptr);
  // The old menu is still open here. Screen (400, 332) is the spot of ship 8 at map (400, 300).
  right_click({400, 332});
  menu_frame();
  menu_frame();
  EXPECT_TRUE(menu_open());
  EXPECT_EQ(view().context_ship, (std::pair<std::uint32_t, std::string>{8, "b"}));
  ASSERT_NE(menu_window(), nullptr);
  // The popup must take the new position although it was already showing.
  EXPECT_FLOAT_EQ(menu_window()->Pos.x, 400.0F);
}

// With 3 and 1 pressed in the same frame, 1 wins. The last case presses 1 without Ctrl and expects
// both the ship being placed and the selection to stay as they were.
TEST_F(MapAnnotations, CtrlShortcutsChooseToolsAndDropWork) {
  struct Case {
    std::initializer_list<int> keys;
    bool ctrl;
    qh_collab_ui::AnnotationTool expected;
  };
  const tool::PlaceShip placing{"Cruiser", 0.5F, false};
  const Case cases[] = {
      {{'1'}, true, tool::Arrow{}},       {{'3', '1'}, true, tool::Arrow{}}, {{'7'}, true, tool::Triangle{}},
      {{'M'}, true, tool::Measurement{}}, {{'1'}, false, placing},
  };
  for (const Case& c : cases) {
    edit([&](Annotations& a) {
      a.tool = placing;
      a.selection = {0};
    });
    map_frame(apply_annotation_input, {c.ctrl, false, false, c.keys});
    // A frame with no keys held, so that the next case counts as a new press.
    map_frame([](MapFrame&) {});
    const Annotations v = view();
    EXPECT_EQ(v.tool, c.expected);
    // The selection is dropped exactly when Ctrl made the key a shortcut.
    EXPECT_EQ(v.selection.empty(), c.ctrl);
  }
}

// One press undoes one level: the first leaves the tool and keeps the selection, the second clears
// the selection. The frame in between releases the key, so the second press is a new one.
TEST_F(MapAnnotations, EscapeLeavesTheToolThenTheSelection) {
  edit([](Annotations& a) {
    a.tool = tool::Line{};
    a.annotations = {annotation(1)};
    a.selection = {0};
  });
  map_frame(apply_annotation_input, {.down = {ImGuiKey_Escape}});
  map_frame([](MapFrame&) {});
  EXPECT_EQ(view().tool, qh_collab_ui::AnnotationTool{tool::Select{}});
  EXPECT_EQ(view().selection.size(), 1u);
  map_frame(apply_annotation_input, {.down = {ImGuiKey_Escape}});
  EXPECT_TRUE(view().selection.empty());
}

TEST_F(MapAnnotations, BracketsStepTheStrokeWidthWithinOneToEight) {
  edit([](Annotations& a) {
    a.tool = tool::Freehand{};
    a.stroke_width = 1.5F;
  });
  // The step is 1 and the result is clamped: 1.5 would fall to 0.5 and becomes 1, a further step
  // down stays at 1, and one step up gives 2.
  const std::vector<std::pair<int, float>> steps = {{'[', 1.0F}, {'[', 1.0F}, {']', 2.0F}};
  for (const auto& [key, width] : steps) {
    map_frame(apply_annotation_input, {.down = {key}});
    map_frame([](MapFrame&) {});
    EXPECT_FLOAT_EQ(view().stroke_width, width);
  }
  // At the top end 8 would become 9 and is held at 8.
  edit([](Annotations& a) { a.stroke_width = 8.0F; });
  map_frame(apply_annotation_input, {.down = {']'}});
  EXPECT_FLOAT_EQ(view().stroke_width, 8.0F);
}

TEST_F(MapAnnotations, DeleteRemovesTheSelectionFromTheTopAndTellsTheSession) {
  link_session();
  int snapshots = 0;
  ports->annotations.push_annotation_undo = [&](Annotations&) { ++snapshots; };
  // Annotations, ids and owners are parallel lists matched by index, so a removal has to take the
  // same position out of each.
  edit([](Annotations& a) {
    for (std::uint8_t i = 0; i < 6; ++i) a.annotations.push_back(annotation(i));
    a.ids = {10, 11, 12, 13, 14, 15};
    a.owners = {0, 0, 0, 0, 0, 0};
    a.selection = {2, 5, 3, 9};  // 9 went with a peer's sync
  });
  map_frame(apply_annotation_input, {.down = {ImGuiKey_Delete}});
  const Annotations v = view();
  EXPECT_EQ(v.annotations,
            (std::vector<replay::session_steps::Annotation>{annotation(0), annotation(1), annotation(4)}));
  EXPECT_EQ(v.ids, (std::vector<std::uint64_t>{10, 11, 14}));
  EXPECT_TRUE(v.selection.empty());
  // One undo step covers the whole deletion, not one for each annotation.
  EXPECT_EQ(snapshots, 1);
  std::vector<std::uint64_t> removed;
  for (const auto& r : sent<annotation_op::Remove>()) removed.push_back(r.id);
  // Indexes 5, 3 and 2 go in that order. Starting with 2 would shift the rest down, and index 3
  // would then name the annotation that was at 4.
  EXPECT_EQ(removed, (std::vector<std::uint64_t>{15, 13, 12}));
}

TEST_F(MapAnnotations, NewAnnotationsGetAnIdAndTheLocalUserAsOwner) {
  // Hands over a finished annotation in every frame, so each map frame below adds exactly one.
  ports->annotations.handle_draw_input = [](MapFrame&, Annotations&) { return DrawInput{annotation(9), {}}; };
  edit([](Annotations& a) { a.tool = tool::Line{}; });
  map_frame(apply_annotation_input);
  Annotations v = view();
  ASSERT_EQ(v.annotations.size(), 1u);
  ASSERT_EQ(v.ids.size(), 1u);
  // Without a session there is no user id, so the owner is 0.
  EXPECT_EQ(v.owners, std::vector<std::uint64_t>{0});
  EXPECT_TRUE(commands.all().empty());

  // The session state supplies the user id and the linked senders carry the message; the two are
  // set separately. The annotation made before stays local, so only the second one is sent.
  link_session();
  auto session = std::make_shared<replay::session_steps::SessionState>();
  session->my_user_id = 77;
  window->shared->with([&](RendererSharedState& s) { s.session = session; });
  map_frame(apply_annotation_input);
  v = view();
  ASSERT_EQ(v.annotations.size(), 2u);
  EXPECT_NE(v.ids[0], v.ids[1]);
  const auto set = sent<annotation_op::Set>();
  ASSERT_EQ(set.size(), 1u);
  EXPECT_EQ(set[0].owner, 77u);
  EXPECT_EQ(set[0].id, v.ids[1]);
  EXPECT_FALSE(set[0].board_id);
}

TEST_F(MapAnnotations, EraserRemovesItsAnnotation) {
  link_session();
  // No new annotation, and index 0 to erase.
  ports->annotations.handle_draw_input = [](MapFrame&, Annotations&) { return DrawInput{{}, 0}; };
  edit([](Annotations& a) {
    a.tool = tool::Eraser{};
    a.annotations = {annotation(1), annotation(2)};
    a.ids = {5, 6};
    a.owners = {1, 2};
  });
  map_frame(apply_annotation_input);
  EXPECT_EQ(view().annotations, std::vector<replay::session_steps::Annotation>{annotation(2)});
  // The owner of the erased entry has gone as well, so the owner left still belongs to the
  // annotation left.
  EXPECT_EQ(view().owners, std::vector<std::uint64_t>{2});
  ASSERT_EQ(sent<annotation_op::Remove>().size(), 1u);
  EXPECT_EQ(sent<annotation_op::Remove>()[0].id, 5u);
}

TEST_F(MapAnnotations, SelectToolAnnouncesEditsAndPingsOnEmptyClicks) {
  link_session();
  // Index 1 comes first and then the list of 0 and 4, which is the order of the announced ids 6
  // and 5. Index 4 is past the two annotations and is skipped.
  AnnotationInteraction next{1, {0, 4}, true};
  ports->annotations.handle_annotation_interaction = [&](MapFrame&, Annotations&) {
    return std::exchange(next, AnnotationInteraction{});
  };
  edit([](Annotations& a) {
    a.annotations = {annotation(1), annotation(2)};
    a.ids = {5, 6};
  });
  map_frame(apply_annotation_input, {}, Point{100, 132});
  std::vector<std::uint64_t> announced;
  for (const auto& s : sent<annotation_op::Set>()) announced.push_back(s.id);
  EXPECT_EQ(announced, (std::vector<std::uint64_t>{6, 5})) << "index 4 is gone";
  const auto pings = sent<action::Ping>();
  ASSERT_EQ(pings.size(), 1u);
  // The ping carries map coordinates: screen (100, 132) is map (100, 100).
  EXPECT_FLOAT_EQ(pings[0].pos[0], 100.0F);
  EXPECT_FLOAT_EQ(pings[0].pos[1], 100.0F);
  // Only the senders are linked and no session state is set, so the ping is also kept in the
  // window's own list.
  EXPECT_EQ(window->pings->copy().size(), 1u);

  // A click that selected something places no ping.
  next = {{}, {}, true};
  ports->annotations.handle_annotation_interaction = [&](MapFrame&, Annotations& a) {
    a.selection = {0};
    return std::exchange(next, AnnotationInteraction{});
  };
  // The callback selects something during the frame, so the click no longer counts as empty. The
  // recorder is cumulative, and a count that stays at 1 means that no second ping went out.
  map_frame(apply_annotation_input, {}, Point{100, 132});
  EXPECT_EQ(sent<action::Ping>().size(), 1u);
}

// The undo history is empty, so the layer stays as it was, and yet it is sent in full with its ids
// and owners.
TEST_F(MapAnnotations, CtrlZSendsTheWholeLayerEvenWithNothingToUndo) {
  link_session();
  edit([](Annotations& a) {
    a.annotations = {annotation(1)};
    a.ids = {5};
    a.owners = {3};
  });
  map_frame(apply_annotation_input, {.ctrl = true, .down = {'Z'}});
  ASSERT_EQ(messages.all().size(), 1u);
  const auto& sync = std::get<command::SyncAnnotations>(messages.all()[0]).annotations;
  EXPECT_EQ(sync.annotations.size(), 1u);
  EXPECT_EQ(sync.ids, std::vector<std::uint64_t>{5});
  EXPECT_EQ(sync.owners, std::vector<std::uint64_t>{3});
}

TEST_F(MapAnnotations, KeysLeaveUnfocusedWindowsAlone) {
  map_frame([](MapFrame&) {});
  also_draw = [] {
    ImGui::Begin("other");
    ImGui::End();
  };
  ImGui::SetWindowFocus("other");
  map_frame([](MapFrame&) {});
  // Focusing by name needs a window that ImGui already knows, and the frame above has created it.
  ImGui::SetWindowFocus("other");
  // The map still counts as hovered here, so it must be the missing focus that keeps the shortcut
  // from choosing a tool.
  map_frame(apply_annotation_input, {.ctrl = true, .down = {'2'}});
  EXPECT_EQ(view().tool, qh_collab_ui::AnnotationTool{tool::Select{}});
}

TEST_F(MapAnnotations, KeysGoToATextFieldThatHasFocus) {
  link_session();
  char text[32] = "";
  const auto with_field = [&](MapFrame& frame) {
    // To the right of the 768 wide map but in the same window, so the window keeps its focus while
    // the field takes the typing.
    ImGui::SetCursorScreenPos(ImVec2(900, 10));
    ImGui::SetNextItemWidth(200);
    ImGui::InputText("##speed", text, sizeof text);
    apply_annotation_input(frame);
  };
  // A selected annotation gives a key that slips through something to delete.
  edit([](Annotations& a) {
    a.annotations = {annotation(1)};
    a.ids = {5};
    a.selection = {0};
  });
  map_frame(with_field);
  gui.click(950, 18);
  map_frame(with_field);
  map_frame(with_field);
  // A precondition for the rest: if the field had not taken the keyboard, the checks below would
  // say nothing about it.
  ASSERT_TRUE(ImGui::GetIO().WantTextInput);
  map_frame(with_field, {.down = {ImGuiKey_Backspace}});
  map_frame(with_field, {.ctrl = true, .down = {'Z'}});
  EXPECT_EQ(view().annotations.size(), 1u);
  EXPECT_TRUE(messages.all().empty());
  edit([](Annotations& a) { a.tool = tool::Line{}; });
  map_frame(with_field, {.down = {'['}});
  // The width is still 2; had the bracket reached the map it would be 1.
  EXPECT_FLOAT_EQ(view().stroke_width, 2.0F);
}

TEST_F(MapAnnotations, DrawingFollowsTheLayerAndClearsTheSelectionOfDrawingTools) {
  std::vector<std::string> calls;
  ports->annotations.draw_annotation = [&](MapFrame& f, const replay::session_steps::Annotation& a,
                                           std::optional<float>) {
    // The clip rectangle in force during the callback is the last one on the draw list's stack.
    const ImVec4 clip = f.painter->_ClipRectStack.back();
    EXPECT_FLOAT_EQ(clip.y, 32.0F) << "clipped to the map below the score bar";
    calls.push_back("annotation " + std::to_string(tag_of(a)));
  };
  ports->annotations.draw_annotation_selection = [&](MapFrame&, const replay::session_steps::Annotation& a) {
    calls.push_back("selection " + std::to_string(tag_of(a)));
  };
  ports->annotations.draw_tool_preview = [&](MapFrame&, const Annotations&, Point at, std::optional<float>) {
    calls.push_back("preview " + std::to_string(static_cast<int>(at.x)));
  };
  ports->annotations.draw_pings = [&](MapFrame&, const std::vector<replay::window::MapPing>& p) {
    calls.push_back("pings " + std::to_string(p.size()));
    // The return value tells the map whether a ping is still visible, which is what makes it ask
    // for another repaint.
    return !p.empty();
  };
  // Index 7 has no annotation and is passed over, so only the second annotation gets a selection
  // mark.
  edit([](Annotations& a) {
    a.annotations = {annotation(1), annotation(2)};
    a.selection = {1, 7};
  });
  window->pings->with([](auto& p) { p.push_back({{1, 1}, ImGui::GetTime(), {255, 255, 255}, {}}); });
  map_frame(draw_map_annotations, {}, Point{50, 82});
  // The order matters, as later calls paint over earlier ones: annotations first, then selection
  // marks, the tool preview and the pings.
  EXPECT_EQ(calls, (std::vector<std::string>{"annotation 1", "annotation 2", "selection 2", "preview 50", "pings 1"}));
  EXPECT_TRUE(repaint) << "a visible ping keeps the map repainting";

  // Having a drawing tool active is enough to lose the selection; no click or key is involved.
  edit([](Annotations& a) { a.tool = tool::Circle{}; });
  map_frame(map_annotation_overlay);
  EXPECT_TRUE(view().selection.empty());
}

TEST_F(MapAnnotations, ShipPlacementHintShowsWhileAShipWaits) {
  const auto drawn_vertices = [&] {
    int drawn = 0;
    map_frame([&](MapFrame& f) {
      // The draw list may already hold vertices from the window itself, so only the growth during
      // the call is counted.
      const int before = f.painter->VtxBuffer.Size;
      map_annotation_overlay(f);
      drawn = f.painter->VtxBuffer.Size - before;
    });
    return drawn;
  };
  EXPECT_EQ(drawn_vertices(), 0);
  ports->annotations.ship_annotation_label = [](const Annotations&) {
    return std::optional<std::string>("Friendly DD");
  };
  // Four vertices a glyph: "Friendly DD (right-click to cancel)" has 31 visible ones.
  EXPECT_EQ(drawn_vertices(), 4 * 31);
}

// The label from the callback passes through unchanged and only the hint in brackets follows the
// language.
TEST_F(MapAnnotations, ShipPlacementHintReadsInTheLanguageShown) {
  ports->annotations.ship_annotation_label = [](const Annotations&) {
    return std::optional<std::string>("Friendly DD");
  };
  const std::vector<std::pair<const char*, const char*>> cases{{"en", "Friendly DD (right-click to cancel)"},
                                                               {"de", "Friendly DD (Rechtsklick zum Abbrechen)"},
                                                               {"fr", "Friendly DD (clic droit pour annuler)"}};
  for (const auto& [locale, text] : cases) {
    const qh_test::LocaleScope scope(locale);
    map_frame(map_annotation_overlay);
    EXPECT_TRUE(qh_test::drawn_text_centre(text)) << text;
  }
}

TEST_F(MapAnnotations, EditPopupFollowsASingleSelection) {
  int bodies = 0;
  // A fixed rectangle gives the popup a place to attach to without any real shape being measured.
  ports->annotations.annotation_screen_rect = [](const MapTransform&, const replay::session_steps::Annotation&) {
    return std::optional<ScreenRect>{{{100, 100}, {200, 140}}};
  };
  ports->annotations.annotation_edit_popup_body = [&](Annotations&, std::size_t index, std::optional<Point>,
                                                      const SessionActionSender&) {
    // The body receives the position in the annotation list, 1 here, and not the position within
    // the selection, which would be 0.
    EXPECT_EQ(index, 1u);
    ++bodies;
  };
  edit([](Annotations& a) {
    a.annotations = {annotation(1), annotation(2)};
    a.selection = {0, 1};
  });
  map_frame(show_annotation_edit_popup);
  EXPECT_EQ(bodies, 0);
  // With two selected nothing was shown; narrowing the selection to one is what brings the popup
  // up.
  edit([](Annotations& a) { a.selection = {1}; });
  map_frame(show_annotation_edit_popup);
  EXPECT_EQ(bodies, 1);
  edit([](Annotations& a) { a.selection = {5}; });
  map_frame(show_annotation_edit_popup);
  EXPECT_EQ(bodies, 1) << "an index a peer removed shows nothing";
}

TEST(SessionSends, UpdatesSyncsAndOverrides) {
  auto [sender, commands] = drained_channel<SessionAction>();
  const std::vector<replay::session_steps::Annotation> layer = {annotation(1), annotation(2)};
  // Index 1 picks id 6 and the second annotation. The owner list has just one entry, so the owner
  // falls back to 0 instead of reading past the end.
  send_annotation_update(sender, layer, {5, 6}, {9}, 1, 42);
  ASSERT_EQ(commands.all().size(), 1u);
  const auto set = commands.of<annotation_op::Set>();
  ASSERT_EQ(set.size(), 1u);
  EXPECT_EQ(set[0].owner, 0u) << "beyond the owner list";
  EXPECT_EQ(set[0].id, 6u);
  EXPECT_EQ(set[0].board_id, 42u);
  EXPECT_EQ(set[0].annotation, annotation(2));
  // With an empty sender the call does nothing, and the count stays at 1.
  send_annotation_update({}, layer, {5, 6}, {9}, 0, std::nullopt);
  EXPECT_EQ(commands.all().size(), 1u);

  // A send into a session that is gone is dropped.
  {
    auto [gone, gone_rx] = qh_collab_client::make_channel<SessionAction>();
    gone_rx.close();
    // No expectation follows, because it is enough that the call returns although the receiver is
    // closed.
    send_annotation_update(gone, layer, {5, 6}, {}, 0, std::nullopt);
  }

  auto [sync_tx, messages] = drained_channel<SessionCommand>();
  send_annotation_sync(sync_tx, layer, {5, 6}, {1, 2}, 11);
  ASSERT_EQ(messages.all().size(), 1u);
  const auto& sync = std::get<command::SyncAnnotations>(messages.all()[0]);
  EXPECT_EQ(sync.board_id, 11u);
  EXPECT_EQ(sync.annotations.owners, (std::vector<std::uint64_t>{1, 2}));
  EXPECT_EQ(sync.annotations.ids, (std::vector<std::uint64_t>{5, 6}));
  EXPECT_EQ(sync.annotations.annotations, layer);

  // Overrides go out on the window's channel, and nowhere without one.
  auto shared = util::threads::make_shared_locked<RendererSharedState>();
  send_range_overrides({{3, range_flags(SelfRanges{true, false, false, false, false, true})}}, shared);
  send_trail_overrides({"x"}, shared);
  // Drops only the items kept so far, so the indexes below start at 0. Anything still waiting in
  // the channel would be picked up by the next read and upset the count of 2.
  commands.items.clear();
  shared->with([&](RendererSharedState& s) { s.session_action_tx = sender; });
  send_range_overrides({{3, range_flags(SelfRanges{true, false, false, false, false, true})}}, shared);
  // An empty set of hidden names is a message too: it is sent and arrives as an empty list.
  send_trail_overrides({}, shared);
  ASSERT_EQ(commands.all().size(), 2u);
  const auto& ranges = std::get<action::ShipRangeOverrides>(commands.all()[0]).entries;
  ASSERT_EQ(ranges.size(), 1u);
  EXPECT_EQ(ranges[0].entity_id, 3u);
  // The first and last of the six flags were set, so detection and hydro are on and the four
  // between them off.
  EXPECT_TRUE(ranges[0].filter.detection);
  EXPECT_FALSE(ranges[0].filter.main_battery || ranges[0].filter.secondary_battery || ranges[0].filter.torpedo ||
               ranges[0].filter.radar);
  EXPECT_TRUE(ranges[0].filter.hydro);
  EXPECT_TRUE(std::get<action::ShipTrailOverrides>(commands.all()[1]).hidden.empty());
}

TEST(MapPings, SessionPingsTakeTheLocalUsersColour) {
  util::threads::Locked<std::vector<replay::window::MapPing>> local;
  auto [sender, commands] = drained_channel<SessionAction>();
  // Without a session the ping goes into the local list in white.
  add_map_ping({10, 20}, 5.0, local, nullptr, {});
  ASSERT_EQ(local.copy().size(), 1u);
  EXPECT_EQ(local.copy()[0].colour, (std::array<std::uint8_t, 3>{255, 255, 255}));

  auto session = std::make_shared<replay::session_steps::SessionState>();
  session->my_user_id = 4;
  replay::session_steps::SessionUser other;
  other.user_id = 3;
  other.color = {1, 2, 3};
  replay::session_steps::SessionUser me;
  me.user_id = 4;
  me.color = {9, 8, 7};
  // The other user is listed first, so the colour is right only if the lookup goes by user id and
  // does not take the first entry.
  session->users = {other, me};
  add_map_ping({10, 20}, 5.0, local, session, sender);
  // No user in the list has id 5, so the second ping falls back to white.
  session->my_user_id = 5;
  add_map_ping({30, 40}, 6.0, local, session, sender);
  // With a session the pings go into its list and the local one does not grow, while each of them
  // is also sent to the others.
  EXPECT_EQ(local.copy().size(), 1u);
  ASSERT_EQ(session->pings.size(), 2u);
  EXPECT_EQ(session->pings[0].color, (std::array<std::uint8_t, 3>{9, 8, 7}));
  EXPECT_EQ(session->pings[0].user_id, 4u);
  EXPECT_EQ(session->pings[1].color, (std::array<std::uint8_t, 3>{255, 255, 255}));
  ASSERT_EQ(commands.all().size(), 2u);
  EXPECT_FLOAT_EQ(std::get<action::Ping>(commands.all()[1]).pos[0], 30.0F);
}

TEST(ShortcutOverlay, ShownOnlyWhileCtrlIsHeld) {
  qh_test::HeadlessImGui gui;
  const auto draw = [] { show_shortcut_overlay("replay_shortcut_overlay", {{0, 0}, {800, 600}}); };
  const auto shown = [] {
    const auto titles = qh_test::shown_window_titles();
    return std::ranges::find(titles, "replay_shortcut_overlay") != titles.end();
  };
  gui.frame(draw);
  EXPECT_FALSE(shown());
  gui.frame(draw, {.ctrl = true});
  ASSERT_TRUE(shown());
  const ImGuiWindow* overlay = ImGui::FindWindowByName("replay_shortcut_overlay");
  // The second frame with Ctrl held lets the auto-sized overlay reach its final size before its
  // corner is measured. ImGui keeps the window object between frames, so the pointer stays usable.
  gui.frame(draw, {.ctrl = true});
  // The overlay sits 8 in from the bottom right corner of the area: 800 less 8 is 792, and 600
  // less 8 is 592.
  EXPECT_NEAR(overlay->Pos.x + overlay->Size.x, 792.0F, 0.5F);
  EXPECT_NEAR(overlay->Pos.y + overlay->Size.y, 592.0F, 0.5F);
  gui.frame(draw);
  EXPECT_FALSE(shown());
}

// Whole lists are compared, so a missing, added or reordered row fails the test. The keys named
// here are the ones the shortcut test presses, such as 1 for the arrow and M for the measurement.
TEST(ShortcutOverlay, ListsEightToolsAndFiveActionsInOrder) {
  std::vector<std::string> tools;
  for (const auto& row : annotation_tool_shortcut_rows()) tools.push_back(std::string(row.key) + " " + row.label);
  EXPECT_EQ(tools,
            (std::vector<std::string>{"Ctrl+1 Arrow", "Ctrl+2 Freehand", "Ctrl+3 Eraser", "Ctrl+4 Line",
                                      "Ctrl+5 Circle", "Ctrl+6 Rectangle", "Ctrl+7 Triangle", "Ctrl+M Measurement"}));
  std::vector<std::string> actions;
  for (const auto& row : annotation_action_shortcut_rows()) actions.push_back(row.key);
  EXPECT_EQ(actions, (std::vector<std::string>{"Ctrl+Z", "Ctrl+Click", "[ / ]", "Del", "Esc"}));
}

TEST(ShortcutOverlay, ReadsInTheInterfaceLanguage) {
  struct Case {
    const char* locale;
    std::vector<std::string> headings;
    std::string last_tool;
    std::vector<std::string> actions;
  };
  const std::vector<Case> cases{
      {"en",
       {"Keyboard Shortcuts", "Tools", "Actions"},
       "Measurement",
       {"Undo", "Multi-select", "Stroke width", "Delete", "Cancel / Deselect"}},
      {"de",
       {"Tastenkürzel", "Werkzeuge", "Aktionen"},
       "Messung",
       {"Rückgängig", "Mehrfachauswahl", "Strichstärke", "Löschen", "Abbrechen / Auswahl aufheben"}},
      {"fr",
       {"Raccourcis clavier", "Outils", "Actions"},
       "Mesure",
       {"Annuler", "Sélection multiple", "Épaisseur du trait", "Supprimer", "Annuler / Désélectionner"}},
  };
  qh_test::HeadlessImGui gui;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    // Has to be set before the rows are requested, as their labels are looked up in the language
    // of the moment.
    const qh_test::LocaleScope scope(c.locale);
    EXPECT_EQ(annotation_tool_shortcut_rows().back().label, c.last_tool);
    std::vector<std::string> actions;
    for (const auto& row : annotation_action_shortcut_rows()) actions.push_back(row.label);
    EXPECT_EQ(actions, c.actions);
    // The overlay's texts as it lays them out.
    std::string drawn;
    // The body is drawn in an ordinary window, so Ctrl need not be held for its text to appear.
    gui.frame([&] {
      ImGui::Begin("overlay", nullptr, ImGuiWindowFlags_NoSavedSettings);
      ImGui::LogToBuffer();
      annotation_shortcuts_overlay();
      // Copied before the log is finished, because finishing empties the buffer.
      drawn = GImGui->LogBuffer.c_str();
      ImGui::LogFinish();
      ImGui::End();
    });
    for (const std::string& text : c.headings)
      EXPECT_NE(drawn.find(text), std::string::npos) << text << " in " << drawn;
    EXPECT_NE(drawn.find(c.last_tool), std::string::npos);
  }
}

}  // namespace
