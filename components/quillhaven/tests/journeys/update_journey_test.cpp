// Journeys through the self-update window: the File menu's update entry against a local group server on
// 127.0.0.1 that serves a version file signed by the openssl CLI and an archive made by Python's zipfile.
// The install replaces a copy of the program that the journey runs from its own folder, never the build's
// binary; the archive's program is a small shell script that records how the restart started it.

#include "journey.hpp"

#include "qh_test_http/local_http_server.hpp"

#include <map>
#include <mutex>
#include <thread>

using namespace qh_journey;

namespace {

const fs::path kFixtureScripts = qh_test_paths::source_dir() / "components/quillhaven/tests/integrations/self_update";
constexpr const char* kZipName = "Quillhaven-1.0.7.zip";
constexpr const char* kMenuEntry = "Quillhaven update V.Q_R_V";
// The program these journeys update: one that trusts the tests' signing key, whatever key this build was
// configured with.
const fs::path kKeyedProgram = qh_test_paths::binary_dir() / "components/quillhaven" / QH_UPDATE_JOURNEY_PROGRAM;

// The new program: writes its arguments and environment beside itself.
constexpr const char* kNewProgram =
    "#!/bin/sh\n"
    "printf '%s\\n' \"$@\" > \"$0.args\"\n"
    "env > \"$0.env\"\n";

class UpdateJourney : public Journey {
 protected:
  void SetUp() override {
    Journey::SetUp();
    fs::create_directories(install_);
    fs::copy_file(kKeyedProgram, program_);
    fs::create_directories(signing_);
    // The program trusts this key's public half.
    fs::copy_file(kFixtureScripts / "test_signing_key.pem", signing_ / "key.pem");
  }

  // Signs an update offering `version` whose archive holds the new program and a licence text.
  void make_update(const std::string& version) {
    const auto made = qh_test::run_program("/usr/bin/python3",
                                           {"-c",
                                            "import sys, zipfile\n"
                                            "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                                            "    z.writestr('Quillhaven-1.0.7/quillhaven.exe', sys.argv[2])\n"
                                            "    z.writestr('Quillhaven-1.0.7/LICENSE', 'licence du clan')\n",
                                            (signing_ / kZipName).string(), kNewProgram},
                                           {{"PATH", "/usr/bin:/bin"}});
    ASSERT_EQ(made.exit_code, 0) << made.err;
    const auto signed_update =
        qh_test::run_program("/bin/sh",
                             {"-c", "cd \"$1\" && sh \"$2\" \"$3\" \"$4\" \"$4\" \"$5\" manifest.json", "sign",
                              signing_.string(), (kFixtureScripts / "sign_fixture.sh").string(), version, kZipName,
                              "Nouveautés :\n- la carte du clan\n- 100 % des réglages conservés"},
                             {{"PATH", "/usr/bin:/bin"}});
    ASSERT_EQ(signed_update.exit_code, 0) << signed_update.err;
    manifest_ = read_file(signing_ / "manifest.json");
    archive_ = read_file(signing_ / kZipName);
  }

  // Points the program at the local server; every other service stays at the closed port. The key the
  // signature is checked with is the program's: a stored one is dropped when the database opens.
  void point_update_at(const std::string& base) {
    auto pool = quillhaven_config::db::open_database_and_migrate(data_ / "quillhaven.db");
    ASSERT_TRUE(pool);
    ASSERT_TRUE(quillhaven_config::db::set_setting(*pool, "group_server_url", base));
  }

