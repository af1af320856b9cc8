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
};

std::string_view to_string(VersionParseError error);

struct GameVersion {
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  std::uint32_t patch = 0;
  std::uint32_t build = 0;

  // Four comma-separated unsigned numbers, each trimmed; a leading "+" is accepted ("0,11,4,0").
  // Outside text never aborts: a malformed text is an error value.
  static std::expected<GameVersion, VersionParseError> from_client_exe(std::string_view text);
  static std::optional<GameVersion> try_from_client_exe(std::string_view text);

  auto operator<=>(const GameVersion&) const = default;
};

}  // namespace krev_core
