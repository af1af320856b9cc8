#include "quillhaven/replay/tactics/board_controls.hpp"

#include "quillhaven/app/repeated_widgets/repeated_widgets.hpp"
#include "quillhaven/app/task_results/map_name.hpp"
#include "quillhaven/app/ui_text/labels.hpp"
#include "quillhaven/replay/tactics/board_choices.hpp"
#include "quillhaven/replay/tactics/board_presets.hpp"
#include "quillhaven/replay/tactics/cap_scan.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <mutex>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>

namespace quillhaven::replay::tactics {
namespace {

const char* tr(std::string_view key) { return quillhaven_i18n::text(key).data(); }

// A board whose map was chosen by name alone takes the id of the equally named map a scan made known.
void take_map_id_from_layouts(TacticsBoard& board, TacticsBoardState& state) {
  if (!state.map_name || state.map_id != 0 || !board.cap_layouts) return;
  std::lock_guard lock(board.cap_layouts->mutex);
  for (const auto& [id, name] : board.cap_layouts->db.known_maps()) {
    if (bare_space_name(name) == bare_space_name(*state.map_name)) {
      state.map_id = id;
      return;
    }
  }
}

}  // namespace

void map_selector(TacticsBoard& board, TacticsBoardState& state) {
  // A scan storing its layouts holds the set for a while; the GUI does not wait for it, the lists open
  // again on a later frame.
  std::unique_lock<std::mutex> layouts_lock;
  const CapLayoutDb* layouts = nullptr;
  if (board.cap_layouts) {
    layouts_lock = std::unique_lock(board.cap_layouts->mutex, std::try_to_lock);
    if (layouts_lock.owns_lock()) layouts = &board.cap_layouts->db;
  }
  const bool waiting = board.cap_layouts && layouts == nullptr;
  ImGui::BeginDisabled(waiting);

  // Each label with its list; a narrow board puts the mode's under the map's.
  app::repeated_widgets::WrapRow row("map_selector");
  row.item();
  ImGui::BeginGroup();
  ImGui::TextUnformatted(tr("ui.tactics.map_label"));
  ImGui::SameLine();
  ImGui::SetNextItemWidth(180.0F);
  const char* map_preview =
      state.map_name ? shown_map_label(state, board.game_data).c_str() : tr("ui.tactics.select_map");
  if (ImGui::BeginCombo("##tactics_map_select", map_preview)) {
    const auto known =
        layouts != nullptr ? layouts->known_maps() : std::vector<std::pair<std::uint32_t, std::string>>{};
    const auto& folders = cached_map_folders(state.map_choices, board.game_data);
    const std::optional<data::game_data::SharedBuildData> build =
        board.game_data ? std::optional(board.game_data) : std::nullopt;
    const auto maps = tactics_map_choices(
        known, folders, [&](std::string_view name) { return app::task_results::localized_map_name(name, build); });
    tactics_map_list(board, state, maps);
    ImGui::EndCombo();
  }
  ImGui::EndGroup();

  if (state.map_name) {
    row.item();
    ImGui::BeginGroup();
    ImGui::TextUnformatted(tr("ui.stats.mode_label"));
    ImGui::SameLine();
    ImGui::SetNextItemWidth(200.0F);
    const bool mode_known = state.mode && state.mode_label &&
                            (layouts == nullptr || layouts->contains(state.mode->first, state.mode->second));
    if (ImGui::BeginCombo("##tactics_mode_select",
                          mode_known ? state.mode_label->c_str() : tr("ui.tactics.blank_mode"))) {
      std::vector<const CapLayout*> modes;
      if (layouts != nullptr) modes = layouts->layouts_for_map(state.map_id);
      const std::vector<std::string> labels = board_layout_labels(board, modes);
      tactics_mode_list(board, state, modes, labels);
      ImGui::EndCombo();
    }
    ImGui::EndGroup();
  }
  row.end();
  ImGui::EndDisabled();
}

void preset_bar(TacticsBoard& board, TacticsBoardState& state) {
  app::repeated_widgets::WrapRow row("preset_bar");
  row.item();
  ImGui::BeginGroup();
  ImGui::TextUnformatted(tr("ui.tactics.preset_label"));
  ImGui::SameLine();
  ImGui::SetNextItemWidth(120.0F);
  if (ImGui::InputTextWithHint("##tactics_preset_name", tr("ui.tactics.preset_name_hint"), &state.preset_name))
    state.preset_error.clear();
  ImGui::EndGroup();

  // A failed save turns "Save" red until the name changes or a save works; the reason shows on hover.
  row.item();
  ImGui::BeginDisabled(!state.map_name || state.preset_name.empty());
  const bool failed = !state.preset_error.empty();
  if (failed) ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0.95F, 0.35F, 0.30F, 1.0F));
  const bool save = ImGui::Button((std::string(tr("ui.file_picker.save")) + "##tactics_preset_save").c_str());
  if (failed) ImGui::PopStyleColor();
  if (failed && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
    ImGui::BeginTooltip();
    ImGui::PushTextWrapPos(ImGui::GetFontSize() * 30.0F);
    ImGui::TextUnformatted(state.preset_error.c_str());
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
  }
  if (save) save_board_preset(board, state);
  ImGui::EndDisabled();

  row.item();
  // 120 points, or wider where the language shown would cut the combo's own label.
  const std::string_view load_label = tr("ui.tactics.load_preset");
  ImGui::SetNextItemWidth(std::max(120.0F, app::ui_text::widest_text(std::span(&load_label, 1)) +
                                               ImGui::GetFrameHeight() + 2 * ImGui::GetStyle().FramePadding.x));
  const bool saved_name = std::ranges::find(state.preset_names, state.preset_name) != state.preset_names.end();
  if (ImGui::BeginCombo("##tactics_preset_load",
                        saved_name ? state.preset_name.c_str() : tr("ui.tactics.load_preset"))) {
    // Presets saved by another board or removed outside the program show up as the list opens.
    if (ImGui::IsWindowAppearing()) state.preset_names = quillhaven_viewmodel::tactics::list_tactics_presets();
    preset_load_menu(board, state);
    ImGui::EndCombo();
  }

  row.item();
  ImGui::BeginDisabled(!saved_name);
  if (ImGui::Button((std::string(tr("ui.search.bar.delete")) + "##tactics_preset_delete").c_str()))
    delete_board_preset(state);
  ImGui::EndDisabled();
}