  // Holds an answer until the journey's screenshot `cue` exists, so that the state it shows can be seen.
  bool hold_until(const std::string& cue) const {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!fs::exists(out_ / cue)) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(50ms);
    }
    return true;
  }

  qh_test::HttpReply answer(const qh_test::HttpRequest& request) {
    if (request.target == "/telechargement/version-quillhaven.json") {
      if (!hold_cue_.empty()) hold_until(hold_cue_);
      int asked = 0;
      {
        std::lock_guard lock(mutex_);
        asked = ++manifest_requests_;
      }
      if (const auto held = hold_request_.find(asked); held != hold_request_.end()) hold_until(held->second);
      std::lock_guard lock(mutex_);
      return {manifest_status_, manifest_, "application/json"};
    }
    if (request.target == std::string("/telechargement/") + kZipName) {
      if (!archive_cue_.empty()) hold_until(archive_cue_);
      std::lock_guard lock(mutex_);
      return {200, archive_, "application/zip"};
    }
    return {404, ""};
  }
  // Changes what the server answers from now on.
  void serve(const std::function<void()>& change) {
    std::lock_guard lock(mutex_);
    change();
  }

  // Starts the copy of the program (not the build's binary) with `steps`.
  qh_test::ProgramResult play_copy(const std::string& name, const std::string& steps) {
    const auto limit = 240s;
    auto env = environment(appdata_, home_, write_script(name, steps));
    env["VK_ICD_FILENAMES"] = (temp_.path() / "no-driver.json").string();  // the restart must not pass it on
    qh_test::Program program(program_.string(), {}, env);
    return finish(program, name, std::chrono::steady_clock::now() + limit, limit);
  }

  static std::string open_update_window() {
    return "size 1280 800\n"
           "wait \"Don't Send Anything\" 60\n"
           "click \"Don't Send Anything\"\n"
           "wait-gone \"Don't Send Anything\"\n"
           "click \"File\"\n"
           "click " +
           in_quotes(kMenuEntry) + "\n";
  }

  fs::path install_ = temp_.path() / "install";
  fs::path program_ = install_ / "quillhaven";
  fs::path signing_ = temp_.path() / "signing";
  std::string manifest_, archive_;
  int manifest_status_ = 200;
  std::string hold_cue_, archive_cue_;       // set before the program starts
  std::map<int, std::string> hold_request_;  // the n-th version file request waits for its cue; set before too
  int manifest_requests_ = 0;
  std::mutex mutex_;
  qh_test::LocalHttpServer server_{[this](const qh_test::HttpRequest& request) { return answer(request); }};
};

TEST_F(UpdateJourney, ChecksInstallsWithProgressAndRestartsIntoTheNewProgram) {
  make_update("1.0.7");
  point_update_at(server_.url(""));
  hold_cue_ = "checking.png";
  archive_cue_ = "installing.png";
  const std::string steps = open_update_window() +
                            "wait \"Looking for the update on the clan server...\"\n"
                            "frames 3\nshot \"checking.png\"\n"
                            "wait \"New version available: 1.0.7\" 30\n"
                            "wait \"- la carte du clan\"\n"
                            "frames 3\nshot \"available.png\"\n"
                            "click \"Install\"\n"
                            "wait \"Installing: downloading the archive...\"\n"
                            "frames 3\nshot \"installing.png\"\n"
                            "wait \"Restart now\" 60\n"
                            "frames 3\nshot \"installed.png\"\n"
                            "click \"Restart now\"\n"
                            "frames 600\n";
  const auto run = play_copy("update", steps);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err.find("input script failed"), std::string::npos) << run.err;
  for (const char* shot : {"checking.png", "available.png", "installing.png", "installed.png"}) {
    EXPECT_TRUE(fs::exists(out_ / shot)) << shot;
  }
  // The copy now holds the new program; the old one waits beside it as ".old" for the next start.
  EXPECT_EQ(read_file(program_), kNewProgram);
  EXPECT_EQ(read_file(program_.string() + ".old"), read_file(kKeyedProgram));
  EXPECT_EQ(read_file(install_ / "LICENSE"), "licence du clan");
  // The restart started it, detached, with the replaced path and without the GPU loader variables.
  const fs::path args = program_.string() + ".args";
  for (int i = 0; i < 200 && !fs::exists(args); ++i) std::this_thread::sleep_for(50ms);
  EXPECT_EQ(read_file(args), "finalize-update\n--replaced\n" + program_.string() + ".old\n");
  const std::string env = read_file(program_.string() + ".env");
  EXPECT_NE(env.find("APPDATA=" + appdata_.string()), std::string::npos) << env;
  EXPECT_EQ(env.find("VK_ICD_FILENAMES="), std::string::npos) << env;
  // The exit save ran before the restart (the log lies beside the program).
  std::string log;
  for (const auto& entry : fs::directory_iterator(install_)) {
    if (entry.path().filename().string().find("log") != std::string::npos) log += read_file(entry.path());
  }
  EXPECT_NE(log.find("Final save completed"), std::string::npos) << log;
}

