/*
 * Runs extraction jobs and GameParams exports against real temporary folders, then compares the
 * files on disk, the counts in the outcome and the text of the toast. Sources are either small
 * file systems built in memory, two of which misbehave on purpose, or the sample build mounted as
 * a game file system. Most jobs write into a "res" folder one level below the temporary folder, so
 * that a file placed beside "res" can still be found by listing the parent. Python reads many
 * results back, as a reader that shares no code with the exporter. Toast texts depend on the
 * current locale, which outlives a test, so tests that compare them set the locale first.
 */
#include "quillhaven/ui/file_unpacker/unpacker_jobs.hpp"

#include "../../support/run_program.hpp"
#include "dovuzeruro/data/game_vfs.hpp"
#include "krev_core/temp_dir.hpp"
#include "qh_test_files/full_disk.hpp"
#include "qh_test_paths/paths.hpp"
#include "quillhaven_i18n/translations.hpp"
#include "quillhaven_viewmodel/unpacker/listing.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

namespace {

using namespace quillhaven;
using namespace quillhaven::ui::file_unpacker;
using dovuzeruro::data::FileKind;
using dovuzeruro::data::MemoryFs;
using dovuzeruro::data::Metadata;
using dovuzeruro::data::PrototypeKind;
using dovuzeruro::data::VfsError;
using dovuzeruro::data::VfsReader;
using quillhaven_viewmodel::unpacker::FileListing;
namespace fs = std::filesystem;

// Handed to build_game_vfs together with sample_dir() wherever the sample is opened, so those
// tests all read the same build.
constexpr std::uint32_t kSampleBuild = 8123456;

// A file system whose listing names what an archive may hold: "..", names with "\" or ":", and a file that
// cannot be opened. Its paths are taken as they come, as a hostile index would give them.
class HostileFs final : public dovuzeruro::data::FileSystem {
 public:
  // The root is the empty path and every other path starts with "/". "/.." can be listed like a
  // real folder: a walk that entered it would find inner.txt there, and the counts in the test
  // would no longer match. Other paths give an error instead of an empty list.
  std::expected<std::vector<std::string>, VfsError> read_dir(std::string_view path) const override {
    if (path.empty()) return std::vector<std::string>{"..", "ok.txt", "a\\b.txt", "c:", "locked.txt", "sub"};
    if (path == "/sub" || path == "/..") return std::vector<std::string>{"inner.txt"};
    return std::unexpected(VfsError::not_a_directory(std::string(path)));
  }
  // Only the open of locked.txt fails; metadata still reports it as an ordinary file, so the job
  // learns of the problem when it tries to read. Other paths give two bytes, the size that
  // metadata states.
  std::expected<VfsReader, VfsError> open_file(std::string_view path) const override {
    if (path == "/locked.txt") return std::unexpected(VfsError::other("locked", std::string(path)));
    return VfsReader(dovuzeruro::data::SharedBytes::from_vector({'x', 'y'}));
  }
  // The folders named here must be the ones read_dir can list. If "/sub" were reported as a file,
  // inner.txt would not be reached and the expected count of two written files would be wrong.
  std::expected<Metadata, VfsError> metadata(std::string_view path) const override {
    const bool dir = path.empty() || path == "/sub" || path == "/..";
    return Metadata{dir ? FileKind::Directory : FileKind::File, 2};
  }
  std::expected<bool, VfsError> exists(std::string_view) const override { return true; }
};

// Builds a job that writes to "res" below `output` with decoding off; tests that want decoding set
// `decode` afterwards.
ExtractionJob job_for(std::vector<VirtualPath> entries, const fs::path& output,
                      std::shared_ptr<std::atomic<bool>> cancel = nullptr) {
  // The receiver is destroyed when this function returns, so a job made here runs with nobody
  // reading its progress. Tests that look at the messages build the channel themselves and keep
  // the receiver.
  auto [sender, receiver] = util::ui_channel::ui_channel<ExtractionMessage>();
  return ExtractionJob{std::move(entries), output / "res", false, std::move(sender), std::move(cancel)};
}

// Paths come back relative to `root`, and folders are left out. A root that does not exist makes
// the iterator throw, which fails the test instead of passing as an empty list.
std::vector<fs::path> files_below(const fs::path& root) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) found.push_back(fs::relative(entry.path(), root));
  }
  // Directory iteration has no fixed order. Sorting lets callers compare with a literal list,
  // which must itself be written in sorted order.
  std::ranges::sort(found);
  return found;
}

// Runs `work` with writes beyond `bytes` into any one file refused, as a full disk refuses them.
template <class Work>
auto with_file_size_limit(rlim_t bytes, Work&& work) {
  // The limit lasts as long as this object, so it needs a name: an unnamed temporary would be
  // destroyed at the end of this line, before `work` runs. It is lifted again once the result has
  // been produced, and later writes are not limited.
  const qh_test::FullDiskBeyond full(bytes);
  return work();
}

