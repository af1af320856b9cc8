/*
 * Checks the display settings panel and the records behind it: how switches map to numbered
 * entries, how the changes between two records are listed and how the saved record is put
 * together. For the panel, the fixture draws it in a headless ImGui window, sweeps the pointer
 * over it to learn where the controls are, and clicks them by id. Results are read back from the
 * shared state, the annotations, the pending saved options and the receiving end of the session
 * channel. Clicks depend on positions from the last sweep, so locate_controls() must run before
 * the first click and again when the layout changes.
 */
#include "quillhaven/replay/view/display_settings.hpp"

#include "quillhaven/replay/view/map_view.hpp"
#include "quillhaven_i18n/translations.hpp"

#include "../../support/headless_imgui.hpp"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <variant>

namespace {

using namespace quillhaven;
using namespace quillhaven::replay::view;
using replay::session_steps::SessionAction;
using ToggleDisplayOption = replay::session_steps::action::ToggleDisplayOption;
using replay::window::Annotations;
using replay::window::RendererSharedState;
using replay::window::ReplayRendererWindow;

TEST(DisplayOptionRecord, NumbersEachOptionAsPeersExpect) {
  // A pointer to member lets one loop switch off a different field in each round.
  struct Case {
    bool DisplayOptions::*member;
    int number;  // -1: never sent
  };
  // Number 14 is absent because dead ships are not a DisplayOptions field; that switch is passed
  // separately and checked after the loop.
  const Case cases[] = {
      {&DisplayOptions::show_hp_bars, 0},
      {&DisplayOptions::show_tracers, 1},
      {&DisplayOptions::show_torpedoes, 2},
      {&DisplayOptions::show_planes, 3},
      {&DisplayOptions::show_smoke, 4},
      {&DisplayOptions::show_score, 5},
      {&DisplayOptions::show_timer, 6},
      {&DisplayOptions::show_kill_feed, 7},
      {&DisplayOptions::show_player_names, 8},
      {&DisplayOptions::show_ship_names, 9},
      {&DisplayOptions::show_capture_points, 10},
      {&DisplayOptions::show_buildings, 11},
      {&DisplayOptions::show_camera_direction, 12},
      {&DisplayOptions::show_consumables, 13},
      {&DisplayOptions::show_dead_ship_names, 15},
      {&DisplayOptions::show_armament, 16},
      {&DisplayOptions::show_trails, 17},
      {&DisplayOptions::show_dead_trails, 18},
      {&DisplayOptions::show_speed_trails, 19},
      {&DisplayOptions::show_battle_result, 20},
      {&DisplayOptions::show_buffs, 21},
      {&DisplayOptions::show_ship_config, 22},
      {&DisplayOptions::show_chat, 23},
      {&DisplayOptions::show_advantage, 24},
      {&DisplayOptions::show_score_timer, 25},
      {&DisplayOptions::show_stats_panel, -1},
      {&DisplayOptions::show_team_rosters, -1},
      {&DisplayOptions::show_weather_zones, -1},
  };
  const DisplayOptions all_on;
  const auto before = display_option_record(all_on, true);
  // Entries 0 to 25 carry an option and are 1 here. The rest, from 26 on, have no option and must
  // stay 0, or peers would be sent changes for numbers without a meaning.
  for (std::size_t i = 0; i < kDisplayOptionCount; ++i) EXPECT_EQ(before[i], i < 26 ? 1 : 0) << i;
  for (const Case& c : cases) {
    // Starts again from the full set in each round, so one field at most differs from `before`.
    // With show_chat off, for example, the only change is {23, 0}.
    DisplayOptions off = all_on;
    off.*c.member = false;
    // An unsent option leaves the record as it was, so its change list is empty rather than
    // holding a special number.
    const auto changes = display_option_changes(before, display_option_record(off, true));
    if (c.number < 0) {
      EXPECT_TRUE(changes.empty()) << c.number;
    } else {
      EXPECT_EQ(changes, (std::vector<DisplayOptionChange>{{static_cast<std::uint8_t>(c.number), 0}}));
    }
  }
  // The options are equal on both sides here; the second argument alone makes the difference.
  EXPECT_EQ(display_option_changes(before, display_option_record(all_on, false)),
            (std::vector<DisplayOptionChange>{{kDeadShipsOption, 0}}));
}

TEST(DisplayOptionRecord, ChangesComeInAscendingOrderOverAllThirtyTwoEntries) {
  // The braces zero both records, so only the three entries set below can differ.
  DisplayOptionRecord before{};
  DisplayOptionRecord after{};
  after[31] = 1;
  after[3] = 1;
  before[17] = 1;
  // Entries 3 and 31 go from 0 to 1 and 17 goes from 1 to 0. They were set in the order 31, 3, 17,
  // so the ascending result comes from the index. Entry 31 is the last one, which a loop ending
  // too early would miss.
  EXPECT_EQ(display_option_changes(before, after), (std::vector<DisplayOptionChange>{{3, 1}, {17, 0}, {31, 1}}));
  EXPECT_TRUE(display_option_changes(after, after).empty());
}

TEST(ComposeSavedRenderOptions, TakesDisplaySwitchesFromTheFlagsAndTheRestFromTheBase) {
  // The self ranges, encoder, pre-battle, codec and speed values have no counterpart in the flags
  // passed in, so they must come through unchanged.
  state::render_options::SavedRenderOptions base;
  base.show_self_main_battery_range = true;
  base.show_self_hydro_range = true;
  base.prefer_cpu_encoder = true;
  base.include_pre_battle = true;
  base.video_codec = krev_minimap_renderer::encoder::VideoCodec::Av1;
  base.speed_multiplier = 7.5;
  // On in the base and off in the flags, which shows that the flags win where both have the
  // switch.
  base.show_hp_bars = true;

  DisplayOptions flags;
  flags.show_hp_bars = false;
  flags.show_buildings = false;
  flags.show_weather_zones = true;  // not saved on its own
  flags.show_team_rosters = true;
  flags.show_stats_panel = false;
  flags.show_chat = false;

  // The last argument is the dead ships switch, which becomes show_dead_ships in the saved record.
  const auto saved = build_saved_render_options(base, flags, false);
  // Starting from a copy of the base makes the final comparison cover the whole record, so a field
  // changed by mistake fails the test too.
  state::render_options::SavedRenderOptions expected = base;
  expected.show_hp_bars = false;
  expected.show_buildings = false;
  expected.show_team_rosters = true;
  expected.show_stats_panel = false;
  expected.show_chat = false;
  expected.show_dead_ships = false;
  // The remaining display switches are on in `flags`.
  for (bool state::render_options::SavedRenderOptions::*member :
       {&state::render_options::SavedRenderOptions::show_player_names,
        &state::render_options::SavedRenderOptions::show_dead_ship_names,
        &state::render_options::SavedRenderOptions::show_trails,
        &state::render_options::SavedRenderOptions::show_dead_trails,
        &state::render_options::SavedRenderOptions::show_speed_trails,
        &state::render_options::SavedRenderOptions::show_ship_config}) {
    expected.*member = true;
  }
  EXPECT_EQ(saved, expected);
}

// The panel in a headless window, fed each frame from the window's shared state as its show does.
class DisplaySettingsPanel : public ::testing::Test {
 protected:
  void SetUp() override { quillhaven_i18n::set_current_locale("en"); }

