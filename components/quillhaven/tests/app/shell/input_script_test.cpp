// The input script's step language, how it finds a drawn text, and a script played into ImGui frames.

#include "../../support/headless_imgui.hpp"

#include "krev_core/temp_dir.hpp"
#include "quillhaven/app/shell/input_script.hpp"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using quillhaven::app::shell::find_drawn_text;
using quillhaven::app::shell::InputScript;
using quillhaven::app::shell::parse_input_script;
using Kind = quillhaven::app::shell::ScriptStep::Kind;

// Blank lines and lines starting with # give no step, so the sixteen lines of this script come out
// as fourteen steps. The checks below index the steps by that count, not by script line.
TEST(InputScript, ParsesEveryStep) {
  auto steps = parse_input_script(
      "# a comment\n"
      "size 1280 800\n"
      "\n"
      "click \"Actions\" first\n"
      "double-click \"say \\\"hi\\\"\" 4 -2   # offset from the text\n"
      "right-click 10 20\n"
      "drag \"Settings\" alone to 1270 400\n"
      "key ctrl+a\n"
      "type \"/tmp/x y\"\n"
      "wait \"Saved\" 5\n"
      "wait-gone \"Loading\"\n"
      "wait-window \"Renderer\" 0.5\n"
      "wait-file \"/tmp/out.json\"\n"
      "frames 3\n"
      "shot \"one.png\"\n"
      "close\n");
  // Fatal, because everything after it reads through *steps, which holds nothing when parsing
  // failed.
  ASSERT_TRUE(steps) << steps.error();
  const std::vector<Kind> kinds = {Kind::Size,     Kind::Click,  Kind::DoubleClick, Kind::RightClick, Kind::Drag,
                                   Kind::Key,      Kind::Type,   Kind::WaitText,    Kind::WaitGone,   Kind::WaitWindow,
                                   Kind::WaitFile, Kind::Frames, Kind::Shot,        Kind::Close};
  // The sizes must match before the loop and the fixed indices below read from the vector, so a
  // mismatch ends the test here.
  ASSERT_EQ(steps->size(), kinds.size());
  for (std::size_t i = 0; i < kinds.size(); ++i) EXPECT_EQ((*steps)[i].kind, kinds[i]) << i;
  const auto& s = *steps;
  EXPECT_EQ(s[0].width, 1280);
  // Line numbers start at 1 and count comments and blank lines too: the comment is 1, size is 2,
  // the blank is 3, so the click is on 4. Failure messages rely on this to point into the script
  // as written.
  EXPECT_EQ(s[1].line, 4);
  EXPECT_EQ(s[1].target.text, "Actions");
  // The parser receives \" inside the quotes and turns it into a plain quote. The # after the
  // numbers starts a comment, so it does not count as an unexpected word.
  EXPECT_EQ(s[2].target.text, "say \"hi\"");
  EXPECT_EQ(s[2].target.x, 4.0F);
  EXPECT_EQ(s[2].target.y, -2.0F);
  // A target given as numbers only has no text, and its x and y are then the point itself (10,
  // 20). After a text, as in the step before, the same fields hold an offset from where that text
  // is drawn.
  EXPECT_FALSE(s[3].target.text);
  EXPECT_EQ(s[3].target.y, 20.0F);
  EXPECT_EQ(s[4].target.text, "Settings");
  EXPECT_TRUE(s[4].target.which.alone);
  EXPECT_FALSE(s[1].target.which.alone);
  EXPECT_TRUE(s[1].target.which.first);
  EXPECT_EQ(s[4].to.x, 1270.0F);
  EXPECT_EQ(s[5].text, "ctrl+a");
  EXPECT_EQ(s[6].text, "/tmp/x y");
  // Time-outs are written in seconds and may have a fraction: 5 gives 5 s, 0.5 gives 500 ms, and a
  // wait without a number gets 20 s.
  EXPECT_EQ(s[7].timeout, std::chrono::seconds(5));
  EXPECT_EQ(s[8].timeout, std::chrono::seconds(20));
  EXPECT_EQ(s[9].timeout, std::chrono::milliseconds(500));
  // The frames step keeps its count in width, the field that holds the width for size and the pace
  // for paced typing.
  EXPECT_EQ(s[11].width, 3);
  EXPECT_EQ(s[12].text, "one.png");
}

