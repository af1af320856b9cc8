#pragma once
// A board saved under a name and restored: the preset made from the board, loading one (or the "Default"
// board of the chosen mode) into it, and saving or deleting the file of the name the preset bar holds.

#include "quillhaven/replay/tactics/board.hpp"
#include "quillhaven_viewmodel/tactics/storage.hpp"

#include <expected>
#include <optional>
#include <string_view>

namespace quillhaven::replay::tactics {

using quillhaven_viewmodel::tactics::TacticsPreset;
using quillhaven_viewmodel::tactics::TacticsPresetError;

// A name that is one plain file name inside the presets folder: not empty, no leading dot, nothing the
// file-name sanitiser would change (no separator, ":", NUL, control character, device name such as "CON",
// trailing dot or blank, "..").
[[nodiscard]] std::expected<void, TacticsPresetError> check_preset_name(std::string_view name);

// The board's map, capture points (without their ids) and annotations (without ids and owners).
TacticsPreset preset_from_board(const TacticsBoardState& state, const session_steps::AnnotationLayer& layer);

// The saved preset of that name; a failure is logged as a warning and gives none.
std::optional<TacticsPreset> load_tactics_preset(std::string_view name,
                                                 const qh_platform::EnvLookup& env = qh_platform::process_env());
// The player tracker's name for the same read.
inline std::optional<TacticsPreset> load_tactics_presets(
    std::string_view name, const qh_platform::EnvLookup& env = qh_platform::process_env()) {
  return load_tactics_preset(name, env);
}

// The preset's map (loaded), points (new ids) and annotations (new ids, no owner; the layer's undo keeps
// the old ones) replace the board's; the session hears of all three.
void apply_tactics_preset(TacticsBoard& board, TacticsBoardState& state, const TacticsPreset& preset);

// "Default": no annotations (undoable), and the chosen mode's points afresh, or none without a known mode.
void reset_tactics_board(TacticsBoard& board, TacticsBoardState& state);

// Saves the board under `preset_name`; a refused name or failed write is logged and kept in
// `preset_error`. The list of names is read again either way.
bool save_board_preset(TacticsBoard& board, TacticsBoardState& state,
                       const qh_platform::EnvLookup& env = qh_platform::process_env());

// Deletes the preset named `preset_name` when it is a listed one (a failure is logged); the name field
// empties either way.
void delete_board_preset(TacticsBoardState& state, const qh_platform::EnvLookup& env = qh_platform::process_env());

// The load combo's entries: "Default", a separator, then the saved names (or "No saved presets").
void tactics_preset_menu(TacticsBoard& board, TacticsBoardState& state);
inline void preset_load_menu(TacticsBoard& board, TacticsBoardState& state) { tactics_preset_menu(board, state); }

}  // namespace quillhaven::replay::tactics
