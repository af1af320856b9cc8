#include "quillhaven/app/clipboard/clipboard_handoff.hpp"
#include "quillhaven/app/clipboard/gui_clipboard.hpp"

#include "../../support/headless_imgui.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace quillhaven::app::clipboard {
namespace {

namespace fs = std::filesystem;

struct CountingGui final : util::ui_channel::GuiContext {
  std::atomic<int> repaints{0};
  void request_repaint(std::source_location) override { ++repaints; }
  void request_repaint_after(std::chrono::nanoseconds, std::source_location) override {}
};

struct RecordingSink {
  std::vector<std::string> texts;
  bool accept = true;
  ClipboardSink sink() {
    return [this](const std::string& text) {
      texts.push_back(text);
      return accept;
    };
  }
};

TEST(FileUriList, PercentEncodesEveryByteOutsideTheUnreservedSet) {
  const std::vector<fs::path> files{"/tmp/a b/ü%.mp4", "/tmp/x#y?.mp4"};
  EXPECT_EQ(file_uri_list(files), "file:///tmp/a%20b/%C3%BC%25.mp4\r\nfile:///tmp/x%23y%3F.mp4\r\n");
  EXPECT_EQ(file_uri_list({}), "");
}

TEST(ClipboardHandoff, NothingReachesTheClipboardBeforeTheGuiThreadDrains) {
  auto gui = std::make_shared<CountingGui>();
  ClipboardHandoff handoff(gui);
  bool answered = false;
  handoff.set_text("later", [&](bool) { answered = true; });
  EXPECT_EQ(handoff.pending(), 1U);
  EXPECT_FALSE(answered);
  EXPECT_EQ(gui->repaints.load(), 1) << "an idle frame loop is woken to drain it";

  RecordingSink sink;
  EXPECT_EQ(handoff.drain(sink.sink()), 1U);
  EXPECT_TRUE(answered);
  EXPECT_EQ(sink.texts, std::vector<std::string>{"later"});
  EXPECT_EQ(handoff.drain(sink.sink()), 0U) << "each request is applied once";
}

TEST(ClipboardHandoff, PostsFromManyThreadsAreAppliedInTheirOrderWithTheirAnswers) {
  ClipboardHandoff handoff;
  constexpr int kThreads = 4;
  constexpr int kEach = 50;
  std::atomic<int> set{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        handoff.set_text(std::to_string(t) + ":" + std::to_string(i), [&](bool ok) { set += ok ? 1 : 0; });
      }
    });
  }
  RecordingSink sink;
  // The GUI thread drains while the others post.
  while (set.load() < kThreads * kEach) {
    handoff.drain(sink.sink());
    std::this_thread::yield();
  }
  for (auto& thread : threads) thread.join();
  ASSERT_EQ(sink.texts.size(), static_cast<std::size_t>(kThreads * kEach));
  std::vector<int> last(kThreads, -1);
  for (const auto& text : sink.texts) {
    const int t = std::stoi(text.substr(0, text.find(':')));
    const int i = std::stoi(text.substr(text.find(':') + 1));
    EXPECT_EQ(i, last[t] + 1) << "one thread's posts keep their order";
    last[t] = i;
  }
}

TEST(ClipboardHandoff, ARefusingOrThrowingSinkAnswersFalse) {
  ClipboardHandoff handoff;
  std::vector<bool> answers;
  handoff.set_files({"/tmp/v.mp4"}, [&](bool ok) { answers.push_back(ok); });
  handoff.set_text("t", [&](bool ok) { answers.push_back(ok); });
  RecordingSink refusing;
  refusing.accept = false;
  handoff.drain(refusing.sink());
  handoff.set_text("u", [&](bool ok) { answers.push_back(ok); });
  handoff.drain([](const std::string&) -> bool { throw std::runtime_error("display gone"); });
  handoff.set_text("v", [&](bool ok) { answers.push_back(ok); });
  handoff.drain(nullptr);
  EXPECT_EQ(answers, (std::vector<bool>{false, false, false, false}));
  EXPECT_EQ(refusing.texts.front(), "file:///tmp/v.mp4\r\n");
}

TEST(ClipboardHandoff, ADoneMayPostAgainForTheNextFrame) {
  ClipboardHandoff handoff;
  RecordingSink sink;
  handoff.set_text("first", [&](bool) { handoff.set_text("second"); });
  EXPECT_EQ(handoff.drain(sink.sink()), 1U);
  EXPECT_EQ(handoff.pending(), 1U);
  handoff.drain(sink.sink());
  EXPECT_EQ(sink.texts, (std::vector<std::string>{"first", "second"}));
}

TEST(DirectClipboard, AppliesOnTheCallersThread) {
  RecordingSink sink;
  DirectClipboard direct(sink.sink());
  bool answer = false;
  direct.set_files({"/a/b.mp4", "/a/c.mp4"}, [&](bool ok) { answer = ok; });
  EXPECT_TRUE(answer);
  EXPECT_EQ(sink.texts, std::vector<std::string>{"file:///a/b.mp4\r\nfile:///a/c.mp4\r\n"});
}

TEST(GuiClipboard, ATextFromAnotherThreadLandsOnImGuisClipboardAtTheNextFrame) {
  EXPECT_FALSE(set_gui_clipboard("no context")) << "without a GUI there is no clipboard";
  qh_test::HeadlessImGui gui;
  ClipboardHandoff handoff;
  std::atomic<bool> answered{false};
  std::thread([&] { handoff.set_files({"/tmp/out/a.mp4"}, [&](bool ok) { answered = ok; }); }).join();
  gui.frame([&] { handoff.drain(set_gui_clipboard); });
  EXPECT_TRUE(answered.load());
  EXPECT_STREQ(ImGui::GetClipboardText(), "file:///tmp/out/a.mp4\r\n");
}

}  // namespace
}  // namespace quillhaven::app::clipboard
