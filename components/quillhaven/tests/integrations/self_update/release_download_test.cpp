/*
 * Builds signed zip archives with a script, serves them over https from a local server, and checks
 * that run_update_download leaves either a whole verified program at the temporary path or nothing
 * there. The fixture shares two temporary folders, one served and one standing for the program's
 * folder. A test calls release() first, then alters a served file or a field of the request, and
 * only then downloads. The task test sends the same download through start_update_download and a
 * polling loop, while the final test needs no server and pins the helpers that sort entry names
 * and derive paths and addresses.
 */
#include "quillhaven/integrations/self_update/release_download.hpp"

#include "../../support/fake_gui.hpp"
#include "../../support/files.hpp"
#include "krev_core/temp_dir.hpp"
#include "qh_test_http/python_server.hpp"
#include "qh_test_paths/paths.hpp"
#include "quillhaven_config/tables/blocking.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>

using namespace quillhaven::integrations::self_update;
namespace fs = std::filesystem;

namespace {

using qh_test::read_file;

// Reads the command's standard output until fread returns 0 and drops its exit status. A popen
// that fails and a command that prints nothing both give an empty string, so a caller has to look
// for expected text in the result.
std::string command_output(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

// Signed archives made by openssl and Python, served over https by a server whose authority the test made.
class ReleaseDownloadTest : public testing::Test {
 protected:
  // The two served folders are made before the server starts, because it receives their paths as
  // arguments.
  void SetUp() override {
    fs::create_directories(root_.path() / "files");
    fs::create_directories(root_.path() / "certs");
    server_ =
        std::make_unique<qh_test::PythonServer>(qh_test_paths::source_dir() / "tools/test-support/https_file_server.py",
                                                std::vector<std::string>{"--root", (root_.path() / "files").string(),
                                                                         "--certs", (root_.path() / "certs").string()});
    fs::create_directories(program_.path());
  }

  // Makes and signs the archive `name` with these members; returns the request for it.
  ReleaseDownload release(const std::string& name, const std::vector<std::string>& members,
                          const std::string& version = "1.0.3") {
    // The paths and names are put in single quotes so that the shell passes them on unchanged,
    // which holds as long as none of them contains a single quote. The version goes in bare and
    // has to be one plain word.
    std::string command =
        "sh '" +
        (qh_test_paths::source_dir() / "components/quillhaven/tests/integrations/self_update/make_release_fixture.sh")
            .string() +
        "' '" + (root_.path() / "files").string() + "' " + version + " '" + name + "'";
    for (const auto& member : members) command += " '" + member + "'";
    // EXPECT and not ASSERT, because googletest's ASSERT macros return without a value and cannot
    // stand in a function that returns a ReleaseDownload.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    // key.hex is read after the script has run, from the same folder the script was given.
    ReleaseDownload request =
        release_download_request(https(name), std::nullopt, read_file(root_.path() / "files/key.hex"));
    // The server's certificate comes from an authority made for the test, so the request has to
    // name that authority's file. The "untrusted certificate" case clears this field and then gets
    // no response.
    request.options.ca_file = (root_.path() / "certs/ca.pem").string();
    return request;
  }
  // The port is asked of the running server, so this works only once SetUp has made server_.
  std::string https(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(server_->port()) + "/" + path;
  }
  fs::path tmp_exe() const { return program_.path() / "quillhaven.tmp.exe"; }
  // Path of any served file by name; the tests also use it for the signed description,
  // version-quillhaven.json.
  fs::path archive(const std::string& name) const { return root_.path() / "files" / name; }

  // Both folders are declared before server_. Members are destroyed in reverse order, so the
  // server object goes before the folders it was given.
  krev_core::TempDir root_{"qh-release-dl"};
  krev_core::TempDir program_{"qh-release-program"};
  std::unique_ptr<qh_test::PythonServer> server_;
};

TEST_F(ReleaseDownloadTest, WritesTheProgramAndSymbolsOfAVerifiedArchive) {
  auto request = release("quillhaven-1.0.3.zip", {"notes.txt", "quillhaven.exe", "quillhaven.pdb"});
  // unzip's own reading of the fixture.
  const std::string listing = command_output("unzip -l '" + archive("quillhaven-1.0.3.zip").string() + "'");
  // The fixture itself is checked first, so that a zip built without these names is reported here
  // and not as a failing download.
  ASSERT_NE(listing.find("quillhaven.exe"), std::string::npos) << listing;
  ASSERT_NE(listing.find("quillhaven.pdb"), std::string::npos) << listing;

  // A leftover at the target path. The PROGRAM check further down passes only if the download
  // replaces this content instead of adding to it.
  std::ofstream(tmp_exe()) << "STALE";
  std::vector<std::pair<std::uint64_t, std::uint64_t>> events;
  auto written = run_update_download(request, tmp_exe(),
                                     [&](std::uint64_t got, std::uint64_t total) { events.emplace_back(got, total); });
  // The streamed part is evaluated only when the assertion fails, so error() is never read from a
  // result that holds a value.
  ASSERT_TRUE(written.has_value()) << written.error().to_string();
  EXPECT_EQ(*written, tmp_exe());
  EXPECT_TRUE(read_file(tmp_exe()).starts_with("PROGRAM quillhaven.exe "));
  EXPECT_TRUE(read_file(program_.path() / "quillhaven.pdb").starts_with("PROGRAM quillhaven.pdb "));
  const auto size = fs::file_size(archive("quillhaven-1.0.3.zip"));
  ASSERT_FALSE(events.empty());
  // Starts at 1 because each count is compared with the one before it. The comparison is strict:
  // 4096 followed by 4096 fails just as a falling count does.
  for (std::size_t i = 1; i < events.size(); ++i) EXPECT_GT(events[i].first, events[i - 1].first);
  // The last report has to be complete: an archive of 5000 bytes must end with {5000, 5000}.
  EXPECT_EQ(events.back(), (std::pair<std::uint64_t, std::uint64_t>{size, size}));

  // A program in a folder counts too.
  auto nested = release("nested.zip", {"bin/quillhaven.exe"});
  // The empty braces pass no progress listener, and the download has to work without one.
  ASSERT_TRUE(run_update_download(nested, tmp_exe(), {}).has_value());
  // The first download left "PROGRAM quillhaven.exe " here, so the folder in this text proves that
  // the nested archive's program took its place.
  EXPECT_TRUE(read_file(tmp_exe()).starts_with("PROGRAM bin/quillhaven.exe "));
}

TEST_F(ReleaseDownloadTest, LeavesNoProgramUnlessVerifiedAndWhole) {
  struct Case {
    std::string what;
    // Called inside the loop and not while the table is built. The releases share one served
    // folder and one version-quillhaven.json, so a release made later would replace the
    // description of an earlier one before it was downloaded.
    std::function<ReleaseDownload()> make;
    // The start of the expected error text, which names the step that refused; what follows it is
    // not compared.
    std::string context;
  };
  const std::vector<Case> cases = {
      {"no program, the name's case differs", [&] { return release("upper.zip", {"QUILLHAVEN.EXE"}); },
       "failed to decompress update file to disk"},
      {"not there",
       [&] {
         // Only the archive goes and its signed description stays, so the failure is the HTTP
         // status of the archive itself.
         auto r = release("gone.zip", {"quillhaven.exe"});
         fs::remove(archive("gone.zip"));
         return r;
       },
       "HTTP error status for update file"},
      {"no signed description beside it",
       [&] {
         // The reverse of the case above: the archive is still served, and what is absent is the
         // description that carries the signature.
         auto r = release("unsigned.zip", {"quillhaven.exe"});
         fs::remove(archive("version-quillhaven.json"));
         return r;
       },
       "the update is not signed"},
      {"an older release, signed in its day", [&] { return release("old.zip", {"quillhaven.exe"}, "1.0.1"); },
       "the update is not newer than the running program"},
      {"redirected to plain http", [&] { return release("redirect-plain", {"quillhaven.exe"}); },
       "failed to get HTTP response for update file"},
      {"signed by another key",
       [&] {
         // The replacement key has the usual 64 hexadecimal digits, so it is its value that does
         // not fit the signature and not its form.
         auto r = release("other.zip", {"quillhaven.exe"});
         r.verifying_key = std::string(64, 'a');
         return r;
       },
       "the update is not signed"},
      {"another archive than the signed one",
       [&] {
         // One byte is added after signing, so the served file no longer has the digest in its
         // description.
         auto r = release("swapped.zip", {"quillhaven.exe"});
         std::ofstream(archive("swapped.zip"), std::ios::binary | std::ios::app) << "x";
         return r;
       },
       "the update is not signed"},
      {"served under another name",
       [&] {
         // The copy has the same bytes and so the same digest. Only the name in the address
         // differs from the signed one, and that alone is enough for a refusal.
         auto r = release("named.zip", {"quillhaven.exe"});
         fs::copy_file(archive("named.zip"), archive("renamed.zip"));
         r.url = https("renamed.zip");
         return r;
       },
       "the update is not signed"},
      {"plain http",
       [&] {
         auto r = release("plain.zip", {"quillhaven.exe"});
         r.url = "http://127.0.0.1:" + std::to_string(server_->port()) + "/plain.zip";
         return r;
       },
       "failed to get HTTP response for update file"},
      {"untrusted certificate",
       [&] {
         auto r = release("trust.zip", {"quillhaven.exe"});
         r.options.ca_file.clear();
         return r;
       },
       "failed to get HTTP response for update file"},
      {"archive over the cap",
       [&] {
         // The limit of 100 bytes is below the size of the fixture's zip. The error belongs to
         // reading the body, so the transfer is stopped while it runs.
         auto r = release("big.zip", {"quillhaven.exe"});
         r.max_archive_bytes = 100;
         return r;
       },
       "failed to get update body chunk"},
      {"unpacked over the cap",
       [&] {
         // Here the download and the signature pass, and the limit on unpacked bytes stops the
         // extraction, hence the decompression error.
         auto r = release("bomb.zip", {"quillhaven.exe"});
         r.max_unpacked_bytes = 1000;
         return r;
       },
       "failed to decompress update file to disk"},
  };
  for (const auto& c : cases) {
    const ReleaseDownload request = c.make();
    // Written after make() and right before the download, so an absent file afterwards means that
    // the download removed it.
    std::ofstream(tmp_exe()) << "STALE";
    int events = 0;
    auto result = run_update_download(request, tmp_exe(), [&](std::uint64_t, std::uint64_t) { ++events; });
    // The next line reads error(), which is valid only without a value, so a case that
    // unexpectedly succeeds has to end the test here.
    ASSERT_FALSE(result.has_value()) << c.what;
    EXPECT_TRUE(result.error().to_string().starts_with(c.context)) << c.what << ": " << result.error().to_string();
    EXPECT_FALSE(fs::exists(tmp_exe())) << c.what;
    // The body of an error page must not be counted as progress of the archive.
    if (c.context == "HTTP error status for update file") {
      EXPECT_EQ(events, 0);
    }
  }
}

// The signed statement reads the digest trimmed and in lower case; the archive is checked against that reading.
TEST_F(ReleaseDownloadTest, ADigestWithBlanksAroundItIsCheckedAsItWasSigned) {
  auto request = release("padded.zip", {"quillhaven.exe"});
  const fs::path description = archive("version-quillhaven.json");
  auto manifest = nlohmann::json::parse(read_file(description));
  std::string digest = manifest["sha256"].get<std::string>();
  // toupper needs a value that fits an unsigned char, hence the inner cast. Digits stay as they
  // are: "ab12" becomes "AB12".
  for (auto& c : digest) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // A digest "ab12" is now stored as blank, tab, "AB12", line feed, blank. The signature is not
  // remade, so it holds only if the digest is trimmed and lowered before the statement is formed.
  manifest["sha256"] = " \t" + digest + "\n ";
  std::ofstream(description, std::ios::binary | std::ios::trunc) << manifest.dump();

  auto written = run_update_download(request, tmp_exe(), {});
  ASSERT_TRUE(written.has_value()) << written.error().to_string();
  EXPECT_TRUE(read_file(tmp_exe()).starts_with("PROGRAM quillhaven.exe "));

  // Still a mismatch when the archive is another one.
  std::ofstream(archive("padded.zip"), std::ios::binary | std::ios::app) << "x";
  // The same request again: the description is unchanged and still verifies, so the refusal has to
  // name the digest of the altered archive.
  auto swapped = run_update_download(request, tmp_exe(), {});
  ASSERT_FALSE(swapped.has_value());
  EXPECT_NE(swapped.error().to_string().find("SHA-256 digest differs"), std::string::npos)
      << swapped.error().to_string();
  // The first download left a program here, and the refused one must not leave it behind.
  EXPECT_FALSE(fs::exists(tmp_exe()));
}

// Polls the task as the frame does until it ends; the progress seen on the way is collected.
quillhaven::state::task::BackgroundTaskOutcome run_to_end(
    quillhaven::state::task::BackgroundTask& task, const std::shared_ptr<qh_test::FakeGui>& wakes,
    std::vector<quillhaven::state::task::ProgressPair>& progress) {
  // std::get throws if the task is of another kind, so this helper serves download tasks only.
  auto& kind = std::get<quillhaven::state::task::BackgroundTaskKind::DownloadingUpdate>(task.kind.value);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (;;) {
    // The count is taken before draining and polling. A wake that comes between those steps and
    // the wait is then already past `seen`, and the wait ends at once instead of lasting until the
    // deadline.
    const auto seen = wakes->count();
    for (auto& message : kind.progress.drain(wakes)) {
      // The first alternative of a message is the progress pair; a message that holds another one
      // is skipped.
      if (auto* pair = std::get_if<0>(&message)) progress.push_back(*pair);
    }
    if (auto outcome = task.poll(wakes)) return std::move(*outcome);
    // The deadline is set once for the whole run, so frequent wakes do not extend it.
    if (!wakes->wait_past(seen, deadline)) {
      return std::unexpected(krev_core::ErrorReport("the task sent nothing within 30 s"));
    }
  }
}

TEST_F(ReleaseDownloadTest, TheStartedTaskReportsProgressThenItsOneResultOnTheRuntime) {
  auto runtime = quillhaven_config::tables::Runtime::multi_thread(1);
  auto wakes = qh_test::make_fake_gui();

  auto task = start_update_download(*runtime, release("quillhaven-1.0.3.zip", {"quillhaven.exe"}), wakes, tmp_exe());
  std::vector<quillhaven::state::task::ProgressPair> progress;
  auto outcome = run_to_end(task, wakes, progress);
  ASSERT_TRUE(outcome.has_value()) << outcome.error().to_string();
  const auto* done = std::get_if<quillhaven::state::task::BackgroundTaskResult::UpdateDownloaded>(&outcome->value);
  ASSERT_NE(done, nullptr);
  EXPECT_EQ(done->path, tmp_exe());
  const auto size = fs::file_size(archive("quillhaven-1.0.3.zip"));
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), (quillhaven::state::task::ProgressPair{size, size}));

