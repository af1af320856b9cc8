/*
 * Checks the arithmetic behind the playback overlay as plain functions, then runs the drawn
 * overlay in headless ImGui frames with a scripted pointer. The fixture's frame() draws one frame,
 * and the helpers that find and click controls are built on it; controls are found by sweeping for
 * hovered ids, not by fixed coordinates. Results are read where the rest of the program would take
 * them: the command receiver, the shared state, the toast list and the map's view state. Idle
 * time, open panels and measured sizes carry over from frame to frame, so the order of the frames
 * and their time steps are part of each test.
 */
#include "quillhaven/replay/view/controls_overlay.hpp"

#include "krev_replay_insights/timeline/timeline.hpp"
#include "quillhaven/replay/view/map_view.hpp"
#include "quillhaven/state/tab_state/tab_state.hpp"
#include "quillhaven_i18n/translations.hpp"

#include "../../support/drawn_text.hpp"
#include "../../support/headless_imgui.hpp"
#include "../../support/reachable.hpp"

#include <imgui_internal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string_view>

namespace {

namespace rv = quillhaven::replay::view;
namespace rw = quillhaven::replay::window;
namespace tl = krev_replay_insights::timeline;
using quillhaven::state::tab_state::Toast;

// ---- Rules

TEST(OverlayRules, OpacityFadesBetweenTwoAndTwoAndAHalfSecondsIdle) {
  struct Case {
    double idle;
    bool popup, pointer_on;
    float opacity;
  };
  // The fade is linear over the half second: at 2.25 s idle, (2.5 - 2.25) / 0.5 gives 0.5. An open
  // popup or a pointer on the overlay holds it at 1 even after 30 s.
  for (const Case c : {Case{0.0, false, false, 1.0F}, Case{1.99, false, false, 1.0F}, Case{2.0, false, false, 1.0F},
                       Case{2.25, false, false, 0.5F}, Case{2.5, false, false, 0.0F}, Case{30.0, false, false, 0.0F},
                       Case{30.0, true, false, 1.0F}, Case{30.0, false, true, 1.0F}}) {
    EXPECT_FLOAT_EQ(rv::overlay_opacity(c.idle, c.popup, c.pointer_on), c.opacity) << c.idle;
  }
  // Truncated, never wrapped: 0.5 x 255 is 127.
  EXPECT_EQ(rv::overlay_alphas(1.0F), (rv::OverlayAlphas{180, 255}));
  // The first alpha is scaled from 180, the second from 255: 0.5 x 180 = 90.
  EXPECT_EQ(rv::overlay_alphas(0.5F), (rv::OverlayAlphas{90, 127}));
  EXPECT_EQ(rv::overlay_alphas(0.0F), (rv::OverlayAlphas{0, 0}));
  // NaN gives 0, so a broken opacity hides the overlay.
  EXPECT_EQ(rv::overlay_alphas(std::nanf("")), (rv::OverlayAlphas{0, 0}));
  // The limit is that of a byte, not the full-opacity value: 7 x 180 = 1260 becomes 255, not 180.
  EXPECT_EQ(rv::overlay_alphas(7.0F), (rv::OverlayAlphas{255, 255}));
}

TEST(OverlayRules, SmallJitterIsNoActivity) {
  EXPECT_FALSE(rv::pointer_activity({0.4F, 0.0F}, false));
  // The distance counts, not each axis, and it must exceed 0.5: (0.4, 0.4) is about 0.57 long and
  // passes. A true second argument is activity without any movement.
  EXPECT_FALSE(rv::pointer_activity({0.3F, 0.4F}, false));  // exactly 0.5
  EXPECT_TRUE(rv::pointer_activity({0.4F, 0.4F}, false));
  EXPECT_TRUE(rv::pointer_activity({0.0F, 0.0F}, true));
  // The lower bound wins even where it is wider than the 150 given.
  EXPECT_FLOAT_EQ(rv::overlay_min_width(150), 200);
  EXPECT_FLOAT_EQ(rv::overlay_min_width(800), 768);
  // Halves round up: 127.5 becomes 128 and 0.5 becomes 1, so a faint channel does not vanish.
  EXPECT_EQ(rv::half_strength({255, 254, 1, 0}), (std::array<std::uint8_t, 4>{128, 127, 1, 0}));
}

TEST(PlaybackRules, SeeksStayInsideTheReplay) {
  EXPECT_EQ(rv::back_10s_target(4.0F), 0.0F);
  // 0.0 and -0.0 compare equal, so an equality check would miss a negative zero; the sign bit is
  // looked at instead.
  EXPECT_FALSE(std::signbit(rv::back_10s_target(10.0F)));
  EXPECT_FALSE(std::signbit(rv::back_10s_target(-0.0F)));
  EXPECT_EQ(rv::back_10s_target(50.0F), 40.0F);
  // 597 + 10 would be 607, past the end, and is held at 600.
  EXPECT_EQ(rv::forward_10s_target(597.0F, 600.0F), 600.0F);
  EXPECT_EQ(rv::forward_10s_target(50.0F, 600.0F), 60.0F);
}

// The events differ only in their time, which is counted from the start of the battle and not on
// the replay's clock.
std::vector<tl::TimelineEvent> events_at(std::initializer_list<float> times) {
  std::vector<tl::TimelineEvent> events;
  for (const float time : times) events.push_back({time, tl::events::Radar{"Ship", "Player", 1}});
  return events;
}

TEST(PlaybackRules, EventJumpsPickTheNeighbouringEvent) {
  const auto events = events_at({50.0F, 100.0F, 150.0F});
  struct Case {
    float elapsed;
    std::optional<std::size_t> previous, next;
  };
  // Going back skips an event that was only just reached: 0.2 s after the event at 100 the jump
  // goes to 50, while 0.6 s after it the jump goes to 100. Without this slack, repeated presses
  // during playback would stick to one event. Going forward takes the first event strictly later,
  // so 100.0 leads to 150 but 99.9 to 100. No event on that side gives an empty optional.
  for (const Case c : {Case{100.2F, 0, 2}, Case{100.6F, 1, 2}, Case{100.0F, 0, 2}, Case{99.9F, 0, 1},
                       Case{10.0F, std::nullopt, 0}, Case{150.0F, 1, std::nullopt}}) {
    // Battle start at 30 s of game time.
    EXPECT_EQ(rv::previous_event_index(events, 30.0F + c.elapsed, 30.0F), c.previous) << c.elapsed;
    EXPECT_EQ(rv::next_event_index(events, 30.0F + c.elapsed, 30.0F), c.next) << c.elapsed;
  }
  EXPECT_EQ(rv::previous_event_index({}, 100.0F, 0.0F), std::nullopt);
  // Before the battle starts the elapsed time is 0.
  EXPECT_EQ(rv::next_event_index(events_at({0.0F, 1.0F}), 5.0F, 30.0F), 1U);
}

TEST(PlaybackRules, ElapsedTimeTicksAndSpeedTexts) {
  // Minutes are not carried into hours, and fractions are dropped: 7500.9 s is 125:00. A clock
  // before the start, or NaN, reads as zero.
  EXPECT_EQ(rv::elapsed_time_text(30.0F + 187.0F, 30.0F), "03:07");
  EXPECT_EQ(rv::elapsed_time_text(7500.9F, 0.0F), "125:00");
  EXPECT_EQ(rv::elapsed_time_text(10.0F, 30.0F), "00:00");
  EXPECT_EQ(rv::elapsed_time_text(std::nanf(""), 0.0F), "00:00");
  EXPECT_EQ(rv::elapsed_time_text(1e12F, 0.0F), "71582788:15");  // 2^32 - 1 seconds

  EXPECT_FLOAT_EQ(rv::tick_fraction(0.0F, 600.0F), 0.0F);
  EXPECT_FLOAT_EQ(rv::tick_fraction(150.0F, 600.0F), 0.25F);
  EXPECT_FLOAT_EQ(rv::tick_fraction(900.0F, 600.0F), 1.0F);
  // A replay without length puts its ticks at the start, with no division by zero.
  EXPECT_FLOAT_EQ(rv::tick_fraction(30.0F, 0.0F), 0.0F);
  // Height 20: the grab's half-width inset is 20 / 2.5 x 0.75 = 6.
  EXPECT_FLOAT_EQ(rv::tick_x(100.0F, 200.0F, 20.0F, 0.0F), 106.0F);
  // The inset applies at both ends, so the ticks share 200 - 12 = 188: 106 + 188 = 294. This keeps
  // a tick under the centre of the slider's grab.
  EXPECT_FLOAT_EQ(rv::tick_x(100.0F, 200.0F, 20.0F, 1.0F), 294.0F);
  EXPECT_EQ(rv::opacity_alpha(0.5F), 127);
  EXPECT_EQ(rv::opacity_alpha(1.5F), 255);
  EXPECT_EQ(rv::opacity_alpha(-1.0F), 0);
  EXPECT_EQ(rv::opacity_alpha(std::nanf("")), 0);

  EXPECT_EQ(rv::speed_label(20.0F), "20x");
  EXPECT_EQ(rv::speed_label(1.0F), "1x");
}

TEST(PlaybackRules, ZoomKeepsTheViewCentre) {
  // Half the 768-unit view is 384, and the new pan is (pan + 384) / old zoom x new zoom - 384: 384
  // / 1 x 2 - 384 = 384.
  EXPECT_EQ(rv::rescale_pan({0, 0}, 1, 2), (std::array<float, 2>{384, 384}));
  EXPECT_EQ(rv::rescale_pan({384, 384}, 2, 1), (std::array<float, 2>{0, 0}));
  // (100 + 384) / 2 - 384 = -142, which is raised to 0.
  EXPECT_EQ(rv::rescale_pan({100, 0}, 2, 1), (std::array<float, 2>{0, 0}));  // kept at or above 0
  const auto odd = rv::rescale_pan({-384, 0}, 0, 2);                         // 0 / 0
  // The limit at 0 does not catch NaN, so the old zoom must not be 0 when the pan is kept.
  EXPECT_TRUE(std::isnan(odd[0]));
}

// ---- The overlay in a headless window

class Overlay : public ::testing::Test {
 protected:
  static inline const ImVec2 kWindow{1000, 700};
  // A point over the map and clear of the overlay, where the pointer can rest without keeping the
  // controls up.
  static inline const ImVec2 kOnMap{500, 300};

