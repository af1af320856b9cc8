/*
 * Checks the match timeline at two levels: the text and filter functions by plain calls, and the
 * window bodies by drawing them in a headless ImGui context and clicking at computed pixel
 * positions. A click runs a draw callback, and its effect is read back where the body leaves it:
 * the retry flag, the clipboard, a toast, a file request or a seek time. Filters and the open flag
 * travel through UiMemory, so the tests store them before the first frame and compare them
 * afterwards. The tests that click need the default ImGui style, because their coordinates are
 * sums of its paddings and heights.
 */
#include "quillhaven/replay/timeline_view/timeline_view.hpp"

#include "../../support/headless_imgui.hpp"
#include "../../task/replay_parser/sample_build.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <limits>
#include <thread>

namespace quillhaven::replay::timeline_view {
namespace {

namespace ev = krev_replay_insights::timeline::events;
using task::timeline::TimelineState;

TimelineEvent death(float time, std::string victim, std::uint64_t team = 1) {
  return {time, ev::Death{"Kii", std::move(victim), "Zao", "killer", team}};
}
TimelineEvent radar(float time, std::string player) { return {time, ev::Radar{"Des Moines", std::move(player), 0}}; }

// Tests address these by position: radars at 0 and 2, deaths at 1 and 3. The names differ in
// letter case so that a search in the opposite case has something to match, and 3725.9 carries a
// fraction that the time text drops.
std::vector<TimelineEvent> sample_events() {
  return {radar(95.0F, "SomePlayer"), death(100.0F, "Victim"), radar(307.0F, "other"), death(3725.9F, "LATE")};
}

TEST(TimelineText, TimesAreWholeSaturatedMinutesAndSeconds) {
  // Minutes do not roll over into hours: 3725.9 is cut to 3725 = 62 * 60 + 5, hence 62:05.
  // Negative times and NaN become zero, and 1e12 is held at 4294967295 = 71582788 * 60 + 15.
  const std::pair<float, std::string_view> cases[] = {
      {95.0F, "01:35"},   {307.0F, "05:07"},     {3725.9F, "62:05"},
      {7425.0F, "123:45"}, {-2.0F, "00:00"},     {std::numeric_limits<float>::quiet_NaN(), "00:00"},
      {0.0F, "00:00"},    {1e12F, "71582788:15"},  // 2^32 - 1 seconds
  };
  for (const auto& [seconds, text] : cases) EXPECT_EQ(event_time_text(seconds), text) << seconds;
}

TEST(TimelineText, CopyJoinsDescribeLinesAndTheFileEndsEachLine) {
  const auto events = sample_events();
  const auto shown = visible_events(events, TimelineFilter{});
  // Stops here on a wrong count, because the next line takes begin() + 3.
  ASSERT_EQ(shown.size(), 4U);
  const std::vector<const TimelineEvent*> three(shown.begin(), shown.begin() + 3);
  const std::string lines = TimelineEvent::describe(events[0]) + "\n" + TimelineEvent::describe(events[1]) + "\n" +
                            TimelineEvent::describe(events[2]);
  // The clipboard text has line breaks between the events alone, while the file text also ends its
  // last line.
  EXPECT_EQ(timeline_copy_text(three), lines);
  EXPECT_EQ(timeline_file_text(three), lines + "\n");
  EXPECT_EQ(timeline_copy_text({}), "");
}

TEST(TimelineFilterTest, KindsAndCaseInsensitiveSearch) {
  const auto events = sample_events();
  TimelineFilter deaths;
  // The filter starts with its kinds switched on, so they are all cleared before one is set; the
  // two deaths remain.
  deaths.enabled.fill(false);
  deaths.enabled[1] = true;  // Destroyed
  EXPECT_EQ(visible_events(events, deaths).size(), 2U);

  TimelineFilter search;
  search.search = "OTHER";
  ASSERT_EQ(visible_events(events, search).size(), 1U);
  // The result points into the given vector instead of holding copies, so the events must outlive
  // it.
  EXPECT_EQ(visible_events(events, search)[0], &events[2]);
  search.search = "late";
  EXPECT_EQ(visible_events(events, search).size(), 1U);
  search.search.clear();
  EXPECT_EQ(visible_events(events, search).size(), events.size()) << "an empty search is no condition";
}

TEST(TimelineText, FileNameKeepsARawMapNameWithoutGameTexts) {
  // A null second argument leaves the map name as it is, slash included; turning it into one file
  // name is left to save_request.
  EXPECT_EQ(timeline_file_name("spaces/28_naval_mission", nullptr), "spaces/28_naval_mission - Match Timeline.txt");
  // The proposal that reaches the picker is one component.
  EXPECT_EQ(save_request(timeline_file_name("../../etc/passwd", nullptr)).proposed_name.find('/'), std::string::npos);
}

// GoogleTest builds a new fixture for each test, so no toast, stored filter or ImGui state carries
// over. gui is declared first and therefore destroyed last, after the objects the draw callbacks
// use.
class TimelineBodyTest : public ::testing::Test {
 protected:
  // Toast texts are compared with English literals, so the language is set before each test.
  void SetUp() override { quillhaven_i18n::set_current_locale("en"); }
  qh_test::HeadlessImGui gui{800, 600};
  Toasts toasts;
  AskFile ask_file;
  state::ui_memory::UiMemory memory;
};

TEST_F(TimelineBodyTest, FailedStateOffersRetryWhichResetsTheSlot) {
  TimelineState failed;
  failed.value = TimelineState::Failed{task::timeline::ExtractionAborted{"boom"}};
  bool retry = false;
  TimelineFilter filter;
  const auto draw = [&] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(780, 300));
    // Without a title bar the content starts right at the window padding, which the click position
    // below counts on.
    ImGui::Begin("wide", nullptr, ImGuiWindowFlags_NoDecoration);
    timeline_window_body({failed, "map", nullptr, toasts, ask_file}, retry, filter);
    ImGui::End();
  };
  // The error line, then the Retry button under it (default style: 8 padding, 13 font, 4 spacing).
  gui.frame(draw);
  EXPECT_FALSE(retry);
  // The button's top is 8 + 13 + 4 = 25 and it is 13 + 2 * 3 = 19 high, so y 34 falls in its
  // middle.
  gui.click(draw, ImVec2(24, 34));
  EXPECT_TRUE(retry);
}

