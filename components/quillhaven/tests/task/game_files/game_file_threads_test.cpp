/*
 * Tests the work behind the game file views: content search, loading of the assets container and
 * camouflage decoding. The search and loading functions are called directly on the test thread
 * with in-memory files, so their whole output is queued when the receiver is drained. The content
 * matcher is also compared with a plain string search. The camouflage tests use a fake decoder
 * that can be held in the middle of a job, which makes it predictable which requests are waiting.
 * The last test covers how request channels count their senders when one sender is assigned over
 * another.
 */
#include "quillhaven/task/game_files/game_file_threads.hpp"

#include "dovuzeruro/data/game_vfs.hpp"
#include "qh_test_paths/paths.hpp"
#include "quillhaven/util/threads/thread.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quillhaven::armor_common::ship_loading {

// The armor pane's records, as far as these tests need them.
struct CamoComposition {};
// Keeps the scheme it was decoded from, so a result can be traced back to its request.
struct DecodedCamo {
  task::game_files::CamoSchemeId scheme;
};
// Adds the option from the request, which shows that the value travelled through the worker to the
// composing step.
struct ComposedCamo {
  task::game_files::CamoSchemeId scheme;
  std::uint8_t option = 0;
};

namespace {

using dovuzeruro::data::MemoryFs;
using Files = std::map<std::string, std::vector<std::uint8_t>>;

// Ignores repaint requests. These tests read the channels directly and need no frame to be drawn.
class NullGui final : public util::ui_channel::GuiContext {
 public:
  void request_repaint(std::source_location) override {}
  void request_repaint_after(std::chrono::nanoseconds, std::source_location) override {}
};

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

// Builds the listing that a search runs over, from a map of path to content. The paths are written
// without a leading slash.
std::shared_ptr<const task::game_files::FileListing> listing_of(const Files& files) {
  return std::make_shared<const task::game_files::FileListing>(
      task::game_files::FileListing::build(task::game_files::VirtualPath(std::make_shared<MemoryFs>(files))));
}

// The events of one finished search, sorted by kind. The order is kept separately, because the
// split would lose it.
struct SearchRun {
  std::vector<task::game_files::SearchEvent::Match> matches;
  std::vector<task::game_files::SearchEvent::Progress> progress;
  int finished = 0;
  std::vector<std::size_t> order;  // variant index of each event, in order
};

// Runs one search to its end and collects its events. No second thread is involved: the receiver
// stays open during the call and is drained afterwards.
SearchRun search(const Files& files, std::string text, std::string pattern = "", bool cancelled = false) {
  auto gui = std::make_shared<NullGui>();
  auto [sender, receiver] =
      util::ui_channel::ui_channel_with_repaint<task::game_files::SearchEvent>(gui, std::chrono::milliseconds(100));
  // Set before the search starts, so a cancelled run is stopped at its first check and not at a
  // random point.
  auto cancel = std::make_shared<std::atomic<bool>>(cancelled);
  task::game_files::vfs_search_thread(
      {std::move(text), std::move(pattern), listing_of(files), cancel, std::move(sender)});
  SearchRun run;
  for (auto& message : receiver.drain(gui)) {
    // The channel also delivers its end marker, which is not a search event and is skipped.
    auto* event = std::get_if<task::game_files::SearchEvent>(&message);
    if (event == nullptr) continue;
    run.order.push_back(event->value.index());
    if (auto* match = std::get_if<task::game_files::SearchEvent::Match>(&event->value)) run.matches.push_back(*match);
    if (auto* progress = std::get_if<task::game_files::SearchEvent::Progress>(&event->value))
      run.progress.push_back(*progress);
    if (std::holds_alternative<task::game_files::SearchEvent::Finished>(event->value)) ++run.finished;
  }
  return run;
}

using P = task::game_files::SearchEvent::Progress;

TEST(VfsSearch, FindsEveryMatchInFileOrderWithOffsetsAndSnippets) {
  // Counting from 0, the runs of b in the first file start at bytes 4, 11 and 21. Each run is one
  // match, since the expression takes as many b as it can.
  const Files files{{"gui/a.xml", bytes("one bb two bbb three b")}, {"gui/b.txt", bytes("nothing")}};
  const SearchRun run = search(files, "b+");
  ASSERT_EQ(run.matches.size(), 3U);
  EXPECT_EQ(run.matches[0].offset, 4U);
  EXPECT_EQ(run.matches[1].offset, 11U);
  EXPECT_EQ(run.matches[2].offset, 21U);
  for (const auto& match : run.matches) {
    EXPECT_EQ(match.path, "/gui/a.xml");
    // The displayed path starts with a slash, while the file handle keeps the path without it.
    EXPECT_EQ(match.file.as_str(), "gui/a.xml");
    // The word lies between the first two matches, so it is in a snippet only if text from both
    // sides is included. For the third match it is more than ten bytes back.
    EXPECT_NE(match.snippet.find("two"), std::string::npos);
  }
  // One record opens the search, one is sent at file index 0 and one closes it with all files
  // done.
  EXPECT_EQ(run.progress, (std::vector<P>{{0, 2}, {0, 2}, {2, 2}}));
  EXPECT_EQ(run.finished, 1);
  EXPECT_EQ(run.order.back(), 2U);  // Finished comes last
}

TEST(VfsSearch, TextThatIsNoExpressionIsSearchedLiterally) {
  // A lone parenthesis is not a valid expression. Searched as plain text, it is found at bytes 1
  // and 3 of the first file.
  const Files files{{"a", bytes("a(b(c")}, {"b", bytes("x.y xzy")}};
  const SearchRun unbalanced = search(files, "(");
  ASSERT_EQ(unbalanced.matches.size(), 2U);
  EXPECT_EQ(unbalanced.matches[0].offset, 1U);
  EXPECT_EQ(unbalanced.matches[1].offset, 3U);
  // A valid expression stays an expression: "." matches any character.
  EXPECT_EQ(search(files, "x.y").matches.size(), 2U);
  // With the dot escaped only "x.y" matches; the unescaped form also takes "xzy".
  EXPECT_EQ(search(files, "x\\.y").matches.size(), 1U);
}

TEST(VfsSearch, EmptyMatchesAreNotReported) {
  // The expression can match nothing at all, for example in front of the first x. Only the run of
  // two a at offset 1 has a length and is reported.
  const SearchRun run = search({{"a", bytes("xaax")}}, "a*");
  ASSERT_EQ(run.matches.size(), 1U);
  EXPECT_EQ(run.matches[0].offset, 1U);
}

TEST(VfsSearch, StopsAtTheHitLimitAndSaysSo) {
  // An expression that matches almost every byte: the hits stop at the limit, the later file is not read.
  const Files files{{"a", std::vector<std::uint8_t>(task::game_files::kSearchHitLimit + 500, 'a')},
                    {"b", bytes("aaaa")}};
  auto gui = std::make_shared<NullGui>();
  auto [sender, receiver] = util::ui_channel::ui_channel<task::game_files::SearchEvent>();
  task::game_files::vfs_search_thread(
      {"a?", "", listing_of(files), std::make_shared<std::atomic<bool>>(false), std::move(sender)});
  std::uint64_t matches = 0;
  std::optional<task::game_files::SearchEvent::Finished> finished;
  // Overwritten by each progress event, so the last one remains.
  std::optional<P> last;
  for (auto& message : receiver.drain(gui)) {
    auto* event = std::get_if<task::game_files::SearchEvent>(&message);
    if (event == nullptr) continue;
    if (std::holds_alternative<task::game_files::SearchEvent::Match>(event->value)) ++matches;
    if (auto* end = std::get_if<task::game_files::SearchEvent::Finished>(&event->value)) finished = *end;
    if (auto* progress = std::get_if<task::game_files::SearchEvent::Progress>(&event->value)) last = *progress;
  }
  EXPECT_EQ(matches, task::game_files::kSearchHitLimit);
  ASSERT_TRUE(finished);
  EXPECT_TRUE(finished->truncated);
  // The closing progress shows all files done, although the search stopped inside the first one.
  EXPECT_EQ(last, (P{2, 2}));
  const SearchRun small = search({{"a", bytes("aa")}}, "a");
  EXPECT_EQ(small.matches.size(), 2U);
}

TEST(VfsSearch, PatternSelectsTheFilesAndABrokenPatternSelectsAll) {
  // Each file contains the searched letter exactly once, so the number of matches equals the
  // number of files selected.
  const Files files{
      {"gui/a.xml", bytes("k")}, {"gui/sub/b.xml", bytes("k")}, {"gui/c.XML", bytes("k")}, {"d.txt", bytes("k")}};
  // "*" crosses "/", the match is case-sensitive.
  EXPECT_EQ(search(files, "k", "*.xml").matches.size(), 2U);
  // A pattern that starts with a slash is matched against the path with its leading slash, here
  // /gui/sub/b.xml.
  EXPECT_EQ(search(files, "k", "/gui/*/b.xml").matches.size(), 1U);
  // The bracket is never closed, so the pattern is dropped and all four files are searched.
  EXPECT_EQ(search(files, "k", "[a").matches.size(), 4U);

  const SearchRun none = search(files, "k", "*.png");
  EXPECT_TRUE(none.matches.empty());
  // With no file selected there is no record for file index 0. Only the opening and the closing
  // record remain, both zero of zero.
  EXPECT_EQ(none.progress, (std::vector<P>{{0, 0}, {0, 0}}));
  EXPECT_EQ(none.finished, 1);
}

TEST(VfsSearch, ReportsProgressEveryHundredFiles) {
  Files files;
  for (int i = 0; i < 250; ++i) files["f" + std::to_string(1000 + i)] = bytes("x");
  const SearchRun run = search(files, "x");
  EXPECT_EQ(run.matches.size(), 250U);
  // After the opening record, progress is sent at file indexes 0, 100 and 200. The closing record
  // then gives 250, which is why zero appears twice.
  EXPECT_EQ(run.progress, (std::vector<P>{{0, 250}, {0, 250}, {100, 250}, {200, 250}, {250, 250}}));
}

TEST(VfsSearch, CancelledSearchEndsWithFullProgressAndNoMatches) {
  const SearchRun run = search({{"a", bytes("x")}, {"b", bytes("x")}}, "x", "", true);
  EXPECT_TRUE(run.matches.empty());
  // The cancel flag is seen before the first file, so the record for index 0 is absent. The
  // closing record still reports both files, and a Finished event follows.
  EXPECT_EQ(run.progress, (std::vector<P>{{0, 2}, {2, 2}}));
  EXPECT_EQ(run.finished, 1);
}

// Counts the files opened, so a test sees how far a search went without its events.
class CountingFs final : public dovuzeruro::data::FileSystem {
 public:
  explicit CountingFs(const Files& files) : inner_(files) {}
  std::expected<std::vector<std::string>, dovuzeruro::data::VfsError> read_dir(std::string_view path) const override {
    return inner_.read_dir(path);
  }
  std::expected<dovuzeruro::data::VfsReader, dovuzeruro::data::VfsError> open_file(
      std::string_view path) const override {
    // Counted before the open is passed on, so an attempt that fails is counted too.
    ++opened;
    return inner_.open_file(path);
  }
  std::expected<dovuzeruro::data::Metadata, dovuzeruro::data::VfsError> metadata(std::string_view path) const override {
    return inner_.metadata(path);
  }
  std::expected<bool, dovuzeruro::data::VfsError> exists(std::string_view path) const override {
    return inner_.exists(path);
  }
  // Mutable because open_file is const, and atomic so that opens from several threads are counted
  // correctly.
  mutable std::atomic<int> opened{0};

