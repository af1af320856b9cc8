#pragma once
// The error of the definition and constants readers: which file, which field, what is wrong.

#include <cstdint>
#include <optional>
#include <string>

#include "krev_core/error_report.hpp"

namespace dovuzeruro::rpc {

struct GameFileError {
  enum class Kind : std::uint8_t {
    Read,   // the file could not be read; `cause` says why
    Xml,    // not well-formed XML
    Field,  // a field is missing, malformed or out of range
  };

  Kind kind = Kind::Field;
  std::string file;     // game path, such as "scripts/entity_defs/Avatar.def"
  std::string field;    // where in the file, such as "property[health].type"; empty for Read and Xml
  std::string message;  // what is wrong
  std::optional<krev_core::ErrorReport> cause;

  // "scripts/entities.xml: entity[2].name: missing" (and ": " + the cause's chain for Read).
  std::string to_string() const;
  // The error as a report whose root keeps this error (find<GameFileError>()).
  krev_core::ErrorReport to_report() const;
};

}  // namespace dovuzeruro::rpc