  // Gives the window the sending end and keeps the receiving end in the fixture. A test that does
  // not call this has a window without a session.
  void join_session() {
    window.shared->with([&](RendererSharedState& shared) {
      shared.session_action_tx = actions.first;
    });
  }

  // Everything the panel sent so far.
  const std::vector<SessionAction>& drained() {
    while (auto action = actions.second.try_recv()) sent.push_back(std::move(*action));
    // The list is never cleared, so expectations grow through a test: a second toggle is compared
    // together with the first.
    return sent;
  }
  // The toggles as (option, value).
  std::vector<std::pair<int, int>> toggles() {
    std::vector<std::pair<int, int>> out;
    for (const auto& command : drained()) {
      // Other kinds of action are skipped here; tests that expect complete silence look at
      // drained() instead.
      if (const auto* toggle = std::get_if<ToggleDisplayOption>(&command)) out.emplace_back(toggle->option, toggle->value);
    }
    return out;
  }

  void draw() {
    // Read anew on each call, so a change stored by a click is what the next frame shows.
    auto [options, dead] = window.shared->with([](const RendererSharedState& shared) {
      return std::pair{shared.render_options, shared.show_dead_ships};
    });
    // With the window at the origin, pointer positions in the sweep equal offsets within the
    // window.
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(500, 1500));
    ImGui::Begin("test", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
    if (through_map_frame) {
      MapViewInputs inputs;
      inputs.options = options;
      inputs.show_dead_ships = dead;
      inputs.self_entity = self_entity;
      MapFrame frame{.window = window,
                     .inputs = inputs,
                     .region = {{0, 0}, {500, 5000}},
                     .placement = {},
                     .transform = {},
                     .painter = ImGui::GetWindowDrawList(),
                     .hovered = false,
                     .dragging = false,
                     .pointer = {},
                     .consumables = {},
                     .roster_rows = {},
                     .repaint_requested = false};
      display_settings_panel(frame, hooks);
      // The MapFrame is new on each call, so its request is merged into the fixture's flag; plain
      // assignment would lose a request made in an earlier frame.
      repaint = repaint || frame.repaint_requested;
    } else {
      // The context writes through to the fixture's `repaint`, which is why tests can read the
      // flag after a click.
      DisplaySettingsContext context{window, options, dead, self_entity, repaint, 3000.0F};
      display_settings_panel(context, hooks);
    }
    ImGui::End();
  }