 private:
  MemoryFs inner_;
};

TEST(VfsSearch, ReleasedReceiverDoesNotStopTheSearch) {
  auto gui = std::make_shared<NullGui>();
  auto [sender, receiver] =
      util::ui_channel::ui_channel_with_repaint<task::game_files::SearchEvent>(gui, std::chrono::milliseconds(100));
  { auto released = std::move(receiver); }
  // Two files with a match and one without, so the count does not depend on whether something was
  // found.
  auto fs = std::make_shared<CountingFs>(Files{{"a", bytes("x")}, {"b", bytes("x")}, {"c", bytes("y")}});
  auto listing = std::make_shared<const task::game_files::FileListing>(
      task::game_files::FileListing::build(task::game_files::VirtualPath(fs)));
  // Building the listing may open files as well. Taking its count as the base leaves only what the
  // search opened.
  const int opened_by_listing = fs->opened.load();
  // Every send is refused, and still every file is searched.
  task::game_files::vfs_search_thread(
      {"x", "", listing, std::make_shared<std::atomic<bool>>(false), std::move(sender)});
  EXPECT_EQ(fs->opened.load() - opened_by_listing, 3);
}

TEST(ContentMatcher, LargeFileMatchesAtBufferEdges) {
  const auto matcher = task::game_files::ContentMatcher::compile("needle");
  ASSERT_NE(matcher, nullptr);
  // The 5 MiB of filler contain no other match. The needles sit in the first and the last six
  // bytes, where a scan in blocks could miss one or read past the end.
  std::string content(5 * 1024 * 1024, 'a');
  content.replace(0, 6, "needle");
  content.replace(content.size() - 6, 6, "needle");
  std::vector<std::size_t> starts;
  matcher->for_each_match(content, [&](std::size_t start, std::size_t) { starts.push_back(start); });
  EXPECT_EQ(starts, (std::vector<std::size_t>{0, content.size() - 6}));
}

// Plain text given to the matcher must yield the same positions as repeated std::string::find,
// including for text that contains zero bytes.
TEST(ContentMatcher, PlainTextFindsWhatAByteSearchFinds) {
  std::string common_rare_byte;  // the needle's rarest byte everywhere: the matcher changes method midway
  // The loop gives 10000 bytes in which Q is never doubled. "QQx" therefore occurs once, at 10001,
  // after thousands of near misses, while "Qx" occurs 5002 times.
  for (int i = 0; i < 5000; ++i) common_rare_byte += "Qx";
  common_rare_byte += "xQQx Qx";
  // The last content has zero bytes in it, so both strings are built with an explicit length; a
  // plain literal would end at the first zero. Its needle is found only at byte 8.
  const struct {
    std::string content, needle;
  } cases[] = {
      {"abcabcabc", "abc"},        {"aaaaaa", "aa"},  // not overlapping
      {common_rare_byte, "QQx"},   {common_rare_byte, "Qx"},
      {"short", "longer than it"}, {std::string("nul\0byte\0nul\0", 13), std::string("\0n", 2)},
  };
  for (const auto& c : cases) {
    std::vector<std::size_t> expected;
    // The next search starts behind the previous match, so matches do not overlap: "aa" in
    // "aaaaaa" gives 0, 2 and 4. Stepping by one byte would give five matches.
    for (std::size_t at = c.content.find(c.needle); at != std::string::npos;
         at = c.content.find(c.needle, at + c.needle.size())) {
      expected.push_back(at);
    }
    std::vector<std::size_t> found;
    task::game_files::ContentMatcher::compile(c.needle)->for_each_match(c.content,
                                                                        [&](std::size_t start, std::size_t end) {
                                                                          // The callback receives the end of the match as a
                                                                          // position, not as a length.
                                                                          EXPECT_EQ(end - start, c.needle.size());
                                                                          found.push_back(start);
                                                                        });
    EXPECT_EQ(found, expected) << c.needle;
  }
}

// Loads the container from the given files on the test thread and returns the one result, which
// may hold an error text. The loader has finished before the channel is drained.
task::game_files::AssetsBinResult load(const Files& files) {
  auto gui = std::make_shared<NullGui>();
  auto [sender, receiver] = util::ui_channel::ui_channel_with_context<task::game_files::AssetsBinResult>(gui);
  task::game_files::load_assets_bin_thread(task::game_files::VirtualPath(std::make_shared<MemoryFs>(files)),
                                           std::move(sender));
  auto messages = receiver.drain(gui);
  EXPECT_EQ(messages.size(), 2U);  // the result, then the end marker
  return std::get<task::game_files::AssetsBinResult>(messages.at(0));
}

TEST(LoadAssetsBin, FailuresNameTheContainer) {
  // A missing container and an unreadable one give different messages, so the user can tell which
  // of the two happened.
  EXPECT_EQ(load({{"content/other", bytes("x")}}).error(), "the build has no content/assets.bin");
  EXPECT_EQ(load({{"content/assets.bin", bytes("junk")}}).error(), "content/assets.bin could not be parsed");
}

// Needs real game data. Without a build in the sample folder the test is skipped, not failed.
TEST(LoadAssetsBin, ListsTheSampleBuildsContainer) {
  const auto& root = qh_test_paths::sample_dir();
  auto builds = dovuzeruro::data::find_game_builds(root);
  if (!builds || builds->empty()) GTEST_SKIP() << "sample data missing";
  // Uses the first build found; the test checks only what holds for any build, not exact counts.
  auto vfs = dovuzeruro::data::build_game_vfs(root, builds->front(), true);
  ASSERT_TRUE(vfs);
  auto gui = std::make_shared<NullGui>();
  auto [sender, receiver] = util::ui_channel::ui_channel_with_context<task::game_files::AssetsBinResult>(gui);
  task::game_files::load_assets_bin_thread(*vfs, std::move(sender));
  const auto messages = receiver.drain(gui);
  const auto& result = std::get<task::game_files::AssetsBinResult>(messages.at(0));
  ASSERT_TRUE(result) << result.error();
  EXPECT_GT(result->listing->count(), 0U);
  // The listing and the result must refer to the same root, or paths taken from one would not fit
  // the other.
  EXPECT_EQ(result->listing->root(), result->root);
}

// A decoder that records each scheme it is asked for and then waits until the test lets it go on.
// The test can so queue further requests while the worker is known to be busy.
class FakeDecoder final : public task::game_files::CamoDecoder {
 public:
  std::expected<std::shared_ptr<const DecodedCamo>, std::string> decode_camo_textures(
      const task::game_files::CamoSource&, task::game_files::CamoSchemeId scheme) const override {
    std::unique_lock lock(mutex);
    // Recorded before the wait, so the test can see that the decoder has been entered while it is
    // still held.
    decoded.push_back(scheme);
    started.notify_all();
    // The wait gives up the mutex. Without that the test could neither read the record nor clear
    // the flag.
    released.wait(lock, [&] { return !hold; });
    // Scheme 0 plays the unknown one and gives the error text of the real decode error.
    if (scheme.value == 0)
      return std::unexpected(dovuzeruro::model_export::CamoDecodeError::unknown_id(scheme).debug_string());
    return std::make_shared<const DecodedCamo>(DecodedCamo{scheme});
  }
  std::shared_ptr<const ComposedCamo> decode_camouflage(const DecodedCamo& textures, const CamoComposition&,
                                                        std::uint8_t option) const override {
    return std::make_shared<const ComposedCamo>(ComposedCamo{textures.scheme, option});
  }

