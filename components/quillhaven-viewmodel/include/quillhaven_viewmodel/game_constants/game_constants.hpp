#pragma once
// Which game constants document a build uses (a newly arrived one, the one kept for the build, or the
// built-in one) and whether the chosen document belongs to the build in use.

#include <cstdint>
#include <optional>
#include <utility>

#include <nlohmann/json.hpp>

#include "krev_core/game_version.hpp"

namespace quillhaven_viewmodel::game_constants {

using JsonValue = nlohmann::ordered_json;

// False when the document's "VERSION" object names the build in use.
[[nodiscard]] bool constants_version_mismatch(const JsonValue& document, std::uint32_t build,
                                              const std::optional<krev_core::GameVersion>& version);

struct ChosenConstants {
  JsonValue document;
  bool mismatch = false;
};

// `preferred` when present, else `kept`, else a copy of `builtin`; with the mismatch flag of the choice.
[[nodiscard]] ChosenConstants pick_constants_document(std::optional<JsonValue> preferred, std::optional<JsonValue> kept,
                                                      const JsonValue& builtin, std::uint32_t build,
                                                      const std::optional<krev_core::GameVersion>& version);

}  // namespace quillhaven_viewmodel::game_constants
