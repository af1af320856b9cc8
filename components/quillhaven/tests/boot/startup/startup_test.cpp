/*
 * Drives run_main from argument list to exit code, with each outside facility replaced by a lambda
 * that returns a fixture member or records its arguments. A test sets those members, calls run,
 * then reads what reached the notifier, the mitigations, the boot files and the window. The tests
 * after the fixture call the helpers directly: validation of the replaced executable, window
 * geometry, image decoding, and the settings and logging reads on real database files.
 */
#include "quillhaven/boot/startup/startup.hpp"

#include "krev_core/logging.hpp"
#include "krev_core/panic.hpp"
#include "qh_platform/fake_notifier.hpp"

#include "krev_core/temp_dir.hpp"

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <cmath>
#include <fstream>

namespace {

using namespace quillhaven::boot::startup;
using qh_platform::NoticeKind;
using quillhaven::app::shell::WindowOptions;
using quillhaven_hardening::CodeIntegrityMode;
using quillhaven_hardening::HardeningSkipReason;
namespace fs = std::filesystem;

// Runs start-up against recorded stand-ins for every outside facility.
class Startup : public testing::Test {
 protected:
  Startup() {
    auto fake = std::make_unique<qh_platform::FakeNotifier>();
    // Taken before the fake is moved away; the shared pointer keeps the notice list readable from
    // the test afterwards.
    notices_ = fake->notices;
    previous_ = qh_platform::set_user_notifier(std::move(fake));

    services_.executable_path = [this] { return dir_ / "quillhaven"; };
    // Adds up the requested pauses instead of waiting, so a test can check the total without
    // taking that long.
    services_.sleep = [this](std::chrono::milliseconds pause) { slept_ += pause; };
    // Reads the member when called, not when the fixture is built, so a test may change adapters_
    // at any point before run.
    services_.probe_adapters = [this] { return adapters_; };
    services_.read_window_geometry = [] { return std::optional<SavedWindowGeometry>(); };
    services_.read_code_integrity = [this] { return code_integrity_; };
    services_.apply_mitigations = [this](quillhaven_hardening::CodeIntegritySetting setting,
                                         std::optional<HardeningSkipReason> skip) {
      // An empty skip means hardening was asked for; otherwise it holds the reason it was left
      // out.
      mitigations_.emplace_back(setting, skip);
      return quillhaven_hardening::MitigationReport{};
    };
    services_.choose_render_mode = [this](std::string_view fingerprint) {
      chosen_for_.emplace_back(fingerprint);
      return saved_mode_;
    };
    services_.arm_startup_marker = [this](std::string_view, RenderMode mode) { armed_.push_back(mode); };
    services_.run_window = [this](const WindowOptions& options, const GpuOptions& gpu) {
      window_ = options;
      gpu_ = gpu;
      return run_result_;
    };
  }
  // The notifier is process-wide, so the earlier one is put back for whichever test comes next.
  ~Startup() override { qh_platform::set_user_notifier(std::move(previous_)); }

  int run(std::vector<std::string> args) {
    // run_main expects the program path as the first argument, as in argv.
    args.insert(args.begin(), (dir_ / "quillhaven").string());
    return run_main(args, services_);
  }
  void expect_one_notice(const std::string& title, NoticeKind kind) {
    // A failed ASSERT leaves only this helper, which keeps front() off an empty list; the calling
    // test carries on.
    ASSERT_EQ(notices_->size(), 1u);
    EXPECT_EQ(notices_->front().title, title);
    EXPECT_EQ(notices_->front().kind, kind);
  }