  // Finds where every control of the panel sits by moving the pointer down a column that crosses them all.
  void locate_controls() {
    const std::function<void()> frame = [this] { draw(); };
    // ImGui decides what is under the pointer from windows laid out in the previous frame, so the
    // panel is drawn before the sweep begins.
    gui.frame(frame);
    gui.frame(frame);
    // Ids and heights of an older layout must go, or has() would still report controls that are no
    // longer drawn.
    rows.clear();
    // One frame is drawn per step of 3 pixels, 500 in all. A control less than 3 pixels high could
    // fall between two steps.
    for (float y = 0; y < 1500; y += 3) {
      gui.frame(frame, ImVec2(kColumn, y));
      // ImGui keeps this id until the next frame starts, so it can still be read once the frame
      // has ended.
      const ImGuiID hovered = GImGui->HoveredId;
      // Keeps the first height at which a control was hit. A control covering 100 to 119 is missed
      // at 99 and stored at 102; a click then goes to 104.
      if (hovered != 0 && !rows.contains(hovered)) rows[hovered] = y;
    }
  }

  // The id of a control inside the sections' scroll area, or in the panel itself when `path` starts empty.
  static ImGuiID control_id(std::initializer_list<std::string_view> path) {
    ImGuiID seed = 0;
    // ImGui names a child window after its parent followed by a slash, so the prefix finds the
    // child inside "test". Its id is the seed for the ids of the controls in it.
    for (ImGuiWindow* shown : GImGui->Windows) {
      if (std::string_view(shown->Name).starts_with("test/")) seed = shown->ID;
    }
    // Hashes each part with the previous result as seed, as nested ImGui id scopes do. ImGui
    // restarts the hash at "###", so a control's id does not depend on the translated text before
    // it.
    for (std::string_view part : path) seed = ImHashStr(part.data(), part.size(), seed);
    return seed;
  }

  // Answers from the last sweep, not from the current frame.
  bool has(std::initializer_list<std::string_view> path) const { return rows.contains(control_id(path)); }

  // The path must hold at least one part, as the failure message prints the last one. A failed
  // assertion leaves only this helper, and the calling test goes on.
  void click(std::initializer_list<std::string_view> path) {
    const auto found = rows.find(control_id(path));
    ASSERT_NE(found, rows.end()) << *std::prev(path.end());
    // The stored height may be the control's very first row, so the click goes 2 pixels further
    // in.
    gui.click([this] { draw(); }, ImVec2(kColumn, found->second + 2));
  }

  void click_save_defaults() {
    // This button belongs to the "test" window itself and not to the scrolling child, so its id is
    // built from the window name. A length of 0 tells ImHashStr to read up to the terminating
    // zero.
    const ImGuiID id = ImHashStr("###save_defaults", 0, ImHashStr("display_settings", 0, ImHashStr("test")));
    const auto found = rows.find(id);
    ASSERT_NE(found, rows.end());
    gui.click([this] { draw(); }, ImVec2(kColumn, found->second + 2));
  }