// Leading slashes are dropped, so "//a" gives "a", but an empty segment further on ("/a//b",
// "/a/") refuses the whole path. ".." is refused even where it would stay inside, it is not
// resolved. A path with no segment at all, "" or "/", is refused too. The case with a zero byte
// passes its length of 4, since the literal alone would end at that byte.
TEST(SafeRelativePath, RefusesEverySegmentThatCouldLeaveTheFolder) {
  const std::pair<std::string_view, std::optional<std::string>> cases[] = {
      {"/gui/a.png", "gui/a.png"},
      {"//a", "a"},
      {"/root.txt", "root.txt"},
      {"/../escape.txt", std::nullopt},
      {"/a/../../b.txt", std::nullopt},
      {"/a/./b", std::nullopt},
      {"/a//b", std::nullopt},
      {"/a/", std::nullopt},
      {"/C:/x", std::nullopt},
      {"/a\\..\\b", std::nullopt},
      {std::string_view("/a\0b", 4), std::nullopt},
      {"", std::nullopt},
      {"/", std::nullopt},
  };
  for (const auto& [path, expected] : cases) {
    // An empty result means refusal. The ASSERT stops the test before `got` is dereferenced
    // without a value, and generic_string gives forward slashes whatever the platform's separator.
    const auto got = safe_relative_path(path);
    if (expected) {
      ASSERT_TRUE(got) << path;
      EXPECT_EQ(got->generic_string(), *expected) << path;
    } else {
      EXPECT_FALSE(got) << path;
    }
  }
}

TEST(Extraction, WritesNothingOutsideTheOutputAndCountsRefusedAndUnreadableFiles) {
  quillhaven_i18n::set_current_locale("en");
  krev_core::TempDir output;
  const VirtualPath root(std::make_shared<HostileFs>());
  auto job = job_for({root}, output.path());
  const ExtractionOutcome outcome = run_extraction(job);
  // Refused and unreadable entries do not end the job: `failure` stays empty and they only lower
  // the toast to a warning.
  EXPECT_FALSE(outcome.failure);
  EXPECT_EQ(outcome.refused, 3u) << "the folder .., a\\b.txt and c:";
  EXPECT_EQ(outcome.unreadable, 1u);
  EXPECT_EQ(outcome.written, 2u);
  // Listed from the temporary folder and not from "res", so a file that had climbed one level
  // through ".." would appear here.
  EXPECT_EQ(files_below(output.path()), (std::vector<fs::path>{"res/ok.txt", "res/sub/inner.txt"}));
  EXPECT_FALSE(fs::exists(output.path() / "res" / "locked.txt")) << "an unreadable source leaves no empty file";
  const state::tab_state::Toast toast = outcome.toast();
  EXPECT_EQ(toast.level, state::tab_state::Toast::Level::Warning);
  EXPECT_NE(toast.text.find("Extracted: 2"), std::string::npos) << toast.text;
  EXPECT_NE(toast.text.find("3"), std::string::npos) << toast.text;
}

TEST(Extraction, QueueOfTheSampleBuildMatchesThePlainCopy) {
  const auto vfs = dovuzeruro::data::build_game_vfs(qh_test_paths::sample_dir(), kSampleBuild, true);
  ASSERT_TRUE(vfs) << vfs.error().to_string();
  krev_core::TempDir output;
  // Made by hand instead of through job_for because the receiver has to survive until the messages
  // are drained at the end of the test.
  auto [sender, receiver] = util::ui_channel::ui_channel<ExtractionMessage>();
  ExtractionJob job{{*vfs}, output.path() / "res", false, std::move(sender), nullptr};
  const ExtractionOutcome outcome = run_extraction(job);
  ASSERT_FALSE(outcome.failure) << *outcome.failure;
  // Guards against a sample that mounts but yields next to nothing, for which the comparison below
  // would prove little.
  EXPECT_GT(outcome.written, 10u);
  EXPECT_EQ(outcome.refused + outcome.unreadable, 0u);

  // Every extracted file equals the generator's plain copy, byte for byte, as Python reads them.
  const std::string script = R"(
import hashlib, os, sys
res, plain = sys.argv[1], sys.argv[2]
count = 0
for folder, _, names in os.walk(res):
    for name in names:
        path = os.path.join(folder, name)
        rel = os.path.relpath(path, res)
        with open(path, 'rb') as a, open(os.path.join(plain, rel), 'rb') as b:
            if hashlib.sha256(a.read()).digest() != hashlib.sha256(b.read()).digest():
                print('differs', rel)
        count += 1
print('files', count)
)";
  // The script stops with an error if an extracted file has no plain counterpart, and prints a
  // "differs" line before the total if the contents disagree. Comparing the whole output with the
  // single line "files N" therefore checks contents and count together.
  const auto result = qh_test::run_program(
      "/usr/bin/python3",
      {"-c", script, (output.path() / "res").string(), (qh_test_paths::sample_dir() / "unpacked").string()}, {});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out, "files " + std::to_string(outcome.written) + "\n");

  // Messages: one per file before it is written, fractions i / N, the first 0.
  std::vector<float> fractions;
  // The channel can deliver other things than extraction messages, and those can be other events
  // than progress, so both layers are tested and the rest is skipped.
  for (auto& message : receiver.drain(nullptr)) {
    if (auto* event = std::get_if<ExtractionMessage>(&message)) {
      if (auto* progress = std::get_if<ExtractionMessage::Progress>(&event->value))
        fractions.push_back(progress->fraction);
    }
  }
  // One fraction per file, sent before the write: with N files they run from 0 / N to (N - 1) / N,
  // so the last stays below 1. This count holds because nothing was refused or unreadable above.
  ASSERT_EQ(fractions.size(), outcome.written);
  EXPECT_EQ(fractions.front(), 0.0F);
  EXPECT_LT(fractions.back(), 1.0F);
}