TEST_F(UpdateJourney, UpToDateAndAServerErrorWithRetry) {
  make_update("1.0.6");
  point_update_at(server_.url(""));
  manifest_status_ = 404;
  const std::string steps = open_update_window() +
                            "wait \"Error: the clan server answered HTTP 404\" 30\n"
                            "frames 3\nshot \"not-found.png\"\n"
                            "wait-file " +
                            in_quotes((out_ / "served").string()) +
                            "\n"
                            "click \"Retry\"\n"
                            "wait \"You already have the latest version (1.0.6).\" 30\n"
                            "wait \"Check again\"\n"
                            "frames 3\nshot \"up-to-date.png\"\n"
                            "click \"Check again\"\n"
                            "wait \"Looking for the update on the clan server...\" 30\n"
                            "frames 3\nshot \"checking-again.png\"\n"
                            "wait \"You already have the latest version (1.0.6).\" 30\n"
                            "frames 3\nshot \"up-to-date-again.png\"\n" +
                            quit();
  hold_request_[3] = "checking-again.png";
  std::thread serve_again([&] {
    if (hold_until("not-found.png")) {
      serve([&] { manifest_status_ = 200; });
      std::ofstream(out_ / "served") << "yes";
    }
  });
  const auto run = play_copy("up-to-date", steps);
  serve_again.join();
  expect_finished(run, "up-to-date");
  EXPECT_EQ(read_file(program_), read_file(kKeyedProgram)) << "nothing installed";
  std::lock_guard lock(mutex_);
  EXPECT_EQ(manifest_requests_, 3) << "the failed check, the retry and the check again";
}

TEST_F(UpdateJourney, TamperedManifestOrArchiveIsRefusedAndNothingReplaced) {
  make_update("1.0.7");
  point_update_at(server_.url(""));
  const std::string signed_manifest = manifest_;
  manifest_.replace(manifest_.find("1.0.7"), 5, "1.0.8");  // the version changed after signing
  const std::string steps = open_update_window() +
                            "wait \"Error: signature missing or invalid: update refused, nothing was "
                            "downloaded\" 30\n"
                            "frames 3\nshot \"tampered-manifest.png\"\n"
                            "wait-file " +
                            in_quotes((out_ / "served").string()) +
                            "\n"
                            "click \"Retry\"\n"
                            "wait \"New version available: 1.0.7\" 30\n"
                            // The window fits its new content a frame later; until then the button may be cut off.
                            "frames 3\n"
                            "click \"Install\"\n"
                            "wait \"Error: SHA-256 digest differs from the announced one: archive refused, "
                            "nothing was installed\" 60\n"
                            "frames 3\nshot \"tampered-archive.png\"\n" +
                            quit();
  std::thread serve_again([&] {
    if (hold_until("tampered-manifest.png")) {
      serve([&] {
        manifest_ = signed_manifest;
        archive_[archive_.size() / 2] ^= 1;
      });
      std::ofstream(out_ / "served") << "yes";
    }
  });
  const auto run = play_copy("tampered", steps);
  serve_again.join();
  expect_finished(run, "tampered");
  EXPECT_EQ(read_file(program_), read_file(kKeyedProgram));
  EXPECT_FALSE(fs::exists(program_.string() + ".old"));
  const auto requests = server_.requests();
  EXPECT_EQ(std::ranges::count_if(requests, [](const auto& r) { return r.target.ends_with(".zip"); }), 1)
      << "the tampered manifest's archive was never fetched";
}

}  // namespace
