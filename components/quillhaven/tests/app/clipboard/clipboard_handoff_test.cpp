/*
 * Follows a clipboard request from its post to its answer: a post queues it and asks the GUI for a
 * repaint, a drain hands it to a sink, and the sink's result goes to the request's callback. File
 * lists have two ways out, a files sink that takes paths and a text sink that takes URI lines, and
 * the tests check which one gets them. The direct variant skips the queue. A wrapper opens the
 * host's file clipboard on first use, and the last test drains into ImGui's own clipboard.
 */
#include "quillhaven/app/clipboard/clipboard_handoff.hpp"
#include "quillhaven/app/clipboard/gui_clipboard.hpp"
#include "quillhaven/app/clipboard/system_files.hpp"

#include "../../support/headless_imgui.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <atomic>
#include <expected>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace quillhaven::app::clipboard {
namespace {

namespace fs = std::filesystem;

// Counts immediate repaint requests only. A wake asked for with a delay is dropped here and would
// leave the count at 0.
struct CountingGui final : util::ui_channel::GuiContext {
  std::atomic<int> repaints{0};
  void request_repaint(std::source_location) override { ++repaints; }
  void request_repaint_after(std::chrono::nanoseconds, std::source_location) override {}
};

// The function from sink() captures this recorder's address, so the recorder must stay in place
// while that function is in use. accept is read at each call, and a refused text is still
// recorded. texts has no lock: only the draining thread may touch it.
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

// The ü is two bytes in UTF-8, C3 BC, so it becomes two escapes. The percent sign must itself be
// escaped, or a reader would take it for the start of an escape. Slashes stay as separators, and
// the last entry ends in CRLF too.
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

// The loop ends only after 200 answers (4 threads of 50 posts), so a lost request or a missing
// answer shows up as a hang, not as a failed check.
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
  // Starting at -1 makes 0 the first number expected from each thread. A text "2:17" gives t = 2
  // and i = 17 and needs last[2] to be 16. How the threads interleave is left open.
  std::vector<int> last(kThreads, -1);
  for (const auto& text : sink.texts) {
    const int t = std::stoi(text.substr(0, text.find(':')));
    const int i = std::stoi(text.substr(text.find(':') + 1));
    EXPECT_EQ(i, last[t] + 1) << "one thread's posts keep their order";
    last[t] = i;
  }
}

// Four posts meet four failures: two refusals, an exception and a null sink. Each callback must
// still run, as a caller waiting for its answer would otherwise never get one.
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
  // The callback posts to the handoff that is running it. A drain that held a plain mutex during
  // callbacks would deadlock, and one that looped until the queue was empty would return 2 instead
  // of 1.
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
  // There is no drain here, so the answer is already set when the call returns. Both paths reach
  // the sink in one call, as one text.
  direct.set_files({"/a/b.mp4", "/a/c.mp4"}, [&](bool ok) { answer = ok; });
  EXPECT_TRUE(answer);
  EXPECT_EQ(sink.texts, std::vector<std::string>{"file:///a/b.mp4\r\nfile:///a/c.mp4\r\n"});
}