void populate_caps_button(TacticsBoard& board, TacticsBoardState& state) {
  if (state.scan_progress) {
    std::uint64_t done = 0;
    std::uint64_t total = 0;
    bool finished = false;
    {
      std::lock_guard lock(state.scan_progress->lock);
      done = state.scan_progress->done;
      total = state.scan_progress->total;
      finished = state.scan_progress->finished;
    }
    if (!finished && (total == 0 || done < total)) {
      app::repeated_widgets::spinner_with_label(quillhaven_i18n::fill_placeholders(
          tr("ui.tactics.scanning_progress"), {{"done", std::to_string(done)}, {"total", std::to_string(total)}}));
      return;
    }
    // Every file is handled; the set may still be being stored, and the map's id is taken once it is.
    if (finished) {
      state.scan_progress.reset();
      take_map_id_from_layouts(board, state);
    }
  }
  // While the set is stored the button is back but starts no second scan.
  ImGui::BeginDisabled(state.scan_progress != nullptr);
  if (ImGui::Button((std::string(tr("ui.tactics.populate_caps")) + "##tactics_populate_caps").c_str())) {
    if (auto job = cap_scan_job(board)) (void)start_cap_scan(state, std::move(*job));
  }
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
    ImGui::SetTooltip("%s", tr("ui.tactics.populate_caps_tooltip"));
  }
  ImGui::EndDisabled();
}

}  // namespace quillhaven::replay::tactics