TEST_F(TimelineBodyTest, WindowStartsOneExtractionWhateverTheFramesAndKeepsItsFlagAndFilter) {
  const auto replay = task::replay_parser::testing::open_sample(0);
  memory.store(state::ui_memory::gui_id(state::ui_memory::keys::SHOW_TIMELINE), true);
  TimelineFilter stored;
  stored.search = "victim";
  memory.store(state::ui_memory::gui_id(state::ui_memory::keys::TIMELINE_WINDOW_FILTER), stored);
  // Gives the index of the state variant: 0 before a start, 1 while extracting, 2 when ready. The
  // extraction runs beside the frames, so the read takes the shared lock, which is released on
  // return and not held while the window draws.
  const auto state_kind = [&] {
    std::shared_lock lock(replay->timeline->lock);
    return replay->timeline->state.value.index();
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // A frame has to be drawn before the first look at the state, since drawing is what starts the
  // extraction. The deadline turns a hang into a failed assertion on the state after the loop.
  do {
    gui.frame([&] { timeline_window(memory, replay, toasts, ask_file); });
    ASSERT_NE(state_kind(), 0U) << "the first open frame starts the extraction";
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  } while (state_kind() == 1 && std::chrono::steady_clock::now() < deadline);
  ASSERT_EQ(state_kind(), 2U) << "Ready";
  for (int i = 0; i < 3; ++i) gui.frame([&] { timeline_window(memory, replay, toasts, ask_file); });
  EXPECT_EQ(state_kind(), 2U) << "a stored timeline is shown again, not rebuilt";
  EXPECT_EQ(replay->timeline->epoch, 0U);
  EXPECT_EQ(memory.get<bool>(state::ui_memory::gui_id(state::ui_memory::keys::SHOW_TIMELINE)), true);
  EXPECT_EQ(memory.get<TimelineFilter>(state::ui_memory::gui_id(state::ui_memory::keys::TIMELINE_WINDOW_FILTER)),
            stored);

  // Closed: nothing is drawn or started.
  memory.store(state::ui_memory::gui_id(state::ui_memory::keys::SHOW_TIMELINE), false);
  // Puts the slot back to index 0, so that a closed window starting an extraction would show up in
  // the check after the next frame.
  task::timeline::reset_timeline(*replay->timeline);
  gui.frame([&] { timeline_window(memory, replay, toasts, ask_file); });
  EXPECT_EQ(state_kind(), 0U);
}

TEST_F(TimelineBodyTest, ReadyBodyCopiesAClickedRowsDescribeText) {
  auto timeline = std::make_shared<Timeline>();
  timeline->events = {death(42.0F, "Victim")};
  TimelineState ready;
  ready.value = TimelineState::Ready{timeline};
  bool retry = false;
  TimelineFilter filter;
  const auto draw = [&] {
    qh_test::in_plain_window([&] { timeline_window_body({ready, "map", nullptr, toasts, ask_file}, retry, filter); });
  };
  // Header row (frame height 19), separator, then the first row of the scroll area.
  gui.click(draw, ImVec2(60, 8 + 19 + 4 + 1 + 4 + 8));
  EXPECT_STREQ(ImGui::GetClipboardText(), TimelineEvent::describe(timeline->events[0]).c_str());
  // The toasts are read as a snapshot, and the size is asserted before the first element is used.
  const auto list = toasts.copy();
  ASSERT_EQ(list.size(), 1U);
  EXPECT_EQ(list[0].text, "Event copied");
  EXPECT_EQ(list[0].level, state::tab_state::Toast::Level::Success);
}

// Stands in for the renderer behind the panel. The events are handed out by reference to the
// member, so a reader has to keep the lock from lock() while using them. The flag records that a
// seek asked for an armor sync.
class FakeRendererState final : public RendererTimelineState {
 public:
  std::unique_lock<std::mutex> lock() override { return std::unique_lock(mutex); }
  const std::optional<std::vector<TimelineEvent>>& timeline_events() const override { return events; }
  std::optional<std::uint64_t> self_team() const override { return 0; }
  void set_armor_sync_flag() override { armor_sync = true; }
  std::mutex mutex;
  std::optional<std::vector<TimelineEvent>> events;
  bool armor_sync = false;
};

TEST_F(TimelineBodyTest, RendererRowClickSeeksToBattleStartPlusEventTime) {
  std::optional<float> seek;
  const std::vector<TimelineEvent> events{death(95.0F, "Victim")};
  // The list is drawn alone, without a header row above it, so y 14 already hits the first row.
  // The seek time is the battle start plus the event time: 30 + 95 = 125.
  gui.click([&] { qh_test::in_plain_window([&] { renderer_event_list(events, {}, 0, 30.0F, seek); }); },
            ImVec2(40, 14));
  ASSERT_TRUE(seek);
  EXPECT_FLOAT_EQ(*seek, 125.0F);
}

TEST_F(TimelineBodyTest, RendererPanelKeepsItsFilterForEveryWindowAndSeeksAfterSettingArmorSync) {
  FakeRendererState state;
  state.events = std::vector<TimelineEvent>{death(95.0F, "Victim")};
  TimelineFilter shared;
  shared.enabled[1] = false;  // deaths hidden: "No events match" and no rows
  memory.store(state::ui_memory::gui_id(state::ui_memory::keys::RENDERER_TIMELINE_FILTER), shared);
  std::vector<float> seeks;
  // The first port receives seeks and the second draws the export control, which is left empty
  // here. With the single event filtered out, the click must reach neither the seek port nor the
  // armor flag.
  RendererTimelinePorts ports{[&](float clock) { seeks.push_back(clock); }, {}};
  gui.click([&] { qh_test::in_plain_window([&] { renderer_timeline_panel(memory, state, 30.0F, ports); }); },
            ImVec2(40, 80));
  EXPECT_TRUE(seeks.empty());
  EXPECT_FALSE(state.armor_sync);
  EXPECT_EQ(memory.get<TimelineFilter>(state::ui_memory::gui_id(state::ui_memory::keys::RENDERER_TIMELINE_FILTER)),
            shared)
      << "the next renderer window starts with the same filter";
}

TEST_F(TimelineBodyTest, RendererHeadingGivesTheExportControlTheFilterInAChildAreaBesideTheTitle) {
  FakeRendererState state;
  TimelineFilter shared;
  shared.search = "Victim";
  memory.store(state::ui_memory::gui_id(state::ui_memory::keys::RENDERER_TIMELINE_FILTER), shared);
  std::optional<TimelineFilter> given;
  // The start values make a port that is not called fail the test: control_y would stay at -2,
  // below the title's real position.
  float title_y = -1.0F;
  float control_y = -2.0F;
  float line_height = 0.0F;
  bool in_child = false;
  RendererTimelinePorts ports{{}, [&](const TimelineFilter& filter) {
                                given = filter;
                                control_y = ImGui::GetCursorScreenPos().y;
                                // ImGui builds a child window's name from its parent's name, its
                                // own label and an id, so the label is searched for instead of
                                // compared.
                                in_child = std::string_view(ImGui::GetCurrentWindow()->Name).find("timeline_export") !=
                                           std::string_view::npos;
                              }};
  gui.frame([&] {
    qh_test::in_plain_window([&] {
      title_y = ImGui::GetCursorScreenPos().y;
      line_height = ImGui::GetTextLineHeightWithSpacing();
      renderer_timeline_panel(memory, state, 30.0F, ports);
    });
  });
  EXPECT_EQ(given, shared);
  EXPECT_TRUE(in_child);
  EXPECT_GE(control_y, title_y);
  EXPECT_LT(control_y, title_y + line_height) << "beside the title, not under it";
}

}  // namespace
}  // namespace quillhaven::replay::timeline_view