  auto missing = release("missing.zip", {"quillhaven.exe"});
  fs::remove(archive("missing.zip"));
  auto failed_task = start_update_download(*runtime, missing, wakes, tmp_exe());
  // The list still holds the first task's pairs, and the emptiness check below is about the failed
  // task alone.
  progress.clear();
  auto failed = run_to_end(failed_task, wakes, progress);
  ASSERT_FALSE(failed.has_value());
  EXPECT_TRUE(failed.error().to_string().starts_with("HTTP error status for update file"))
      << failed.error().to_string();
  EXPECT_TRUE(progress.empty());
  // The first task put a program at this path, so its absence shows that the failed task cleared
  // it.
  EXPECT_FALSE(fs::exists(tmp_exe()));
}

// The kind follows from the end of the stored name. "bin/quillhaven.exe" ends in ".exe" and
// counts, "exe" lacks the dot, "quillhaven.exe.txt" ends otherwise, and upper case is a different
// name.
TEST(UpdateEntryKind, ByStoredNameByteForByte) {
  const std::map<std::string, UpdateEntryKind> cases = {
      {"quillhaven.exe", UpdateEntryKind::Program},
      {"bin/quillhaven.exe", UpdateEntryKind::Program},
      {".exe", UpdateEntryKind::Program},
      {"exe", UpdateEntryKind::Other},
      {"QUILLHAVEN.EXE", UpdateEntryKind::Other},
      {"quillhaven.pdb", UpdateEntryKind::DebugSymbols},
      {"quillhaven.exe.txt", UpdateEntryKind::Other},
      {"", UpdateEntryKind::Other},
  };
  for (const auto& [name, kind] : cases) EXPECT_EQ(update_entry_kind(name), kind) << name;
  // The temporary program goes into the folder of the running one. When no program path is known,
  // the bare file name is left, relative to the current folder.
  EXPECT_EQ(update_tmp_exe_path(fs::path("/opt/q/quillhaven")), fs::path("/opt/q/quillhaven.tmp.exe"));
  EXPECT_EQ(update_tmp_exe_path(std::nullopt), fs::path("quillhaven.tmp.exe"));
  EXPECT_EQ(update_tmp_exe_path(fs::path("quillhaven")), fs::path("quillhaven.tmp.exe"));

  // The query is dropped and the last segment replaced: "q.zip?x=1" gives way as a whole, and the
  // folder "v1.0.3/" stays.
  EXPECT_EQ(release_manifest_url("https://h.example/o/r/releases/download/v1.0.3/q.zip?x=1"),
            "https://h.example/o/r/releases/download/v1.0.3/version-quillhaven.json");
  EXPECT_EQ(release_manifest_url("https://h.example/q.zip"), "https://h.example/version-quillhaven.json");
  // There is no address without a file name to replace: an empty last segment, a bare host and a
  // text without a scheme each give nullopt.
  EXPECT_EQ(release_manifest_url("https://h.example/"), std::nullopt);
  EXPECT_EQ(release_manifest_url("https://h.example"), std::nullopt);
  EXPECT_EQ(release_manifest_url("q.zip"), std::nullopt);
}

}  // namespace