// Sets the flag when the job announces its third file, as a Stop pressed while that file is written.
struct StopAtThirdFile final : util::ui_channel::GuiContext {
  explicit StopAtThirdFile(std::shared_ptr<std::atomic<bool>> stop) : flag(std::move(stop)) {}
  // Counts one call per message sent. Setting the flag from here ties the stop to a fixed point in
  // the job, so the result does not depend on timing. Comparing with == sets the flag once.
  void request_repaint(std::source_location) override {
    if (++messages == 3) flag->store(true);
  }
  void request_repaint_after(std::chrono::nanoseconds, std::source_location) override {}
  // The same object as the job's cancel flag; a separate copy of the value would leave the job
  // running to its end.
  std::shared_ptr<std::atomic<bool>> flag;
  int messages = 0;
};

// What "View as JSON" shows: every visual, model and material of the sample's assets.bin decodes, read
// through the unpacker's own file system as the pane lists it, into a JSON object.
TEST(PrototypeJson, EveryPrototypeOfTheSampleDecodes) {
  const auto build = dovuzeruro::data::build_game_vfs(qh_test_paths::sample_dir(), kSampleBuild, true);
  ASSERT_TRUE(build);
  auto container = quillhaven_viewmodel::unpacker::open_assets_bin_vfs(*build);
  ASSERT_TRUE(container) << container.error().to_string();
  const auto listing = FileListing::build(*container);
  std::map<PrototypeKind, int> decoded;
  std::vector<std::string> failures;
  // Walks the flat listing by index. Files of a kind without a JSON form are passed over, and a
  // failed conversion is noted so that a single run names all the prototypes that fail.
  for (std::uint32_t i = 0; i < listing.count(); ++i) {
    const auto file = listing.file_path(i);
    ASSERT_TRUE(file);
    const auto kind = convertible_prototype(file->file_name());
    if (!kind) continue;
    const auto json = prototype_to_json(*file, *kind);
    if (!json) {
      failures.push_back(std::string(file->fs_path()) + ": " + json.error());
      continue;
    }
    // The text must open with a brace, a line break and a key indented by two spaces: an indented
    // object with at least one entry, not "{}" or an array.
    EXPECT_TRUE(json->starts_with("{\n  \"")) << file->fs_path();
    ++decoded[*kind];
  }
  // Compared with an empty list, not by size, so that a failing run prints the paths and their
  // reasons.
  EXPECT_EQ(failures, std::vector<std::string>{});
  // Without this the test would pass on a sample that holds no prototypes. operator[] adds a zero
  // for a kind that was not seen, and the zero fails the check.
  for (const auto kind : {PrototypeKind::Visual, PrototypeKind::Model, PrototypeKind::Material}) {
    EXPECT_GT(decoded[kind], 0) << static_cast<int>(kind);
  }
}

