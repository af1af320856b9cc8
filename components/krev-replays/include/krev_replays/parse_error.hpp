#pragma once
// The error of reading a replay: its container, metadata and packet stream.

#include <cstdint>
#include <string>
#include <variant>

namespace krev_replays {

// Where UTF-8 decoding stopped: the bytes before `valid_up_to` are valid.
struct Utf8Error {
  std::uint64_t valid_up_to = 0;
  bool operator==(const Utf8Error&) const = default;
};

namespace parse_errors {
struct InvalidPacketData {};
struct IncompleteReplay {};
struct InvalidJson {
  std::string detail;  // the JSON reader's message
};
struct InvalidUtf8 {
  Utf8Error error;
};
struct InvalidUtf8Owned {
  Utf8Error error;
};
struct UnsupportedReplayVersion {
  std::uint32_t version = 0;
};
struct RpcValueParseFailed {
  std::string method;
  std::uint32_t argnum = 0;
  std::string argtype;
  std::string semantic_name;  // the argument's name in the definition
  std::string error;
};
struct UnsupportedInternalPropSet {
  std::uint32_t entity_id = 0;
  std::string entity_type;
};
struct UnknownEntity {
  std::uint32_t entity_id = 0;
};
struct EntityTypeOutOfBounds {
  std::uint32_t entity_type = 0;
  std::uint64_t spec_count = 0;
};
struct PropertyIdOutOfBounds {
  std::uint32_t prop_id = 0;
  std::string entity_type;
};
struct MethodIdOutOfBounds {
  std::uint32_t method_id = 0;
  std::string entity_type;
};
struct ExposedMethodMappingDrift {
  std::string method;
  std::uint32_t method_id = 0;
  std::string entity_type;
  std::uint64_t expected = 0;  // argument count of the definition
  std::uint64_t got = 0;       // argument count in the packet
};
struct InvalidMetaLength {
  std::uint64_t meta_len = 0;
  std::uint64_t file_len = 0;
};
struct BattleResultsLengthMismatch {
  std::uint64_t expected = 0;
  std::uint64_t remaining = 0;
};
struct Io {
  int code = 0;  // errno value, 0 when unknown
  std::string message;
};
}  // namespace parse_errors

class ParseError {
 public:
  enum class Kind : std::uint8_t {
    InvalidPacketData,
    IncompleteReplay,
    InvalidJson,
    InvalidUtf8,
    InvalidUtf8Owned,
    UnsupportedReplayVersion,
    RpcValueParseFailed,
    UnsupportedInternalPropSet,
    UnknownEntity,
    EntityTypeOutOfBounds,
    PropertyIdOutOfBounds,
    MethodIdOutOfBounds,
    ExposedMethodMappingDrift,
    InvalidMetaLength,
    BattleResultsLengthMismatch,
    Io,
  };

  // Declared in the order of Kind, so index() is the kind.
  using Detail =
      std::variant<parse_errors::InvalidPacketData, parse_errors::IncompleteReplay, parse_errors::InvalidJson,
                   parse_errors::InvalidUtf8, parse_errors::InvalidUtf8Owned, parse_errors::UnsupportedReplayVersion,
                   parse_errors::RpcValueParseFailed, parse_errors::UnsupportedInternalPropSet,
                   parse_errors::UnknownEntity, parse_errors::EntityTypeOutOfBounds,
                   parse_errors::PropertyIdOutOfBounds, parse_errors::MethodIdOutOfBounds,
                   parse_errors::ExposedMethodMappingDrift, parse_errors::InvalidMetaLength,
                   parse_errors::BattleResultsLengthMismatch, parse_errors::Io>;

  template <class T>
  requires std::is_constructible_v<Detail, T&&> ParseError(T&& detail)
      : detail_(std::forward<T>(detail)) {}  // NOLINT: implicit by design

  Kind kind() const { return static_cast<Kind>(detail_.index()); }
  const Detail& detail() const { return detail_; }
  template <class T>
  const T* get_if() const {
    return std::get_if<T>(&detail_);
  }

  // The text users and logs see.
  std::string to_string() const;
  // The diagnostic form: `Kind`, `Kind(detail)` or `Kind { field: value, ... }`, texts quoted.
  std::string debug_string() const;

 private:
  Detail detail_;
};

// The case's name alone ("InvalidMetaLength").
std::string_view kind_name(ParseError::Kind kind);

// A text in its diagnostic form: in double quotes, with quotes, backslashes and control characters escaped.
std::string quoted(std::string_view text);

}  // namespace krev_replays