// File lists go to the file clipboard as paths; texts, and the lists that it does not take (refused, thrown,
// no file clipboard at all), go to the text clipboard, the lists as "text/uri-list" text.
TEST(ClipboardHandoff, FileListsGoToTheFileClipboardAndOnlyWhatItRefusesBecomesText) {
  std::vector<std::vector<fs::path>> lists;
  bool accept_files = true;
  // Three paths make this sink throw before it records anything, while a refused list is recorded
  // first. That is why the refused list turns up both in lists and among the texts, and the
  // three-file list among the texts only.
  const FilesSink files = [&](std::span<const fs::path> given) {
    if (given.size() == 3) throw std::runtime_error("display gone");
    lists.emplace_back(given.begin(), given.end());
    return accept_files;
  };
  ClipboardHandoff handoff;
  RecordingSink text;
  std::vector<bool> answers;
  const auto answer = [&](bool ok) { answers.push_back(ok); };
  handoff.set_files({"/v/a b.mp4"}, answer);
  handoff.set_text("just text", answer);
  handoff.set_files({"/v/1.mp4", "/v/2.mp4", "/v/3.mp4"}, answer);
  handoff.drain(text.sink(), files);
  accept_files = false;
  handoff.set_files({"/v/refused.mp4"}, answer);
  handoff.drain(text.sink(), files);
  handoff.set_files({"/v/no-file-clipboard.mp4"}, answer);
  handoff.drain(text.sink());

  EXPECT_EQ(lists, (std::vector<std::vector<fs::path>>{{"/v/a b.mp4"}, {"/v/refused.mp4"}}));
  EXPECT_EQ(text.texts,
            (std::vector<std::string>{"just text", "file:///v/1.mp4\r\nfile:///v/2.mp4\r\nfile:///v/3.mp4\r\n",
                                      "file:///v/refused.mp4\r\n", "file:///v/no-file-clipboard.mp4\r\n"}));
  // A list that falls back to text still answers true, since the text sink took it. The callback
  // doesn't tell which clipboard was used.
  EXPECT_EQ(answers, (std::vector<bool>{true, true, true, true, true}));

  RecordingSink direct_text;
  std::vector<std::vector<fs::path>> direct_lists;
  DirectClipboard direct(direct_text.sink(), [&](std::span<const fs::path> given) {
    direct_lists.emplace_back(given.begin(), given.end());
    return true;
  });
  direct.set_files({"/v/d.mp4"});
  EXPECT_EQ(direct_lists, (std::vector<std::vector<fs::path>>{{"/v/d.mp4"}}));
  EXPECT_TRUE(direct_text.texts.empty());
}

// kept is borrowed: the vector belongs to the test, because the clipboard object itself is owned
// by the wrapper. It must be set before the first list arrives. The empty list gives the tests a
// refusal from a clipboard that is open.
struct KeptFiles final : qh_platform::FileClipboard {
  std::vector<std::vector<fs::path>>* kept;
  std::expected<void, std::string> set_files(std::span<const fs::path> files) override {
    if (files.empty()) return std::unexpected(std::string("nothing"));
    kept->emplace_back(files.begin(), files.end());
    return {};
  }
};

// The host's clipboard is opened with the first list and kept; one that cannot be opened is asked once.
TEST(SystemFileClipboard, OpensTheHostsClipboardOnceAndGivesUpOnOneThatWillNotOpen) {
  int opened = 0;
  std::vector<std::vector<fs::path>> kept;
  SystemFileClipboard system([&]() -> std::expected<std::unique_ptr<qh_platform::FileClipboard>, std::string> {
    ++opened;
    auto clipboard = std::make_unique<KeptFiles>();
    clipboard->kept = &kept;
    return clipboard;
  });
  EXPECT_EQ(opened, 0) << "nothing is opened before a list is copied";
  const std::vector<fs::path> a{"/v/a.mp4"};
  const std::vector<fs::path> b{"/v/b.mp4"};
  EXPECT_TRUE(system.set_files(a));
  // A refusal must not count as a failed opening: the next list goes to the same clipboard, and
  // opened stays at 1.
  EXPECT_FALSE(system.set_files({})) << "the host's refusal is a refusal";
  EXPECT_TRUE(system.set_files(b));
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(kept, (std::vector<std::vector<fs::path>>{a, b}));

  int tries = 0;
  SystemFileClipboard none([&]() -> std::expected<std::unique_ptr<qh_platform::FileClipboard>, std::string> {
    ++tries;
    return std::unexpected(std::string("cannot open the X display"));
  });
  EXPECT_FALSE(none.set_files(a));
  EXPECT_FALSE(none.set_files(b));
  EXPECT_EQ(tries, 1);
}

TEST(GuiClipboard, ATextFromAnotherThreadLandsOnImGuisClipboardAtTheNextFrame) {
  // Has to run before the headless GUI below creates its ImGui context.
  EXPECT_FALSE(set_gui_clipboard("no context")) << "without a GUI there is no clipboard";
  qh_test::HeadlessImGui gui;
  ClipboardHandoff handoff;
  std::atomic<bool> answered{false};
  // Joining before the frame makes sure that the request is queued when the drain runs. With no
  // files sink given, the list arrives as URI text.
  std::thread([&] { handoff.set_files({"/tmp/out/a.mp4"}, [&](bool ok) { answered = ok; }); }).join();
  gui.frame([&] { handoff.drain(set_gui_clipboard); });
  EXPECT_TRUE(answered.load());
  EXPECT_STREQ(ImGui::GetClipboardText(), "file:///tmp/out/a.mp4\r\n");
}

}  // namespace
}  // namespace quillhaven::app::clipboard
