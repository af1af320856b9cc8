#include "krev_data_mgr/constants/listing.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>

#include "krev_core/json_depth.hpp"
#include "krev_data_mgr/constants/build_file.hpp"

namespace krev_data_mgr::constants {
namespace {

constexpr std::string_view kListFailed = "Failed to list constants builds from GitHub";

}  // namespace

std::expected<std::vector<std::uint32_t>, std::string> parse_constants_listing(std::string_view text) {
  if (!krev_core::json_nesting_within(text, MAX_CONSTANTS_JSON_DEPTH)) {
    return std::unexpected("nesting deeper than " + std::to_string(MAX_CONSTANTS_JSON_DEPTH) + " levels");
  }
  if (text.starts_with("\xEF\xBB\xBF")) return std::unexpected("a byte-order mark before the JSON text");
  nlohmann::json listing;
  try {
    listing = nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& error) {
    return std::unexpected(std::string(error.what()));
  }
  if (!listing.is_array()) return std::unexpected("the answer is not a list of directory entries");
  std::vector<std::uint32_t> builds;
  builds.reserve(listing.size());
  for (const auto& entry : listing) {
    const auto name = entry.is_object() ? entry.find("name") : entry.end();
    if (!entry.is_object() || name == entry.end() || !name->is_string()) {
      return std::unexpected("a directory entry without a name");
    }
    std::string_view file = name->get_ref<const std::string&>();
    if (!file.ends_with(".json")) continue;
    file.remove_suffix(5);
    if (const auto build = parse_build_number(file)) builds.push_back(*build);
  }
  std::sort(builds.begin(), builds.end());
  return builds;
}

std::expected<std::vector<std::uint32_t>, krev_core::ErrorReport> list_constants_builds() {
  const RestApiClientHandle client = RestApiClients::current();
  return list_constants_builds(*client);
}

std::expected<std::vector<std::uint32_t>, krev_core::ErrorReport> list_constants_builds(const RestApiClient& client) {
  RestRequest request;
  request.path = contents_route(client.config(), "data/versions");
  request.query.emplace_back("ref", std::string(CONSTANTS_REPO_BRANCH));
  auto answer = client.get(request);
  if (!answer) return std::unexpected(std::move(answer.error()).context(std::string(kListFailed)));
  if (answer->status < 200 || answer->status > 299) {
    return std::unexpected(
        krev_core::ErrorReport("HTTP status " + std::to_string(answer->status)).context(std::string(kListFailed)));
  }
  if (answer->body_error) return std::unexpected(std::move(*answer->body_error).context(std::string(kListFailed)));
  auto builds = parse_constants_listing(answer->body);
  if (!builds) {
    return std::unexpected(
        krev_core::ErrorReport("the listing could not be read: " + builds.error()).context(std::string(kListFailed)));
  }
  return std::move(*builds);
}

}  // namespace krev_data_mgr::constants