TEST(InputScript, RejectsBadLinesWithTheirNumbers) {
  const std::pair<const char*, const char*> cases[] = {
      {"jump 1 2", "line 1: unknown step"},
      {"\nclick", "line 2: a target"},
      {"click \"open", "line 1: a text without its closing quote"},
      {"drag 1 2 3 4", "line 1: drag takes"},
      {"size 0 10", "line 1: a size is positive"},
      {"wait \"x\" soon", "line 1: a time-out"},
      {"shot \"../up.png\"", "line 1: a screenshot's name"},
      {"type hello", "line 1: a text in double quotes"},
      {"click 1 2 3", "line 1: unexpected \"3\""},
      {"type \"abc\" 0", "line 1: a typing pace"},
      {"idle", "line 1: idle takes"},
      {"idle 100 \"a\" 2", "line 1: idle takes"},
      {"idle 100 \"../a\"", "line 1: a screenshot's name"},
      {"measure 100", "line 1: measure takes"},
      {"measure 100 \"../a\"", "line 1: measure takes"},
  };
  for (const auto& [script, error] : cases) {
    auto parsed = parse_input_script(script);
    ASSERT_FALSE(parsed) << script;
    // Only the beginning is compared, so the rest of a message can be reworded without touching
    // this table. The line number and the first words cannot.
    EXPECT_TRUE(parsed.error().starts_with(error)) << script << ": " << parsed.error();
  }
}

class DrawnText : public testing::Test {
 protected:
  // GoogleTest builds a new fixture object for each test, so windows and input state set up
  // through gui start afresh there.
  qh_test::HeadlessImGui gui;
};

// The same text is drawn in two windows that do not overlap, so the position found tells which of
// them the search chose. Back covers x 10 to 310 and y 10 to 210, while Front starts at (400,
// 300).
TEST_F(DrawnText, FindsTheTopMostPlaceOfAText) {
  ImVec2 button_min, button_max, top_min, top_max;
  gui.frame([&] {
    ImGui::SetNextWindowPos(ImVec2(10, 10));
    ImGui::SetNextWindowSize(ImVec2(300, 200));
    ImGui::Begin("Back");
    ImGui::TextUnformatted("Hello world");
    (void)ImGui::Button("Actions");
    // GetItemRectMin and GetItemRectMax describe the item submitted last, so they have to be read
    // right after the button and before anything else is added.
    button_min = ImGui::GetItemRectMin();
    button_max = ImGui::GetItemRectMax();
    ImGui::End();
    ImGui::SetNextWindowPos(ImVec2(400, 300));
    ImGui::SetNextWindowSize(ImVec2(200, 100));
    ImGui::Begin("Front");
    ImGui::TextUnformatted("Hello world");
    top_min = ImGui::GetItemRectMin();
    top_max = ImGui::GetItemRectMax();
    ImGui::End();
  });
  // The draw data belongs to ImGui and describes the frame just rendered. It is fetched after
  // gui.frame and must not be used once another frame has begun.
  const ImDrawData& frame = *ImGui::GetDrawData();
  const ImFontAtlas& fonts = *ImGui::GetIO().Fonts;
  auto actions = find_drawn_text(frame, fonts, "Actions");
  ASSERT_TRUE(actions);
  // The label sits inside the button's padding, so the place found has to lie within the button's
  // rectangle, not be equal to it.
  EXPECT_GE(actions->min_x, button_min.x);
  EXPECT_LE(actions->max_x, button_max.x);
  EXPECT_GE(actions->min_y, button_min.y);
  EXPECT_LE(actions->max_y, button_max.y);
  auto hello = find_drawn_text(frame, fonts, "Hello world");
  ASSERT_TRUE(hello);
  EXPECT_GE(hello->min_x, top_min.x) << "the window in front";
  // With first set, the search takes the place drawn earliest, which is the window at the back.
  // Without it the place drawn last wins, since that is the one a click would reach.
  auto back = find_drawn_text(frame, fonts, "Hello world", {.first = true});
  ASSERT_TRUE(back);
  EXPECT_LT(back->max_y, top_min.y) << "the window behind";
  EXPECT_LE(hello->max_y, top_max.y);
  // Drawing "Hello" is not enough for a match: the whole of the text asked for has to be there.
  EXPECT_FALSE(find_drawn_text(frame, fonts, "Hello  there"));
  EXPECT_FALSE(find_drawn_text(frame, fonts, "Absent"));
}