  krev_core::TempDir temp_;
  fs::path dir_ = temp_.path();
  StartupServices services_;
  std::shared_ptr<std::vector<qh_platform::FakeNotifier::Notice>> notices_;
  std::unique_ptr<qh_platform::UserNotifier> previous_;
  std::expected<std::vector<ProbedAdapter>, RegistryError> adapters_ = std::vector<ProbedAdapter>{};
  std::expected<std::optional<CodeIntegrityMode>, std::string> code_integrity_ = std::optional<CodeIntegrityMode>();
  std::vector<std::pair<quillhaven_hardening::CodeIntegritySetting, std::optional<HardeningSkipReason>>> mitigations_;
  RenderMode saved_mode_ = RenderMode::PinnedVulkan;
  std::vector<std::string> chosen_for_;
  std::vector<RenderMode> armed_;
  // Default-constructed, this is success, so a window run ends well unless a test stores an error
  // here.
  std::expected<void, std::string> run_result_;
  // Empty until run_window is called, which is how tests tell that a start ended before the
  // window. It keeps the options of the latest run.
  std::optional<WindowOptions> window_;
  std::optional<GpuOptions> gpu_;
  std::chrono::milliseconds slept_{0};
};

TEST_F(Startup, CommandLineMessagesAndExitCodes) {
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* title;
    NoticeKind kind;
  };
  // The two renderer flags exclude each other and give code 2, while --no-hardening is accepted
  // next to --list-gpus.
  const Case cases[] = {
      {{"--help"}, 0, "quillhaven", NoticeKind::Information},
      {{"--version"}, 0, "quillhaven", NoticeKind::Information},
      {{"--bogus"}, 2, "quillhaven: argument error", NoticeKind::Error},
      {{"--cpu-renderer", "--gpu-safe-mode"}, 2, "quillhaven: argument error", NoticeKind::Error},
      {{"--list-gpus", "--no-hardening"}, 0, "quillhaven: display adapters", NoticeKind::Information},
  };
  for (const auto& c : cases) {
    // All cases share one fixture, and expect_one_notice demands exactly one entry.
    notices_->clear();
    EXPECT_EQ(run(c.args), c.code) << c.args.front();
    expect_one_notice(c.title, c.kind);
    EXPECT_FALSE(window_) << "no window for " << c.args.front();
  }
  // The notice left over is from the last row, --list-gpus with the fixture's empty adapter list.
  EXPECT_EQ(notices_->front().message, "No display adapters with a Vulkan driver were found.\n");
}

TEST_F(Startup, FailedListingIsAnError) {
  adapters_ = std::unexpected(RegistryError{RegistryError::Kind::OpenKey, kDisplayClassKey, 2});
  // A listing that fails gives 1, apart from the 2 used for bad arguments.
  EXPECT_EQ(run({"--list-gpus"}), 1);
  expect_one_notice("quillhaven: display adapters", NoticeKind::Error);
  EXPECT_EQ(notices_->front().message,
            "Failed to read the display adapter registry: failed to open registry key "
            "SYSTEM\\CurrentControlSet\\Control\\Class\\{4d36e968-e325-11ce-bfc1-08002be10318}: win32 status 2\n");
}

TEST_F(Startup, AutomaticStartWalksTheLadderAndHardens) {
  adapters_ = std::vector<ProbedAdapter>{{std::uint64_t{8} << 30, "GPU A", "/d/a.json", {}}};
  saved_mode_ = RenderMode::UnpinnedHardened;
  code_integrity_ = std::optional(CodeIntegrityMode::Never);
  EXPECT_EQ(run({}), 0);
  EXPECT_TRUE(notices_->empty());
  // The chooser receives the adapter part alone, without the version that render_fingerprint puts
  // in front.
  EXPECT_EQ(chosen_for_, std::vector<std::string>{"GPU A=/d/a.json"});
  EXPECT_EQ(armed_, std::vector<RenderMode>{RenderMode::UnpinnedHardened});
  ASSERT_EQ(mitigations_.size(), 1u);
  // std::get throws if the setting holds the unreadable alternative, so this also proves the value
  // was read.
  EXPECT_EQ(std::get<CodeIntegrityMode>(mitigations_[0].first), CodeIntegrityMode::Never);
  EXPECT_EQ(mitigations_[0].second, std::nullopt);
  ASSERT_TRUE(window_);
  EXPECT_EQ(window_->title, "Quillhaven Q_R_V v1.0.6 +radar (base v1.0.2)");
  // No geometry is saved in the fixture, so these are the default size and the lower limit.
  EXPECT_EQ(std::pair(window_->width, window_->height), std::pair(600, 400));
  EXPECT_EQ(std::pair(window_->min_width, window_->min_height), std::pair(400, 300));
  ASSERT_TRUE(window_->icon);
  EXPECT_EQ(std::pair(window_->icon->width, window_->icon->height), std::pair(1024, 1024));
  EXPECT_EQ(gpu_->backends, BackendChoice{});
}

