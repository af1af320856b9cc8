#include <string>
#include <utility>

#include "krev_core/logging.hpp"
#include "krev_core/ordered_json.hpp"
#include "krev_data_mgr/constants/build_file.hpp"

namespace krev_data_mgr::constants {

std::expected<ConstantsDocument, std::string> parse_constants_document(std::string_view text) {
  // The library skips a leading byte-order mark; a JSON text here may begin only with white space.
  if (text.starts_with("\xEF\xBB\xBF")) return std::unexpected("a byte-order mark before the JSON text");
  return krev_core::parse_ordered_json(text, MAX_CONSTANTS_JSON_DEPTH);
}

std::string constants_build_path(std::uint32_t build) { return "data/versions/" + std::to_string(build) + ".json"; }

std::expected<ConstantsDocument, ConstantsFetchError> fetch_constants_build(std::uint32_t build) {
  const RestApiClientHandle client = RestApiClients::current();
  return fetch_constants_build(*client, build);
}

std::expected<ConstantsDocument, ConstantsFetchError> fetch_constants_build(const RestApiClient& client,
                                                                            std::uint32_t build) {
  const std::string path = constants_build_path(build);
  auto body = fetch_raw_constants_file(client, path, "fetching constants build", "reading constants build body");
  if (!body) return std::unexpected(std::move(body.error()));
  auto document = parse_constants_document(*body);
  if (!document) {
    auto error = ConstantsFetchError::invalid_json(std::move(document.error()));
    warn_fetch_failure("parsing constants build", client.host(), path, error);
    return std::unexpected(std::move(error));
  }
  return std::move(*document);
}

}  // namespace krev_data_mgr::constants
