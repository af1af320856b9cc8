#pragma once
// The failures of the game-data library: reading a build's files, its parameter file and the builds
// around them. The text is the raising step's own; the kind says which of the ten failures it is.

#include "dovuzeruro/pickle/reader.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dovuzeruro::data {

struct GameDataError {
  enum class Kind : std::uint8_t {
    Io,                     // an operating-system read failed
    Vfs,                    // the build's file system could not join, open or read a file
    InvalidGameParamsData,  // the parameter file holds no parameter dictionary
    Pickle,                 // the parameter file's compressed pickle could not be read
    FileTree,               // a file tree could not be read
    BuildNotFound,          // the installation has no such build (`build`)
    BuildUnknown,           // the build could not be told
    ResPackagesNotFound,    // the installation has no package folder
    Json,                   // a JSON document could not be read
    Cbor,                   // a CBOR document could not be written
  };
  Kind kind = Kind::InvalidGameParamsData;
  std::string message;
  std::optional<pickle::Error> pickle;  // when the pickle reader failed
  std::uint32_t build = 0;              // of BuildNotFound

  // The message, then ": " and the pickle reader's error when there is one.
  std::string to_string() const;
};

// The kind's name: "Io", "BuildNotFound", ...
std::string_view kind_name(GameDataError::Kind kind);

}  // namespace dovuzeruro::data