TEST(Extraction, SamplePrototypesAreConvertedOrKeptRawAndNoneIsLost) {
  const auto build = dovuzeruro::data::build_game_vfs(qh_test_paths::sample_dir(), kSampleBuild, true);
  ASSERT_TRUE(build);
  auto container = quillhaven_viewmodel::unpacker::open_assets_bin_vfs(*build);
  ASSERT_TRUE(container) << container.error().to_string();
  const auto listing = FileListing::build(*container);
  // The expected numbers are worked out first by calling the converter directly. The job then has
  // to agree: `converted` files end in .json, and the remainder are written under their own names.
  std::size_t convertible = 0;
  std::size_t converted = 0;
  for (std::uint32_t i = 0; i < listing.count(); ++i) {
    const auto file = listing.file_path(i);
    ASSERT_TRUE(file);
    if (auto kind = convertible_prototype(file->file_name())) {
      ++convertible;
      // A failed conversion is not an error here; it only means that the job is expected to write
      // that file raw.
      if (prototype_to_json(*file, *kind)) ++converted;
    }
  }
  ASSERT_GT(convertible, 0u);
  krev_core::TempDir output;
  auto job = job_for({*container}, output.path());
  job.decode = true;
  const auto outcome = run_extraction(job);
  ASSERT_FALSE(outcome.failure) << *outcome.failure;
  // Holds whether or not a prototype converts, since each listed file gives exactly one output
  // file: JSON or the raw record.
  EXPECT_EQ(outcome.written, listing.count()) << "a prototype that does not convert is written unchanged";
  std::size_t json_files = 0;
  for (const auto& file : files_below(output.path() / "res")) {
    if (file.extension() != ".json") continue;
    ++json_files;
    const auto result =
        qh_test::run_program("/usr/bin/python3",
                             {"-c", "import json, sys\nprint(type(json.load(open(sys.argv[1]))).__name__)",
                              (output.path() / "res" / file).string()},
                             {});
    // Python names the type of the top-level value, so "dict" shows both that the file parses and
    // that it holds an object. If parsing fails the output is empty, and the comparison fails with
    // Python's error shown.
    EXPECT_EQ(result.out, "dict\n") << file << result.err;
  }
  EXPECT_EQ(json_files, converted);
}

// Ten files are queued. The third message carries 2 / 10 = 0.2 and sets the flag, that file is
// still written, and the check before the fourth file ends the job: 3 written, last fraction 0.2,
// and a toast that names both 3 and 10.
TEST(Extraction, StopEndsBeforeTheNextFileAndTheToastSaysHowFarItGot) {
  quillhaven_i18n::set_current_locale("en");
  std::map<std::string, std::vector<std::uint8_t>> files;
  for (int i = 0; i < 10; ++i) files["f" + std::to_string(i) + ".txt"] = {std::uint8_t(i)};
  const VirtualPath root(std::make_shared<MemoryFs>(files));
  krev_core::TempDir output;
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  // The context must hold the same `cancel` pointer as the job below, since the stop is raised
  // from inside the channel.
  auto [sender, receiver] =
      util::ui_channel::ui_channel_with_context<ExtractionMessage>(std::make_shared<StopAtThirdFile>(cancel));
  ExtractionJob job{{root}, output.path() / "res", false, std::move(sender), cancel};
  const auto outcome = run_extraction(job);
  EXPECT_TRUE(outcome.stopped);
  EXPECT_EQ(outcome.written, 3u) << "the file being written completes";
  EXPECT_EQ(files_below(output.path() / "res").size(), 3u);
  // Starts outside the range of fractions, so a run without any progress message cannot be
  // mistaken for one that stopped at 0.
  float last = -1;
  for (auto& message : receiver.drain(nullptr)) {
    if (auto* event = std::get_if<ExtractionMessage>(&message)) {
      if (auto* progress = std::get_if<ExtractionMessage::Progress>(&event->value)) last = progress->fraction;
    }
  }
  EXPECT_FLOAT_EQ(last, 0.2F);
  const auto toast = outcome.toast();
  EXPECT_EQ(toast.level, state::tab_state::Toast::Level::Warning);
  EXPECT_NE(toast.text.find("3"), std::string::npos) << toast.text;
  EXPECT_NE(toast.text.find("10"), std::string::npos) << toast.text;
}

// With decoding on, the one-byte m.model is tried and does not convert, while the other two files
// are of kinds that are copied as they are. All three keep their names, and no .json file appears.
TEST(Extraction, DecodesPrototypesOnlyWhenAskedAndKeepsOthersRaw) {
  const std::map<std::string, std::vector<std::uint8_t>> files = {
      {"a/y.skeleton_extender", {1, 2, 3}}, {"a/m.model", {9}}, {"a/plain.txt", {'t'}}};
  const VirtualPath root(std::make_shared<MemoryFs>(files));
  krev_core::TempDir output;
  auto job = job_for({root}, output.path());
  job.decode = true;
  const auto outcome = run_extraction(job);
  ASSERT_FALSE(outcome.failure);
  // A model record that does not convert is written unchanged under its own name.
  EXPECT_EQ(files_below(output.path() / "res"),
            (std::vector<fs::path>{"a/m.model", "a/plain.txt", "a/y.skeleton_extender"}));
  // Three files share the folder "a", and its creation is counted once, not three times.
  EXPECT_EQ(outcome.folders_created, 1u) << "each folder once";
}