  mutable std::mutex mutex;
  mutable std::condition_variable started;
  mutable std::condition_variable released;
  // Guarded by the mutex while a worker thread runs.
  mutable std::vector<task::game_files::CamoSchemeId> decoded;
  // Starts closed. With a running worker it is changed under the mutex and followed by a notify; a
  // test that needs no pause clears it beforehand.
  bool hold = true;
};

// A ship without parts and its camouflage source, on an empty file system.
std::shared_ptr<const task::game_files::ShipModel> empty_model() {
  const task::game_files::VirtualPath root(std::make_shared<MemoryFs>(Files{}));
  // The fields are filled by position, so a change in the order of the model's fields has to be
  // repeated here.
  return std::make_shared<const task::game_files::ShipModel>(
      task::game_files::ShipModel{{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, 0, true, false, {}, root, {}, {}, {}});
}

// Builds a request that differs only in sequence number and scheme. The fixed 3 is the option that
// the first decode test expects back in the composed result.
task::game_files::CamoRequest camo_request(std::uint64_t sequence, std::uint64_t scheme) {
  const auto model = empty_model();
  return {std::make_shared<const task::game_files::CamoSource>(
              task::game_files::CamoSource::create(model->vfs, {}, {}, {}, {})),
          std::make_shared<CamoComposition>(), 3, sequence, task::game_files::CamoSchemeId{scheme}};
}

// Request 1 is held in the decoder while 2 to 5 are queued. Once released, the worker must skip 2,
// 3 and 4, decode 5, and end because no sender is left.
TEST(DecodeCamo, DecodesOnlyTheNewestWaitingRequestAndEndsWithTheSenders) {
  auto decoder = std::make_shared<FakeDecoder>();
  auto gui = std::make_shared<NullGui>();
  auto worker = task::game_files::start_decode_camo(decoder, gui);
  auto& results_receiver = worker.results;

  ASSERT_TRUE(worker.requests.send(camo_request(1, 11)));
  {
    std::unique_lock lock(decoder->mutex);
    // Request 1 must be inside the decoder before more are sent. Otherwise a newer one could
    // replace it while it was still waiting, and it would never be decoded.
    decoder->started.wait(lock, [&] { return decoder->decoded.size() == 1; });
  }
  // These carry schemes 12, 13 and 14. None of them may appear in the decoder's record.
  for (std::uint64_t seq = 2; seq <= 4; ++seq) ASSERT_TRUE(worker.requests.send(camo_request(seq, 10 + seq)));
  ASSERT_TRUE(worker.requests.send(camo_request(5, 0)));  // the newest, and its scheme is unknown
  {
    std::lock_guard lock(decoder->mutex);
    // Changed under the mutex, so the decoder cannot check the old value and then miss the notify.
    decoder->hold = false;
  }
  decoder->released.notify_all();
  { auto released = std::move(worker.requests); }

  // The requests sender has just been released, which lets the worker end after the newest
  // request. Messages are gathered until the end marker is the last one.
  std::vector<util::ui_channel::UiMessage<task::game_files::CamoResult>> messages;
  // Keeps a worker that does not end from hanging the test; the size check below then fails.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while ((messages.empty() || !std::holds_alternative<util::ui_channel::SenderGone>(messages.back())) &&
         std::chrono::steady_clock::now() < deadline) {
    for (auto& m : results_receiver.drain(gui)) messages.push_back(std::move(m));
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  {
    std::lock_guard lock(decoder->mutex);
    // The decoder ran twice, for request 1 with scheme 11 and for request 5 with scheme 0.
    EXPECT_EQ(decoder->decoded, (std::vector<task::game_files::CamoSchemeId>{task::game_files::CamoSchemeId{11},
                                                                             task::game_files::CamoSchemeId{0}}));
  }
  // Two results and the end marker. The skipped requests produce no message of their own.
  ASSERT_EQ(messages.size(), 3U);
  const auto& first = std::get<task::game_files::CamoResult>(messages[0]);
  EXPECT_EQ(first.sequence, 1U);
  const auto& composed = std::get<task::game_files::CamoResult::Composed>(first.value);
  EXPECT_EQ(composed.scheme.value, 11U);
  EXPECT_EQ(composed.textures->option, 3);
  const auto& second = std::get<task::game_files::CamoResult>(messages[1]);
  // The result carries the sequence number of its request, so the receiving side can tell which
  // request it answers.
  EXPECT_EQ(second.sequence, 5U);
  // A failed decode is delivered as a result with a text, and the worker does not stop because of
  // it.
  EXPECT_EQ(std::get<std::string>(second.value), "UnknownId(CamoSchemeId(0))");
  EXPECT_TRUE(std::holds_alternative<util::ui_channel::SenderGone>(messages[2]));
}

TEST(DecodeCamo, EndsWhenThePaneReleasesItsResultReceiver) {
  auto decoder = std::make_shared<FakeDecoder>();
  // Cleared before any decoding starts, so no lock is needed and the decoder does not wait.
  decoder->hold = false;
  auto [results, results_receiver] = util::ui_channel::ui_channel<task::game_files::CamoResult>();
  auto [sender, receiver] = task::game_files::request_channel<task::game_files::CamoRequest>();
  { auto gone = std::move(results_receiver); }
  // One queued request gives the worker a result to send, and that send is what shows it the
  // closed channel.
  ASSERT_TRUE(sender.send(camo_request(1, 7)));
  // The pane still holds its request sender; the refused send alone ends the worker.
  task::game_files::decode_camo_thread(std::move(receiver), std::move(results), decoder);
  EXPECT_EQ(decoder->decoded.size(), 1U);
  // The worker took the request receiver with it when it ended, so a further request is refused.
  EXPECT_FALSE(sender.send(camo_request(2, 7)));
}

// A pane that replaces its worker moves a new sender over the old one: the old channel must then count
// one sender less, so that its worker sees every sender gone and ends.
TEST(RequestChannel, AssigningASenderReleasesTheOneItReplaces) {
  auto [old_sender, old_receiver] = task::game_files::request_channel<int>();
  auto [new_sender, new_receiver] = task::game_files::request_channel<int>();
  // Queued before the sender is replaced, to show that a waiting request outlives its last sender.
  ASSERT_TRUE(old_sender.send(1));
  old_sender = std::move(new_sender);
  // The queued value is still delivered first. Only then does the old channel report that nobody
  // can send any more.
  EXPECT_EQ(old_receiver.receive(), 1);
  EXPECT_EQ(old_receiver.receive(), std::nullopt) << "no sender left: receive does not block";
  // The variable now feeds the new channel, so the value must arrive at the new receiver.
  ASSERT_TRUE(old_sender.send(2));
  EXPECT_EQ(new_receiver.try_receive(), 2);
}

}  // namespace
}  // namespace quillhaven::armor_common::ship_loading
