#include "quillhaven/integrations/self_update/release_download.hpp"

#include "krev_core/temp_dir.hpp"
#include "qh_test_http/python_server.hpp"
#include "qh_test_paths/paths.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

using namespace quillhaven::self_update;
namespace fs = std::filesystem;

namespace {

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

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
  ReleaseDownload release(const std::string& name, const std::vector<std::string>& members) {
    std::string command =
        "sh '" +
        (qh_test_paths::source_dir() / "components/quillhaven/tests/integrations/self_update/make_release_fixture.sh")
            .string() +
        "' '" + (root_.path() / "files").string() + "' 1.0.3 '" + name + "'";
    for (const auto& member : members) command += " '" + member + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    ReleaseDownload request;
    request.url = https(name);
    request.manifest = parse_manifest(read_text(root_.path() / "files/manifest.json")).value();
    request.verifying_key = read_text(root_.path() / "files/key.hex");
    request.ca_file = (root_.path() / "certs/ca.pem").string();
    return request;
  }
  std::string https(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(server_->port()) + "/" + path;
  }
  fs::path tmp_exe() const { return program_.path() / "quillhaven.tmp.exe"; }
  fs::path archive(const std::string& name) const { return root_.path() / "files" / name; }

  krev_core::TempDir root_{"qh-release-dl"};
  krev_core::TempDir program_{"qh-release-program"};
  std::unique_ptr<qh_test::PythonServer> server_;
};

TEST_F(ReleaseDownloadTest, WritesTheProgramAndSymbolsOfAVerifiedArchive) {
  auto request = release("quillhaven-1.0.3.zip", {"notes.txt", "quillhaven.exe", "quillhaven.pdb"});
  // unzip's own reading of the fixture.
  const std::string listing = command_output("unzip -l '" + archive("quillhaven-1.0.3.zip").string() + "'");
  ASSERT_NE(listing.find("quillhaven.exe"), std::string::npos) << listing;
  ASSERT_NE(listing.find("quillhaven.pdb"), std::string::npos) << listing;

  std::ofstream(tmp_exe()) << "STALE";
  std::vector<std::pair<std::uint64_t, std::uint64_t>> events;
  auto written = run_update_download(request, tmp_exe(),
                                     [&](std::uint64_t got, std::uint64_t total) { events.emplace_back(got, total); });
  ASSERT_TRUE(written.has_value()) << written.error().to_string();
  EXPECT_EQ(*written, tmp_exe());
  EXPECT_TRUE(read_text(tmp_exe()).starts_with("PROGRAM quillhaven.exe "));
  EXPECT_TRUE(read_text(program_.path() / "quillhaven.pdb").starts_with("PROGRAM quillhaven.pdb "));
  const auto size = fs::file_size(archive("quillhaven-1.0.3.zip"));
  ASSERT_FALSE(events.empty());
  for (std::size_t i = 1; i < events.size(); ++i) EXPECT_GT(events[i].first, events[i - 1].first);
  EXPECT_EQ(events.back(), (std::pair<std::uint64_t, std::uint64_t>{size, size}));

  // A program in a folder counts too.
  auto nested = release("nested.zip", {"bin/quillhaven.exe"});
  ASSERT_TRUE(run_update_download(nested, tmp_exe(), {}).has_value());
  EXPECT_TRUE(read_text(tmp_exe()).starts_with("PROGRAM bin/quillhaven.exe "));
}

TEST_F(ReleaseDownloadTest, LeavesNoProgramUnlessVerifiedAndWhole) {
  struct Case {
    std::string what;
    std::function<ReleaseDownload()> make;
    std::string context;
  };
  const std::vector<Case> cases = {
      {"no program, the name's case differs", [&] { return release("upper.zip", {"QUILLHAVEN.EXE"}); },
       "failed to decompress update file to disk"},
      {"not there",
       [&] {
         auto r = release("gone.zip", {"quillhaven.exe"});
         fs::remove(archive("gone.zip"));
         return r;
       },
       "HTTP error status for update file"},
      {"signed by another key",
       [&] {
         auto r = release("other.zip", {"quillhaven.exe"});
         r.verifying_key = std::string(64, 'a');
         return r;
       },
       "the update is not signed"},
      {"another archive than the signed one",
       [&] {
         auto r = release("swapped.zip", {"quillhaven.exe"});
         std::ofstream(archive("swapped.zip"), std::ios::binary | std::ios::app) << "x";
         return r;
       },
       "the update is not signed"},
      {"served under another name",
       [&] {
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
         r.ca_file.clear();
         return r;
       },
       "failed to get HTTP response for update file"},
      {"archive over the cap",
       [&] {
         auto r = release("big.zip", {"quillhaven.exe"});
         r.max_archive_bytes = 100;
         return r;
       },
       "failed to get update body chunk"},
      {"unpacked over the cap",
       [&] {
         auto r = release("bomb.zip", {"quillhaven.exe"});
         r.max_unpacked_bytes = 1000;
         return r;
       },
       "failed to decompress update file to disk"},
  };
  for (const auto& c : cases) {
    const ReleaseDownload request = c.make();
    std::ofstream(tmp_exe()) << "STALE";
    int events = 0;
    auto result = run_update_download(request, tmp_exe(), [&](std::uint64_t, std::uint64_t) { ++events; });
    ASSERT_FALSE(result.has_value()) << c.what;
    EXPECT_TRUE(result.error().to_string().starts_with(c.context)) << c.what << ": " << result.error().to_string();
    EXPECT_FALSE(fs::exists(tmp_exe())) << c.what;
    if (c.context == "HTTP error status for update file") {
      EXPECT_EQ(events, 0);
    }
  }
}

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
  EXPECT_EQ(update_tmp_exe_path(fs::path("/opt/q/quillhaven")), fs::path("/opt/q/quillhaven.tmp.exe"));
  EXPECT_EQ(update_tmp_exe_path(std::nullopt), fs::path("quillhaven.tmp.exe"));
  EXPECT_EQ(update_tmp_exe_path(fs::path("quillhaven")), fs::path("quillhaven.tmp.exe"));
}

}  // namespace
