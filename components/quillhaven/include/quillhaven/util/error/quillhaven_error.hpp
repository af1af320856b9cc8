#pragma once
// The application's own error: what can go wrong while the shell loads game data, opens replays
// and installs updates. It travels inside a krev_core::ErrorReport like the libraries' errors.

#include "dovuzeruro/game_params/decode.hpp"
#include "dovuzeruro/pickle/reader.hpp"
#include "quillhaven/util/error/debug_form.hpp"

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <variant>

namespace quillhaven::util::error {

namespace quillhaven_errors {
struct InvalidKrevDirectory {
  std::filesystem::path dir;  // not shown to the user
};
struct UnpackerError {
  dovuzeruro::game_params::GameDataError error;
};
struct Io {
  std::error_code error;
};
struct GameParamsDeserialization {
  dovuzeruro::pickle::Error error;
};
struct ReplayVersionMismatch {
  std::string game_version;
  std::string replay_version;
};
struct ReplayBuildUnavailable {
  std::uint32_t build = 0;
  std::string version;
  std::filesystem::path replay_path;  // debug form only
};
struct BackgroundTaskCompleted {};
// The HTTP, ZIP and JSON readers' errors as their texts: those clients report through text.
struct UpdateHttpError {
  std::string text;
};
struct ZipReadError {
  std::string text;
};
struct JsonError {
  std::string text;
};
}  // namespace quillhaven_errors

class QuillhavenError {
 public:
  enum class Kind : std::uint8_t {
    InvalidKrevDirectory,
    UnpackerError,
    Io,
    GameParamsDeserialization,
    ReplayVersionMismatch,
    ReplayBuildUnavailable,
    BackgroundTaskCompleted,
    UpdateHttpError,
    ZipReadError,
    JsonError,
  };

  // Declared in the order of Kind, so index() is the kind.
  using Detail =
      std::variant<quillhaven_errors::InvalidKrevDirectory, quillhaven_errors::UnpackerError, quillhaven_errors::Io,
                   quillhaven_errors::GameParamsDeserialization, quillhaven_errors::ReplayVersionMismatch,
                   quillhaven_errors::ReplayBuildUnavailable, quillhaven_errors::BackgroundTaskCompleted,
                   quillhaven_errors::UpdateHttpError, quillhaven_errors::ZipReadError, quillhaven_errors::JsonError>;

  template <class T>
  requires std::is_constructible_v<Detail, T&&> QuillhavenError(T&& detail)  // NOLINT: implicit by design
      : detail_(std::forward<T>(detail)) {}

  Kind kind() const { return static_cast<Kind>(detail_.index()); }
  const Detail& detail() const { return detail_; }

  // The text users and logs see.
  std::string to_string() const;
  std::string debug_string(DebugStyle style = DebugStyle::Compact) const;

 private:
  Detail detail_;
};

// The case's name alone ("ZipReadError").
std::string_view kind_name(QuillhavenError::Kind kind);

}  // namespace quillhaven::util::error
