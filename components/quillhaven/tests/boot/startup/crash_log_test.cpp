/*
 * Lets child processes crash under the installed panic hook and then reads the log they leave
 * behind. Each death test points APPDATA at a temporary folder, or clears the variables, inside
 * the child, installs the hook there and panics. Environment, hook and render mode therefore never
 * reach the parent, and the log file is what carries the result across. Together the tests cover
 * which thread writes the log, which sections it has and where it is put.
 */
#include "quillhaven/boot/startup/crash_log.hpp"
#include "quillhaven/boot/startup/render_mode.hpp"
#include "quillhaven_hardening/mitigations.hpp"

#include "krev_core/temp_dir.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

using namespace quillhaven::boot::startup;
namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so a missing log shows up as a failed
// text check. Binary mode keeps the line endings as written.
std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

[[noreturn]] void throw_runtime_error() { throw std::runtime_error("no such ship"); }
// The exception leaves a noexcept function, as it would leave main: straight to std::terminate.
void escape_to_terminate() noexcept { throw_runtime_error(); }

// GoogleTest runs suites whose names end in DeathTest before the others, so that children are
// started before other tests may have created threads.
class CrashLogDeathTest : public testing::Test {
 protected:
  CrashLogDeathTest() { fs::create_directories(data_); }
  // The declaration order matters: root_ is initialised from temp_ and data_ from root_. The
  // constructor body then creates the folder once all three exist.
  krev_core::TempDir temp_;
  fs::path root_ = temp_.path();
  fs::path data_ = root_ / "Quillhaven" / "data";
};

TEST_F(CrashLogDeathTest, MainThreadPanicWritesEveryKnownSection) {
  // Longer than the new log, so if the file were overwritten without being truncated, the tail of
  // this text would remain and the check for "older crash" would fail.
  std::ofstream(data_ / kPanicLogFile) << "an older crash that is much longer than the new one will be";
  EXPECT_EXIT(
      {
        ::setenv("APPDATA", root_.c_str(), 1);
        install_panic_hook(std::this_thread::get_id());
        set_active_render_mode(RenderMode::UnpinnedHardened);
        qh_platform::FakeProcessHardening process;
        quillhaven_hardening::apply_process_mitigations(quillhaven_hardening::CodeIntegrityMode::Never, std::nullopt,
                                                        process, nullptr);
        try {
          // The hook has written the log by the time panic throws. Exit code 101 is set in the
          // catch alone, so it also proves that the panic arrived as an exception.
          krev_core::panic("boom");
        } catch (const krev_core::Panic&) {
          std::_Exit(101);
        }
      },
      testing::ExitedWithCode(101), "");
  const std::string log = read(data_ / kPanicLogFile);
  // The reported location is that of the panic call in this file, not a place inside the panic
  // code.
  EXPECT_TRUE(log.starts_with("panicked at " + std::string(__FILE__) + ":")) << log;
  EXPECT_NE(log.find(":\nboom\nBacktrace:\n   0: "), std::string::npos) << log;
  // The render mode and the mitigation report appear because the child set both before it
  // panicked.
  EXPECT_TRUE(
      log.ends_with("\n\nRender mode: unpinned-hardened\nProcess mitigations:\n"
                    "  extension point disable: applied\n  image load restrictions: applied\n"
                    "  code integrity guard: skipped (turned off in settings)\n"))
      << log;
  EXPECT_EQ(log.find("older crash"), std::string::npos);
}

// Neither a render mode nor mitigations are set here, so both sections must be absent. The second
// installation passes a default thread id, which matches no running thread; had it replaced the
// first, the main thread would no longer be recognised and no log would appear.
TEST_F(CrashLogDeathTest, EarlyPanicWithoutMessageHasOnlyTextAndBacktrace) {
  EXPECT_EXIT(
      {
        ::setenv("APPDATA", root_.c_str(), 1);
        install_panic_hook(std::this_thread::get_id());
        install_panic_hook(std::thread::id());  // a second installation changes nothing
        try {
          krev_core::panic(std::nullopt);
        } catch (const krev_core::Panic&) {
          std::_Exit(0);
        }
      },
      testing::ExitedWithCode(0), "");
  const std::string log = read(data_ / kPanicLogFile);
  const auto first_line = log.substr(0, log.find('\n'));
  EXPECT_EQ(first_line.find("boom"), std::string::npos);
  EXPECT_NE(log.find("\nBacktrace:\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("Render mode"), std::string::npos);
  EXPECT_EQ(log.find("Process mitigations"), std::string::npos);
}

TEST_F(CrashLogDeathTest, UncaughtExceptionOnTheMainThreadIsLoggedToo) {
  // The exception never reaches a handler, so the log depends on route_terminate_to_panic_hook
  // having been called before the escape.
  EXPECT_DEATH(
      {
        ::setenv("APPDATA", root_.c_str(), 1);
        install_panic_hook(std::this_thread::get_id());
        krev_core::route_terminate_to_panic_hook();
        escape_to_terminate();
      },
      "");
  EXPECT_NE(read(data_ / kPanicLogFile).find(":\nuncaught exception: no such ship\nBacktrace:\n"), std::string::npos)
      << read(data_ / kPanicLogFile);
}

TEST_F(CrashLogDeathTest, OtherThreadsGoToThePreviousHookOnly) {
  // A marker that any write to the log would destroy; it is compared again at the end.
  std::ofstream(data_ / kPanicLogFile) << "kept";
  EXPECT_EXIT(
      {
        ::setenv("APPDATA", root_.c_str(), 1);
        install_panic_hook(std::this_thread::get_id());
        std::thread worker([] {
          // The panic has to be caught inside the worker, since an exception leaving a thread
          // function would end the process through std::terminate. The expected output pattern is
          // matched against the child's stderr, where the previous hook reports.
          try {
            krev_core::panic("worker broke");
          } catch (const krev_core::Panic&) {
          }
        });
        worker.join();
        std::_Exit(0);
      },
      testing::ExitedWithCode(0), "panicked at .*:\nworker broke");
  EXPECT_EQ(read(data_ / kPanicLogFile), "kept");
}

TEST_F(CrashLogDeathTest, WithoutDataFolderTheLogGoesToTheWorkingFolder) {
  // With all three variables gone there is no data folder to derive, so the child first moves to
  // root_ to keep the log inside the temporary folder. Exit code 2 marks a failed chdir.
  EXPECT_EXIT(
      {
        ::unsetenv("APPDATA");
        ::unsetenv("XDG_DATA_HOME");
        ::unsetenv("HOME");
        if (::chdir(root_.c_str()) != 0) std::_Exit(2);
        install_panic_hook(std::this_thread::get_id());
        try {
          krev_core::panic("here");
        } catch (const krev_core::Panic&) {
          std::_Exit(0);
        }
      },
      testing::ExitedWithCode(0), "");
  EXPECT_NE(read(root_ / kPanicLogFile).find("here"), std::string::npos);
}

}  // namespace