TEST(Extraction, AFolderThatCannotBeMadeEndsTheJobWithItsReason) {
  quillhaven_i18n::set_current_locale("en");
  const VirtualPath root(std::make_shared<MemoryFs>(std::map<std::string, std::vector<std::uint8_t>>{{"a.txt", {1}}}));
  krev_core::TempDir output;
  // The stream is a temporary, closed at the end of this statement, so the blocking file is
  // complete on disk before the job starts.
  std::ofstream(output.path() / "res") << "a file where the folder goes";
  auto job = job_for({root}, output.path());
  const auto outcome = run_extraction(job);
  ASSERT_TRUE(outcome.failure);
  // Only the start is compared. Unlike a single file that fails on its own, a missing output
  // folder stops the whole job, and `failure` carries the reason that the toast repeats.
  EXPECT_TRUE(outcome.failure->starts_with("failed to create folder")) << *outcome.failure;
  const auto toast = outcome.toast();
  EXPECT_EQ(toast.level, state::tab_state::Toast::Level::Error);
  EXPECT_NE(toast.text.find("failed to create folder"), std::string::npos);
}

// A folder whose entries cannot be read, beside a file that can.
class SealedFolderFs final : public dovuzeruro::data::FileSystem {
 public:
  // The root can be listed and anything below it cannot. metadata still calls "/sealed" a folder,
  // so the walk tries to list it and meets the error there, not earlier.
  std::expected<std::vector<std::string>, VfsError> read_dir(std::string_view path) const override {
    if (path.empty()) return std::vector<std::string>{"sealed", "ok.txt"};
    return std::unexpected(VfsError::other("permission denied", std::string(path)));
  }
  std::expected<VfsReader, VfsError> open_file(std::string_view) const override {
    return VfsReader(dovuzeruro::data::SharedBytes::from_vector({'o', 'k'}));
  }
  std::expected<Metadata, VfsError> metadata(std::string_view path) const override {
    return Metadata{path.empty() || path == "/sealed" ? FileKind::Directory : FileKind::File, 2};
  }
  std::expected<bool, VfsError> exists(std::string_view) const override { return true; }
};

// A name the file system refuses as too long, for a file or for its folder, and a folder that cannot be
// listed fail on their own: the other files are written and the toast counts both.
TEST(Extraction, EntriesThatFailAloneAreCountedAndTheOthersAreWritten) {
  quillhaven_i18n::set_current_locale("en");
  // 300 characters is beyond the 255 bytes that common file systems allow for one name. MemoryFs
  // keeps names as map keys and accepts it, so the refusal comes from the disk during the write.
  const std::string long_name(300, 'x');
  struct Case {
    const char* name;
    VirtualPath root;
    // Must be in sorted order, because it is compared with the result of files_below; its size is
    // also the expected `written` count.
    std::vector<fs::path> written;
    // Counts files, not causes. In the first case one file has the long name itself and another
    // sits in a folder with the long name, which gives 2.
    std::size_t failed;
    // Counts folders whose listing failed. The number of files inside is unknown, so they are not
    // part of `failed`.
    std::size_t unlisted;
    std::vector<std::string> toast_parts;
  };
  const Case cases[] = {
      {"names too long",
       VirtualPath(std::make_shared<MemoryFs>(std::map<std::string, std::vector<std::uint8_t>>{
           {"a/" + long_name + ".txt", {1}}, {long_name + "/in.txt", {2}}, {"a/ok.txt", {3}}, {"b.txt", {4}}})),
       {"a/ok.txt", "b.txt"},
       2,
       0,
       {"Extracted: 2", "Files that could not be written: 2", "File name too long"}},
      {"a folder that cannot be listed",
       VirtualPath(std::make_shared<SealedFolderFs>()),
       {"ok.txt"},
       0,
       1,
       {"Extracted: 1", "Folders that could not be read, their files left out: 1"}},
  };
  for (const Case& c : cases) {
    // A new folder for each case, so that files from the case before cannot show up in the
    // listing.
    krev_core::TempDir output;
    const auto outcome = run_extraction(job_for({c.root}, output.path()));
    EXPECT_FALSE(outcome.failure) << c.name << ": " << outcome.failure.value_or("");
    EXPECT_EQ(outcome.written, c.written.size()) << c.name;
    EXPECT_EQ(outcome.failed, c.failed) << c.name;
    EXPECT_EQ(outcome.unlisted, c.unlisted) << c.name;
    EXPECT_EQ(files_below(output.path() / "res"), c.written) << c.name;
    const auto toast = outcome.toast();
    EXPECT_EQ(toast.level, state::tab_state::Toast::Level::Warning) << c.name;
    for (const std::string& part : c.toast_parts) EXPECT_NE(toast.text.find(part), std::string::npos) << toast.text;
  }
}

