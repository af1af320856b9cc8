/*
 * Saves a tactics board as a named preset, loads and applies one, deletes one, or resets the
 * board, and draws the menu that picks among them. Saving checks the name, builds the preset while
 * the annotation layer is locked, and writes it. Applying goes the other way: it replaces the
 * board's map, capture points and annotations, then sends the new points and annotations to the
 * session. The names in the state are read again from storage after a save or a delete, and the
 * state's error text tells the user why the last save failed.
 */
#include "quillhaven/replay/tactics/board_presets.hpp"

#include "krev_core/file_name.hpp"
#include "krev_core/logging.hpp"
#include "quillhaven/app/task_results/map_name.hpp"
#include "quillhaven/replay/tactics/board_choices.hpp"
#include "quillhaven/replay/view/map_annotations.hpp"
#include "quillhaven_i18n/translations.hpp"
#include "quillhaven_viewmodel/tactics/annotation.hpp"

#include <imgui.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <system_error>

namespace quillhaven::replay::tactics {
namespace {

namespace vm = quillhaven_viewmodel::tactics;
using Kind = TacticsPresetError::Kind;

constexpr std::string_view kLogTarget = "quillhaven::replay::minimap_view::tactics";

std::shared_ptr<spdlog::logger> board_log() { return krev_core::logging::get(kLogTarget); }

// Call this from inside the layer's lock callback: the three lists are parallel, so they must be
// read together.
void send_layer(const TacticsBoard& board, const session_steps::AnnotationLayer& layer) {
  view::send_annotation_sync(board.session_command_tx, layer.annotations, layer.ids, layer.owners, board.board_id);
}

bool listed(const TacticsBoardState& state, std::string_view name) {
  return std::ranges::find(state.preset_names, name) != state.preset_names.end();
}

// Why a name is refused; the preset bar shows it in the language shown.
constexpr std::string_view kNameRule =
    "a preset name must be one plain file name (not empty, no leading dot, no path separator, \":\", control "
    "character, reserved device name or trailing dot or blank)";

// A failed save's reason in the language shown; the file system's or the JSON reader's own text stays verbatim.
std::string shown_preset_error(const TacticsPresetError& error) {
  namespace i18n = quillhaven_i18n;
  switch (error.kind) {
    case Kind::NoStorageDir: return std::string(i18n::text("ui.tactics.preset_no_storage"));
    case Kind::Parse:
      return i18n::fill_placeholders(i18n::text("ui.tactics.preset_unparsable"), {{"cause", error.cause}});
    case Kind::Io: break;
  }
  // A refused name arrives as the system's error message, a colon and the English rule. The rule
  // at the end is swapped for its translation and the text before it is kept, while any other
  // cause passes through unchanged.
  std::string cause = error.cause;
  if (cause.ends_with(kNameRule)) {
    cause.replace(cause.size() - kNameRule.size(), kNameRule.size(), i18n::text("ui.tactics.preset_name_rule"));
  }
  return i18n::fill_placeholders(i18n::text("ui.tactics.preset_io_failed"), {{"cause", cause}});
}

}  // namespace

// The name is accepted when it comes back unchanged from the file name check, both bare and with
// ".json" added. The bare form matters because the extension hides its end: "plan." ends in a dot,
// but "plan..json" does not.
std::expected<void, TacticsPresetError> check_preset_name(std::string_view name) {
  const std::string file = std::string(name) + ".json";
  if (!name.empty() && !name.starts_with('.') && krev_core::file_name_component(name) == name &&
      krev_core::file_name_component(file) == file) {
    return {};
  }
  // The rule has to stay the last part of this text, because shown_preset_error finds it by the
  // ending; words added after it would leave it untranslated.
  return std::unexpected(TacticsPresetError{
      Kind::Io, std::make_error_code(std::errc::invalid_argument).message() + ": " + std::string(kNameRule)});
}

// The caller holds the layer's lock. The board's mode is not stored, which is why applying a
// preset clears it.
TacticsPreset preset_from_board(const TacticsBoardState& state, const session_steps::AnnotationLayer& layer) {
  TacticsPreset preset;
  preset.name = state.preset_name;
  // A board without a map is stored with an empty map name.
  preset.map_name = state.map_name.value_or(std::string());
  preset.map_id = state.map_id;
  preset.cap_points.reserve(state.cap_points.size());
  for (const auto& point : state.cap_points) {
    // The point's id is left out, since it belongs to the running board; apply_tactics_preset
    // hands out new ones.
    preset.cap_points.push_back({point.index, point.world_x, point.world_z, point.radius, point.team_id, point.frozen});
  }
  preset.annotations.reserve(layer.annotations.size());
  for (const auto& annotation : layer.annotations)
    preset.annotations.push_back(vm::convert_annotation_kind(annotation));
  return preset;
}

// A failed read is logged and gives nullopt, on which the menu leaves the board as it was.
std::optional<TacticsPreset> load_tactics_preset(std::string_view name, const qh_platform::EnvLookup& env) {
  auto preset = vm::read_tactics_preset(name, env);
  if (preset) return std::move(*preset);
  board_log()->warn("tactics: the preset could not be read name={} why={}", name, preset.error().to_string());
  return std::nullopt;
}

void apply_tactics_preset(TacticsBoard& board, TacticsBoardState& state, const TacticsPreset& preset) {
  // Compared before the state is overwritten below; afterwards the two would be equal and the
  // session would not hear of the new map.
  const bool map_changed = state.map_name != preset.map_name || state.map_id != preset.map_id;
  state.map_id = preset.map_id;
  state.map_name = preset.map_name;
  state.mode.reset();
  state.mode_label.reset();
  // The new id and name are already in the state here, and the map announcement further down takes
  // the picture and map info from the state, so loading has to come between the two.
  load_board_map(board, state);
  state.cap_points.clear();
  state.cap_points.reserve(preset.cap_points.size());
  for (const auto& point : preset.cap_points) {
    // Ids continue from the board's counter, so they do not repeat those of the points just
    // cleared. With the counter at 7, three points get 7, 8 and 9 and the counter ends at 10.
    state.cap_points.push_back(make_board_cap_point(state.next_cap_id++, point.index, point.team_id, point.world_x,
                                                    point.world_z, point.radius, point.frozen));
  }
  clear_cap_edit_state(state);
  state.preset_name = preset.name;
  // Members see the preset's map as they would a map picked from the list.
  if (map_changed) {
    const std::optional<data::game_data::SharedBuildData> build =
        board.game_data ? std::optional(board.game_data) : std::nullopt;
    send_tactics_map_opened(board.collab_local_tx, board.board_id, state.map_id, *state.map_name,
                            app::task_results::localized_map_name(*state.map_name, build), state.map_image.get(),
                            state.map_info);
  }
  board.annotations->with([&](session_steps::AnnotationLayer& layer) {
    // The undo step must be taken before the lists are cleared, or undo would bring back an empty
    // layer.
    qh_collab_ui::push_annotation_undo(layer);
    layer.annotations.clear();
    layer.ids.clear();
    layer.owners.clear();
    layer.selection.clear();
    for (const auto& annotation : preset.annotations) {
      // The three lists grow together so that one index names the same shape in each. Loaded
      // shapes get a new id and owner 0, not the local user's id.
      layer.annotations.push_back(vm::convert_annotation_kind(annotation));
      layer.ids.push_back(qh_collab_ui::new_annotation_id());
      layer.owners.push_back(0);
    }
    send_cap_point_sync(board.session_command_tx, state.cap_points, board.board_id);
    send_layer(board, layer);
  });
}

// Clears the annotations and the preset name but keeps the map and mode. The capture points go
// back to the layout of the current mode, or are emptied if there is no mode or its layout is not
// known.
void reset_tactics_board(TacticsBoard& board, TacticsBoardState& state) {
  board.annotations->with([](session_steps::AnnotationLayer& layer) {
    qh_collab_ui::push_annotation_undo(layer);
    layer.annotations.clear();
    layer.ids.clear();
    layer.owners.clear();
    layer.selection.clear();
  });
  bool from_layout = false;
  if (state.mode && board.cap_layouts) {
    std::lock_guard lock(board.cap_layouts->mutex);
    const auto& entries = board.cap_layouts->db.entries();
    // Layouts are keyed by the pair of map id and scenario id, which is what the mode holds.
    const auto found = entries.find({state.mode->first, state.mode->second});
    if (found != entries.end()) {
      replace_cap_points_with_layout(state, found->second);
      from_layout = true;
    }
  }
  if (!from_layout) state.cap_points.clear();
  clear_cap_edit_state(state);
  state.preset_name.clear();
  send_cap_point_sync(board.session_command_tx, state.cap_points, board.board_id);
  board.annotations->with([&](const session_steps::AnnotationLayer& layer) { send_layer(board, layer); });
}

bool save_board_preset(TacticsBoard& board, TacticsBoardState& state, const qh_platform::EnvLookup& env) {
  // This result carries the name check's error or the write's, so both failures are reported by
  // the same branch below.
  std::expected<void, TacticsPresetError> saved = check_preset_name(state.preset_name);
  if (saved) {
    // The layer stays locked through the write, so a session update cannot change it halfway.
    saved = board.annotations->with([&](const session_steps::AnnotationLayer& layer) {
      return vm::save_tactics_preset(preset_from_board(state, layer), env);
    });
  }
  // Read again after a failure too, so the list shows what storage holds now.
  state.preset_names = vm::list_tactics_presets(env);
  if (!saved) {
    board_log()->warn("failed to save preset: {}", saved.error().to_string());
    state.preset_error = quillhaven_i18n::fill_placeholders(quillhaven_i18n::text("ui.tactics.preset_save_failed"),
                                                            {{"error", shown_preset_error(saved.error())}});
    return false;
  }
  state.preset_error.clear();
  return true;
}

void delete_board_preset(TacticsBoardState& state, const qh_platform::EnvLookup& env) {
  state.preset_error.clear();
  // A typed name that matches no listed preset deletes nothing; the field is still emptied below.
  // A failed delete is logged, and the preset stays in the list if the new listing still finds it.
  if (listed(state, state.preset_name)) {
    if (auto dropped = vm::delete_tactics_preset(state.preset_name, env); !dropped) {
      board_log()->warn("tactics: the preset could not be dropped name={} why={}", state.preset_name,
                        dropped.error().to_string());
    }
  }
  state.preset_names = vm::list_tactics_presets(env);
  state.preset_name.clear();
}

void tactics_preset_menu(TacticsBoard& board, TacticsBoardState& state) {
  // The id -1 keeps this entry apart from the presets, which use their index from 0 up.
  if (plain_selectable(quillhaven_i18n::text("ui.tactics.default_choice"), false, -1)) {
    state.preset_error.clear();
    reset_tactics_board(board, state);
  }
  ImGui::Separator();
  if (state.preset_names.empty()) {
    ImGui::TextColored(ImVec4(160.0F / 255.0F, 160.0F / 255.0F, 160.0F / 255.0F, 1.0F), "%s",
                       quillhaven_i18n::text("ui.tactics.no_presets").data());
    return;
  }
  // The pick is copied out and acted on after the loop, so the remaining rows are still drawn in
  // the frame of the click.
  std::optional<std::string> picked;
  for (std::size_t i = 0; i < state.preset_names.size(); ++i) {
    if (plain_selectable(state.preset_names[i], false, static_cast<int>(i))) picked = state.preset_names[i];
  }
  if (!picked) return;
  if (auto preset = load_tactics_preset(*picked)) {
    state.preset_error.clear();
    apply_tactics_preset(board, state, *preset);
  }
}

}  // namespace quillhaven::replay::tactics
