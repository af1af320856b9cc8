/*
 * Exercises the work done at the end of a frame: waking the save task after settings writes,
 * asking for further frames, and ageing, wrapping and stacking toasts. Fixture tests call
 * run_end_of_frame inside a headless ImGui frame, then look at the save wake-up, the repaint
 * requests collected by the fake GUI, and the toast list. State and counters carry over from frame
 * to frame, so the steps of a test build on each other. Wrapping and stacking are tested without
 * the fixture, through wrap_at_spaces and draw_toasts.
 */
#include "quillhaven/app/frame/end_of_frame.hpp"

#include "../../support/fake_gui.hpp"
#include "../../support/drawn_text.hpp"
#include "../../support/headless_imgui.hpp"
#include "fakes.hpp"

#include "quillhaven_i18n/translations.hpp"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace quillhaven;
using state::tab_state::Toast;

class EndOfFrame : public testing::Test {
 protected:
  qh_test::HeadlessImGui gui{1024.0F, 768.0F};
  std::unique_ptr<state::tab_state::TabState> state =
      state::tab_state::TabState::create([] { return std::make_shared<state::tab_state::HullforgeClient>(); });
  std::shared_ptr<qh_test::FakeGui> fake_gui = qh_test::make_fake_gui();
  std::shared_ptr<qh_test::FakeWindows> windows = std::make_shared<qh_test::FakeWindows>();
  app::frame::FramePorts ports;
  std::uint64_t last_seen_settings = 0;
  std::uint64_t last_seen_tasks = 0;

  void SetUp() override {
    state->gui_context = fake_gui;
    ports.windows = windows;
  }
  void run(float delta = 1.0F / 60.0F) {
    gui.frame(
        [&] { app::frame::run_end_of_frame(*state, ports, last_seen_settings, last_seen_tasks, delta); },
        {}, delta);
  }
  // Repaints asked for now (delayed ones, from counting toasts, are left out).
  std::size_t repaints_now() {
    // take() also empties the fake's list, so a count covers only the runs since the previous
    // call. An entry without a value is an immediate request, one with a value carries a delay.
    std::size_t now = 0;
    for (const auto& request : fake_gui->take()) now += !request.has_value();
    return now;
  }
};

// Two write locks, both released at once without changing anything, count as writes and still
// collapse into a single wake-up. try_take consumes it, so the later check finds nothing.
TEST_F(EndOfFrame, SettingsWritesGiveOneSaveWakeUpPerFrame) {
  run();
  EXPECT_FALSE(state->save_wakeup->try_take()) << "no write, no wake-up";
  (void)state->settings->write();
  (void)state->settings->write();
  run();
  EXPECT_TRUE(state->save_wakeup->try_take());
  run();
  run();
  EXPECT_FALSE(state->save_wakeup->try_take());
}

TEST_F(EndOfFrame, FramesAreAskedForOnlyWhileSomethingMoves) {
  run();
  EXPECT_EQ(repaints_now(), 0u) << "an idle frame asks for no further frame";
  windows->playing = true;
  run();
  run();
  EXPECT_EQ(repaints_now(), 2u);
  windows->playing = false;
  run();
  EXPECT_EQ(repaints_now(), 0u);
  state->background_tasks.push_back(
      state::task::BackgroundTask{{state::task::BackgroundTaskKind::LoadingReplay{}}, std::nullopt});
  run();
  EXPECT_EQ(repaints_now(), 1u) << "the status area has not counted the new task yet";
  // Plays the part of the status area: while this stayed at 0 with one task in the list, a repaint
  // was asked for.
  last_seen_tasks = 1;
  run();
  EXPECT_EQ(repaints_now(), 0u);
}

TEST_F(EndOfFrame, TimedToastsExpireAndCountDownInBoundedSteps) {
  state->toasts->with([](std::vector<Toast>& toasts) {
    toasts.push_back(Toast::make(Toast::Level::Error, "download failed"));
    toasts.push_back(Toast::make(Toast::Level::Info, "hosted session started"));
    Toast problem = Toast::make(Toast::Level::Error, "folder invalid");
    problem.lifetime_seconds.reset();
    toasts.push_back(problem);
  });
  EXPECT_FALSE(state->toasts->copy()[0].closable);
  EXPECT_TRUE(state->toasts->copy()[1].closable);
  // The 30 s step must not be charged in full to toasts that have not been on screen yet.
  run(30.0F);  // the first frame after a long idle stretch
  EXPECT_EQ(state->toasts->copy().size(), 3u) << "a pause in drawing does not expire a new toast";
  EXPECT_FALSE(fake_gui->take().empty()) << "a counting toast asks for its next redraw";
  for (int i = 0; i < 13; ++i) run(0.25F);  // 3.5 s in all
  const auto left = state->toasts->copy();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].text, "folder invalid");
  // Drops requests left by toasts that were still counting, so the check below sees the last run
  // alone.
  fake_gui->take();
  run(0.25F);
  EXPECT_TRUE(fake_gui->take().empty()) << "a toast without time limit needs no frames";
}

