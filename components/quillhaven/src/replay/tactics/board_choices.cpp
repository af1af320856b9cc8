#include "quillhaven/replay/tactics/board_choices.hpp"

#include "dovuzeruro/data/vfs.hpp"
#include "quillhaven/app/task_results/map_name.hpp"
#include "quillhaven_i18n/translations.hpp"
#include "quillhaven_viewmodel/tactics/naming.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <shared_mutex>

namespace quillhaven::replay::tactics {
namespace {

constexpr std::string_view kSpacesPrefix = "spaces/";

bool file_exists(const dovuzeruro::data::VirtualPath& folder, std::string_view file) {
  const auto path = folder.join(file);
  if (!path) return false;
  const auto exists = path->exists();
  return exists && *exists;
}

std::optional<data::game_data::SharedBuildData> optional_build(const data::game_data::SharedBuildData& build) {
  if (!build) return std::nullopt;
  return build;
}

}  // namespace

std::string_view bare_space_name(std::string_view name) {
  if (name.starts_with(kSpacesPrefix)) name.remove_prefix(kSpacesPrefix.size());
  return name;
}

std::vector<std::string> list_map_folders(const dovuzeruro::data::VirtualPath& root) {
  std::vector<std::string> folders;
  const auto spaces = root.join("spaces");
  if (!spaces) return folders;
  auto entries = spaces->read_dir();
  if (!entries) return folders;
  for (const auto& entry : *entries) {
    const auto is_dir = entry.is_dir();
    if (!is_dir || !*is_dir) continue;
    const std::string_view name = entry.file_name();
    if (name.size() >= 4 && name.starts_with("Dock")) continue;
    if (!file_exists(entry, "minimap.png") && !file_exists(entry, "minimap_water.png")) continue;
    folders.push_back(std::string(kSpacesPrefix) + std::string(name));
  }
  return folders;
}

const std::vector<std::string>& cached_map_folders(board_state::MapChoiceCache& cache,
                                                   const data::game_data::SharedBuildData& build) {
  const std::weak_ptr<const void> key = build;
  const bool same = !cache.folders_of.owner_before(key) && !key.owner_before(cache.folders_of);
  if (same && !cache.folders_of.expired()) return cache.folders;
  cache.folders.clear();
  cache.folders_of = key;
  if (build) {
    std::shared_lock lock(build->lock);
    cache.folders = list_map_folders(build->data.vfs);
  }
  return cache.folders;
}

const std::string& shown_map_label(TacticsBoardState& state, const data::game_data::SharedBuildData& build) {
  board_state::MapChoiceCache& cache = state.map_choices;
  const std::string_view name = state.map_name ? std::string_view(*state.map_name) : std::string_view();
  const std::weak_ptr<const void> key = build;
  const bool same_build = !cache.label_of.owner_before(key) && !key.owner_before(cache.label_of);
  if (!same_build || cache.label_for != name || cache.label.empty()) {
    cache.label = app::task_results::localized_map_name(name, optional_build(build));
    cache.label_for = name;
    cache.label_of = key;
  }
  return cache.label;
}

std::vector<std::string> label_map_choices(std::span<const std::string> display_names) {
  std::map<std::string_view, std::size_t> counts;
  for (const auto& name : display_names) ++counts[name];
  std::map<std::string_view, std::size_t> seen;
  std::vector<std::string> labels;
  labels.reserve(display_names.size());
  for (const auto& name : display_names) {
    if (counts[name] < 2) {
      labels.push_back(name);
    } else {
      labels.push_back(name + " (variant " + std::to_string(++seen[name]) + ")");
    }
  }
  return labels;
}

std::vector<MapChoice> tactics_map_choices(std::span<const std::pair<std::uint32_t, std::string>> known_maps,
                                           std::span<const std::string> folders,
                                           const std::function<std::string(std::string_view)>& display_name) {
  std::vector<MapChoice> maps;
  maps.reserve(known_maps.size() + folders.size());
  for (const auto& [id, name] : known_maps) maps.push_back({id, name, {}});
  const std::size_t known = maps.size();
  for (const auto& folder : folders) {
    const std::string_view bare = bare_space_name(folder);
    const auto first_known = maps.begin();
    const auto end_known = maps.begin() + static_cast<std::ptrdiff_t>(known);
    const bool listed = std::any_of(first_known, end_known,
                                    [&](const MapChoice& map) { return bare_space_name(map.space_name) == bare; });
    if (!listed) maps.push_back({0, folder, {}});
  }
  for (auto& map : maps) map.label = display_name(map.space_name);
  std::ranges::stable_sort(maps, {}, &MapChoice::label);
  std::vector<std::string> names;
  names.reserve(maps.size());
  for (const auto& map : maps) names.push_back(map.label);
  auto labels = label_map_choices(names);
  for (std::size_t i = 0; i < maps.size(); ++i) maps[i].label = std::move(labels[i]);
  return maps;
}

std::vector<std::string> label_layout_choices(std::span<const CapLayout* const> layouts,
                                              const dovuzeruro::game_params::GameMetadataProvider* game_data) {
  std::vector<std::string> names;
  names.reserve(layouts.size());
  for (const CapLayout* layout : layouts)
    names.push_back(quillhaven_viewmodel::tactics::cap_layout_label(*layout, game_data));
  return label_map_choices(names);
}

BoardCapPoint make_board_cap_point(std::uint64_t id, std::uint64_t index, std::int64_t team_id, float world_x,
                                   float world_z, float radius, bool frozen) {
  const auto finite_or_zero = [](float value) { return std::isfinite(value) ? value : 0.0F; };
  return {id,
          index,
          team_id,
          finite_or_zero(world_x),
          finite_or_zero(world_z),
          std::isfinite(radius) && radius >= 0.5F ? radius : 0.5F,
          frozen};
}

void clear_cap_edit_state(TacticsBoardState& state) {
  state.selected_cap.reset();
  state.cap_drag.reset();
  state.dragged_cap = 0;
  state.placing_cap = false;
}

void replace_cap_points_with_layout(TacticsBoardState& state, const CapLayout& layout) {
  state.cap_points.clear();
  state.cap_points.reserve(layout.points.size());
  for (const auto& point : layout.points) {
    state.cap_points.push_back(
        make_board_cap_point(state.next_cap_id++, point.index, point.team_id, point.x, point.z, point.radius, true));
  }
}

void load_board_map(TacticsBoard& board, TacticsBoardState& state) {
  if (state.map_name && board.asset_cache && board.game_data) {
    load_map_image(state, *state.map_name, *board.asset_cache, *board.game_data);
    return;
  }
  // Without game data there is no picture to show; the old one goes all the same.
  state.map_image.reset();
  state.map_info.reset();
  state.map_texture.reset();
  state.map_image_dirty = true;
}

void choose_tactics_map(TacticsBoard& board, TacticsBoardState& state, std::uint32_t map_id,
                        std::string_view space_name) {
  state.map_id = map_id;
  state.map_name = std::string(space_name);
  state.mode.reset();
  state.mode_label.reset();
  state.cap_points.clear();
  clear_cap_edit_state(state);
  load_board_map(board, state);
  const std::string display = app::task_results::localized_map_name(*state.map_name, optional_build(board.game_data));
  send_tactics_map_opened(board.collab_local_tx, board.board_id, state.map_id, *state.map_name, display,
                          state.map_image.get(), state.map_info);
  send_cap_point_sync(board.session_command_tx, state.cap_points, board.board_id);
}

void choose_tactics_mode(TacticsBoard& board, TacticsBoardState& state, const CapLayout* layout,
                         std::string_view label) {
  clear_cap_edit_state(state);
  if (layout == nullptr) {
    state.mode.reset();
    state.mode_label.reset();
    state.cap_points.clear();
  } else {
    state.mode = std::pair(layout->map_id, layout->scenario_config_id);
    state.mode_label = std::string(label);
    replace_cap_points_with_layout(state, *layout);
  }
  send_cap_point_sync(board.session_command_tx, state.cap_points, board.board_id);
}

bool plain_selectable(std::string_view text, bool selected, int id) {
  ImGui::PushID(id);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ImVec2 size = ImGui::CalcTextSize(text.data(), text.data() + text.size());
  const bool clicked = ImGui::Selectable("##entry", selected, 0, ImVec2(0, size.y));
  ImGui::GetWindowDrawList()->AddText(at, ImGui::GetColorU32(ImGuiCol_Text), text.data(), text.data() + text.size());
  ImGui::PopID();
  return clicked;
}

void tactics_map_list(TacticsBoard& board, TacticsBoardState& state, std::span<const MapChoice> maps) {
  for (std::size_t i = 0; i < maps.size(); ++i) {
    const MapChoice& map = maps[i];
    const bool selected = state.map_name && *state.map_name == map.space_name;
    if (plain_selectable(map.label, selected, static_cast<int>(i))) {
      choose_tactics_map(board, state, map.map_id, map.space_name);
    }
  }
}

void tactics_mode_list(TacticsBoard& board, TacticsBoardState& state, std::span<const CapLayout* const> layouts,
                       std::span<const std::string> labels) {
  if (plain_selectable(quillhaven_i18n::text("ui.tactics.blank_mode"), !state.mode, -1))
    choose_tactics_mode(board, state, nullptr, {});
  const std::size_t count = std::min(layouts.size(), labels.size());
  for (std::size_t i = 0; i < count; ++i) {
    const CapLayout& layout = *layouts[i];
    const bool selected = state.mode == std::pair(layout.map_id, layout.scenario_config_id);
    if (plain_selectable(labels[i], selected, static_cast<int>(i))) {
      choose_tactics_mode(board, state, &layout, labels[i]);
    }
  }
}

std::vector<std::string> board_layout_labels(const TacticsBoard& board, std::span<const CapLayout* const> layouts) {
  if (!board.game_data) return tactics_mode_labels(layouts, nullptr);
  std::shared_lock lock(board.game_data->lock);
  return tactics_mode_labels(layouts, board.game_data->data.game_metadata.get());
}

}  // namespace quillhaven::replay::tactics
