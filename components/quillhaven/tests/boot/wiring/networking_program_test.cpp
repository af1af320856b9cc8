// The program's networking thread on the sample installation: the start-up tasks start it with the constants
// service pointed at the source host's stand-in, and the frames take in the latest constants, stored for the
// loaded build with their commit, and the build whose constants did not fit is rebuilt with them; a release
// check sent to the thread reaches the frames as its one result.

#include "../../support/sample_app.hpp"
#include "krev_data_mgr/constants/repo.hpp"
#include "qh_test_http/python_server.hpp"
#include "qh_test_paths/paths.hpp"
#include "quillhaven/boot/construction/startup_tasks.hpp"
#include "quillhaven/data/versioned_constants/reconcile.hpp"
#include "quillhaven/state/tab_state/services.hpp"
#include "quillhaven/task/networking/networking.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <shared_mutex>
#include <sstream>

namespace {

namespace fs = std::filesystem;
namespace constants = krev_data_mgr::constants;

// The stream state is not checked, so a file that cannot be opened reads as an empty string.
// Binary mode leaves the bytes as stored, which the exact comparison of two files relies on.
std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs the sample app against a temporary data folder, with the newest build of the manifest
// holding the oldest build's constants. The environment variable and the REST client belong to the
// whole process, so both are saved in SetUp and put back in TearDown.
class NetworkingProgram : public qh_test::SampleApp {
 protected:
  void SetUp() override {
    if (const char* home = std::getenv("XDG_DATA_HOME")) previous_home_ = home;
    // The application-data folder of this run only.
    ::setenv("XDG_DATA_HOME", data_.path().c_str(), 1);
    // copy_file does not create parent folders, so they have to exist before the constants are
    // copied in below.
    fs::create_directories(data_.path() / "Quillhaven" / "data");
    // The installed build starts with an older build's constants, which do not fit it.
    const auto manifest = nlohmann::json::parse(read_text(repo_ / "manifest.json"));
    // Starts at the largest value so that the first entry replaces it, as build_ starts at 0 for
    // the maximum. Entries named 100 and 200 would give oldest 100 and build_ 200. A name that is
    // not a number makes std::stoul throw.
    std::uint32_t oldest = UINT32_MAX;
    for (const auto& [name, entry] : manifest.items()) {
      const auto build = static_cast<std::uint32_t>(std::stoul(name));
      build_ = std::max(build_, build);
      oldest = std::min(oldest, build);
    }
    // The oldest document goes in under the newest build's file name. This comes before
    // SampleApp::SetUp because the app has its build loaded when a test body begins, and
    // mismatch() is asked there at once.
    fs::copy_file(repo_ / "data" / "versions" / (std::to_string(oldest) + ".json"), stored_file());
    previous_client_ = constants::RestApiClients::current();
    SampleApp::SetUp();
  }
  void TearDown() override {
    // The app goes down first, so that nothing of it still runs while the client and the
    // environment change underneath.
    SampleApp::TearDown();
    constants::RestApiClients::install(previous_client_);
    // An unset variable and an empty one are different states: the optional stays empty just when
    // the variable was unset, and it is then removed again.
    if (previous_home_) {
      ::setenv("XDG_DATA_HOME", previous_home_->c_str(), 1);
    } else {
      ::unsetenv("XDG_DATA_HOME");
    }
  }

  // Depends on build_, so it is meaningful once SetUp has read the manifest. Build 8123456 gives
  // Quillhaven/data/constants_8123456.json.
  fs::path stored_file() const {
    return data_.path() / "Quillhaven" / "data" / ("constants_" + std::to_string(build_) + ".json");
  }
  // Answers false when there is no current build as well as when the constants fit, so a test that
  // waits for false has to see true first.
  bool mismatch() const {
    auto data = quillhaven::data::versioned_constants::current_build_data(*app->state);
    if (!data) return false;
    std::shared_lock lock((*data)->lock);
    return (*data)->data.constants_mismatch;
  }

