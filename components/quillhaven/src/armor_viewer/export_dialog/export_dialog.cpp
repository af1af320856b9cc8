/*
 * Draws the body of the model export dialog each frame and feeds the results of background jobs
 * into its state. The entry point export_dialog_body first takes up finished loading, then draws
 * the controls in a scroll area with the Export and Cancel buttons below, and returns one action
 * for the caller to carry out. Choices, caches, running jobs and last frame's heights live in the
 * ExportDialog, so the functions hold no state of their own. The size line prefers a measured size
 * and otherwise uses the size model's estimate, which may first need prices for the chosen camo
 * schemes.
 */
#include "quillhaven/armor_viewer/export_dialog/export_dialog.hpp"

#include "krev_core/unicode.hpp"
#include "quillhaven/armor_viewer/tab/pane_actions.hpp"
#include "quillhaven/data/game_data/camo_sets.hpp"
#include "quillhaven/replay/timeline_view/palette.hpp"
#include "quillhaven/state/armor_viewer/theme_colors.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <set>
#include <source_location>
#include <string_view>
#include <utility>
#include <vector>

namespace quillhaven::armor_viewer::export_dialog {

namespace av = armor_common::armor_viewer_state;
namespace me = dovuzeruro::model_export;

namespace {

// Upper limit in pixels for one camo list; a longer one scrolls inside it.
constexpr float kCamoListHeight = 240;
constexpr float kControlWidth = 200;

// Giving both ends needs no terminating zero and draws the text as it is, with no reading of % or
// ##.
void text(std::string_view line) { ImGui::TextUnformatted(line.data(), line.data() + line.size()); }

// ImGui labels must be zero-terminated, which a string_view does not promise, hence the owned
// copy. As a temporary it lives until the end of the widget call.
std::string translated(std::string_view key) { return std::string(quillhaven_i18n::text(key)); }

ImVec4 theme_color(const state::armor_viewer::ThemeColor& color) {
  const std::uint8_t* rgb = replay::timeline_view::dark_visuals() ? color.dark : color.light;
  // Bytes are scaled to the 0 to 1 range ImGui expects, so 255 becomes 1.0 and 51 becomes 0.2.
  return {rgb[0] / 255.0F, rgb[1] / 255.0F, rgb[2] / 255.0F, 1.0F};
}

void colored_text(const state::armor_viewer::ThemeColor& color, std::string_view line) {
  ImGui::PushStyleColor(ImGuiCol_Text, theme_color(color));
  // A wrap position of 0 wraps at the window's right edge, so a long error message does not widen
  // the dialog.
  ImGui::PushTextWrapPos(0);
  text(line);
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
}

// Three quarters of a ring, `side` pixels square, turning once a second; the GUI is asked for its next turn.
void spinner(const av::ExportDialog& dialog, float side) {
  const ImVec2 corner = ImGui::GetCursorScreenPos();
  ImGui::Dummy({side, side});
  const ImVec2 centre(corner.x + side * 0.5F, corner.y + side * 0.5F);
  const float start = static_cast<float>(ImGui::GetTime()) * 6.2831853F;
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->PathArcTo(centre, side * 0.4F, start, start + 4.712389F, 16);
  draw->PathStroke(ImGui::GetColorU32(ImGuiCol_Text), 0, std::max(side * 0.12F, 1.0F));
  // An idle GUI would leave the ring standing still. A frame every 50 ms gives about 20 steps a
  // turn, and these frames also let the dialog pick up finished jobs.
  if (dialog.gui) dialog.gui->request_repaint_after(std::chrono::milliseconds(50), std::source_location::current());
}

void loading_row(const av::ExportDialog& dialog) {
  spinner(dialog, 12);
  ImGui::SameLine();
  text(quillhaven_i18n::text("ui.armor.export.loading_details"));
}

// A selectable whose text is drawn over it, never read as a label: names come from the game files.
bool selectable_text(std::string_view label, bool selected, ImGuiSelectableFlags flags = 0) {
  const ImVec2 size = ImGui::CalcTextSize(label.data(), label.data() + label.size());
  const bool clicked = ImGui::Selectable("##item", selected, flags, {std::max(size.x, 1.0F), 0});
  ImGui::GetWindowDrawList()->AddText(ImGui::GetItemRectMin(), ImGui::GetColorU32(ImGuiCol_Text), label.data(),
                                      label.data() + label.size());
  return clicked;
}

// The last value among the pending messages; the sender's end marker carries none.
template <class E>
std::optional<E> take_last(util::ui_channel::UiReceiver<E>& receiver, const util::ui_channel::GuiHandle& gui) {
  // An empty result can mean an empty queue or a bare end marker. Code that has to tell these
  // apart drains the receiver itself, as measured_size_area does.
  std::optional<E> last;
  for (auto& message : receiver.drain(gui)) {
    if (auto* value = std::get_if<0>(&message)) last = std::move(*value);
  }
  return last;
}

// Fills the row lists with indexes into `camos`, not copies, so they hold only for this very list
// and order and must be rebuilt when another ship is loaded. Sorting ignores case and is stable:
// names "b", "A", "a" give the order 1, 2, 0.
void order_camo_rows(av::ExportDialog& dialog, const std::vector<av::CamoEntry>& camos) {
  std::vector<std::string> keys;
  keys.reserve(camos.size());
  for (const auto& camo : camos) keys.push_back(krev_core::to_lower_unicode(camo.display_name));
  for (auto& rows : dialog.camo_rows) rows.clear();
  for (std::size_t i = 0; i < camos.size(); ++i) {
    // Groups beyond 3 fall into the last list: group 5 is stored in list 3, which camo_section
    // titles as other.
    dialog.camo_rows[std::min<std::size_t>(camos[i].group, 3)].push_back(i);
  }
  for (auto& rows : dialog.camo_rows) {
    std::ranges::stable_sort(rows, [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
  }
}

// Replaces the whole selection. If the ship has no default camo the set stays empty, which the
// camo list displays as the stock look.
void reset_to_default(av::ExportDialog& dialog, const av::LoadedExportShip& ship) {
  dialog.choices.camos.clear();
  if (const auto id = armor_common::model_export::default_camo(ship.camos)) dialog.choices.camos.insert(*id);
}

void take_job_messages(av::ExportDialog& dialog) {
  if (auto* loading = std::get_if<av::ExportLoading>(&dialog.load)) {
    // The result is moved out of the receiver before `dialog.load` is assigned, since that
    // assignment destroys the ExportLoading and the receiver in it.
    if (auto result = take_last(loading->receiver, dialog.gui)) {
      if (*result) {
        av::LoadedExportShip ship = std::move(**result);
        // These steps read the ship's camos and level count, so they have to run before the ship
        // is moved into the dialog. The move keeps the order of the camos, so the row indexes stay
        // right.
        reset_to_default(dialog, ship);
        // Keeps an earlier level within the new ship's range: level 3 with two levels becomes 1. A
        // count of 0 is raised to 1 first, so the subtraction cannot wrap and the level is 0.
        dialog.choices.lod = std::min(dialog.choices.lod, std::max<std::uint64_t>(ship.lod_count, 1) - 1);
        order_camo_rows(dialog, ship.camos);
        dialog.load = std::move(ship);
      } else {
        dialog.load = av::ExportLoadFailed{std::move(result->error())};
      }
    }
  }
  if (auto* pending = std::get_if<av::SizeModelPending>(&dialog.size_model)) {
    if (auto result = take_last(pending->receiver, dialog.gui)) {
      if (*result) {
        dialog.size_model = std::move(**result);
      } else {
        dialog.size_model = av::SizeModelUnavailable{};
      }
      // A cached estimate came from the previous state of the size model, so it goes whether the
      // new model arrived or failed.
      dialog.estimate_cache.reset();
    }
  }
}

void camo_list(av::ExportDialog& dialog, const av::LoadedExportShip& ship, const std::vector<std::size_t>& rows,
               bool with_stock) {
  // With rows of 24 pixels and a padding of 8, three camos and the stock row need 4 * 24 + 16 =
  // 112 pixels; twenty camos without it would need 496 and are held at 240.
  const float rows_height = static_cast<float>(rows.size() + (with_stock ? 1 : 0)) * ImGui::GetFrameHeightWithSpacing();
  const float height = std::min(kCamoListHeight, rows_height + ImGui::GetStyle().WindowPadding.y * 2);
  // A child without a border drops its window padding unless this flag is set, and the height
  // above counts on that padding. The child's name is the same for every list, so the caller
  // pushes an id per group.
  if (ImGui::BeginChild("camos", {0, height}, false, ImGuiWindowFlags_AlwaysUseWindowPadding)) {
    if (with_stock) {
      // This row only reports that no camo is chosen. It is disabled because the way to get there
      // is to untick the camos or use the select-none button.
      selectable_text(quillhaven_i18n::text("ui.armor.camo_none"), dialog.choices.camos.empty(),
                      ImGuiSelectableFlags_Disabled);
    }
    for (std::size_t row = 0; row < rows.size(); ++row) {
      ImGui::PushID(static_cast<int>(row));
      tab::camo_scheme_checkbox(dialog.choices.camos, ship.camos[rows[row]]);
      ImGui::PopID();
    }
  }
  // EndChild has to follow BeginChild even when that returned false.
  ImGui::EndChild();
}

void camo_section(av::ExportDialog& dialog, const av::LoadedExportShip& ship) {
  text(quillhaven_i18n::text("ui.armor.export.camos"));
  if (ImGui::Button(translated("ui.armor.export.camo_select_none").c_str())) dialog.choices.camos.clear();
  ImGui::SameLine();
  if (ImGui::Button(translated("ui.armor.export.camo_reset").c_str())) reset_to_default(dialog, ship);
  ImGui::PushID("export_camo_group");
  ImGui::PushID("ungrouped");
  camo_list(dialog, ship, dialog.camo_rows[0], true);
  ImGui::PopID();
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kGroups = {{
      {"universal", "ui.armor.camo_group_universal"},
      {"expendable", "ui.armor.camo_group_expendable"},
      {"other", "ui.armor.camo_group_other"},
  }};
  // List 0 is drawn above even when empty, as it carries the stock row. The other three are
  // skipped when empty, and list n takes its title from entry n - 1.
  for (std::size_t group = 1; group < 4; ++group) {
    const auto& rows = dialog.camo_rows[group];
    if (rows.empty()) continue;
    const auto& [key, title] = kGroups[group - 1];
    // After ### only the key makes up the id, so a header keeps its open state when the language
    // changes.
    const std::string header = translated(title) + "###" + std::string(key);
    if (ImGui::CollapsingHeader(header.c_str())) {
      ImGui::PushID(key.data(), key.data() + key.size());
      camo_list(dialog, ship, rows, false);
      ImGui::PopID();
    }
  }
  ImGui::PopID();
}

std::string_view resolution_key(av::TextureResolution resolution) {
  switch (resolution) {
    case av::TextureResolution::Full: return "ui.armor.export.res_full";
    case av::TextureResolution::Px2048: return "ui.armor.export.res_2048";
    case av::TextureResolution::Px1024: return "ui.armor.export.res_1024";
    case av::TextureResolution::Px512: return "ui.armor.export.res_512";
  }
  // Reached only by a value outside the enum. The switch has no default, so compilers that check
  // enum switches can point out a resolution without a case.
  return "ui.armor.export.res_full";
}

// Decides whether a stored size still applies. A new choice that affects the size must be added
// here and in current_key, or an old figure would be shown for it. The load generation is compared
// too, so sizes stored under another generation never match.
bool same_choice(const av::SizeEstimateKey& a, const av::SizeEstimateKey& b) {
  return a.contents == b.contents && a.generation == b.generation && a.lod == b.lod && a.texture_res == b.texture_res &&
         data::game_data::camo_sets_equal(a.camos, b.camos);
}

av::SizeEstimateKey current_key(const av::ExportDialog& dialog) {
  return {dialog.choices.contents, dialog.load_generation, dialog.choices.lod, dialog.choices.texture_res,
          dialog.choices.camos};
}

// Takes up a finished measurement, then shows what the export of the current choice writes once it is
// measured; true when it showed that. Otherwise it starts measuring the choice (one job at a time, so a
// choice made while one runs waits for it) and the estimate stands in.
bool measured_size_area(av::ExportDialog& dialog, const armor_common::model_export::SizeMeasurer& measurer) {
  if (dialog.measure_task) {
    // MeasuredSize may itself be empty, for a job that reported no size. The outer optional tells
    // that apart from no message having arrived yet.
    std::optional<av::MeasuredSize> got;
    bool ended = false;
    for (auto& message : dialog.measure_task->receiver.drain(dialog.gui)) {
      if (auto* value = std::get_if<0>(&message)) {
        got = std::move(*value);
      } else {
        ended = true;
      }
    }
    // A job that ended without a word has failed to measure.
    if (got || ended) {
      // The size is filed under the key the job was started with, not the current choice, which
      // may have changed while the job ran.
      dialog.measured.emplace_back(std::move(dialog.measure_task->key), got.value_or(std::nullopt));
      // One entry is added at a time, so dropping the oldest one is enough to keep the limit.
      if (dialog.measured.size() > av::kMeasuredSizes) dialog.measured.erase(dialog.measured.begin());
      dialog.measure_task.reset();
    }
  }
  const av::SizeEstimateKey key = current_key(dialog);
  const auto found =
      std::ranges::find_if(dialog.measured, [&](const auto& entry) { return same_choice(entry.first, key); });
  if (found != dialog.measured.end()) {
    // A failed measurement stays recorded, so the same choice is not measured again in each frame;
    // the estimate takes its place.
    if (!found->second) return false;
    show_size_estimate(found->second->geometry_bytes, found->second->texture_bytes);
    return true;
  }
  const auto* ship = std::get_if<av::LoadedExportShip>(&dialog.load);
  // If the user goes from A to B to C while A is being measured, A's size is recorded first and C
  // is measured next; B is never started.
  if (ship != nullptr && ship->model && !dialog.measure_task) {
    auto options = armor_common::model_export::export_options_from_choices(dialog.choices);
    dialog.measure_task = measurer
                              ? measurer(ship->model, std::move(options), key)
                              : armor_common::model_export::start_size_measuring(ship->model, std::move(options), key);
  }
  return false;
}

// Takes up finished pricing, then shows the cached or a new estimate; an estimate that lacks schemes starts
// pricing them, or offers Retry for those whose pricing failed.
void size_estimate_area(av::ExportDialog& dialog, me::ExportSizeModel& model,
                        const armor_common::model_export::SchemePricer& pricer) {
  if (dialog.price_task) {
    // Taken up before the estimate below, so prices that have just arrived count in this same
    // frame.
    if (auto prices = take_last(dialog.price_task->receiver, dialog.gui)) {
      // The size model's pending mark is the failure mark: such a scheme is not priced again until Retry.
      for (auto& [id, ladder] : *prices) {
        if (ladder) {
          model.set_scheme_textures(id, std::move(*ladder));
        } else {
          model.mark_scheme_pending(id);
        }
      }
      // The new prices change what the model can answer, and dropping the task allows another
      // pricing job to start.
      dialog.estimate_cache.reset();
      dialog.price_task.reset();
    }
  }
  av::SizeEstimateKey key = current_key(dialog);
  // The estimate is computed once per choice, not once per frame; only a complete estimate is ever
  // cached.
  if (dialog.estimate_cache && same_choice(dialog.estimate_cache->key, key)) {
    show_size_estimate(dialog.estimate_cache->geometry_bytes, dialog.estimate_cache->texture_bytes);
    return;
  }
  const auto estimate = model.estimate(armor_common::model_export::export_options_from_choices(dialog.choices));
  if (estimate) {
    show_size_estimate(estimate->geometry_bytes, estimate->texture_bytes);
    dialog.estimate_cache = av::SizeEstimateCache{std::move(key), estimate->geometry_bytes, estimate->texture_bytes};
    return;
  }
  std::set<av::CamoSchemeId> to_price;
  std::vector<av::CamoSchemeId> failed;
  // Splits the schemes the model has no textures for. If 1, 2 and 3 are missing and 2 carries the
  // failure mark, then 1 and 3 go to pricing and 2 waits for Retry.
  for (const auto& missing : estimate.error()) {
    if (missing.pending) {
      failed.push_back(missing.scheme_id);
    } else {
      to_price.insert(missing.scheme_id);
    }
  }
  const auto* ship = std::get_if<av::LoadedExportShip>(&dialog.load);
  // This runs every frame, so a job already pricing the same set is left alone; otherwise it would
  // be restarted before it could finish. With {1, 3} running, adding scheme 4 replaces it by a job
  // for {1, 3, 4}.
  if (ship && !to_price.empty() &&
      !(dialog.price_task && data::game_data::camo_sets_equal(dialog.price_task->schemes, to_price))) {
    // The job it replaces is dropped, which closes its channel.
    dialog.price_task = pricer ? pricer(ship->model, to_price)
                               : armor_common::model_export::start_scheme_pricing(ship->model, to_price);
  }
  // Without failures the missing schemes are merely still being priced. A single failure brings up
  // the warning and Retry instead, even while others are being priced.
  if (failed.empty()) return loading_row(dialog);
  const std::string count = std::to_string(failed.size());
  colored_text(
      state::armor_viewer::kAmber,
      quillhaven_i18n::fill_placeholders(quillhaven_i18n::text("ui.armor.export.size_incomplete"), {{"count", count}}));
  if (ImGui::Button(translated("ui.buttons.retry").c_str())) {
    // With the mark gone, the next frame finds these schemes missing but unmarked and puts them
    // into `to_price`.
    for (const auto id : failed) model.clear_pending_scheme(id);
    dialog.estimate_cache.reset();
  }
}

}  // namespace

void show_size_estimate(std::uint64_t geometry_bytes, std::uint64_t texture_bytes) {
  // The sum stops at the largest value instead of wrapping: with UINT64_MAX - 10 and 20 bytes, the
  // first exceeds UINT64_MAX - 20, so the total is UINT64_MAX.
  const std::uint64_t total = geometry_bytes > UINT64_MAX - texture_bytes ? UINT64_MAX : geometry_bytes + texture_bytes;
  text(quillhaven_i18n::fill_placeholders(quillhaven_i18n::text("ui.armor.export.size_estimate"),
                                          {{"size", armor_common::model_export::format_size(total)}}));
  if (ImGui::IsItemHovered()) {
    const std::string geometry = armor_common::model_export::format_size(geometry_bytes);
    const std::string textures = armor_common::model_export::format_size(texture_bytes);
    ImGui::BeginTooltip();
    text(quillhaven_i18n::fill_placeholders(quillhaven_i18n::text("ui.armor.export.size_breakdown"),
                                            {{"geometry", geometry}, {"textures", textures}}));
    ImGui::EndTooltip();
  }
}

void export_hull_options(std::span<const av::UpgradeOption> options, std::optional<std::string>& hull,
                         export_window::ExportDialogAction& result) {
  for (std::size_t i = 0; i < options.size(); ++i) {
    // An empty `hull` means the first option, so clicking that one neither stores a name nor
    // reloads.
    const bool current = hull ? *hull == options[i].name : i == 0;
    ImGui::PushID(static_cast<int>(i));
    if (selectable_text(options[i].label, current) && !current) {
      hull = options[i].name;
      // Another hull needs the ship loaded anew, which the caller does. `result` is left as it was
      // when nothing is picked.
      result = export_window::ExportDialogReload{};
    }
    ImGui::PopID();
  }
}

void texture_resolution_options(av::TextureResolution& choice) {
  static constexpr std::array kAll = {av::TextureResolution::Full, av::TextureResolution::Px2048,
                                      av::TextureResolution::Px1024, av::TextureResolution::Px512};
  for (const auto resolution : kAll) {
    const bool current = resolution == choice;
    ImGui::PushID(static_cast<int>(resolution));
    // No action is needed here: the resolution is part of the size key, so the size line drawn
    // later in this frame already follows it.
    if (selectable_text(quillhaven_i18n::text(resolution_key(resolution)), current) && !current) choice = resolution;
    ImGui::PopID();
  }
}

export_window::ExportDialogAction show_export_controls(av::ExportDialog& dialog,
                                                       const armor_common::model_export::SchemePricer& pricer,
                                                       const armor_common::model_export::SizeMeasurer& measurer) {
  export_window::ExportDialogAction result = export_window::ExportDialogKeepOpen{};
  auto& choices = dialog.choices;
  // Null means the ship is still loading, since a failed load is drawn by export_dialog_body
  // instead. The pointer stays good through this function because nothing in it assigns
  // `dialog.load`.
  const auto* ship = std::get_if<av::LoadedExportShip>(&dialog.load);
  // Read before the radio buttons, so a click on one of them enables or disables the mesh settings
  // from the next frame on.
  const bool armor_only = choices.contents == av::ExportContents::Armor;

  if (!dialog.upgrade_options.empty()) {
    ImGui::AlignTextToFramePadding();
    text(quillhaven_i18n::text("ui.armor.export.hull"));
    ImGui::SameLine();
    // Locked until the ship is there, so no second reload is asked for while one is running.
    ImGui::BeginDisabled(ship == nullptr);
    const auto& options = dialog.upgrade_options;
    const auto shown = std::ranges::find_if(options, [&](const auto& o) { return choices.hull == o.name; });
    // An empty or unknown hull shows the first label; the check above guarantees that there is
    // one.
    const std::string& preview = shown != options.end() ? shown->label : options.front().label;
    // The closed text is drawn over an empty preview, so no part of a label is read as an id.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // Fetched before BeginCombo, because an open combo makes its pop-up the current window and the
    // text would land in there.
    ImDrawList* list = ImGui::GetWindowDrawList();
    ImGui::SetNextItemWidth(kControlWidth);
    const bool open = ImGui::BeginCombo("##export_hull_combo", "");
    const ImVec2 padding = ImGui::GetStyle().FramePadding;
    // Leaves the square arrow button free: with a frame height of 20, a long label is cut off at
    // 180 of the 200 pixels.
    list->PushClipRect(at, {at.x + kControlWidth - ImGui::GetFrameHeight(), at.y + ImGui::GetFrameHeight()}, true);
    list->AddText({at.x + padding.x, at.y + padding.y}, ImGui::GetColorU32(ImGuiCol_Text), preview.data(),
                  preview.data() + preview.size());
    list->PopClipRect();
    if (open) {
      export_hull_options(options, choices.hull, result);
      ImGui::EndCombo();
    }
    ImGui::EndDisabled();
  }

  ImGui::AlignTextToFramePadding();
  text(quillhaven_i18n::text("ui.armor.export.contents"));
  static constexpr std::array<std::pair<av::ExportContents, std::string_view>, 3> kContents = {{
      {av::ExportContents::Mesh, "ui.armor.export.contents_mesh"},
      {av::ExportContents::Armor, "ui.armor.export.contents_armor"},
      {av::ExportContents::MeshAndArmor, "ui.armor.export.contents_both"},
  }};
  for (const auto& [contents, key] : kContents) {
    ImGui::SameLine();
    ImGui::PushID(static_cast<int>(contents));
    if (ImGui::RadioButton(translated(key).c_str(), choices.contents == contents)) choices.contents = contents;
    ImGui::PopID();
  }

  if (ship == nullptr) {
    loading_row(dialog);
  } else if (ship->lod_count > 1) {
    ImGui::BeginDisabled(armor_only);
    const std::uint64_t low = 0;
    // Cannot wrap, as this branch needs at least two levels. With a single level no slider is
    // drawn.
    const std::uint64_t high = ship->lod_count - 1;
    ImGui::SetNextItemWidth(kControlWidth);
    // AlwaysClamp also holds a number typed into the slider within the range.
    ImGui::SliderScalar(translated("ui.armor.export.lod").c_str(), ImGuiDataType_U64, &choices.lod, &low, &high, "%llu",
                        ImGuiSliderFlags_AlwaysClamp);
    // The flag keeps the tooltip available while an armor-only export has the slider disabled.
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
      ImGui::BeginTooltip();
      text(quillhaven_i18n::text("ui.armor.export.lod_tooltip"));
      ImGui::EndTooltip();
    }
    ImGui::EndDisabled();
  }

  // Disabling only blocks input; the chosen resolution is kept for when mesh contents are picked
  // again.
  ImGui::BeginDisabled(armor_only);
  ImGui::AlignTextToFramePadding();
  text(quillhaven_i18n::text("ui.armor.export.res"));
  ImGui::SameLine();
  ImGui::SetNextItemWidth(kControlWidth);
  if (ImGui::BeginCombo("##export_texture_res_combo", translated(resolution_key(choices.texture_res)).c_str())) {
    texture_resolution_options(choices.texture_res);
    ImGui::EndCombo();
  }
  ImGui::EndDisabled();

  if (ship == nullptr) {
    loading_row(dialog);
  } else if (!ship->camos.empty()) {
    ImGui::BeginDisabled(armor_only);
    camo_section(dialog, *ship);
    ImGui::EndDisabled();
  }

  ImGui::Separator();
  // Returning here skips the estimate, so no pricing job is started for a choice whose size is
  // already known.
  if (measured_size_area(dialog, measurer)) return result;
  // A size model that is unavailable matches neither branch, and the size line is then left out.
  if (std::holds_alternative<av::SizeModelPending>(dialog.size_model)) {
    loading_row(dialog);
  } else if (auto* model = std::get_if<me::ExportSizeModel>(&dialog.size_model)) {
    size_estimate_area(dialog, *model, pricer);
  }
  return result;
}

export_window::ExportDialogAction export_dialog_body(av::ExportDialog& dialog,
                                                     const armor_common::model_export::SchemePricer& pricer,
                                                     const armor_common::model_export::SizeMeasurer& measurer) {
  // Has to come before the drawing, so that a ship that has just arrived is shown in this frame
  // and no pointer into the old load state is held yet.
  take_job_messages(dialog);
  export_window::ExportDialogAction action = export_window::ExportDialogKeepOpen{};

  // The scroll area is as tall as its content was in the last frame, within what the window's limit leaves
  // beside its title bar and the part below the area, so Export and Cancel always show.
  const ImGuiStyle& style = ImGui::GetStyle();
  const float chrome = ImGui::GetFrameHeight() + style.WindowPadding.y * 2 + style.ItemSpacing.y;
  // The fixed heights here and below stand in for the first frame, before anything has been
  // measured.
  const float below = dialog.footer_height > 0 ? dialog.footer_height : 160.0F;
  // With a display height of 1000, 50 for the frame and 160 below, the limit is 800 - 50 - 160 =
  // 590, so content of 400 keeps its height and 900 scrolls. The floor of 60 also keeps the upper
  // bound of the clamp above its lower one on tiny screens.
  const float limit = std::max(ImGui::GetIO().DisplaySize.y * 0.8F - chrome - below, 60.0F);
  const float height = std::clamp(dialog.content_height > 0 ? dialog.content_height : 300.0F, 1.0F, limit);
  if (ImGui::BeginChild("export_dialog_scroll", {440, height}, false)) {
    if (const auto* failed = std::get_if<av::ExportLoadFailed>(&dialog.load)) {
      colored_text(state::armor_viewer::kRed,
                   quillhaven_i18n::fill_placeholders(quillhaven_i18n::text("ui.armor.load_failed"),
                                                      {{"error", failed->message}}));
    } else {
      // A running export locks the controls, but they are still drawn, so size jobs keep being
      // taken up.
      ImGui::BeginDisabled(dialog.export_job.has_value());
      action = show_export_controls(dialog, pricer, measurer);
      ImGui::EndDisabled();
    }
    // Measured inside the child, where the cursor counts from the top of the content, and used for
    // the height in the next frame.
    dialog.content_height = ImGui::GetCursorPosY() + ImGui::GetStyle().WindowPadding.y;
  }
  ImGui::EndChild();
  // The part below is measured from here to the last button. It grows by the spinner row during an
  // export, and the scroll area gives way one frame later.
  const float footer_top = ImGui::GetCursorPosY();

  if (dialog.export_job) {
    ImGui::Dummy({0, 8});
    spinner(dialog, 14);
    ImGui::SameLine();
    text(quillhaven_i18n::fill_placeholders(quillhaven_i18n::text("ui.armor.export.exporting"),
                                            {{"ship", dialog.ship_name}}));
  }
  ImGui::Dummy({0, 8});
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 440);
  text(quillhaven_i18n::text("ui.armor.export_disclaimer"));
  ImGui::PopTextWrapPos();
  ImGui::Dummy({0, 8});

  // Blocks Export while the ship is loading, after a failed load and during a running export, so a
  // click here never replaces a job in progress.
  const bool can_export = std::holds_alternative<av::LoadedExportShip>(dialog.load) && !dialog.export_job;
  ImGui::BeginDisabled(!can_export);
  if (ImGui::Button(translated("ui.armor.export_button").c_str())) {
    // Overrides a reload that the controls may have returned, and the close button below overrides
    // both: one frame yields one action.
    action =
        export_window::export_action(dialog, armor_common::model_export::export_options_from_choices(dialog.choices));
  }
  ImGui::EndDisabled();
  ImGui::SameLine();
  // A click on Export has already set `export_job`, so the label changes to close within the same
  // frame.
  const std::string close = translated(dialog.export_job ? "ui.armor.export.close_button" : "ui.buttons.cancel");
  if (ImGui::Button(close.c_str())) action = export_window::ExportDialogClose{};
  dialog.footer_height = ImGui::GetCursorPosY() - footer_top;
  return action;
}

}  // namespace quillhaven::armor_viewer::export_dialog
