/*
 * Reads game versions from comma-separated, dotted and JSON text and writes them back as debug or
 * JSON text. The text forms share one strict number parser, while JSON numbers get their own type
 * and range checks. A build of 0 stands for an unknown one throughout: JSON shows it as null, and
 * the dotted form refuses it.
 */
#include "krev_core/game_version.hpp"
#include "krev_core/try.hpp"

#include <array>
#include <charconv>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace krev_core {
namespace {

constexpr std::string_view kWhitespace = " \t\r\n\v\f";

// Text made only of white space gives an empty view, which parse_part then reports as NotANumber.
std::string_view trim(std::string_view s) {
  const auto first = s.find_first_not_of(kWhitespace);
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(kWhitespace);
  return s.substr(first, last - first + 1);
}

// Accepts white space around the number and one leading '+', then decimal digits only: " +12 "
// gives 12, while "-1", "++1" and "+ 1" are NotANumber. 4294967296 is one past the 32-bit range
// and gives OutOfRange.
[[nodiscard]] std::expected<std::uint32_t, VersionParseError> parse_part(std::string_view part) {
  part = trim(part);
  if (!part.empty() && part.front() == '+') part.remove_prefix(1);
  if (part.empty()) return std::unexpected(VersionParseError::NotANumber);
  for (char c : part) {
    if (c < '0' || c > '9') return std::unexpected(VersionParseError::NotANumber);
  }
  std::uint32_t value = 0;
  const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
  if (ec == std::errc::result_out_of_range) return std::unexpected(VersionParseError::OutOfRange);
  if (ec != std::errc{} || end != part.data() + part.size()) {
    return std::unexpected(VersionParseError::NotANumber);
  }
  return value;
}

}  // namespace

std::string_view to_string(VersionParseError error) {
  switch (error) {
    case VersionParseError::WrongPartCount: return "expected four comma-separated numbers";
    case VersionParseError::NotANumber: return "version part is not a number";
    case VersionParseError::OutOfRange: return "version part is out of range";
    case VersionParseError::InvalidJson: return "not a JSON version object";
  }
  return "invalid version";
}

// Splits at each comma and parses as it goes, so "0,11,4,123" becomes major 0, minor 11, patch 4,
// build 123. An empty piece still counts as a part and fails as NotANumber.
std::expected<GameVersion, VersionParseError> GameVersion::from_client_exe(std::string_view text) {
  std::array<std::uint32_t, 4> parts{};
  std::size_t count = 0;
  std::size_t start = 0;
  while (true) {
    const auto comma = text.find(',', start);
    const auto piece = text.substr(start, comma == std::string_view::npos ? text.npos : comma - start);
    // Tested before the fifth piece is stored, which keeps the index inside the array.
    if (count == parts.size()) return std::unexpected(VersionParseError::WrongPartCount);
    auto value = parse_part(piece);
    if (!value) {
      // A wrong number of parts is the more useful report than a bad part.
      std::size_t commas = 0;
      // Four parts mean three commas: "1,x" reports WrongPartCount, while "1,x,3,4" reports the
      // bad part itself.
      for (char c : text) commas += c == ',';
      if (commas != 3) return std::unexpected(VersionParseError::WrongPartCount);
      return std::unexpected(value.error());
    }
    parts[count++] = *value;
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  // Reached with too few parts when all of them were good numbers, as in "1,2,3".
  if (count != parts.size()) return std::unexpected(VersionParseError::WrongPartCount);
  return GameVersion{parts[0], parts[1], parts[2], parts[3]};
}

std::optional<GameVersion> GameVersion::try_from_client_exe(std::string_view text) {
  auto parsed = from_client_exe(text);
  if (!parsed) return std::nullopt;
  return *parsed;
}

// The text holds major and minor alone, split at the first dot. "12.3.1" is refused because "3.1"
// is not a number; patch and build come from the caller.
std::optional<GameVersion> GameVersion::from_version_object(std::string_view text, std::uint32_t patch,
                                                            std::optional<std::uint32_t> build) {
  const auto dot = text.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  auto major = parse_part(text.substr(0, dot));
  auto minor = parse_part(text.substr(dot + 1));
  if (!major || !minor) return std::nullopt;
  return GameVersion{*major, *minor, patch, build.value_or(0)};
}

std::optional<GameVersion> GameVersion::from_dotted_text(std::string_view text, std::uint32_t build) {
  std::array<std::uint32_t, 3> parts{};
  std::size_t count = 0;
  std::size_t start = 0;
  while (count < parts.size()) {
    const auto dot = text.find('.', start);
    const auto piece = text.substr(start, dot == std::string_view::npos ? text.npos : dot - start);
    // A piece that is not a number takes no slot, and the next good one moves up: "x.12.3" gives
    // 12, 3 and a patch of 0. Reading stops after three numbers, so anything behind them is
    // ignored.
    if (auto value = parse_part(piece)) parts[count++] = *value;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  // At least one number is required; the ones not found stay 0.
  if (count == 0 || build == 0) return std::nullopt;
  return GameVersion{parts[0], parts[1], parts[2], build};
}

std::string GameVersion::debug_string() const {
  return fmt::format("Version {{ major: {}, minor: {}, patch: {}, build: {} }}", major, minor, patch, build);
}

std::string GameVersion::to_json_text() const {
  // Doubled braces are fmt's escape for literal ones. The null written here is read back as 0 by
  // from_json_text, so an unknown build survives the round trip.
  if (build == 0) return fmt::format(R"({{"major":{},"minor":{},"patch":{},"build":null}})", major, minor, patch);
  return fmt::format(R"({{"major":{},"minor":{},"patch":{},"build":{}}})", major, minor, patch, build);
}

std::expected<GameVersion, VersionParseError> GameVersion::from_json_text(std::string_view text) {
  // With exceptions off, malformed text yields a discarded value, which is not an object either,
  // so the next check covers both cases.
  const auto json = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!json.is_object()) return std::unexpected(VersionParseError::InvalidJson);
  // A missing key and an explicit null are treated alike: 0 where the field is nullable,
  // InvalidJson otherwise.
  auto part = [&](const char* key, bool nullable) -> std::expected<std::uint32_t, VersionParseError> {
    const auto it = json.find(key);
    if (it == json.end() || it->is_null()) {
      if (nullable) return 0u;
      return std::unexpected(VersionParseError::InvalidJson);
    }
    // Refuses negative numbers, fractions and numbers in quotes.
    if (!it->is_number_unsigned()) return std::unexpected(VersionParseError::InvalidJson);
    // Taken at 64 bits first, so that a value above 32 bits is reported and not silently cut down.
    const auto value = it->get<std::uint64_t>();
    if (value > UINT32_MAX) return std::unexpected(VersionParseError::OutOfRange);
    return static_cast<std::uint32_t>(value);
  };
  GameVersion version;
  // Pairs each key with the member it fills. The order decides which error is reported when
  // several fields are bad, since KREV_TRY leaves the function at the first one. Other keys in the
  // object are ignored.
  for (auto [key, field, nullable] :
       {std::tuple{"major", &GameVersion::major, false}, std::tuple{"minor", &GameVersion::minor, false},
        std::tuple{"patch", &GameVersion::patch, false}, std::tuple{"build", &GameVersion::build, true}}) {
    auto value = KREV_TRY(part(key, nullable));
    version.*field = value;
  }
  return version;
}

}  // namespace krev_core
