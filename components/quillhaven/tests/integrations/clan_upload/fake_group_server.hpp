/*
 * Runs a small Python HTTP server for as long as the object lives and gives tests its address and
 * the requests it received. The server writes each request as one JSON line to a log in a
 * temporary directory, and posts() turns that log back into RecordedPost values, so the file is
 * the only link between the two processes.
 */
#pragma once
// The group server's stand-in for tests: fake_group_server.py on 127.0.0.1, started and stopped with the
// object, and the requests it recorded.

#include "krev_core/temp_dir.hpp"
#include "qh_test_http/python_server.hpp"
#include "qh_test_paths/paths.hpp"

#include <nlohmann/json.hpp>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace qh_test {

struct RecordedPost {
  std::string path;
  std::vector<std::pair<std::string, std::string>> headers;  // in arrival order
  std::string body;
  double at = 0;  // seconds, monotonic
};

class FakeGroupServer {
 public:
  // `answers`: "PATH=S1,S2,..." each; the last status of a path repeats.
  explicit FakeGroupServer(std::vector<std::string> answers = {})
      : dir_("qh-group-server"), log_(dir_.path() / "posts.jsonl"), server_(script(), arguments(answers)) {}

  std::string base() const { return "http://127.0.0.1:" + std::to_string(server_.port()); }
  std::string url(const std::string& path) const { return base() + path; }
  const std::filesystem::path& log_file() const { return log_; }

  std::vector<RecordedPost> posts() const {
    std::vector<RecordedPost> out;
    // The log is read from the start on each call, so a later call also sees newer requests. A
    // file that does not exist yet gives an empty list.
    std::ifstream in(log_);
    for (std::string line; std::getline(in, line);) {
      const auto entry = nlohmann::json::parse(line);
      // The values fill the fields by position, so they must follow the order declared in
      // RecordedPost. A missing key throws.
      RecordedPost post{entry.at("path"), {}, entry.at("body"), entry.at("at")};
      for (const auto& header : entry.at("headers")) post.headers.emplace_back(header.at(0), header.at(1));
      out.push_back(std::move(post));
    }
    return out;
  }

 private:
  static std::filesystem::path script() {
    return qh_test_paths::source_dir() / "components/quillhaven/tests/integrations/clan_upload/fake_group_server.py";
  }
  std::vector<std::string> arguments(const std::vector<std::string>& answers) const {
    std::vector<std::string> args{"--log", log_.string()};
    for (const auto& answer : answers) {
      args.emplace_back("--answers");
      args.push_back(answer);
    }
    return args;
  }

  // The order of these three members matters. arguments() reads log_ while server_ is being built,
  // and destruction runs backwards, so the server stops before its directory is removed.
  krev_core::TempDir dir_;
  std::filesystem::path log_;
  PythonServer server_;
};

}  // namespace qh_test