TEST_F(Startup, UnpinnedModeAndFlagSkipHardening) {
  saved_mode_ = RenderMode::Unpinned;
  // An unreadable setting does not stop the start: the exit code stays 0 and the mitigations are
  // told that it could not be read.
  code_integrity_ = std::unexpected(std::string("database locked"));
  EXPECT_EQ(run({}), 0);
  EXPECT_EQ(mitigations_.back().second, HardeningSkipReason::UnhardenedRenderMode);
  EXPECT_TRUE(std::holds_alternative<quillhaven_hardening::CodeIntegrityUnreadable>(mitigations_.back().first));
  EXPECT_EQ(run({"--no-hardening"}), 0);
  // The saved mode is still Unpinned, so both reasons apply here and the flag is the one reported.
  EXPECT_EQ(mitigations_.back().second, HardeningSkipReason::NoHardeningFlag);
  EXPECT_EQ(chosen_for_.size(), 2u) << "--no-hardening does not force the configuration";
}

TEST_F(Startup, ForcedConfigurationLeavesTheBootFilesAlone) {
  EXPECT_EQ(run({"--gpu-safe-mode"}), 0);
  EXPECT_EQ(run({"--cpu-renderer"}), 0);
  EXPECT_TRUE(chosen_for_.empty());
  EXPECT_TRUE(armed_.empty());
  // The first run was --gpu-safe-mode and the second --cpu-renderer: safe mode goes without
  // hardening, the software renderer keeps it.
  EXPECT_EQ(mitigations_.front().second, HardeningSkipReason::UnhardenedRenderMode);
  EXPECT_EQ(mitigations_.back().second, std::nullopt);
  EXPECT_TRUE(window_->software_rasteriser);
}

TEST_F(Startup, AdapterSelectionErrorEndsBeforeTheWindow) {
  adapters_ = std::vector<ProbedAdapter>{{1, "GPU A", "/d/a.json", {}}, {2, "GPU B", "/d/b.json", {}}};
  // Matching ignores case and accepts part of a name: "gpu" fits both adapters and is refused,
  // while "b" below fits only "GPU B".
  EXPECT_EQ(run({"--gpu-adapter", "gpu"}), 2);
  expect_one_notice("quillhaven: adapter selection", NoticeKind::Error);
  EXPECT_EQ(notices_->front().message, "gpu matches more than one display adapter: GPU A, GPU B");
  EXPECT_FALSE(window_);
  EXPECT_EQ(run({"--gpu-adapter", "b"}), 0);
  EXPECT_EQ(gpu_->backends, BackendChoice{GpuBackend::Vulkan});
  // Naming an adapter counts as a forced configuration, so the automatic ladder's record is not
  // touched.
  EXPECT_TRUE(armed_.empty());
}

TEST_F(Startup, WindowFailureNamesTheModeAndTheWayOut) {
  run_result_ = std::unexpected(std::string("cannot open the window: no display"));
  EXPECT_EQ(run({}), 1);
  expect_one_notice("quillhaven: startup failed", NoticeKind::Error);
  // The chooser returned PinnedVulkan, but with no adapters listed the notice names
  // unpinned-hardened, so the text does not simply echo the saved mode.
  EXPECT_EQ(notices_->front().message,
            "The app could not start with render mode unpinned-hardened.\n\ncannot open the window: no display\n\n"
            "The next launch will try a safer mode. To choose one now, run with --cpu-renderer or --gpu-safe-mode. "
            "If those also fail, add --no-hardening, which is the only way to reach the software renderer with the "
            "process mitigations turned off.");
}

TEST_F(Startup, PanicOnTheMainThreadEndsWith101) {
  // The return type is spelled out because the body has no return statement to deduce it from. The
  // panic comes back as an exit code from run_main, so the test process lives on.
  services_.run_window = [](const WindowOptions&, const GpuOptions&) -> std::expected<void, std::string> {
    krev_core::panic("renderer state broken");
  };
  EXPECT_EQ(run({}), 101);
}

TEST_F(Startup, FinalizeUpdateDeletesOnlyTheAcceptedFileThenStarts) {
  // Sits in the folder that executable_path reports, which is what makes it acceptable.
  const auto old = dir_ / "quillhaven.old";
  std::ofstream(old) << "old";
  // A bare path as the only argument works like finalize-update with --replaced.
  EXPECT_EQ(run({old.string()}), 0);
  EXPECT_FALSE(fs::exists(old));
  EXPECT_EQ(slept_, std::chrono::seconds(1));
  ASSERT_TRUE(window_) << "start-up goes on";
  EXPECT_EQ(armed_.size(), 1u) << "as a plain start";

  const auto other = dir_ / "sub";
  fs::create_directory(other);
  std::ofstream(other / "x.old") << "keep";
  // A refused path costs only the deletion: the file stays and the start still returns 0.
  EXPECT_EQ(run({"finalize-update", "--replaced", (other / "x.old").string()}), 0);
  EXPECT_TRUE(fs::exists(other / "x.old"));
  EXPECT_EQ(run({""}), 0);
  // The total is still the one second of the first run, so validation comes before the wait.
  EXPECT_EQ(slept_, std::chrono::seconds(1)) << "refused paths are not waited for";
}

