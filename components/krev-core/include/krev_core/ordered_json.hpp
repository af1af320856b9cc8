#pragma once
// JSON text read into a document whose objects keep their members in the order of the text. Each object
// is built once all its members are known: the order-keeping object is a vector searched by key, so
// inserting member by member is quadratic in the members and copies values as it grows.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace krev_core {

// The same document as nlohmann::ordered_json::parse (a repeated name keeps its first place and takes its
// last value), or the reader's error text. Nesting deeper than `max_depth` arrays and objects is refused as
// it is read, so that copying or reading the document never recurses without bound.
[[nodiscard]] std::expected<nlohmann::ordered_json, std::string> parse_ordered_json(std::string_view text,
                                                                                    std::size_t max_depth);

}  // namespace krev_core