// A row half out of its child is still in the frame's vertices, but outside the clip of the command that
// draws it: a click there would land on whatever shows in its place.
TEST_F(DrawnText, IgnoresTextOutsideItsClip) {
  ImVec2 shown_min;
  gui.frame([&] {
    ImGui::SetNextWindowPos(ImVec2(10, 10));
    ImGui::SetNextWindowSize(ImVec2(300, 300));
    ImGui::Begin("Panel");
    ImGui::BeginChild("rows", ImVec2(200, 60));
    // The child is 60 high. The dummy takes 55 of that and the item spacing follows, so only a
    // sliver of the row is left inside the clip.
    ImGui::Dummy(ImVec2(0, 55));
    ImGui::TextUnformatted("Hidden row");  // its top shows, its middle is below the child
    ImGui::EndChild();
    // The false makes this clip replace the window's own instead of being cut down to it. The text
    // at (100, 200) lies wholly outside the 40 by 40 square.
    ImGui::PushClipRect(ImVec2(0, 0), ImVec2(40, 40), false);
    ImGui::GetWindowDrawList()->AddText(ImVec2(100, 200), IM_COL32_WHITE, "Clipped away");
    ImGui::PopClipRect();
    ImGui::TextUnformatted("Hidden row");
    shown_min = ImGui::GetItemRectMin();
    ImGui::End();
  });
  const ImDrawData& frame = *ImGui::GetDrawData();
  const ImFontAtlas& fonts = *ImGui::GetIO().Fonts;
  EXPECT_FALSE(find_drawn_text(frame, fonts, "Clipped away"));
  auto hidden = find_drawn_text(frame, fonts, "Hidden row");
  ASSERT_TRUE(hidden);
  // ImGui draws a child window after its parent, so by drawing order alone the row in the child
  // would count as the top-most one. It is the clip test that makes the search pass over it to the
  // parent's row.
  EXPECT_GE(hidden->min_y, shown_min.y) << "the row outside the child, not the one in it";
}

// A tab "Settings" behind a note in front that says "Check the path in Settings.": the tab is the one alone.
TEST_F(DrawnText, AloneSkipsATextThatGoesOnAroundIt) {
  ImVec2 tab_min;
  gui.frame([&] {
    ImGui::SetNextWindowPos(ImVec2(10, 10));
    ImGui::SetNextWindowSize(ImVec2(300, 100));
    ImGui::Begin("Back");
    ImGui::TextUnformatted("Settings");
    tab_min = ImGui::GetItemRectMin();
    ImGui::End();
    ImGui::SetNextWindowPos(ImVec2(300, 300));
    ImGui::SetNextWindowSize(ImVec2(300, 100));
    ImGui::Begin("Front");
    ImGui::TextUnformatted("Check the path in Settings.");
    ImGui::End();
  });
  const ImDrawData& frame = *ImGui::GetDrawData();
  const ImFontAtlas& fonts = *ImGui::GetIO().Fonts;
  // Front starts at y 300 and Back ends at y 110, so the y found is enough to tell the note from
  // the tab.
  auto any = find_drawn_text(frame, fonts, "Settings");
  ASSERT_TRUE(any);
  EXPECT_GE(any->min_y, 300.0F) << "without alone, the place in front";
  // In the note, "Settings" has a space before it but a full stop right after it, and that
  // touching character rules it out. The search then goes on to the tab behind.
  auto alone = find_drawn_text(frame, fonts, "Settings", {.alone = true});
  ASSERT_TRUE(alone);
  EXPECT_LT(alone->min_y, 100.0F);
  EXPECT_GE(alone->min_x, tab_min.x);
  EXPECT_TRUE(find_drawn_text(frame, fonts, "in Settings"));
  EXPECT_TRUE(find_drawn_text(frame, fonts, "path in", {.alone = true})) << "spaces on both sides";
  // The letter p touches the start of the match, so this is refused, whereas the spaces around
  // "path in" above are accepted as its ends.
  EXPECT_FALSE(find_drawn_text(frame, fonts, "ath", {.alone = true})) << "a word's middle";
}