namespace quillhaven::replay::timeline_view {
namespace {

TEST_F(TimelineBodyTest, SaveToFileProposesTheMapNameAndWritesTheVisibleLines) {
  auto timeline = std::make_shared<Timeline>();
  timeline->events = sample_events();
  TimelineState ready;
  ready.value = TimelineState::Ready{timeline};
  bool retry = false;
  TimelineFilter filter;
  filter.enabled[5] = false;  // no radar events
  // The process id keeps test processes running at the same time from sharing a file.
  const auto target = std::filesystem::temp_directory_path() / ("qh-timeline-" + std::to_string(::getpid()) + ".txt");
  std::vector<FileRequest> asked;
  // Answers inside the call, so the file is already written when the click returns and can be read
  // at once.
  ask_file = [&](FileRequest request, FileChosen chosen) {
    asked.push_back(request);
    chosen(target);
  };
  const auto draw = [&] {
    qh_test::in_plain_window(
        [&] { timeline_window_body({ready, "../maps/Ocean", nullptr, toasts, ask_file}, retry, filter); });
  };
  gui.click(draw, ImVec2(385, 17));  // the rightmost button of the header row
  // The body is drawn in several frames around a click, yet it may ask for the file just once.
  ASSERT_EQ(asked.size(), 1U);
  EXPECT_EQ(asked[0].kind, FileRequest::Kind::SaveFile);
  EXPECT_TRUE(asked[0].proposed_name.ends_with(" - Match Timeline.txt")) << asked[0].proposed_name;
  EXPECT_EQ(asked[0].proposed_name.find('/'), std::string::npos) << asked[0].proposed_name;
  std::ifstream in(target);
  const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // With the radars hidden, the deaths at 1 and 3 are left, in their original order and each with
  // a line end.
  EXPECT_EQ(written, TimelineEvent::describe(timeline->events[1]) + "\n" + TimelineEvent::describe(timeline->events[3]) + "\n");
  EXPECT_TRUE(toasts.copy().empty()) << "no toast after a save";
  std::filesystem::remove(target);
}

}  // namespace
}  // namespace quillhaven::replay::timeline_view