// A write refused halfway (the file size limit here, a full disk for a user) ends the job, leaves nothing
// under the file's name nor beside it, and says which file it was and how many were written before it.
TEST(Extraction, AWriteFailingHalfwayLeavesNoPartOfTheFile) {
  quillhaven_i18n::set_current_locale("en");
  // The limit used below is 32 * 1024 = 32768 bytes for any one file. The 1000 bytes of small.bin
  // fit, while the 200000 of big.bin are cut off partway through.
  const std::map<std::string, std::vector<std::uint8_t>> contents = {
      {"small.bin", std::vector<std::uint8_t>(1000, 's')}, {"big.bin", std::vector<std::uint8_t>(200'000, 'b')}};
  const VirtualPath root(std::make_shared<MemoryFs>(contents));
  krev_core::TempDir output;
  // The last entry goes first: the small file, then the big one.
  auto job = job_for({root.join("big.bin").value(), root.join("small.bin").value()}, output.path());
  // Only the extraction runs under the limit; the checks that follow run after it has been lifted.
  const auto outcome = with_file_size_limit(32 * 1024, [&] { return run_extraction(job); });

  ASSERT_TRUE(outcome.failure);
  EXPECT_TRUE(outcome.failure->starts_with("Failed to extract file /big.bin: ")) << *outcome.failure;
  EXPECT_EQ(outcome.written, 1u);
  // Listed from the temporary folder, so a partial file under another name, in "res" or beside it,
  // would be found as well.
  EXPECT_EQ(files_below(output.path()), (std::vector<fs::path>{"res/small.bin"})) << "no part of big.bin is left";
  const auto toast = outcome.toast();
  EXPECT_EQ(toast.level, state::tab_state::Toast::Level::Error);
  EXPECT_NE(toast.text.find("/big.bin"), std::string::npos) << toast.text;
  EXPECT_NE(toast.text.find("Files written before the failure: 1 of 2"), std::string::npos) << toast.text;

  // Without the limit the same job writes both files whole.
  const auto again =
      run_extraction(job_for({root.join("big.bin").value(), root.join("small.bin").value()}, output.path()));
  ASSERT_FALSE(again.failure) << *again.failure;
  EXPECT_EQ(fs::file_size(output.path() / "res" / "big.bin"), 200'000u);
  EXPECT_EQ(files_below(output.path()), (std::vector<fs::path>{"res/big.bin", "res/small.bin"}));
}

// GameParams.data as the game writes it, made by CPython: pickle protocol 2, zlib, bytes reversed.
fs::path write_game_params(const fs::path& folder, const std::string& python_value) {
  // The name is fixed, so a second call with the same folder overwrites the first file. Callers
  // that write several values load each one through params_source before writing the next.
  const fs::path out = folder / "GameParams.data";
  // `python_value` is pasted into the script as source text and must be a valid Python expression,
  // for example "[{'a': 1}, 2]". The slice [::-1] reverses the compressed bytes as the last step,
  // so a reader has to undo it first.
  const std::string script = "import pickle, zlib, sys\nvalue = " + python_value +
                             "\nopen(sys.argv[1], 'wb').write(zlib.compress(pickle.dumps(value, 2))[::-1])\n";
  const auto result = qh_test::run_program("/usr/bin/python3", {"-c", script, out.string()}, {});
  // EXPECT and not ASSERT, because ASSERT returns without a value and does not compile in a
  // function that returns one. The test goes on after a failure here.
  EXPECT_EQ(result.exit_code, 0) << result.err;
  return out;
}

// Copies the file into a file system in memory, so the source stays the same when the file on disk
// is later overwritten.
VirtualPath params_source(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  // The extra parentheses around the first iterator keep this line from being parsed as a function
  // declaration.
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return VirtualPath(std::make_shared<MemoryFs>(
                         std::map<std::string, std::vector<std::uint8_t>>{{"content/GameParams.data", bytes}}))
      .join("content/GameParams.data")
      .value();
}

// Runs a script with `file` as its first argument and returns what it printed. A failed assert in
// the script gives a non-zero exit code, which is reported here with the script's error text.
std::string python_check(const std::string& script, const fs::path& file) {
  const auto result = qh_test::run_program("/usr/bin/python3", {"-c", script, file.string()}, {});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  return result.out;
}

TEST(GameParamsExport, JsonAndCborReadBackAsTheTreeCPythonPickled) {
  krev_core::TempDir folder;
  // Chosen for the values that JSON has no form for: the tuple (1, 2) must come back as a list and
  // NaN as null. The entry under the empty key is the one that the base export picks out.
  const std::string tree = R"({"": {"k": [1, 2.5, None, True], "nan": float("nan")}, "Ship": {"id": 7, "t": (1, 2)}})";
  const auto source = params_source(write_game_params(folder.path(), tree));
  auto [sender, receiver] = util::ui_channel::ui_channel<ExtractionMessage>();

  // `sender` is copied, not moved, because the two jobs further down use it as well.
  GameParamsJob json{folder.path() / "GameParams.json", source, GameParamsFormat::Json, false, nullptr, sender};
  const auto exported = export_game_params(json);
  ASSERT_TRUE(exported) << exported.error();
  EXPECT_EQ(python_check(R"(
import json, sys
text = open(sys.argv[1]).read()
value = json.loads(text)
assert value == {"": {"k": [1, 2.5, None, True], "nan": None}, "Ship": {"id": 7, "t": [1, 2]}}, value
assert text.startswith('{\n  "')
print('ok')
)",
                         json.output),
            "ok\n");

  // With the flag set to true only the value under the empty key is written, without that key
  // around it: the result starts at "k" and "nan", and "Ship" is gone.
  GameParamsJob base{folder.path() / "Base.json", source, GameParamsFormat::Json, true, nullptr, sender};
  ASSERT_TRUE(export_game_params(base));
  EXPECT_EQ(python_check("import json, sys\nprint(json.load(open(sys.argv[1])) == {'k': [1, 2.5, None, True], "
                         "'nan': None})",
                         base.output),
            "True\n");

  GameParamsJob cbor{folder.path() / "GameParams.cbor", source, GameParamsFormat::Cbor, false, nullptr, sender};
  ASSERT_TRUE(export_game_params(cbor));
  // Needs the cbor2 module for Python. The entry "nan" is left out of the comparison, as a NaN is
  // not equal even to itself.
  EXPECT_EQ(python_check(R"(
import cbor2, math, sys
value = cbor2.loads(open(sys.argv[1], 'rb').read())
print(value['Ship'] == {'id': 7, 't': [1, 2]}, value['']['k'] == [1, 2.5, None, True])
)",
                         cbor.output),
            "True True\n");
  // Makes sure the loop below has entries to look at, since on an empty folder it would pass
  // without checking anything.
  EXPECT_TRUE(fs::directory_iterator(folder.path()) != fs::directory_iterator());
  for (const auto& entry : fs::directory_iterator(folder.path())) {
    const std::string name = entry.path().filename().string();
    EXPECT_FALSE(name.ends_with(".part") || name.ends_with(".tmp")) << "no temporary file is left: " << name;
  }
}

// The sample's parameters are one dictionary keyed by name, without a base entry under the empty key: "Base
// As JSON" says so and writes nothing, while the whole tree still exports.
TEST(GameParamsExport, BaseAsJsonOfASampleBuildWithoutABaseEntryWritesNothing) {
  quillhaven_i18n::set_current_locale("en");
  const auto vfs = dovuzeruro::data::build_game_vfs(qh_test_paths::sample_dir(), kSampleBuild, true);
  ASSERT_TRUE(vfs) << vfs.error().to_string();
  const auto source = vfs->join("content/GameParams.data");
  ASSERT_TRUE(source);
  krev_core::TempDir folder;
  auto [sender, receiver] = util::ui_channel::ui_channel<ExtractionMessage>();
  GameParamsJob base{folder.path() / "Base.json", *source, GameParamsFormat::Json, true, nullptr, sender};
  const auto exported = export_game_params(base);
  ASSERT_FALSE(exported);
  EXPECT_EQ(exported.error(), "Could not find base game params with empty key");
  EXPECT_FALSE(fs::exists(base.output));
  // The same source exported whole. Its success shows that the data can be read, so the failure
  // above comes from the missing entry alone.
  GameParamsJob whole{folder.path() / "GameParams.json", *source, GameParamsFormat::Json, false, nullptr, sender};
  ASSERT_TRUE(export_game_params(whole));
  const auto result = qh_test::run_program("/usr/bin/python3",
                                           {"-c",
                                            "import json, sys\n"
                                            "whole = json.load(open(sys.argv[1]))\n"
                                            "print('' in whole, len(whole) > 10)\n",
                                            whole.output.string()},
                                           {});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  // The first word confirms that the sample has no empty key, the second that the tree has more
  // than ten entries at the top level.
  EXPECT_EQ(result.out, "False True\n");

  // The toast says why in the user's language.
  quillhaven_i18n::set_current_locale("de");
  // The list is read straight after the call without waiting, so the toast must be in it by the
  // time export_game_params_thread returns.
  auto toasts = util::threads::make_shared_locked<std::vector<state::tab_state::Toast>>();
  export_game_params_thread(base, toasts);
  // Switched back before the checks, so that a failing check cannot leave later tests in the same
  // process running in German.
  quillhaven_i18n::set_current_locale("en");
  toasts->with([](std::vector<state::tab_state::Toast>& list) {
    // Inside the lambda, ASSERT returns from the lambda only. That is enough to keep list[0] from
    // being read on an empty list.
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].level, state::tab_state::Toast::Level::Error);
    EXPECT_NE(list[0].text.find("Basis-Spielparameter mit leerem Schl\u00fcssel nicht gefunden"), std::string::npos)
        << list[0].text;
  });
  EXPECT_FALSE(fs::exists(base.output));
}

