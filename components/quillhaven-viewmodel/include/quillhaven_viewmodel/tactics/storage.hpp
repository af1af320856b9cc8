#pragma once
// Saved tactics boards, one "<name>.json" per preset in the folder "tactics_presets" of the
// application-data folder.

#include "qh_platform/data_folder.hpp"
#include "quillhaven_viewmodel/tactics/preset.hpp"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>
#include <vector>

namespace quillhaven_viewmodel::tactics {

struct TacticsPresetError {
  enum class Kind : std::uint8_t { NoStorageDir, Io, Parse };
  Kind kind = Kind::NoStorageDir;
  std::string cause;  // the file system's or the JSON reader's text

  std::string to_string() const;
};
// The preset bar's name for the same error.
using PresetError = TacticsPresetError;

// The presets folder, created when missing; none without an application-data folder or when it cannot be made.
std::optional<std::filesystem::path> tactics_presets_dir(
    const qh_platform::EnvLookup& env = qh_platform::process_env());

// The names of the saved presets in byte order; empty when the folder cannot be read.
std::vector<std::string> list_tactics_presets(const qh_platform::EnvLookup& env = qh_platform::process_env());

[[nodiscard]] std::expected<TacticsPreset, TacticsPresetError> read_tactics_preset(
    std::string_view name, const qh_platform::EnvLookup& env = qh_platform::process_env());
// Replaces a preset of the same name in one step: a failed save leaves the old file whole.
[[nodiscard]] std::expected<void, TacticsPresetError> save_tactics_preset(
    const TacticsPreset& preset, const qh_platform::EnvLookup& env = qh_platform::process_env());
// The preset bar's name for the same save.
[[nodiscard]] inline std::expected<void, TacticsPresetError> write_tactics_preset(
    const TacticsPreset& preset, const qh_platform::EnvLookup& env = qh_platform::process_env()) {
  return save_tactics_preset(preset, env);
}
[[nodiscard]] std::expected<void, TacticsPresetError> delete_tactics_preset(
    std::string_view name, const qh_platform::EnvLookup& env = qh_platform::process_env());

}  // namespace quillhaven_viewmodel::tactics