// A script played the way the frame loop plays it: its input before each frame, its step after it.
TEST_F(DrawnText, ScriptClicksATextAndTypesIntoAField) {
  // Declared before the script, so the folder is still there for as long as the script may write
  // to it. No journey.txt is created: the steps are already parsed, and the path tells the script
  // where its output goes.
  krev_core::TempDir folder;
  std::vector<std::string> reports;
  std::vector<std::pair<int, int>> keys;
  InputScript::Host host;
  host.report = [&](const std::string& line) { reports.push_back(line); };
  host.character = [](unsigned int c) { ImGui::GetIO().AddInputCharacter(c); };
  // Keys are only recorded and do not reach ImGui. That is why ctrl+a selects nothing and the
  // field still reads "Ada" for the last wait.
  host.key = [&](int key, int action, int) { keys.emplace_back(key, action); };
  // InputText draws its label to the right of the field, so a click 60 pixels left of "Name" lands
  // in the field and gives it the focus that the typing needs.
  auto steps = parse_input_script(
      "wait \"Count 0\"\n"
      "click \"Add one\"\n"
      "wait \"Count 1\" 2\n"
      "click \"Name\" -60 0\n"
      "type \"Ada\"\n"
      "key ctrl+a\n"
      "wait \"Typed Ada\" 2\n");
  ASSERT_TRUE(steps) << steps.error();
  InputScript script(std::move(*steps), folder.path() / "journey.txt", host);
  int count = 0;
  char name[32] = "";
  // The cap on frames keeps a script that gets stuck from hanging the test. The check of running()
  // after the loop tells a finished script from one that hit the cap.
  for (int frame = 0; frame < 200 && script.running(); ++frame) {
    // Input has to be queued before ImGui begins the frame that is to react to it. The step's
    // progress is judged in after_render, because only then is there a drawn frame in which to
    // look for texts.
    script.before_new_frame();
    gui.frame([&] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(400, 300));
      ImGui::Begin("Panel");
      if (ImGui::Button("Add one")) ++count;
      ImGui::Text("Count %d", count);
      ImGui::InputText("Name", name, sizeof name);
      ImGui::Text("Typed %s", name);
      ImGui::End();
    });
    script.after_render();
  }
  EXPECT_FALSE(script.running());
  EXPECT_FALSE(script.failed()) << (reports.empty() ? "" : reports.back());
  EXPECT_EQ(count, 1);
  EXPECT_STREQ(name, "Ada");
  // Two keys with two events each. Typing without a pace adds none here, as it goes through the
  // character callback alone.
  EXPECT_EQ(keys.size(), 4U) << "ctrl and a, pressed and released";
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back(), "input script: finished");
}

// Ctrl or Shift is held from before the press until after the release, as a hand on the keyboard holds it, and
// only then.
TEST_F(DrawnText, CtrlAndShiftClicksHoldTheirKeyAroundTheClick) {
  for (const bool shift : {false, true}) {
    SCOPED_TRACE(shift ? "shift-click" : "ctrl-click");
    krev_core::TempDir folder;
    std::vector<std::string> reports;
    InputScript::Host host;
    host.report = [&](const std::string& line) { reports.push_back(line); };
    // As the window's back end does: each modifier follows its left key.
    host.key = [](int key, int action, int) {
      // A release is action 0 in GLFW, so a press sets the flag and the release clears it.
      if (key == GLFW_KEY_LEFT_CONTROL) ImGui::GetIO().KeyCtrl = action != 0;
      if (key == GLFW_KEY_LEFT_SHIFT) ImGui::GetIO().KeyShift = action != 0;
    };
    auto steps = parse_input_script(std::string(shift ? "shift-click" : "ctrl-click") +
                                    " \"Pick\"\n"
                                    "click \"Pick\"\n"
                                    "frames 2\n");
    ASSERT_TRUE(steps) << steps.error();
    // The modifier is a flag on an ordinary Click step, not a kind of its own.
    EXPECT_EQ((*steps)[0].ctrl, !shift);
    EXPECT_EQ((*steps)[0].shift, shift);
    EXPECT_EQ((*steps)[0].kind, Kind::Click);
    EXPECT_FALSE((*steps)[1].ctrl || (*steps)[1].shift);
    InputScript script(std::move(*steps), folder.path() / "journey.txt", host);
    std::vector<std::pair<bool, bool>> keys_at_click;  // (Ctrl, Shift)
    for (int frame = 0; frame < 200 && script.running(); ++frame) {
      script.before_new_frame();
      gui.frame([&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(400, 300));
        ImGui::Begin("Panel");
        // An ImGui button reports its click when the mouse is released, so the flags read here
        // show whether the key is still down at that moment, not just at the press.
        if (ImGui::Button("Pick")) keys_at_click.emplace_back(ImGui::GetIO().KeyCtrl, ImGui::GetIO().KeyShift);
        ImGui::End();
      });
      script.after_render();
    }
    EXPECT_FALSE(script.failed()) << (reports.empty() ? "" : reports.back());
    // In the ctrl round this is {true, false} and then {false, false}. The plain click that
    // follows proves the key does not stay down into the next step.
    EXPECT_EQ(keys_at_click, (std::vector<std::pair<bool, bool>>{{!shift, shift}, {false, false}}));
    EXPECT_FALSE(ImGui::GetIO().KeyCtrl || ImGui::GetIO().KeyShift) << "let go at the end";
  }
}