// Toast texts break at spaces, so a file name stays whole on its line; only a word wider than a whole line
// is cut. Widths here are one per code point.
TEST(ToastText, WrapsAtSpacesOnly) {
  // Counts code points by skipping UTF-8 continuation bytes (10xxxxxx): the eight bytes of the
  // non-ASCII case measure 4, so width 2 gives two lines of two letters.
  const auto measure = [](std::string_view text) {
    return static_cast<float>(std::ranges::count_if(
        text, [](char c) { return (static_cast<unsigned char>(c) & 0xC0U) != 0x80U; }));
  };
  struct Case {
    std::string text;
    float width;
    std::vector<std::string> lines;
  };
  // In the first case "Could not open" plus the 29 wide name needs 44, over the limit of 36, so
  // the name moves down whole; with "cut" that line is 33, and "short" would make it 39. In
  // "abcdefghij x" the cut word leaves "ij", whose line still takes the next word.
  const Case cases[] = {
      {"Could not open 20260406_cut_Skua.krevreplay: cut short at byte 812", 36,
       {"Could not open", "20260406_cut_Skua.krevreplay: cut", "short at byte 812"}},
      {"a bb ccc", 4, {"a bb", "ccc"}},
      {"fits on one line", 40, {"fits on one line"}},
      {"abcdefghij x", 4, {"abcd", "efgh", "ij x"}},
      {"one\ntwo three", 20, {"one", "two three"}},
      {"\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F", 2, {"\xC3\xA4\xC3\xB6", "\xC3\xBC\xC3\x9F"}},
      {"a  b", 10, {"a b"}},
      {"", 10, {""}},
  };
  for (const Case& c : cases) EXPECT_EQ(app::frame::wrap_at_spaces(c.text, c.width, measure), c.lines) << c.text;
}

// Sticky error toasts (four unreadable replays) stack within the bottom share of a small window, each no wider
// than the window, and one line counts those that wait.
TEST(ToastStack, StaysInABoundedAreaAndCountsTheRest) {
  quillhaven_i18n::set_current_locale("en");
  struct Case {
    float width;
    float height;
  };
  for (const Case c : {Case{800, 560}, Case{420, 320}, Case{1280, 800}}) {
    qh_test::HeadlessImGui gui{c.width, c.height};
    std::vector<Toast> toasts;
    for (int i = 0; i < 4; ++i) {
      Toast toast = Toast::make(Toast::Level::Error, "Could not open 20260406_12000" + std::to_string(i) +
                                                         "_cut_Skua_Archipelago_Gale.krevreplay: the file is cut short at byte 81234");
      toast.lifetime_seconds.reset();
      toast.closable = true;
      toasts.push_back(toast);
    }
    for (int frame = 0; frame < 3; ++frame) gui.frame([&] { app::frame::draw_toasts(toasts, 0.0F, nullptr); });
    const float top = c.height - 10.0F - c.height * app::frame::TOAST_STACK_SHARE;
    std::size_t shown = 0;
    for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows) {
      // ImGui keeps windows in its list after they stop being drawn, so inactive ones are skipped.
      // "##toasts_waiting" matches the prefix too: it must obey the same bounds, but it is no
      // toast and stays out of the count.
      if (!window->WasActive || !std::string_view(window->Name).starts_with("##toast")) continue;
      if (std::string_view(window->Name) != "##toasts_waiting") ++shown;
      // A single toast higher than the share may reach above top as long as its lower edge keeps
      // the 10 pixel margin: one 200 high on a 320 high screen may start at 110. The half pixel
      // allows for rounding.
      EXPECT_GE(window->Pos.y, std::min(top, c.height - 10.0F - window->Size.y) - 0.5F) << c.width << " " << window->Name;
      EXPECT_GE(window->Pos.x, 0.0F) << c.width << " " << window->Name;
      EXPECT_LE(window->Pos.x + window->Size.x, c.width) << c.width << " " << window->Name;
    }
    EXPECT_GE(shown, 1U) << "the newest always shows";
    if (c.height == 320) {
      EXPECT_LT(shown, 4U) << "four do not fit at 420x320";
    }
    const ImGuiWindow* waiting = ImGui::FindWindowByName("##toasts_waiting");
    if (shown < toasts.size()) {
      ASSERT_NE(waiting, nullptr) << c.width;
      EXPECT_TRUE(waiting->WasActive) << c.width;
      const std::size_t left = toasts.size() - shown;
      const std::string count = left == 1 ? "1 more notification" : std::to_string(left) + " more notifications";
      EXPECT_TRUE(qh_test::drawn_text_start(count)) << c.width << ": " << count;
    } else {
      EXPECT_TRUE(waiting == nullptr || !waiting->WasActive) << c.width;
    }
    EXPECT_EQ(toasts.size(), 4U) << "waiting toasts are kept";
    // The newest toast's file name on one line: its first and last glyphs share a line.
    const std::string name = "20260406_120003_cut_Skua_Archipelago_Gale.krevreplay:";
    const auto start = qh_test::drawn_text_start(name);
    ASSERT_TRUE(start) << c.width;
    if (c.width < 500) continue;  // a line there is narrower than the name
    const auto& [list, vertex] = *start;
    const float first = list->VtxBuffer[vertex].pos.y;
    // ImGui draws each visible glyph as four vertices and the name holds no blanks, so its 53rd
    // and last glyph starts 4 * 52 = 208 vertices after the first. A wrapped name would put the
    // two at different heights.
    const float last = list->VtxBuffer[vertex + 4 * static_cast<int>(name.size() - 1)].pos.y;
    EXPECT_LT(std::abs(first - last), ImGui::GetTextLineHeight() / 2) << c.width << ": the name is broken";
  }
}

}  // namespace
