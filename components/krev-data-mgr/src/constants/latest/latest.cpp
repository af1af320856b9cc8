#include "krev_data_mgr/constants/latest.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>

#include "krev_core/json_depth.hpp"
#include "krev_data_mgr/constants/build_file.hpp"

namespace krev_data_mgr::constants {
namespace {

constexpr std::string_view kLatestPath = "data/latest.json";
constexpr std::string_view kCommitMessage = "asking which commit the constants are at";

// "/repos/<owner>/<name>/commits", encoded as the contents routes are.
std::string commits_route(const RestApiConfig& config) {
  constexpr std::string_view kContents = "contents/";
  std::string route = contents_route(config, "");
  route.resize(route.size() - kContents.size());
  return route + "commits";
}

// The newest commit of the listing's answer, or why the answer gives none.
std::expected<std::string, std::string> last_commit_of(const RestResponse& response) {
  if (response.status < 200 || response.status > 299) {
    return std::unexpected("the commit listing answered HTTP " + std::to_string(response.status));
  }
  if (response.body_error) return std::unexpected(krev_core::format_error_chain(*response.body_error));
  return newest_listed_commit(response.body);
}

}  // namespace

std::expected<std::string, std::string> newest_listed_commit(std::string_view body) {
  if (!krev_core::json_nesting_within(body, MAX_CONSTANTS_JSON_DEPTH)) {
    return std::unexpected("the commit listing nests too deeply");
  }
  const auto listing = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
  const auto is_record = [](const nlohmann::json& record) {
    if (!record.is_object()) return false;
    const auto sha = record.find("sha");
    return sha != record.end() && sha->is_string();
  };
  if (!listing.is_array() || !std::ranges::all_of(listing, is_record)) {
    return std::unexpected("the commit listing is not a list of commit records");
  }
  if (listing.empty()) return std::unexpected("the repository listed no commits");
  return listing.back()["sha"].get<std::string>();
}

std::expected<std::optional<LatestConstants>, ConstantsFetchError> fetch_latest_constants_file(
    std::optional<std::string_view> known_commit) {
  std::string commit;
  {
    const RestApiClientHandle client = RestApiClients::current();
    // No branch is named, so this lists the default branch; every new commit there counts as a change.
    const RestRequest request{commits_route(client->config()), {{"per_page", "1"}}, {}};
    auto answer = client->get(request);
    auto sha = answer ? last_commit_of(*answer) : std::unexpected(krev_core::format_error_chain(answer.error()));
    if (!sha) {
      auto error = ConstantsFetchError::network(std::move(sha.error()));
      warn_fetch_failure(kCommitMessage, client->host(), std::nullopt, error);
      return std::unexpected(std::move(error));
    }
    commit = std::move(*sha);
  }
  if (known_commit && *known_commit == commit) return std::nullopt;
  auto document =
      fetch_raw_constants_file(kLatestPath, "fetching the latest constants", "reading the latest constants body");
  if (!document) return std::unexpected(std::move(document.error()));
  return LatestConstants{std::move(*document), std::move(commit)};
}

}  // namespace krev_data_mgr::constants