// The tree is streamed to its file: a write refused halfway (the file size limit here, a full disk for a
// user) fails the job, and neither the output nor a part of it is left behind.
TEST(GameParamsExport, AWriteFailingHalfwayLeavesNoFile) {
  krev_core::TempDir folder;
  // 2000 values of 100 characters make 200000 bytes before keys and punctuation. That is well
  // beyond the limit of 32768, and it is also why the complete file must be larger than 200000
  // bytes in either format. The input itself is written before any limit applies.
  const auto source = params_source(write_game_params(folder.path(), "{'k%d' % i: 'x' * 100 for i in range(2000)}"));
  auto [sender, receiver] = util::ui_channel::ui_channel<ExtractionMessage>();
  for (const GameParamsFormat format : {GameParamsFormat::Json, GameParamsFormat::Cbor}) {
    GameParamsJob job{folder.path() / "GameParams.out", source, format, false, nullptr, sender};
    const auto outcome = with_file_size_limit(32 * 1024, [&] { return export_game_params(job); });

    ASSERT_FALSE(outcome);
    EXPECT_TRUE(outcome.error().starts_with("failed to write GameParams data")) << outcome.error();
    EXPECT_FALSE(fs::exists(job.output));
    for (const auto& entry : fs::directory_iterator(folder.path())) {
      EXPECT_FALSE(entry.path().filename().string().ends_with(".part")) << entry.path();
    }
    // Without the limit the same job writes the whole tree.
    ASSERT_TRUE(export_game_params(job));
    EXPECT_GT(fs::file_size(job.output), 200'000u);
    // Both formats use the same output name. Without the removal, the next round would find this
    // file where it expects none after the failed write.
    fs::remove(job.output);
  }
}

TEST(GameParamsExport, FailuresLeaveNoFileAndSayWhy) {
  quillhaven_i18n::set_current_locale("en");
  krev_core::TempDir folder;
  auto [sender, receiver] = util::ui_channel::ui_channel<ExtractionMessage>();
  // A list root is accepted: the base export writes its first element, so [{'a': 1}, 2] gives
  // {'a': 1} and the 2 is dropped.
  const auto list_root = params_source(write_game_params(folder.path(), "[{'a': 1}, 2]"));
  GameParamsJob from_list{folder.path() / "list.json", list_root, GameParamsFormat::Json, true, nullptr, sender};
  ASSERT_TRUE(export_game_params(from_list));
  EXPECT_EQ(python_check("import json, sys\nprint(json.load(open(sys.argv[1])))", from_list.output), "{'a': 1}\n");

  struct Case {
    std::string python;
    GameParamsFormat format;
    bool base_only;
    std::string message;
  };
  // The number 5 is neither a dictionary nor a list, so there is no place to look for a base
  // entry. The MinimalCbor case is refused although its tree is well formed, because that format
  // needs game parameters loaded for the build and this job has none.
  const Case cases[] = {
      {"5", GameParamsFormat::Json, true, "Unexpected GameParams root element type"},
      // A dictionary root without the empty key has no base entry to write.
      {"{'x': {'y': 1}}", GameParamsFormat::Json, true, "Could not find base game params with empty key"},
      {"{'': 1}", GameParamsFormat::MinimalCbor, false, "no game parameters are loaded for this build"},
  };
  for (const Case& c : cases) {
    const auto source = params_source(write_game_params(folder.path(), c.python));
    GameParamsJob job{folder.path() / "out.json", source, c.format, c.base_only, nullptr, sender};
    const auto outcome = export_game_params(job);
    ASSERT_FALSE(outcome) << c.python;
    EXPECT_EQ(outcome.error(), c.message);
    // list.json from the export above is still in the folder, so the check is for this job's
    // output alone.
    EXPECT_FALSE(fs::exists(job.output)) << c.python;
  }

  // Damaged data: the file is not created and the cause is told.
  std::vector<std::uint8_t> damaged(64, 0x5A);
  const VirtualPath broken =
      VirtualPath(std::make_shared<MemoryFs>(std::map<std::string, std::vector<std::uint8_t>>{{"g", damaged}}))
          .join("g")
          .value();
  GameParamsJob job{folder.path() / "damaged.json", broken, GameParamsFormat::Json, false, nullptr, sender};
  const auto outcome = export_game_params(job);
  ASSERT_FALSE(outcome);
  EXPECT_TRUE(outcome.error().starts_with("failed to deserialize GameParams")) << outcome.error();
  EXPECT_FALSE(fs::exists(job.output));

  // The toast of a failed job names the reason; the progress channel ends.
  auto [toast_sender, toast_receiver] = util::ui_channel::ui_channel<ExtractionMessage>();
  job.progress = std::move(toast_sender);
  auto toasts = util::threads::make_shared_locked<std::vector<state::tab_state::Toast>>();
  // Runs the damaged job a second time, now through the wrapper that turns the error into a toast
  // in place of returning it.
  export_game_params_thread(job, toasts);
  toasts->with([](std::vector<state::tab_state::Toast>& list) {
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].level, state::tab_state::Toast::Level::Error);
    EXPECT_NE(list[0].text.find("failed to deserialize GameParams"), std::string::npos);
  });
}

}  // namespace