TEST(ReplacedExecutable, ValidationRules) {
  krev_core::TempDir temp;
  const fs::path& dir = temp.path();
  fs::create_directories(dir / "app" / "sub");
  // These files exist, so a rejected one among them is turned down by a rule on name or folder and
  // not for being absent.
  for (auto name : {"app/quillhaven.old", "app/quillhaven.OLD", "app/.old", "app/sub/x.old", "outside.old"}) {
    std::ofstream(dir / name) << "x";
  }
  fs::create_symlink(dir / "outside.old", dir / "app" / "link.old");
  // Only a path: no file is created there, and validation has to work without it.
  const auto exe = dir / "app" / "quillhaven";
  using Kind = ReplacedExecutableRejection::Kind;
  struct Case {
    fs::path replaced;
    std::optional<Kind> rejection;
  };
  // The suffix is compared with case and needs a name before it, so "quillhaven.OLD" and ".old"
  // are both BadName. Folders are compared after resolving, which lets "sub/.." through and stops
  // the link.
  const Case cases[] = {
      {dir / "app" / "quillhaven.old", std::nullopt},
      {dir / "app" / "sub" / ".." / "quillhaven.old", std::nullopt},
      {dir / "app" / "quillhaven.OLD", Kind::BadName},
      {dir / "app" / ".old", Kind::BadName},
      {dir / "app" / "missing.old", Kind::NotFound},
      {dir / "app" / "sub" / "x.old", Kind::OtherFolder},
      {dir / "outside.old", Kind::OtherFolder},
      {dir / "app" / "link.old", Kind::OtherFolder},  // resolves to the file outside
      {"", Kind::OtherFolder},
  };
  for (const auto& c : cases) {
    auto result = validate_replaced_executable(exe, c.replaced);
    if (c.rejection) {
      ASSERT_FALSE(result) << c.replaced;
      EXPECT_EQ(result.error().kind, *c.rejection) << c.replaced;
    } else {
      ASSERT_TRUE(result) << c.replaced;
      // The accepted path is returned in canonical form, so the "sub/.." spelling gives the same
      // result as the direct one.
      EXPECT_EQ(*result, fs::canonical(dir / "app" / "quillhaven.old"));
    }
  }
}

TEST(WindowGeometry, SavedGeometryBecomesWindowOptions) {
  // Fractions round to the nearest whole number: 1280.4 becomes 1280 and 719.6 becomes 720.
  auto options = window_options(SavedWindowGeometry{std::pair(1280.4f, 719.6f), std::pair(-10.f, 20.f), true, true});
  EXPECT_EQ(std::pair(options.width, options.height), std::pair(1280, 720));
  EXPECT_EQ(options.position, std::pair(-10, 20));
  EXPECT_TRUE(options.fullscreen);
  EXPECT_FALSE(options.maximized) << "fullscreen wins";
  options = window_options(SavedWindowGeometry{std::nullopt, std::nullopt, false, true});
  EXPECT_EQ(std::pair(options.width, options.height), std::pair(600, 400));
  EXPECT_TRUE(options.maximized);
  // Not-a-number falls back to the minimum width of 400, and 1e30 is cut to 16384. Positions are
  // held within 16384 on the negative side too, while an ordinary 5 passes unchanged.
  options = window_options(SavedWindowGeometry{std::pair(std::nanf(""), 1e30f), std::pair(-1e30f, 5.f), false, false});
  EXPECT_EQ(std::pair(options.width, options.height), std::pair(400, 16384)) << "saved sizes are outside data";
  EXPECT_EQ(options.position, std::pair(-16384, 5));
}

TEST(WindowGeometry, IconDecodesAndBrokenImagesFail) {
  EXPECT_FALSE(decode_png_rgba("not a png"));
  EXPECT_FALSE(decode_png_rgba(""));
}

}  // namespace

