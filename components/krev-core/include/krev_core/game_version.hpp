#pragma once
// A game client version: four unsigned parts compared part by part.

#include <compare>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace krev_core {

enum class VersionParseError {
  WrongPartCount,  // not exactly four comma-separated parts
  NotANumber,      // a part is empty or holds other than digits
  OutOfRange,      // a part does not fit in 32 bits
  InvalidJson,     // not the JSON form of a version
};

std::string_view to_string(VersionParseError error);

struct GameVersion {
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  std::uint32_t patch = 0;
  std::uint32_t build = 0;

  // Four comma-separated unsigned numbers, each trimmed; a leading "+" is accepted ("0,11,4,0").
  // Outside text never aborts: a malformed text is an error value.
  [[nodiscard]] static std::expected<GameVersion, VersionParseError> from_client_exe(std::string_view text);
  static std::optional<GameVersion> try_from_client_exe(std::string_view text);

  // "major.minor" split at the first "." (each part trimmed, "+" accepted) with the patch and build
  // given apart; build 0 when absent. None for any other text.
  static std::optional<GameVersion> from_version_object(std::string_view text, std::uint32_t patch,
                                                        std::optional<std::uint32_t> build);

  // Dotted text such as "14.3.0": pieces that are not numbers are skipped, the first three numbers
  // are major, minor and patch (missing ones 0). None without any number or when build is 0.
  static std::optional<GameVersion> from_dotted_text(std::string_view text, std::uint32_t build);

  // "Version { major: 0, minor: 11, patch: 4, build: 7 }".
  std::string debug_string() const;

  // {"major":15,"minor":2,"patch":0,"build":null}: keys in this order, build null when it is 0.
  std::string to_json_text() const;
  // The JSON form back; build may be null or absent. Nothing is thrown on bad text.
  [[nodiscard]] static std::expected<GameVersion, VersionParseError> from_json_text(std::string_view text);

  auto operator<=>(const GameVersion&) const = default;
};

}  // namespace krev_core
