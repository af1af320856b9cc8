/*
 * Turns a ParseError into text in two forms: a plain sentence for people and a structured dump
 * that keeps the field values. Both are built by visiting the error's stored variant with one
 * lambda per alternative, so neither changes the error. The dump starts with the name looked up
 * from the error's kind and sends its text fields through an escaping helper, while the sentence
 * inserts them as they are. A new error alternative needs a lambda in both visitors and a name in
 * the table.
 */
#include "krev_replays/parse_error.hpp"

#include <fmt/format.h>

#include <array>

namespace krev_replays {
namespace {

using namespace parse_errors;

// Merges the lambdas passed to std::visit into one callable. The using-declaration puts every
// operator() into a single overload set; without it, calls would be ambiguous between the bases.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

// Doubled braces are fmt's escape for literal ones. The number counts the leading bytes that are
// valid: text whose third byte is the first bad one gives `Utf8Error { valid_up_to: 2 }`.
std::string debug_utf8(const Utf8Error& e) { return fmt::format("Utf8Error {{ valid_up_to: {} }}", e.valid_up_to); }

}  // namespace

// The returned view points at string literals, so it stays valid for the whole run.
std::string_view kind_name(ParseError::Kind kind) {
  // Position is the only link between a name and its kind, so this order must match the enumerator
  // values. A name too many fails to compile, but one too few leaves an empty view at the end.
  static constexpr std::array<std::string_view, 16> kNames = {"InvalidPacketData",
                                                              "IncompleteReplay",
                                                              "InvalidJson",
                                                              "InvalidUtf8",
                                                              "InvalidUtf8Owned",
                                                              "UnsupportedReplayVersion",
                                                              "RpcValueParseFailed",
                                                              "UnsupportedInternalPropSet",
                                                              "UnknownEntity",
                                                              "EntityTypeOutOfBounds",
                                                              "PropertyIdOutOfBounds",
                                                              "MethodIdOutOfBounds",
                                                              "ExposedMethodMappingDrift",
                                                              "InvalidMetaLength",
                                                              "BattleResultsLengthMismatch",
                                                              "Io"};
  // The index is not range-checked, so the kind must be one of the declared enumerators.
  return kNames[static_cast<std::size_t>(kind)];
}

std::string quoted(std::string_view text) {
  std::string out;
  // Exact when nothing needs escaping, counting the two quotes; escapes make the string grow past
  // it.
  out.reserve(text.size() + 2);
  out += '"';
  // Bytes are taken as unsigned because, where char is signed, those from 0x80 up would be
  // negative and pass the `< 0x20` test below, breaking up UTF-8 characters.
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          out += fmt::format("\\u{{{:x}}}", c);
        } else {
          // Bytes from 0x80 up also land here and are copied unchanged, so multi-byte characters
          // stay readable.
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

// Leaves out the JSON detail, the UTF-8 offset and the I/O code, which appear only in
// debug_string(). Both UTF-8 kinds therefore read the same here.
std::string ParseError::to_string() const {
  // std::visit needs the same return type from every lambda, hence the explicit std::string on
  // those that return a literal. An alternative without a matching lambda does not compile.
  return std::visit(
      Overloaded{
          [](const InvalidPacketData&) -> std::string { return "invalid packet data"; },
          [](const IncompleteReplay&) -> std::string { return "the replay data ends early"; },
          [](const InvalidJson&) -> std::string { return "invalid JSON in replay data"; },
          [](const InvalidUtf8&) -> std::string { return "invalid UTF-8 in replay data"; },
          [](const InvalidUtf8Owned&) -> std::string { return "invalid UTF-8 in replay data"; },
          [](const UnsupportedReplayVersion& e) {
            return fmt::format("unsupported replay format version {}", e.version);
          },
          [](const RpcValueParseFailed& e) {
            return fmt::format("could not read argument {} ({}, type {}) of method {}: {}", e.argnum, e.semantic_name,
                               e.argtype, e.method, e.error);
          },
          [](const UnsupportedInternalPropSet& e) {
            return fmt::format("unsupported nested property update on entity {} of type {}", e.entity_id,
                               e.entity_type);
          },
          [](const UnknownEntity& e) { return fmt::format("unknown entity {}", e.entity_id); },
          [](const EntityTypeOutOfBounds& e) {
            return fmt::format("entity type {} is out of bounds ({} entity definitions)", e.entity_type, e.spec_count);
          },
          [](const PropertyIdOutOfBounds& e) {
            return fmt::format("property id {} is out of bounds for entity type {}", e.prop_id, e.entity_type);
          },
          [](const MethodIdOutOfBounds& e) {
            return fmt::format("method id {} is out of bounds for entity type {}", e.method_id, e.entity_type);
          },
          [](const ExposedMethodMappingDrift& e) {
            return fmt::format("method {} (id {}) of entity type {} takes {} arguments, the packet has {}", e.method,
                               e.method_id, e.entity_type, e.expected, e.got);
          },
          [](const InvalidMetaLength& e) {
            // Also reached when the head passed its check but the file ended during the metadata
            // read, as read_replay_meta_bytes reports that with this error too.
            return fmt::format("metadata length {} runs beyond the file's {} bytes", e.meta_len, e.file_len);
          },
          [](const BattleResultsLengthMismatch& e) {
            return fmt::format("battle results claim {} bytes but {} remain", e.expected, e.remaining);
          },
          [](const Io& e) { return fmt::format("I/O error: {}", e.message); },
      },
      detail_);
}

std::string ParseError::debug_string() const {
  const auto name = kind_name(kind());
  // Errors without fields print the bare name, wrapped ones use `Name(...)`, and those with named
  // fields use braces: version 7 gives `UnsupportedReplayVersion { version: 7 }`.
  return std::visit(
      Overloaded{
          [&](const InvalidPacketData&) { return std::string(name); },
          [&](const IncompleteReplay&) { return std::string(name); },
          [&](const InvalidJson& e) { return fmt::format("{}({})", name, quoted(e.detail)); },
          [&](const InvalidUtf8& e) { return fmt::format("{}({})", name, debug_utf8(e.error)); },
          [&](const InvalidUtf8Owned& e) { return fmt::format("{}({})", name, debug_utf8(e.error)); },
          [&](const UnsupportedReplayVersion& e) { return fmt::format("{} {{ version: {} }}", name, e.version); },
          [&](const RpcValueParseFailed& e) {
            return fmt::format("{} {{ method: {}, argnum: {}, argtype: {}, semantic_name: {}, error: {} }}", name,
                               quoted(e.method), e.argnum, quoted(e.argtype), quoted(e.semantic_name), quoted(e.error));
          },
          [&](const UnsupportedInternalPropSet& e) {
            return fmt::format("{} {{ entity_id: {}, entity_type: {} }}", name, e.entity_id, quoted(e.entity_type));
          },
          [&](const UnknownEntity& e) { return fmt::format("{} {{ entity_id: {} }}", name, e.entity_id); },
          [&](const EntityTypeOutOfBounds& e) {
            // The entity type is printed bare here, next to the count it exceeded; the other cases
            // hold it as text and quote it.
            return fmt::format("{} {{ entity_type: {}, spec_count: {} }}", name, e.entity_type, e.spec_count);
          },
          [&](const PropertyIdOutOfBounds& e) {
            return fmt::format("{} {{ prop_id: {}, entity_type: {} }}", name, e.prop_id, quoted(e.entity_type));
          },
          [&](const MethodIdOutOfBounds& e) {
            return fmt::format("{} {{ method_id: {}, entity_type: {} }}", name, e.method_id, quoted(e.entity_type));
          },
          [&](const ExposedMethodMappingDrift& e) {
            return fmt::format("{} {{ method: {}, method_id: {}, entity_type: {}, expected: {}, got: {} }}", name,
                               quoted(e.method), e.method_id, quoted(e.entity_type), e.expected, e.got);
          },
          [&](const InvalidMetaLength& e) {
            return fmt::format("{} {{ meta_len: {}, file_len: {} }}", name, e.meta_len, e.file_len);
          },
          [&](const BattleResultsLengthMismatch& e) {
            return fmt::format("{} {{ expected: {}, remaining: {} }}", name, e.expected, e.remaining);
          },
          [&](const Io& e) {
            // The message is not always the system's text for the code: open_packet_section pairs
            // ENOMEM with wording of its own.
            return fmt::format("{}(Os {{ code: {}, message: {} }})", name, e.code, quoted(e.message));
          },
      },
      detail_);
}

}  // namespace krev_replays