TEST_F(DrawnText, AStepThatNeverComesTrueFailsWithItsLineAndAScreenshot) {
  krev_core::TempDir folder;
  std::vector<std::string> reports;
  bool closed = false;
  InputScript::Host host;
  host.report = [&](const std::string& line) { reports.push_back(line); };
  host.close = [&] { closed = true; };
  // A picture of 2 by 1 pixels with four bytes each, hence the eight bytes. It stands for the
  // window, so that the failure has something to save.
  host.read_pixels = [] { return quillhaven::app::shell::Screenshot{2, 1, std::vector<std::uint8_t>(8, 200)}; };
  auto steps = parse_input_script("frames 1\nwait \"Never\" 0.2\n");
  ASSERT_TRUE(steps);
  InputScript script(std::move(*steps), folder.path() / "journey.txt", host);
  // Limited by the clock and not by a count of frames: headless frames are quick, and a fixed
  // number could run out before the 0.2 s have passed.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (script.running() && std::chrono::steady_clock::now() < end) {
    script.before_new_frame();
    gui.frame([] { ImGui::TextUnformatted("Something else"); });
    script.after_render();
  }
  EXPECT_TRUE(script.failed());
  EXPECT_TRUE(closed);
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back(), "input script failed: line 2: was not drawn \"Never\" within 0.2 s");
  // The picture of a failure takes the script's file name without its extension, adds
  // "-failed.png" and goes into the script's folder.
  EXPECT_TRUE(std::filesystem::exists(folder.path() / "journey-failed.png"));
}

// While idle the script sends nothing and asks only for the frame at its end; the frames the program draws on its
// own meanwhile are saved, and the next step waits for the end.
TEST_F(DrawnText, IdleAsksForNoFrameButTheLastAndSavesWhatIsDrawnMeanwhile) {
  krev_core::TempDir folder;
  std::vector<std::string> reports;
  std::vector<std::chrono::milliseconds> asked;
  InputScript::Host host;
  host.report = [&](const std::string& line) { reports.push_back(line); };
  host.read_pixels = [] { return quillhaven::app::shell::Screenshot{2, 1, std::vector<std::uint8_t>(8, 200)}; };
  host.keep_drawing = [&](std::chrono::milliseconds delay) { asked.push_back(delay); };
  auto steps = parse_input_script("frames 1\nidle 2000 \"own\"\nshot \"after.png\"\n");
  ASSERT_TRUE(steps);
  InputScript script(std::move(*steps), folder.path() / "journey.txt", host);
  auto frame = [&] {
    script.before_new_frame();
    gui.frame([] { ImGui::TextUnformatted("Drawn"); });
    script.after_render();
  };
  auto idle_started = [&] { return std::ranges::count(reports, "input script: done line 1") == 1; };
  for (int i = 0; i < 10 && !idle_started(); ++i) frame();
  ASSERT_TRUE(idle_started());
  // Drops the delays requested up to here, so that asked holds just those from the two frames
  // drawn while idle.
  asked.clear();
  frame();  // two frames of the program's own
  frame();
  const auto drawn = [&](const char* name) { return std::filesystem::exists(folder.path() / name); };
  EXPECT_TRUE(drawn("own-1.png"));
  EXPECT_TRUE(drawn("own-2.png"));
  EXPECT_FALSE(drawn("after.png")) << "the next step ran before the end";
  ASSERT_EQ(asked.size(), 2U);
  for (const auto delay : asked) {
    // The delay is the idle time still left, so it stays at or under 2000 ms. Two quick frames use
    // up little of it, and the bound of 1000 ms leaves room for a slow machine.
    EXPECT_GT(delay, std::chrono::milliseconds(1000)) << "asked for a frame while idle";
    EXPECT_LE(delay, std::chrono::milliseconds(2000));
  }
  // Once the asked-for time has passed, the frame it brings ends the step.
  std::this_thread::sleep_for(asked.back());
  // The first frame ends the idle step, and the second leaves room for the shot that follows it.
  frame();
  frame();
  EXPECT_FALSE(drawn("own-3.png")) << "the frame at the end is the script's own";
  EXPECT_TRUE(drawn("after.png"));
  EXPECT_FALSE(script.failed());
  EXPECT_EQ(
      std::ranges::count_if(
          reports, [](const std::string& line) { return line.starts_with("input script: drawn while idle own-"); }),
      2);
}

