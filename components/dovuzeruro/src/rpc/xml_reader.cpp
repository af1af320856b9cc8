/*
 * Parses XML and extracts checked values from it. Text that does not parse is reported as
 * Kind::Xml, while a wrong root, a missing attribute or a bad number goes through field_error as
 * Kind::Field. A caller runs load first, then required on the nodes, and can pass the resulting
 * text to number.
 */
#include "xml_reader.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>

namespace dovuzeruro::rpc::xml {

GameFileError field_error(std::string_view file, std::string field, std::string message) {
  return GameFileError{GameFileError::Kind::Field, std::string(file), std::move(field), std::move(message), {}};
}

// The returned node is a handle into doc, so the caller has to keep doc alive as long as it uses
// the node.
std::expected<pugi::xml_node, GameFileError> load(pugi::xml_document& doc, std::span<const std::uint8_t> bytes,
                                                  std::string_view file, std::string_view root_name) {
  pugi::xml_parse_result result = doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_default);
  if (!result) {
    // The parser reports a byte offset; counting the newlines before it gives the line. Clamping
    // keeps the iterator inside the buffer.
    auto end = bytes.begin() + std::clamp<std::ptrdiff_t>(result.offset, 0, static_cast<std::ptrdiff_t>(bytes.size()));
    auto line = 1 + std::count(bytes.begin(), end, std::uint8_t{'\n'});
    return std::unexpected(GameFileError{GameFileError::Kind::Xml,
                                         std::string(file),
                                         {},
                                         fmt::format("malformed XML at line {}: {}", line, result.description()),
                                         {}});
  }
  pugi::xml_node root = doc.document_element();
  if (root_name != root.name()) {
    return std::unexpected(
        field_error(file, std::string(root.name()), fmt::format("expected the root element <{}>", root_name)));
  }
  return root;
}

std::expected<std::string_view, GameFileError> required(pugi::xml_node node, const char* attribute,
                                                        std::string_view file, const std::string& field) {
  // pugixml returns an empty string for an absent attribute, so absent and empty are treated
  // alike. The view points into the document's memory.
  std::string_view value = node.attribute(attribute).value();
  if (value.empty()) return std::unexpected(field_error(file, field + "." + attribute, "missing"));
  return value;
}

std::expected<std::uint64_t, GameFileError> number(std::string_view text, std::uint64_t max, std::string_view file,
                                                   const std::string& field) {
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  bool digits_only = !text.empty() && text.front() >= '0' && text.front() <= '9';
  // The end test rejects trailing characters: "12a" stops at the a, and "0x10" stops at the x
  // after reading 0.
  if (!digits_only || end != text.data() + text.size() || ec == std::errc::invalid_argument) {
    return std::unexpected(field_error(file, field, fmt::format("\"{}\" is not a number", text)));
  }
  // On overflow from_chars leaves value at 0, which would pass the max test, so the error code
  // must be tested too. It also consumes all the digits, so an overlong number gets this message
  // and not the one above.
  if (ec == std::errc::result_out_of_range || value > max) {
    return std::unexpected(field_error(file, field, fmt::format("{} is out of range (at most {})", text, max)));
  }
  return value;
}

}  // namespace dovuzeruro::rpc::xml