  fs::path repo_ = qh_test_paths::sample_dir() / "repos" / "constants";
  std::uint32_t build_ = 0;
  krev_core::TempDir data_;
  std::optional<std::string> previous_home_;
  constants::RestApiClientHandle previous_client_;
};

// Follows one update from the server to the loaded build: the commit shows up in the settings, the
// stored file changes, and then the mismatch flag clears.
TEST_F(NetworkingProgram, LatestConstantsArriveAreStoredWithTheirCommitAndRebuildTheBuild) {
  const fs::path& repo = repo_;
  ASSERT_TRUE(mismatch()) << "the older build's constants were taken as fitting";
  qh_test::PythonServer server(qh_test_paths::source_dir() / "tools" / "test-support" / "github_server.py",
                               {"--root", repo.string(), "--owner", "krev-data"});
  // The last entry of commits.json is taken as the latest commit, the one the settings are
  // expected to name in the end.
  const auto commit = nlohmann::json::parse(read_text(repo / "commits.json")).back()["sha"].get<std::string>();

  // The program's own start of the thread, with the constants service's address set as a user would.
  {
    // The guard lives in its own block so that the settings are released before the start-up tasks
    // and stored_commit() read them.
    auto write = app->state->settings->write();
    app->state->settings->value().settings.constants_api_url = "http://127.0.0.1:" + std::to_string(server.port());
  }
  // Just the networking port is taken from the host's set; the other ports keep their
  // default-constructed state.
  quillhaven::boot::construction::StartupTaskPorts ports;
  ports.start_networking_thread = quillhaven::boot::construction::StartupTaskPorts::host().start_networking_thread;
  quillhaven::boot::construction::run_startup_tasks(*app, ports);
  EXPECT_TRUE(frames_until([] { return qh_test::thread_running("networking"); }));

  // The guard is not used by name, but it has to live until the value has been copied out.
  auto stored_commit = [&] {
    auto read = app->state->settings->read();
    return app->state->settings->value().settings.constants_file_commit;
  };
  // The commit in the settings is the signal that the update was taken in; comparing the stored
  // file earlier could still meet the old constants.
  ASSERT_TRUE(frames_until([&] { return stored_commit() == commit; }));
  ASSERT_EQ(app->state->current_build, build_);
  EXPECT_EQ(read_text(stored_file()), read_text(repo / "data" / "latest.json"));
  // Waited for separately, as the rebuild may finish some frames after the commit is stored.
  EXPECT_TRUE(frames_until([&] { return !mismatch(); })) << "the build was not rebuilt with the constants";
}

// Sends two checks through the same thread, one with a release to find and one without, and
// expects a single toast for each.
TEST_F(NetworkingProgram, AReleaseCheckSentToTheThreadIsAnsweredInTheFrames) {
  qh_test::PythonServer constants_api(qh_test_paths::source_dir() / "tools" / "test-support" / "github_server.py",
                                      {"--root", repo_.string(), "--owner", "krev-data"});
  krev_core::TempDir releases;
  // The program's own repository, at the release API address of the settings.
  qh_test::PythonServer release_api(
      qh_test_paths::source_dir() / "tools" / "test-support" / "github_server.py",
      {"--root", releases.path().string(), "--owner", std::string(quillhaven::data::network::DEFAULT_RELEASE_OWNER),
       "--repo", std::string(quillhaven::data::network::DEFAULT_RELEASE_REPOSITORY)});
  // Written after the server has started, and deleted again further down, so the answer follows
  // what the folder holds at the time of the check. The tag must not be newer than the running
  // program, or the first toast would be a different one.
  std::ofstream(releases.path() / "release.json") << R"({"tag_name":"v1.0.2","assets":[]})";
  {
    auto write = app->state->settings->write();
    auto& settings = app->state->settings->value().settings;
    settings.constants_api_url = "http://127.0.0.1:" + std::to_string(constants_api.port());
    settings.release_api_url = "http://127.0.0.1:" + std::to_string(release_api.port());
  }

  quillhaven::boot::construction::StartupTaskPorts ports;
  ports.start_networking_thread = quillhaven::boot::construction::StartupTaskPorts::host().start_networking_thread;
  quillhaven::boot::construction::run_startup_tasks(*app, ports);
  ASSERT_TRUE(frames_until([] { return qh_test::thread_running("networking"); }));
  // Builds a predicate for frames_until. The text is captured by copy because the predicate
  // outlives the temporary string passed in. The count must be exactly 1, so a toast shown twice
  // does not satisfy it.
  auto shown = [&](const std::string& text) {
    return [&, text] { return std::ranges::count(toast_texts(), text) == 1; };
  };

  quillhaven::state::tab_state::forward_event(
      *app->state, std::make_unique<quillhaven::data::versioned_constants::CheckForAppUpdates>());
  EXPECT_TRUE(frames_until(shown("Application up-to-date")));

  // With the release document gone the next check has nothing to read, which has to surface as the
  // failure toast. Its text differs from the first one, so an earlier toast cannot satisfy the
  // wait.
  fs::remove(releases.path() / "release.json");
  quillhaven::state::tab_state::forward_event(
      *app->state, std::make_unique<quillhaven::data::versioned_constants::CheckForAppUpdates>());
  EXPECT_TRUE(frames_until(shown("Failed to check for app updates")));
}

}  // namespace
