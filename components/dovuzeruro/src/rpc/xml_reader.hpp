#pragma once
// Shared pugixml helpers: load a document from bytes and read checked attributes, every failure a
// GameFileError naming the file and the field.

#include <pugixml.hpp>

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "dovuzeruro/rpc/error.hpp"

namespace dovuzeruro::rpc::xml {

GameFileError field_error(std::string_view file, std::string field, std::string message);

// Parses `bytes`; the root element must be named `root_name`.
[[nodiscard]] std::expected<pugi::xml_node, GameFileError> load(pugi::xml_document& doc,
                                                                std::span<const std::uint8_t> bytes,
                                                                std::string_view file, std::string_view root_name);

// A non-empty attribute, or an error for `field` + "." + `attribute`.
[[nodiscard]] std::expected<std::string_view, GameFileError> required(pugi::xml_node node, const char* attribute,
                                                                      std::string_view file, const std::string& field);

// A decimal number of at most `max` (no sign, no spaces).
[[nodiscard]] std::expected<std::uint64_t, GameFileError> number(std::string_view text, std::uint64_t max,
                                                                 std::string_view file, const std::string& field);

}  // namespace dovuzeruro::rpc::xml
