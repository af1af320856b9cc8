// Runs the real quillhaven executable without a display: every early exit, and starts that fail and
// walk the render-mode ladder.

#include "../../support/cmake_versions.hpp"
#include "../../support/run_program.hpp"

#include "krev_core/temp_dir.hpp"
#include "quillhaven/boot/startup/adapters.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>
#include "qh_test_paths/paths.hpp"

namespace {

namespace fs = std::filesystem;
using qh_test::run_program;

const std::string kExecutable = (qh_test_paths::binary_dir() / "components/quillhaven/quillhaven").string();
// Ordered from the first mode tried to the last resort; an index into this array is used below as
// the rung.
const std::array<std::string, 6> kLadder = {"pinned-vulkan",     "pinned-dx12", "pinned-vulkan-alternate",
                                            "unpinned-hardened", "unpinned",    "cpu-renderer"};

// What --list-gpus must print on this machine.
const std::string kAdapterList = [] {
  // The probe runs in the test process on the same machine, so the expected text follows the real
  // hardware. If it fails, the placeholder stands in for the list and the comparisons with the
  // program's output are expected to fail.
  auto adapters = quillhaven::boot::startup::probe_display_adapters();
  return adapters ? quillhaven::boot::startup::format_adapter_list(*adapters) : std::string("(probe failed)");
}();

// Each test gets its own APPDATA folder. Boot files therefore carry over between the runs of one
// test, which the ladder test relies on, but not from one test to the next.
class Executable : public testing::Test {
 protected:
  // No display and no terminal: notices are written as they are, with no title.
  qh_test::ProgramResult run(const std::vector<std::string>& args) {
    // In a sanitizer build a leak report would change the exit code and add to stderr, both of
    // which are compared here, so leak detection is turned off.
    return run_program(kExecutable, args,
                       {{"APPDATA", root_.string()}, {"PATH", "/usr/bin:/bin"}, {"ASAN_OPTIONS", "detect_leaks=0"}});
  }
  std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  krev_core::TempDir temp_;
  fs::path root_ = temp_.path();
  fs::path data_ = root_ / "Quillhaven" / "data";
};

TEST_F(Executable, EarlyExitsWithTheirTextsAndCodes) {
  struct Case {
    std::vector<std::string> args;
    int code;
    bool on_stdout;
    std::string starts_with;
  };
  // Requested information goes to stdout with code 0, and wrong usage or an unknown adapter goes
  // to stderr with code 2. Only the start of the text is compared; the listing is compared in full
  // further down.
  const Case cases[] = {
      {{"--version"}, 0, true, "quillhaven 1.0.2\n"},
      {{"-h"}, 0, true, "Usage: "},
      {{"help"}, 0, true, "Usage: "},
      {{"--cpu-renderer", "--gpu-safe-mode"}, 2, false, "error: "},
      {{"--gpu-adapter"}, 2, false, "error: "},
      {{"a", "b"}, 2, false, "error: "},
      {{"finalize-update"}, 2, false, "error: "},
      {{"--no-hardening", "--list-gpus"}, 0, true, kAdapterList},
      {{"--gpu-adapter", "no adapter has this name"},
       2,
       false,
       "no display adapter matches no adapter has this name. Available: "},
  };
  for (const auto& c : cases) {
    auto result = run(c.args);
    EXPECT_EQ(result.exit_code, c.code) << c.args.front() << "\n" << result.err;
    const std::string& text = c.on_stdout ? result.out : result.err;
    EXPECT_TRUE(text.starts_with(c.starts_with)) << c.args.front() << ": " << text;
  }
  const auto versions = qh_test::cmake_versions();
  // Makes sure a version was really found, since the next comparison is built from it.
  ASSERT_FALSE(versions.program.empty());
  EXPECT_EQ(run({"--version"}).out, "quillhaven " + versions.program + "\n") << "the project's version";
  EXPECT_FALSE(fs::exists(data_ / "render_mode.txt")) << "early exits touch no boot file";
  // Exactly the list, so that a script can read it.
  const auto listing = run({"--list-gpus"});
  EXPECT_EQ(listing.out, kAdapterList);
  EXPECT_EQ(listing.err, "");
  EXPECT_NE(run({"--help"}).out.find("--gpu-adapter NAME"), std::string::npos);
}

// Starts the program four times on the same data folder. Each start fails for lack of a display,
// and the files it leaves tell the next one to move down. Rungs may be skipped, depending on the
// adapters of the machine, but the fourth start must have arrived at cpu-renderer.
TEST_F(Executable, FailedStartsWalkDownTheLadder) {
  std::size_t last = 0;
  for (int start = 0; start < 4; ++start) {
    auto result = run({});
    ASSERT_EQ(result.exit_code, 1) << result.err;
    // The mode is the first line of the record. Without a line break, substr takes the whole text.
    const std::string record = read(data_ / "render_mode.txt");
    const std::string mode = record.substr(0, record.find('\n'));
    EXPECT_EQ(read(data_ / "render_boot.marker"), mode) << "the marker stays after a failed start";
    EXPECT_NE(result.err.find("The app could not start with render mode " + mode + "."), std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("The next launch will try a safer mode."), std::string::npos);
    // An unknown mode makes find return the end, which gives rung 6. The assertion then stops the
    // test before that value could be used as an index into kLadder.
    const std::size_t rung = std::find(kLadder.begin(), kLadder.end(), mode) - kLadder.begin();
    ASSERT_LT(rung, kLadder.size()) << record;
    // Each rung must be lower than the one before, except that the last may repeat: rungs 3, 4, 5,
    // 5 pass, while 3, 3 does not.
    if (start > 0) {
      EXPECT_TRUE(rung > last || rung == kLadder.size() - 1) << "start " << start << ": " << mode;
    }
    last = rung;
  }
  EXPECT_EQ(kLadder[last], "cpu-renderer");
}

TEST_F(Executable, ForcedModeLeavesTheBootFilesAlone) {
  // A mode forced by an option is neither recorded nor marked, so a failed forced start has no
  // influence on the next normal one.
  auto result = run({"--gpu-safe-mode"});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_NE(result.err.find("render mode unpinned."), std::string::npos) << result.err;
  EXPECT_FALSE(fs::exists(data_ / "render_mode.txt"));
  EXPECT_FALSE(fs::exists(data_ / "render_boot.marker"));
}

TEST_F(Executable, FinalizeUpdateDeletesOnlyBesideTheExecutable) {
  // The process id keeps test runs that share the build folder from using the same file name.
  const auto beside = fs::path(kExecutable).parent_path() / ("qh-test-" + std::to_string(::getpid()) + ".old");
  // This name looks like a genuine replaced binary, so the folder is what must decide against
  // deleting it.
  const auto outside = root_ / "quillhaven.old";
  std::ofstream(beside) << "old";
  std::ofstream(outside) << "old";
  // Both runs exit with 1 because the start fails afterwards either way. Only the presence of the
  // files shows whether the deletion was refused or done.
  EXPECT_EQ(run({outside.string()}).exit_code, 1) << "refused, then the start goes on (and fails without display)";
  EXPECT_TRUE(fs::exists(outside));
  EXPECT_EQ(run({beside.string()}).exit_code, 1);
  EXPECT_FALSE(fs::exists(beside));
  // Cleans up the build folder if the program did not delete the file; removing a file that is
  // already gone is not an error.
  fs::remove(beside);
}

}  // namespace