// A measure step counts the frames the program draws by itself and writes them with the time they took.
TEST_F(DrawnText, MeasureCountsTheProgramsOwnFrames) {
  krev_core::TempDir folder;
  std::vector<std::chrono::milliseconds> asked;
  InputScript::Host host;
  host.keep_drawing = [&](std::chrono::milliseconds delay) { asked.push_back(delay); };
  auto steps = parse_input_script("measure 300 \"playing\"\n");
  ASSERT_TRUE(steps);
  InputScript script(std::move(*steps), folder.path() / "journey.txt", host);
  auto frame = [&] {
    script.before_new_frame();
    gui.frame([] { ImGui::TextUnformatted("Drawn"); });
    script.after_render();
  };
  frame();  // starts the step
  for (int i = 0; i < 3; ++i) frame();
  // The result is written when the step ends, so there must be no file while frames are still
  // being counted.
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "playing.txt"));
  std::this_thread::sleep_for(asked.back());
  frame();  // the step's own frame at its end
  std::ifstream in(folder.path() / "playing.txt");
  std::string key;
  // If the file is missing, the reads fail and leave the starting values in place. The -1 then
  // fails the checks below instead of passing for a count.
  long frames = -1;
  in >> key >> frames;
  EXPECT_EQ(key, "frames");
  // Neither the frame that started the step nor the one at its end is counted, which leaves the
  // three in between.
  EXPECT_EQ(frames, 3);
  long ms = 0;
  double processor = -1;
  in >> key >> ms >> key >> processor;
  EXPECT_GE(ms, 300);
  EXPECT_GE(processor, 0.0);
  EXPECT_FALSE(script.running());
}

// Paced typing sends one character at a time, each at its time however fast the frames come.
TEST_F(DrawnText, PacedTypingKeepsItsPace) {
  krev_core::TempDir folder;
  std::vector<std::chrono::steady_clock::time_point> typed;
  std::string text;
  std::vector<std::string> events;
  InputScript::Host host;
  host.character = [&](unsigned int c) {
    typed.push_back(std::chrono::steady_clock::now());
    text.push_back(static_cast<char>(c));
    events.push_back(std::string(1, static_cast<char>(c)));
  };
  // Shift arrives as a modifier of the letter's own key event. It has no press and release of its
  // own, or there would be more than three events for the F.
  host.key = [&](int key, int action, int mods) {
    events.push_back(std::to_string(key) + (action == 1 ? " down" : " up") + (mods != 0 ? " shifted" : ""));
  };
  auto steps = parse_input_script("type \"abcdeF\" 50\n");
  ASSERT_TRUE(steps) << steps.error();
  // The pace is in characters per second: 50 puts them 20 ms apart.
  EXPECT_EQ((*steps)[0].width, 50);
  InputScript script(std::move(*steps), folder.path() / "journey.txt", host);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (script.running() && std::chrono::steady_clock::now() < end) {
    script.before_new_frame();
    gui.frame([] { ImGui::TextUnformatted("Field"); });
    script.after_render();
  }
  EXPECT_EQ(text, "abcdeF");
  // Each character between its key's press and release, as a keyboard sends them.
  ASSERT_EQ(events.size(), 18U);
  // GLFW numbers its letter keys by their capital letters, so a is 65 and F is 70. With three
  // events to a character, the sixth one starts at index 15.
  EXPECT_EQ(events[0], "65 down");
  EXPECT_EQ(events[1], "a");
  EXPECT_EQ(events[2], "65 up");
  EXPECT_EQ(events[15], "70 down shifted");
  EXPECT_EQ(events[16], "F");
  ASSERT_EQ(typed.size(), 6U);
  for (std::size_t i = 1; i < typed.size(); ++i) {
    // Times are measured from the first character, so one late frame does not shift the bounds of
    // those after it. The last one, i = 5, may come no sooner than 99 ms, with 1 ms allowed as
    // slack. There is no upper bound, so slow frames cannot fail this.
    EXPECT_GE(typed[i] - typed[0], std::chrono::milliseconds(20) * i - std::chrono::milliseconds(1)) << i;
  }
}

}  // namespace