  // The sweep and the clicks share this column, so a control that does not reach x = 60 is never
  // found.
  static constexpr float kColumn = 60.0F;
  qh_test::HeadlessImGui gui{1280.0F, 1600.0F};
  ReplayRendererWindow window;
  // Empty means the recording player's ship is not known, and its range block is left out.
  std::optional<std::uint32_t> self_entity;
  bool through_map_frame = false;  // drawn as the map view's overlay draws it
  bool repaint = false;
  DisplaySettingsHooks hooks;
  std::vector<SessionAction> sent;
  // The first half sends and goes to the window; the second half receives and is read by
  // drained().
  std::pair<replay::session_steps::Sender<SessionAction>, replay::session_steps::Receiver<SessionAction>> actions =
      qh_collab_client::make_channel<SessionAction>();
  // Maps a control's id to the height at which the sweep first met it.
  std::map<ImGuiID, float> rows;
};

TEST_F(DisplaySettingsPanel, FramesWithoutAChangeSendAndStoreNothing) {
  join_session();
  bool export_drawn = false;
  // Comparing addresses shows that the hook gets this very window and not a copy.
  hooks.export_section = [&](ReplayRendererWindow& drawn) { export_drawn = &drawn == &window; };
  locate_controls();
  // Something else changes the shared options; an idle panel must not write its older copy back.
  window.shared->with([](RendererSharedState& shared) { shared.render_options.show_chat = false; });
  // Default options still have chat on while the shared state now has it off, so this snapshot is
  // out of date on purpose.
  const DisplayOptions options;
  for (int i = 0; i < 3; ++i) {
    // Draws the panel directly because draw() would fetch the current options and hide a write of
    // stale ones.
    gui.frame([&] {
      ImGui::SetNextWindowSize(ImVec2(500, 1500));
      ImGui::Begin("test", nullptr, ImGuiWindowFlags_NoDecoration);
      DisplaySettingsContext context{window, options, true, self_entity, repaint, 3000.0F};
      display_settings_panel(context, hooks);
      ImGui::End();
    });
  }
  EXPECT_TRUE(drained().empty());
  EXPECT_FALSE(window.shared->with([](const RendererSharedState& s) { return s.render_options.show_chat; }));
  EXPECT_TRUE(export_drawn);
  EXPECT_FALSE(repaint);
}

TEST_F(DisplaySettingsPanel, EachToggleIsStoredAndNumberedOptionsGoToTheSession) {
  join_session();
  // Sets a known start for the pair that exclude each other: rosters on, stats off.
  window.shared->with([](RendererSharedState& shared) {
    shared.render_options.show_team_rosters = true;
    shared.render_options.show_stats_panel = false;
  });
  locate_controls();

  click({"ship_settings", "###dead_ships"});
  // Dead ships start as shown, so the click sends 14 with the value 0.
  EXPECT_EQ(toggles(), (std::vector<std::pair<int, int>>{{14, 0}}));
  EXPECT_FALSE(window.shared->with([](const RendererSharedState& s) { return s.show_dead_ships; }));

  click({"map_settings", "###tracers"});
  click({"trail_settings", "###speed_trails"});
  EXPECT_EQ(toggles(), (std::vector<std::pair<int, int>>{{14, 0}, {1, 0}, {19, 0}}));

  // Stats Panel and Team Rosters exclude each other and are never sent.
  click({"hud_settings", "###stats_panel"});
  // Turning one on must turn the other off in the same step, so both fields are checked after a
  // single click.
  auto options = window.shared->with([](const RendererSharedState& s) { return s.render_options; });
  EXPECT_TRUE(options.show_stats_panel);
  EXPECT_FALSE(options.show_team_rosters);
  click({"hud_settings", "###team_rosters"});
  options = window.shared->with([](const RendererSharedState& s) { return s.render_options; });
  EXPECT_FALSE(options.show_stats_panel);
  EXPECT_TRUE(options.show_team_rosters);
  click({"hud_settings", "###team_rosters"});  // off again: Stats Panel stays off
  options = window.shared->with([](const RendererSharedState& s) { return s.render_options; });
  EXPECT_FALSE(options.show_stats_panel);
  EXPECT_FALSE(options.show_team_rosters);
  // The three clicks on this pair added nothing to the three toggles sent before them.
  EXPECT_EQ(toggles().size(), 3U);
}

TEST_F(DisplaySettingsPanel, WithoutASessionChangesAreStoredOnly) {
  // join_session() is left out, so the change has no sender to go to and must still reach the
  // shared state.
  locate_controls();
  click({"hud_settings", "###chat_label"});
  EXPECT_FALSE(window.shared->with([](const RendererSharedState& s) { return s.render_options.show_chat; }));
  EXPECT_TRUE(drained().empty());
}

TEST_F(DisplaySettingsPanel, SelfShipBlockShowsOnlyOnceTheShipIsKnown) {
  locate_controls();
  EXPECT_TRUE(has({"ship_settings", "###ship_ranges"}));
  EXPECT_FALSE(has({"ship_settings", "self_ranges", "###detection"}));
  self_entity = 7;
  // The self range controls are new to the layout, so the old positions cannot show them.
  locate_controls();
  for (std::string_view id :
       {"###detection", "###main_battery", "###secondary", "###torpedo", "###radar", "###hydro"}) {
    EXPECT_TRUE(has({"ship_settings", "self_ranges", id})) << id;
  }
}

TEST_F(DisplaySettingsPanel, SelfShipRangesDriveTheShipRangesSwitch) {
  join_session();
  int range_sends = 0;
  replay::window::RangeOverrides last_sent;
  hooks.send_range_overrides = [&](const replay::window::RangeOverrides& overrides,
                                   const replay::window::SharedState& shared) {
    // Called without the shared state held, so the real sender can lock it.
    shared->with([](RendererSharedState&) {});
    ++range_sends;
    last_sent = overrides;
  };
  // With the switch off at the start, the first range box has to turn it on, which is what sends
  // {22, 1}.
  window.shared->with([](RendererSharedState& shared) { shared.render_options.show_ship_config = false; });
  self_entity = 7;
  locate_controls();

  click({"ship_settings", "self_ranges", "###radar"});
  EXPECT_EQ(toggles(), (std::vector<std::pair<int, int>>{{22, 1}}));
  EXPECT_TRUE(window.shared->with([](const RendererSharedState& s) { return s.render_options.show_ship_config; }));
  // Radar is the fifth of the six flags.
  const replay::window::RangeFlags radar{false, false, false, false, true, false};
  // Ship 7 had no entry, so the click creates one with this single flag on.
  EXPECT_EQ(window.annotations->copy().range_overrides, (replay::window::RangeOverrides{{7, radar}}));
  EXPECT_EQ(range_sends, 1);
  EXPECT_EQ(last_sent, (replay::window::RangeOverrides{{7, radar}}));
  EXPECT_TRUE(repaint);

  // Another ship still has ranges: clearing our last box keeps the switch on.
  window.annotations->with([&](Annotations& view) { view.range_overrides[9] = radar; });
  click({"ship_settings", "self_ranges", "###radar"});
  // The entry for ship 7 is removed once its last flag is off, not kept with six false values.
  // What is left in the map decides whether the switch stays on.
  EXPECT_EQ(window.annotations->copy().range_overrides, (replay::window::RangeOverrides{{9, radar}}));
  EXPECT_TRUE(window.shared->with([](const RendererSharedState& s) { return s.render_options.show_ship_config; }));
  EXPECT_EQ(toggles().size(), 1U);

  // No ship left with ranges: the switch goes off and peers hear of it.
  click({"ship_settings", "self_ranges", "###radar"});
  // Ship 7 has its radar back from the click above. With ship 9 removed it is the last one, so the
  // next click empties the map.
  window.annotations->with([&](Annotations& view) { view.range_overrides.erase(9); });
  click({"ship_settings", "self_ranges", "###radar"});
  EXPECT_TRUE(window.annotations->copy().range_overrides.empty());
  EXPECT_FALSE(window.shared->with([](const RendererSharedState& s) { return s.render_options.show_ship_config; }));
  // Only real changes of the switch are sent: the second and third radar clicks found it on and
  // left it on.
  EXPECT_EQ(toggles(), (std::vector<std::pair<int, int>>{{22, 1}, {22, 0}}));
  // The overrides themselves go out on each of the four radar clicks, including those that leave
  // the switch alone.
  EXPECT_EQ(range_sends, 4);
}

TEST_F(DisplaySettingsPanel, TheMapViewsFrameSuppliesTheSnapshotAndTakesTheRepaint) {
  through_map_frame = true;
  self_entity = 7;
  // Off here, so the click below must store true. A panel that assumed the default instead of
  // reading the frame's inputs would store false.
  window.shared->with([](RendererSharedState& shared) { shared.show_dead_ships = false; });
  locate_controls();
  click({"ship_settings", "self_ranges", "###hydro"});
  EXPECT_TRUE(repaint);
  // Hydro is the last of the six flags.
  EXPECT_EQ(window.annotations->copy().range_overrides.at(7),
            (replay::window::RangeFlags{false, false, false, false, false, true}));
  click({"ship_settings", "###dead_ships"});
  EXPECT_TRUE(window.shared->with([](const RendererSharedState& s) { return s.show_dead_ships; }));
}

TEST_F(DisplaySettingsPanel, SaveDefaultsStoresTheShownOptionsAndTheExportChoices) {
  // Two of the six self ranges are on in the base record, so it can be told apart from a record
  // with all six off.
  window.saved_options.show_self_torpedo_range = true;
  window.saved_options.show_self_radar_range = true;
  window.saved_options.prefer_cpu_encoder = false;
  // The live export choices differ from the base record, so the saved values show which source was
  // used.
  window.prefer_cpu_encoder->store(true);
  window.include_pre_battle->store(true);
  window.video_codec->with([](auto& codec) { codec = krev_minimap_renderer::encoder::VideoCodec::H265; });
  window.speed_multiplier->with([](auto& speed) { speed = 15.0; });
  window.shared->with([](RendererSharedState& shared) { shared.render_options.show_smoke = false; });
  // Kept to compare with the shared options after the three saves.
  const auto live = window.shared->with([](const RendererSharedState& s) { return s.render_options; });
  locate_controls();

  // Without the recording player's ship the six self-range fields come from the window's base record.
  click_save_defaults();
  auto saved = window.pending_render_options->copy();
  // Must hold before the fields are read, as nothing is pending until the first save.
  ASSERT_TRUE(saved);
  EXPECT_FALSE(saved->show_smoke);
  EXPECT_TRUE(saved->show_self_torpedo_range);
  EXPECT_TRUE(saved->show_self_radar_range);
  EXPECT_FALSE(saved->show_self_detection_range);
  EXPECT_TRUE(saved->prefer_cpu_encoder);
  EXPECT_TRUE(saved->include_pre_battle);
  EXPECT_EQ(saved->video_codec, krev_minimap_renderer::encoder::VideoCodec::H265);
  EXPECT_EQ(saved->speed_multiplier, 15.0);

  // A known ship without overrides stores all six as off; with one, its flags.
  self_entity = 7;
  // The self range block now takes up room in the panel, so positions are looked up again before
  // the button is clicked.
  locate_controls();
  click_save_defaults();
  saved = window.pending_render_options->copy();
  // The base record still has torpedo and radar on. Once the ship is known its overrides count
  // instead, and a missing entry reads as all off.
  EXPECT_FALSE(saved->show_self_torpedo_range || saved->show_self_radar_range);
  window.annotations->with([](Annotations& view) {
    view.range_overrides[7] = replay::window::RangeFlags{true, false, false, false, false, true};
  });
  // No chosen speed is a state of its own: it is saved as empty, not as the 15.0 from before.
  window.speed_multiplier->with([](auto& speed) { speed.reset(); });
  click_save_defaults();
  saved = window.pending_render_options->copy();
  EXPECT_TRUE(saved->show_self_detection_range && saved->show_self_hydro_range);
  EXPECT_FALSE(saved->show_self_torpedo_range);
  EXPECT_FALSE(saved->speed_multiplier);

  // Saving leaves the live options alone.
  EXPECT_EQ(
      display_option_record(window.shared->with([](const RendererSharedState& s) { return s.render_options; }), true),
      display_option_record(live, true));
}

}  // namespace
