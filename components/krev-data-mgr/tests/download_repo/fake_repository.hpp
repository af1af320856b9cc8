#pragma once
// A scripted data repository for the download tests: raw files under /raw/, the tip answer at the REST
// path, on a local server; and the repository's TOML written by hand, not by the code under test.

#include <fmt/format.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "../support/files.hpp"
#include "krev_data_mgr/builds.hpp"
#include "krev_data_mgr/download_repo/client.hpp"
#include "qh_test_http/local_http_server.hpp"

namespace qh_download_test {

namespace fs = std::filesystem;
using krev_data_mgr::BuildEntry;
using krev_data_mgr::download_repo::DataRepository;

inline constexpr std::string_view kTip = "0123456789abcdef0123456789abcdef01234567";

using krev_data_mgr_test::read_file;
using krev_data_mgr_test::write_file;

inline krev_data_mgr::http::ClientHandle test_client() {
  return std::make_shared<const krev_data_mgr::http::Client>(krev_data_mgr::http::HttpOptions{});
}

// Retries are not waited out.
inline krev_data_mgr::download_repo::GetOptions no_wait() {
  static struct : krev_data_mgr::http::Sleeper {
    bool sleep(std::chrono::milliseconds, std::stop_token) override { return true; }
  } sleeper;
  return krev_data_mgr::download_repo::GetOptions{.sleeper = &sleeper};
}

// Metadata text in the published form, written by hand rather than by the code under test.
inline std::string metadata_text(std::string_view version, std::uint32_t build,
                                 const std::vector<std::pair<std::string, std::string>>& files,
                                 const std::vector<std::pair<std::string, std::string>>& derived = {},
                                 bool materialized = false) {
  std::string text = fmt::format("version = \"{}\"\nbuild = {}\nmaterialized = {}\n\n[files]\n", version, build,
                                 materialized ? "true" : "false");
  for (const auto& [path, hash] : files) text += fmt::format("\"{}\" = \"{}\"\n", path, hash);
  text += "\n[derived]\n";
  for (const auto& [path, hash] : derived) text += fmt::format("\"{}\" = \"{}\"\n", path, hash);
  return text;
}

inline std::string index_text(const std::vector<BuildEntry>& entries) {
  std::string text;
  for (const auto& entry : entries)
    text += fmt::format("[[builds]]\nversion = \"{}\"\nbuild = {}\ndir = \"{}\"\ndumped_at = \"{}\"\n\n", entry.version,
                        entry.build, entry.dir, entry.dumped_at);
  return text.empty() ? "builds = []\n" : text;
}

// The data repository as a scripted host: raw files under /raw/, the tip answer at the REST path.
class FakeRepository {
 public:
  FakeRepository()
      : server_([this](const qh_test::HttpRequest& request) { return answer(request); }),
        repository_(test_repository(server_.url(""))) {}

  void put(const std::string& path, std::string body, int status = 200) {
    std::lock_guard lock(mutex_);
    files_[path] = {status, std::move(body)};
  }
  // Called on the server's thread with each request's target before it is answered; set before requests.
  std::function<void(const std::string& target)> on_request;
  // Paths not put() are served from this folder, when set.
  void serve_folder(fs::path folder) {
    std::lock_guard lock(mutex_);
    folder_ = std::move(folder);
  }
  const DataRepository& repository() const { return repository_; }
  std::string raw_base() const { return repository_.raw_base(); }
  std::size_t count(std::string_view target_suffix) const {
    std::size_t n = 0;
    for (const auto& request : server_.requests()) n += request.target.ends_with(target_suffix) ? 1 : 0;
    return n;
  }
  std::vector<std::string> requested() const {
    std::vector<std::string> targets;
    for (const auto& request : server_.requests()) targets.push_back(request.target);
    return targets;
  }

 private:
  static DataRepository test_repository(const std::string& base) {
    DataRepository repository;
    repository.api_base = base + "/api";
    repository.raw_host = base + "/raw";
    repository.owner = "owner";
    return repository;
  }

  qh_test::HttpReply answer(const qh_test::HttpRequest& request) {
    if (on_request) on_request(request.target);
    std::lock_guard lock(mutex_);
    if (request.target.ends_with("/commits/main")) return {200, fmt::format("{{\"sha\": \"{}\"}}", kTip)};
    const std::string prefix = "/raw/owner/krev-replay-data/main/";
    if (request.target.starts_with(prefix)) {
      if (const auto it = files_.find(request.target.substr(prefix.size())); it != files_.end())
        return {it->second.first, it->second.second};
      if (!folder_.empty()) {
        const auto relative = request.target.substr(prefix.size());
        if (relative.find("..") == std::string::npos) {
          std::ifstream in(folder_ / relative, std::ios::binary);
          if (in) return {200, std::string(std::istreambuf_iterator<char>(in), {})};
        }
      }
    }
    return {404, "404: Not Found"};
  }

  std::mutex mutex_;
  std::map<std::string, std::pair<int, std::string>> files_;
  fs::path folder_;
  qh_test::LocalHttpServer server_;
  DataRepository repository_;
};

}  // namespace qh_download_test