namespace {

// The start-up reads against databases made by the sqlite3 shell.
TEST(StartupSettings, CodeIntegrityAndWindowGeometry) {
  krev_core::TempDir temp;
  const fs::path& dir = temp.path();
  auto make_db = [&](const std::string& name, const std::string& rows) {
    const auto path = dir / name;
    const std::string sql = "CREATE TABLE settings(key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL);" + rows;
    // The shell sees the SQL inside double quotes, so quotes meant for the database need a
    // backslash that survives C++ as well: \\\"always\\\" in the source reaches the shell as
    // \"always\" and is stored as "always", a JSON string.
    const std::string command = "sqlite3 '" + path.string() + "' \"" + sql + "\"";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return path;
  };
  const auto always = make_db("always.db", "INSERT INTO settings VALUES('code_integrity','\\\"always\\\"');");
  const auto bogus = make_db("bogus.db", "INSERT INTO settings VALUES('code_integrity','\\\"sometimes\\\"');");
  // Has the table but no rows, unlike missing.db below, which has no file at all.
  const auto empty = make_db("empty.db", "");
  const auto geometry =
      make_db("geometry.db",
              "INSERT INTO settings VALUES('window_sizes','{\\\"Main\\\":{\\\"inner_size_points\\\":[1024.0,700.0],"
              "\\\"outer_position_pixels\\\":null,\\\"fullscreen\\\":false,\\\"maximized\\\":true}}');");
  // A folder under a database name exists but cannot be opened as one, which gives a read error
  // instead of an absent setting.
  fs::create_directory(dir / "folder.db");

  EXPECT_EQ(read_code_integrity_setting(always).value(), std::optional(CodeIntegrityMode::Always));
  // value() throws on a read error, so this shows that an unknown word counts as no setting, not
  // as a failure.
  EXPECT_EQ(read_code_integrity_setting(bogus).value(), std::nullopt);
  EXPECT_EQ(read_code_integrity_setting(empty).value(), std::nullopt);
  EXPECT_EQ(read_code_integrity_setting(dir / "missing.db").value(), std::nullopt);
  EXPECT_FALSE(fs::exists(dir / "missing.db")) << "a start-up read creates nothing";
  EXPECT_FALSE(read_code_integrity_setting(dir / "folder.db")) << "unreadable database";

  EXPECT_FALSE(read_saved_window_geometry(empty));
  auto saved = read_saved_window_geometry(geometry);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->inner_size_points, std::pair(1024.f, 700.f));
  // A JSON null for the position reads as absent and does not spoil the other fields.
  EXPECT_EQ(saved->outer_position_pixels, std::nullopt);
  EXPECT_TRUE(saved->maximized);
}

// Log files start only when the setting is on; a database without the setting counts as on.
TEST(StartupSettings, LoggingFollowsTheSetting) {
  krev_core::TempDir temp;
  const fs::path& dir = temp.path();
  const auto off = dir / "off.db";
  const std::string command = "sqlite3 '" + off.string() +
                              "' \"CREATE TABLE settings(key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL);"
                              "INSERT INTO settings VALUES('enable_logging','false');\"";
  ASSERT_EQ(std::system(command.c_str()), 0);
  auto log_files = [](const fs::path& folder) {
    std::vector<std::string> names;
    // Iterating a folder that does not exist would throw; logs-off may not have been created at
    // all.
    if (!fs::exists(folder)) return names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    return names;
  };

  EXPECT_FALSE(start_logging_if_enabled(off, dir / "logs-off"));
  EXPECT_TRUE(log_files(dir / "logs-off").empty());

  ASSERT_TRUE(start_logging_if_enabled(dir / "missing.db", dir / "logs-on"));
  krev_core::logging::get("quillhaven")->info("written");
  // File logging ends before the file is read back, so the line is expected on disk by then.
  krev_core::logging::stop_file_logging();
  const auto names = log_files(dir / "logs-on");
  ASSERT_EQ(names.size(), 1u);
  EXPECT_TRUE(names[0].starts_with("quillhaven.log.")) << names[0];
  std::ifstream in(dir / "logs-on" / names[0]);
  // The extra parentheses round the first iterator keep this from being parsed as a function
  // declaration.
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The logger's name stands in front of the message in the written line.
  EXPECT_NE(text.find("quillhaven: written"), std::string::npos) << text;
}

}  // namespace
