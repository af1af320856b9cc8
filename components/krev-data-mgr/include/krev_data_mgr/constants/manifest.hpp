#pragma once
// The constants repository's manifest ("manifest.json"): the game version of each build number, and the
// choice of the build whose document a lookup fetches.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "krev_data_mgr/constants/repo.hpp"

namespace krev_data_mgr::constants {

class ConstantsVersionReader;

// One manifest entry: {"version": text, "patch": number} (patch 0 when absent), or [version, patch?].
struct ConstantsVersion {
  std::string version;
  double patch = 0;

  // Reads one whole JSON text holding one entry; only white space may follow it.
  [[nodiscard]] static std::expected<ConstantsVersion, std::string> from_json(std::string_view text);
  // Reads the entry whose events `reader` was fed (the value at a reader's position inside a larger text).
  [[nodiscard]] static std::expected<ConstantsVersion, std::string> from_json(ConstantsVersionReader&& reader);

  friend bool operator==(const ConstantsVersion&, const ConstantsVersion&) = default;
};

// Takes the parse events of one JSON value, in order, and builds a ConstantsVersion from them: an unknown
// key's value is skipped whatever it holds, a repeated field or a value of the wrong type fails. Each call
// answers whether the value has ended, needs more events, or failed (error() says why).
class ConstantsVersionReader {
 public:
  enum class Step : std::uint8_t { More, Done, Failed };

  Step null();
  Step boolean();
  Step number(double value, std::string_view kind);  // kind: "integer" or "floating point"
  Step string(std::string&& value);
  Step start_object();
  Step key(std::string_view name);
  Step end_object();
  Step start_array();
  Step end_array();

  bool done() const { return state_ == State::Done; }
  const std::string& error() const { return error_; }

 private:
  friend struct ConstantsVersion;
  enum class State : std::uint8_t { Start, InObject, InArray, Done, Failed };
  enum class Field : std::uint8_t { None, Version, Patch, Skip };

  Step scalar(std::string_view kind, std::string* text, const double* number);
  Step container(std::string_view kind);
  Step fail(std::string error);
  Step after_value();

  State state_ = State::Start;
  Field field_ = Field::None;
  std::size_t skip_depth_ = 0;  // open containers inside a skipped value
  std::size_t elements_ = 0;    // array form: values read so far
  bool has_version_ = false;
  bool has_patch_ = false;
  ConstantsVersion value_;
  std::string error_;
};

// Build number to entry, ascending.
using ConstantsManifest = std::map<std::uint32_t, ConstantsVersion>;

// The manifest in `text`: one JSON object of build-number names; names that are no build number are
// dropped, every value must be a valid entry. The error is the reader's text.
[[nodiscard]] std::expected<ConstantsManifest, std::string> parse_constants_manifest(std::string_view text);

// Reads and parses "manifest.json" through the current client (or `client`); every call asks again.
[[nodiscard]] std::expected<ConstantsManifest, ConstantsFetchError> fetch_constants_manifest();
[[nodiscard]] std::expected<ConstantsManifest, ConstantsFetchError> fetch_constants_manifest(
    const RestApiClient& client);

// The build to fetch: `build` itself when the manifest lists it, else the newest build whose
// "<version>.<whole patch>" equals `version`, else none.
std::optional<std::uint32_t> resolve_manifest_build(const ConstantsManifest& manifest, std::uint32_t build,
                                                    std::optional<std::string_view> version);

}  // namespace krev_data_mgr::constants