  void SetUp() override {
    quillhaven_i18n::set_current_locale("en");
    auto [tx, rx] = rw::command_channel();
    window.command_tx = std::move(tx);
    // The test holds the receiving end, so it sees exactly what the overlay sends.
    commands = std::make_unique<rw::CommandReceiver>(std::move(rx));
    window.toasts = quillhaven::util::threads::make_shared_locked<std::vector<Toast>>();
    inputs.is_loading = false;
    // The clock stands at 130.2 s and the battle starts at 30 s, so 100.2 s have elapsed, shown as
    // 01:40. The jump targets expected below follow from these numbers and the replay's 600 s.
    inputs.frame_info = rv::FrameInfo{10, 1000, 130.2F, 600.0F};
    inputs.timeline_origin = 30.0F;
    inputs.end_clock = 580.0F;
    panels.display_settings = [this](rv::MapFrame&) { ++settings_drawn; };
    panels.event_timeline = [this](rv::MapFrame&) { ++timeline_drawn; };
  }

  // One frame of the overlay over a renderer window filling the display; true when it asked for a repaint.
  bool frame(ImVec2 mouse, bool down = false, float delta = 1.0F / 60.0F) {
    // ImGui takes its time step from here, so one frame with a delta of 30 stands for half a
    // minute of idling. It is put back afterwards, so later frames are short again.
    ImGui::GetIO().DeltaTime = delta;
    bool repaint = false;
    gui.frame(
        [&] {
          ImGui::SetNextWindowPos({0, 0});
          ImGui::SetNextWindowSize(size);
          ImGui::Begin("renderer", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
          rv::MapFrame map{
              window, inputs, rv::ScreenRect{{0, 0}, {size.x, size.y}}, {}, {}, nullptr, false, false, {}, {},
              {},     false};
          rv::show_controls_overlay(map, panels);
          if (with_toasts) rv::draw_window_toasts(map);
          repaint = map.repaint_requested;
          // ImGui falls back to the previous frame's id when nothing is hovered yet, so an item
          // can seem to last one frame longer than it does.
          hovered = ImGui::GetHoveredID();
          ImGui::End();
        },
        mouse, down);
    ImGui::GetIO().DeltaTime = 1.0F / 60.0F;
    return repaint;
  }

  static ImGuiWindow* overlay_window() {
    for (ImGuiWindow* w : GImGui->Windows) {
      // Matched by part of the name. The result is null until the overlay has been drawn once.
      if (std::string_view(w->Name).find("controls_overlay") != std::string_view::npos) return w;
    }
    return nullptr;
  }
  static bool overlay_shown() {
    const ImGuiWindow* w = overlay_window();
    // ImGui keeps a window's record after it stops being drawn, so finding it is not enough;
    // Active tells whether it was drawn in the current frame.
    return w != nullptr && w->Active;
  }

  // The centres of the row's interactive items, left to right, found by sweeping the pointer along it.
  std::vector<ImVec2> items() {
    // The overlay takes its size from the row, which settles in its second frame.
    for (int i = 0; i < 3; ++i) frame(kOnMap);
    const ImGuiWindow* w = overlay_window();
    EXPECT_NE(w, nullptr);
    if (w == nullptr) return {};
    // The sweep runs along a single line at half height, so it finds every control only while the
    // row has not wrapped.
    const float y = w->Pos.y + w->Size.y / 2;
    std::vector<ImVec2> found;
    ImGuiID current = 0;
    float start = 0;
    for (float x = w->Pos.x; x <= w->Pos.x + w->Size.x; x += 1.0F) {
      frame({x, y});
      if (hovered != current) {
        // An item is recorded when the hovered id changes: seen from x = 100 to 119, its centre is
        // 109.5. One still hovered at the last x would be missed, so the sweep needs the overlay's
        // empty margin on the right.
        if (current != 0) found.push_back({(start + x - 1) / 2, y});
        current = hovered;
        start = x;
      }
    }
    // Takes the pointer off the row, so the next step does not start with a control hovered.
    frame(kOnMap);
    return found;
  }

  // Hover, press, release: an ImGui button acts on the release, and only if the pointer is still
  // on it, so this takes three frames.
  void click(ImVec2 at) {
    frame(at);
    frame(at, true);
    frame(at);
  }

  // Empties the queue. Tests also call it just to drop what earlier steps may have sent.
  std::vector<rw::PlaybackCommand> sent() {
    std::vector<rw::PlaybackCommand> out;
    while (auto command = commands->try_recv()) out.push_back(*command);
    return out;
  }
  // Reads and clears the flag in one step, so a call before a click arms the check after it.
  bool take_armor_sync() {
    return window.shared->with([](rw::RendererSharedState& s) { return s.armor_sync_flag->exchange(false); });
  }

  qh_test::HeadlessImGui gui{kWindow.x, kWindow.y};
  ImVec2 size = kWindow;  // the renderer window's
  rw::ReplayRendererWindow window;
  std::unique_ptr<rw::CommandReceiver> commands;
  rv::MapViewInputs inputs;
  rv::OverlayPanels panels;
  ImGuiID hovered = 0;
  bool with_toasts = false;
  int settings_drawn = 0;
  int timeline_drawn = 0;
};

TEST_F(Overlay, FadesOutWhenTheMapIsLeftAloneAndReturnsOnActivity) {
  frame(kOnMap);
  frame({kOnMap.x + 10, kOnMap.y});  // activity
  EXPECT_TRUE(overlay_shown());
  // Idle time now adds up: 2.0 s is still full opacity, 2.25 s is half faded and 2.5 s is gone.
  // Only the frame in between has to ask for a repaint, as nothing else would move the fade on.
  EXPECT_FALSE(frame({kOnMap.x + 10, kOnMap.y}, false, 2.0F)) << "fully visible needs no repaint";
  EXPECT_TRUE(overlay_shown());
  EXPECT_TRUE(frame({kOnMap.x + 10, kOnMap.y}, false, 0.25F)) << "a fade keeps repainting";
  EXPECT_TRUE(overlay_shown());
  frame({kOnMap.x + 10, kOnMap.y}, false, 0.25F);
  EXPECT_FALSE(overlay_shown());
  frame({kOnMap.x + 10.4F, kOnMap.y});  // jitter
  EXPECT_FALSE(overlay_shown());
  // One full pixel from the last position, which is over the 0.5 limit.
  frame({kOnMap.x + 11.4F, kOnMap.y});
  EXPECT_TRUE(overlay_shown());
}

// A toast that comes while the controls show (as one does right after a click on their buttons) is read whole
// above them, and goes back to the corner once they have faded.
TEST_F(Overlay, ToastsStandAboveTheControlsWhileTheyShow) {
  with_toasts = true;
  window.toasts->with([](std::vector<Toast>& toasts) {
    Toast toast = Toast::make(Toast::Level::Success, "Video copied to clipboard");
    // Without a lifetime the toast cannot expire during the three one-second frames below.
    toast.lifetime_seconds.reset();
    toasts.push_back(std::move(toast));
  });
  frame(kOnMap);
  frame({kOnMap.x + 10, kOnMap.y});
  frame({kOnMap.x + 10, kOnMap.y});
  ASSERT_TRUE(overlay_shown());
  const float controls_top = overlay_window()->Pos.y;
  const auto above = qh_test::drawn_text_centre("Video copied to clipboard");
  ASSERT_TRUE(above);
  // The centre plus a whole line height lies below the text's lower edge, so this also asks for
  // some space between the two.
  EXPECT_LT(above->y + ImGui::GetTextLineHeight(), controls_top) << "the toast is under the controls";

  for (int i = 0; i < 3; ++i) frame({kOnMap.x + 10, kOnMap.y}, false, 1.0F);
  ASSERT_FALSE(overlay_shown());
  const auto corner = qh_test::drawn_text_centre("Video copied to clipboard");
  ASSERT_TRUE(corner);
  EXPECT_GT(corner->y, controls_top) << "with the controls gone the toast keeps its corner";
}

TEST_F(Overlay, PointerRestingOnTheOverlayKeepsItVisible) {
  frame(kOnMap);
  frame({kOnMap.x + 10, kOnMap.y});
  const ImGuiWindow* w = overlay_window();
  ASSERT_NE(w, nullptr);
  // Just inside the corner: on the overlay's window, though not aimed at a control.
  const ImVec2 on{w->Pos.x + 2, w->Pos.y + 2};
  frame(on);
  frame(on, false, 30.0F);
  EXPECT_TRUE(overlay_shown());
  // The short step restarts the idle time; the 30 s frame after it is then what hides the overlay.
  frame(kOnMap, false, 0.001F);  // leaving the overlay is activity itself
  frame(kOnMap, false, 30.0F);
  EXPECT_FALSE(overlay_shown());
}

TEST_F(Overlay, TransportButtonsSendCommandsAndSeekWithTheArmorSync) {
  window.shared->with([](rw::RendererSharedState& s) {
    s.timeline_events = std::make_shared<const std::vector<tl::TimelineEvent>>(events_at({50.0F, 100.0F, 150.0F}));
  });
  const std::vector<ImVec2> cells = items();
  // Seven buttons, the timeline slider, the speed box, two panel buttons, the zoom slider and Reset.
  ASSERT_EQ(cells.size(), 13U);
  sent();

  struct Case {
    std::size_t item;
    rw::PlaybackCommand command;
  };
  // Nothing here carries out the commands, so each target is computed from the same 130.2 s: 10 s
  // back is 120.2 and 10 s forward 140.2. The event jumps add the battle start, 50 + 30 = 80 and
  // 150 + 30 = 180.
  for (const Case c : {Case{0, rw::PlaybackCommand::seek(0.0F)}, Case{2, rw::PlaybackCommand::seek(120.2F)},
                       Case{4, rw::PlaybackCommand::seek(140.2F)}, Case{6, rw::PlaybackCommand::seek(600.0F)},
                       Case{1, rw::PlaybackCommand::seek(80.0F)}, Case{5, rw::PlaybackCommand::seek(180.0F)}}) {
    take_armor_sync();
    click(cells[c.item]);
    // Comparing the whole list also proves that one click sends one command.
    EXPECT_EQ(sent(), std::vector<rw::PlaybackCommand>{c.command}) << c.item;
    EXPECT_TRUE(take_armor_sync()) << c.item;
  }
  // The two event jumps named their events.
  const auto toasts = window.toasts->copy();
  // Only the event jumps, clicked last and in this order, leave a toast; the four other seeks are
  // silent.
  ASSERT_EQ(toasts.size(), 2U);
  EXPECT_EQ(toasts[0].text, tl::TimelineEvent::describe(events_at({50.0F})[0]));
  EXPECT_EQ(toasts[1].text, tl::TimelineEvent::describe(events_at({150.0F})[0]));
  EXPECT_EQ(toasts[0].level, Toast::Level::Info);

  click(cells[3]);
  EXPECT_EQ(sent(), std::vector<rw::PlaybackCommand>{rw::PlaybackCommand::play()});
  EXPECT_TRUE(window.shared->with([](rw::RendererSharedState& s) { return s.playing; }));
  // The button goes by the inputs, not by the shared flag it has just set, so the test must hand
  // the new state in before the second click.
  inputs.playing = true;
  click(cells[3]);
  EXPECT_EQ(sent(), std::vector<rw::PlaybackCommand>{rw::PlaybackCommand::pause()});
  EXPECT_FALSE(window.shared->with([](rw::RendererSharedState& s) { return s.playing; }));
}

// The shared state holds no events here. Both buttons are still in the row, but a click sends no
// seek, sets no sync flag and shows no toast.
TEST_F(Overlay, EventButtonsWithoutTimelineDoNothing) {
  const std::vector<ImVec2> cells = items();
  ASSERT_EQ(cells.size(), 13U);
  sent();
  click(cells[1]);
  click(cells[5]);
  EXPECT_TRUE(sent().empty());
  EXPECT_FALSE(take_armor_sync());
  EXPECT_TRUE(window.toasts->copy().empty());
}

TEST_F(Overlay, WithoutAFrameOnlyTheFrameFreeCellsShow) {
  inputs.frame_info.reset();
  // Of the 13 controls, six need a frame: the two event jumps, the two 10 s steps, the jump to the
  // end and the timeline slider.
  const std::vector<ImVec2> cells = items();
  // Jump to start, play, speed, the two panel buttons, zoom slider, Reset.
  ASSERT_EQ(cells.size(), 7U);
  sent();
  click(cells[0]);
  EXPECT_EQ(sent(), std::vector<rw::PlaybackCommand>{rw::PlaybackCommand::seek(0.0F)});
}

TEST_F(Overlay, PanelButtonsToggleTheirPanelsIndependently) {
  const std::vector<ImVec2> cells = items();
  ASSERT_EQ(cells.size(), 13U);
  const ImVec2 settings = cells[9];
  const ImVec2 timeline = cells[10];

  click(settings);
  // The click itself takes three frames, and the panel may be drawn in some of them, so the counts
  // start again before the one frame that is checked.
  settings_drawn = timeline_drawn = 0;
  frame(kOnMap);
  EXPECT_EQ(settings_drawn, 1);
  EXPECT_EQ(timeline_drawn, 0);
  click(settings);
  settings_drawn = 0;
  frame(kOnMap);
  EXPECT_EQ(settings_drawn, 0) << "a second click closes the panel";

  click(timeline);
  settings_drawn = timeline_drawn = 0;
  frame(kOnMap);
  EXPECT_EQ(timeline_drawn, 1);
  EXPECT_EQ(settings_drawn, 0);
  // An open panel keeps the overlay up however long the map is left alone.
  frame(kOnMap, false, 30.0F);
  EXPECT_TRUE(overlay_shown());
  click(timeline);
  timeline_drawn = 0;
  frame(kOnMap);
  EXPECT_EQ(timeline_drawn, 0);
}

TEST_F(Overlay, ResetButtonRestoresTheWholeMap) {
  // Both values are set off their defaults, so resetting the zoom alone would fail.
  window.map_transform->with([](rw::MapViewState& v) {
    v.zoom = 3.0F;
    v.pan = {120.0F, 40.0F};
  });
  const std::vector<ImVec2> cells = items();
  ASSERT_EQ(cells.size(), 13U);
  click(cells[12]);
  const rw::MapViewState view = window.map_transform->copy();
  EXPECT_EQ(view.zoom, 1.0F);
  EXPECT_EQ(view.pan, (std::array<float, 2>{0, 0}));
}

TEST_F(Overlay, SpeedBoxSendsOnlyAChangedSpeed) {
  inputs.speed = 20.0F;
  const std::vector<ImVec2> cells = items();
  ASSERT_EQ(cells.size(), 13U);
  sent();
  // The entries of the open list, top to bottom.
  auto entries = [&] {
    click(cells[8]);
    frame(cells[8]);  // the list sizes itself in its first frame
    // ImGui's own name for the list of a combo box that is not nested in another.
    const ImGuiWindow* list = ImGui::FindWindowByName("##Combo_00");
    EXPECT_TRUE(list != nullptr && list->Active);
    std::vector<ImVec2> found;
    if (list == nullptr) return found;
    const float x = list->Pos.x + list->Size.x / 2;
    ImGuiID current = 0;
    for (float y = list->Pos.y; y <= list->Pos.y + list->Size.y; y += 1.0F) {
      frame({x, y});
      // The first point of each new id is taken, moved 2 down so that it lies inside the entry and
      // not on its edge.
      if (hovered != 0 && hovered != current) found.push_back({x, y + 2});
      current = hovered;
    }
    return found;
  };
  auto listed = entries();
  ASSERT_EQ(listed.size(), rv::kSpeedChoices.size());
  click(listed[3]);  // 20x, the current speed
  EXPECT_TRUE(sent().empty());
  // Picking the current speed sends nothing but still closes the list, so it has to be opened and
  // swept again.
  listed = entries();
  ASSERT_EQ(listed.size(), rv::kSpeedChoices.size());
  click(listed[4]);
  EXPECT_EQ(sent(), std::vector<rw::PlaybackCommand>{rw::PlaybackCommand::set_speed(40.0F)});
  EXPECT_EQ(window.shared->with([](rw::RendererSharedState& s) { return s.speed; }), 40.0F);
}

TEST_F(Overlay, ExportCellsJoinTheRow) {
  panels.export_cells = [](rv::MapFrame&, rv::FlexRow& row, const rv::FlexStyle& style) {
    row.cell(14, style, [](float) { ImGui::Button("save"); });
    row.cell(15, style, [](float) { ImGui::Button("copy"); });
  };
  EXPECT_EQ(items().size(), 15U);
}

// A narrow renderer window wraps the row onto more lines, the overlay growing with them; a wide one keeps one.
TEST_F(Overlay, EveryControlStaysInReachAtEachWidth) {
  panels.export_cells = [](rv::MapFrame&, rv::FlexRow& row, const rv::FlexStyle& style) {
    row.cell(14, style, [](float) { ImGui::Button("Save"); });
    row.cell(15, style, [](float) { ImGui::Button("Clipboard"); });
  };
  inputs.speed = 20.0F;
  const std::string reset(quillhaven_i18n::text("ui.buttons.reset"));
  const std::vector<std::string> entries{"01:40", "20x", "Save", "Clipboard", "1.0x", reset};
  // The display is made as wide as the widest case, so it is the renderer window that limits the
  // row and not the display's edge.
  ImGui::GetIO().DisplaySize.x = std::ranges::max(qh_test::kToolbarWidths);
  for (const float width : qh_test::kToolbarWidths) {
    SCOPED_TRACE(width);
    size.x = width;
    // The row measures its cells in the first frame, the overlay takes the row's size in the next.
    for (int i = 0; i < 4; ++i) frame(kOnMap);
    const ImGuiWindow* w = overlay_window();
    ASSERT_NE(w, nullptr);
    EXPECT_GE(w->Pos.x, 0.0F);
    // The limit is the renderer window's own width; the overlay must not spill over the display
    // beside it.
    EXPECT_LE(w->Pos.x + w->Size.x, width);
    EXPECT_LE(w->Pos.y + w->Size.y, size.y);
    qh_test::expect_drawn_within(entries, w->Pos, ImVec2(w->Pos.x + w->Size.x, w->Pos.y + w->Size.y));
    const auto first = qh_test::drawn_text_box("01:40");
    const auto last = qh_test::drawn_text_box(reset);
    ASSERT_TRUE(first && last);
    // The first and last texts stand for the row's two ends: on one line their tops agree within
    // 2, and when wrapped the last starts below the first one's bottom. For widths in between only
    // reach is checked, not the number of lines.
    if (width >= 1600.0F) {
      EXPECT_NEAR(last->first.y, first->first.y, 2.0F) << "a wide window keeps one line";
    } else if (width <= 400.0F) {
      EXPECT_GE(last->first.y, first->second.y) << "a narrow window wraps";
    }
  }
}

TEST(ShortcutOverlay, ShowsOnlyWhileCtrlIsHeld) {
  qh_test::HeadlessImGui gui;
  int drawn = 0;
  auto draw = [&] { rv::show_shortcut_overlay_area(rv::kShortcutOverlayId, ImVec2(800, 600), [&] { ++drawn; }); };
  gui.frame(draw, qh_test::HeldKeys{.ctrl = true});
  // The area learns its size in the first frame, so its position is read after a second one. Its
  // content is drawn in both.
  gui.frame(draw, qh_test::HeldKeys{.ctrl = true});
  EXPECT_EQ(drawn, 2);
  const ImGuiWindow* area = ImGui::FindWindowByName(rv::kShortcutOverlayId);
  ASSERT_NE(area, nullptr);
  // The lower right corner is held 8 in from the map's: 800 - 8 = 792 and 600 - 8 = 592.
  EXPECT_FLOAT_EQ(area->Pos.x + area->Size.x, 792);
  EXPECT_FLOAT_EQ(area->Pos.y + area->Size.y, 592);
  gui.frame(draw);
  EXPECT_EQ(drawn, 2) << "releasing Ctrl hides it in the same frame";
}

}  // namespace
