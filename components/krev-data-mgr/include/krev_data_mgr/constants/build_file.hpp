#pragma once
// One build's constants document from the constants repository ("data/versions/<build>.json"), and the
// order-keeping JSON reader every constants document is read with.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "krev_data_mgr/constants/repo.hpp"
#include "krev_data_mgr/constants/source.hpp"

namespace krev_data_mgr::constants {

// How deeply a constants document may nest arrays and objects.
inline constexpr std::size_t MAX_CONSTANTS_JSON_DEPTH = 512;

// One JSON text of any kind, objects keeping the members in the text's order (a repeated key keeps its
// first place and its last value). Only white space may stand around it; a byte-order mark, deeper
// nesting than MAX_CONSTANTS_JSON_DEPTH or a number beyond the double range fails. The error is the
// reader's text.
[[nodiscard]] std::expected<ConstantsDocument, std::string> parse_constants_document(std::string_view text);

// "data/versions/<build in plain decimal>.json".
std::string constants_build_path(std::uint32_t build);

// Fetches and parses one build's document: one request through the current client (or `client`), no
// retry, each failure logged once.
[[nodiscard]] std::expected<ConstantsDocument, ConstantsFetchError> fetch_constants_build(std::uint32_t build);
[[nodiscard]] std::expected<ConstantsDocument, ConstantsFetchError> fetch_constants_build(const RestApiClient& client,
                                                                                          std::uint32_t build);

}  // namespace krev_data_mgr::constants
