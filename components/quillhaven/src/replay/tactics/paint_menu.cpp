/*
 * Draws the tactics board's context menu and the edit popups for capture points and annotations,
 * and sends each edit to the session. The context menu copies what it needs out of the annotation
 * layer, draws from the copy, and takes the layer again for every change, checking the index anew.
 * Capture points are edited in place in the board state. Row helpers draw a widget and return true
 * on a change, which the caller answers with a send. Deletion comes last wherever a reference into
 * a list is in use, because erasing invalidates it.
 */
#include "quillhaven/replay/tactics/paint_menu.hpp"

#include "dovuzeruro/game_params/provider.hpp"
#include "dovuzeruro/game_params/types.hpp"
#include "qh_collab_ui/interaction/palette.hpp"
#include "quillhaven/app/list_rows/list_rows.hpp"
#include "quillhaven/app/ui_text/labels.hpp"
#include "quillhaven/replay/tactics/menu_values.hpp"
#include "quillhaven/replay/view/map_annotations.hpp"
#include "quillhaven/state/palette/ship_catalog.hpp"
#include "quillhaven_i18n/translations.hpp"
#include "quillhaven_viewmodel/tactics/naming.hpp"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <climits>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <utility>
#include <variant>

namespace quillhaven::replay::tactics {

namespace {

namespace ann = qh_collab_ui::annotation;
namespace action = session_steps::action;
namespace annotation_op = session_steps::annotation_op;
namespace cap_point_op = session_steps::peer::cap_point_op;
namespace gp = dovuzeruro::game_params;
using session_steps::AnnotationLayer;
using ActionSender = session_steps::Sender<session_steps::SessionAction>;

// kTeamButtonMinWidth and kCapTeamComboWidth are lower bounds that grow with the translated text;
// the search, hull and drag widths are fixed.
constexpr float kMenuMinWidth = 160.0F;
constexpr float kSearchWidth = 160.0F;
constexpr std::size_t kSearchResults = 10;
constexpr float kHullComboWidth = 140.0F;
constexpr float kTeamButtonMinWidth = 60.0F;
constexpr float kCapTeamComboWidth = 110.0F;
constexpr float kDragWidth = 110.0F;
constexpr const char* kTrashGlyph = "\xee\x92\xa6";  // U+E4A6 of the icon font

ImVec4 rgb(int r, int g, int b) { return ImVec4(r / 255.0F, g / 255.0F, b / 255.0F, 1.0F); }
const ImVec4 kFriendlyText = rgb(76, 232, 170);
const ImVec4 kEnemyText = rgb(254, 77, 42);
const ImVec4 kDeleteText = rgb(255, 100, 100);

// ImGui reads the result as a C string, so the text behind the view must end in a null character.
const char* tr(std::string_view key) { return quillhaven_i18n::text(key).data(); }

bool trash_button(const char* id, const char* hover) {
  // The glyph is the same for each trash button, so the caller's `id` is what keeps their ImGui
  // ids apart.
  ImGui::PushID(id);
  ImGui::PushStyleColor(ImGuiCol_Text, kDeleteText);
  const bool clicked = ImGui::Button(kTrashGlyph);
  ImGui::PopStyleColor();
  // Tests the item drawn last, so no other widget may come between the button and this line. The
  // "%s" keeps a percent sign in the translation from being read as a format.
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", hover);
  ImGui::PopID();
  return clicked;
}

// "Friendly" or "Enemy" (with `enemy_pad` after it) in the side's colour, at least 60 points wide.
bool team_button(bool friendly, std::string_view enemy_pad = {}) {
  const std::string label = friendly ? std::string(tr("ui.tactics.side_friendly"))
                                     : std::string(tr("ui.tactics.side_enemy")) + std::string(enemy_pad);
  const char* text = label.c_str();
  // Padding counts on both sides: with a padding of 4, a text of 30 needs 38 and gets the minimum
  // 60, while a text of 70 gets 78.
  const float width = std::max(kTeamButtonMinWidth, ImGui::CalcTextSize(text).x + 2 * ImGui::GetStyle().FramePadding.x);
  ImGui::PushID("team");
  ImGui::PushStyleColor(ImGuiCol_Text, friendly ? kFriendlyText : kEnemyText);
  const bool clicked = ImGui::Button(text, ImVec2(width, 0.0F));
  ImGui::PopStyleColor();
  ImGui::PopID();
  return clicked;
}

// "%.2f km" with the unit of the language shown, its "%" kept literal for the drag's format.
std::string km_format(const char* number) {
  std::string format = std::string(number) + " ";
  for (const char c : std::string_view(tr("ui.tactics.km_unit"))) {
    format += c;
    // The result is used as a printf format, where a single percent sign would start a conversion.
    if (c == '%') format += '%';
  }
  return format;
}

// The team combo box of a capture point; true when the team changed.
bool cap_team_combo(const char* id, std::int64_t& team) {
  ImGui::TextUnformatted(tr("ui.tactics.cap_team"));
  ImGui::SameLine();
  // 110 points, or wider where the interface font would clip the longest entry in the language shown.
  const ImGuiStyle& style = ImGui::GetStyle();
  float longest = 0.0F;
  for (const std::int64_t each : {-1, 0, 1}) {
    longest = std::max(longest, ImGui::CalcTextSize(app::list_rows::cap_team_name(each).data()).x);
  }
  // The frame height leaves room for the arrow button: a longest entry of 90 with a frame height
  // of 20 and a padding of 4 needs 118, more than the minimum 110.
  ImGui::SetNextItemWidth(std::max(kCapTeamComboWidth, longest + ImGui::GetFrameHeight() + 2 * style.FramePadding.x));
  // The choices work on a copy, so picking the current team again compares equal below and reports
  // no change.
  std::int64_t chosen = team;
  if (ImGui::BeginCombo(id, app::list_rows::cap_team_name(team).data())) {
    app::list_rows::show_cap_team_choices(chosen);
    ImGui::EndCombo();
  }
  if (chosen == team) return false;
  team = chosen;
  return true;
}
// This row and the next differ just in the widget id, one for the edit popup and one for the
// context menu.
bool cap_team_row(std::int64_t& team) { return cap_team_combo("##cap_team", team); }
bool menu_cap_team_row(std::int64_t& team) { return cap_team_combo("##ctx_cap_team", team); }

// The radius in km; true when it changed.
bool cap_radius_drag(const char* id, float& radius) {
  ImGui::TextUnformatted(tr("ui.tactics.radius_row"));
  ImGui::SameLine();
  float km = cap_radius_km(radius);
  ImGui::SetNextItemWidth(kDragWidth);
  // The temporary format string lives until the whole condition has been evaluated, so its c_str()
  // holds for the call. AlwaysClamp applies the 0.1 to 10 km range to typed values as well.
  if (!ImGui::DragFloat(id, &km, 0.05F, 0.1F, 10.0F, km_format("%.2f").c_str(), ImGuiSliderFlags_AlwaysClamp)) {
    return false;
  }
  // Written back only after an edit, so merely showing the row never shifts the radius through
  // rounding in the two conversions.
  radius = cap_radius_from_km(km);
  return true;
}
bool cap_radius_row(float& radius) { return cap_radius_drag("##cap_radius", radius); }
bool menu_cap_radius_row(float& radius) { return cap_radius_drag("##ctx_cap_radius", radius); }

// The point's letter as a drag value; true when it changed.
bool cap_label_row(BoardCapPoint& point) {
  ImGui::TextUnformatted(tr("ui.tactics.cap_letter_row"));
  ImGui::SameLine();
  // Capped first, because an index above INT_MAX would not fit the int that DragInt edits.
  int label = static_cast<int>(std::min<std::uint64_t>(point.index, INT_MAX));
  // The letter serves as DragInt's format. It has no conversion in it, so the drag shows the
  // letter and not the number; a lone percent sign must be doubled for that.
  std::string letter = quillhaven_viewmodel::tactics::cap_label_letter(static_cast<double>(point.index));
  if (letter == "%") letter = "%%";
  ImGui::SetNextItemWidth(kDragWidth);
  if (!ImGui::DragInt("##cap_label", &label, 0.1F, 0, 25, letter.c_str(), ImGuiSliderFlags_AlwaysClamp)) return false;
  // A negative int would wrap to a huge unsigned index, hence the floor of 0.
  point.index = static_cast<std::uint64_t>(std::max(label, 0));
  return true;
}

// Removes every point with `id`, the others keeping their order, and the selection with it.
void delete_cap(TacticsBoard& board, TacticsBoardState& state, std::uint64_t id) {
  if (board.collab_local_tx) {
    session_steps::send_or_drop(board.collab_local_tx, action::CapPoint{board.board_id, cap_point_op::Remove{id}});
  }
  std::erase_if(state.cap_points, [id](const BoardCapPoint& point) { return point.id == id; });
  state.selected_cap.reset();
}

// Removes the annotation at `index` with its id and owner after an undo step and tells the session.
void delete_annotation(AnnotationLayer& layer, std::size_t index, const ActionSender& tx,
                       std::optional<std::uint64_t> board_id) {
  // The undo step has to be taken while the annotation is still in the layer. `index` must be
  // below the number of annotations; callers check that before they call.
  qh_collab_ui::push_annotation_undo(layer);
  // The id and owner lists may be shorter than the annotation list, so each is checked on its own.
  // An annotation without an id is reported with 0.
  const std::uint64_t id = index < layer.ids.size() ? layer.ids[index] : 0;
  const auto at = static_cast<std::ptrdiff_t>(index);
  layer.annotations.erase(layer.annotations.begin() + at);
  if (index < layer.ids.size()) layer.ids.erase(layer.ids.begin() + at);
  if (index < layer.owners.size()) layer.owners.erase(layer.owners.begin() + at);
  // The selection holds indices, and those after the erased one move down: deleting 2 turns 3 into
  // 2, so a kept selection could point at another shape.
  layer.selection.clear();
  if (tx) session_steps::send_or_drop(tx, action::Annotation{annotation_op::Remove{board_id, id}});
}

void send_update(const TacticsBoard& board, const AnnotationLayer& layer, std::size_t index) {
  view::send_annotation_update(board.collab_local_tx, layer.annotations, layer.ids, layer.owners, index,
                               board.board_id);
}

// Applies `change` to the ship at `index` when one is still there and sends it.
template <class Change>
void edit_ship(TacticsBoard& board, std::size_t index, Change&& change) {
  board.annotations->with([&](AnnotationLayer& layer) {
    // The index comes from an earlier visit to the layer, and the list may have shrunk or been
    // reordered since. The variant check below catches a different kind of shape at that place.
    if (index >= layer.annotations.size()) return;
    auto* ship = std::get_if<ann::Ship>(&layer.annotations[index]);
    if (ship == nullptr) return;
    change(*ship);
    send_update(board, layer, index);
  });
}

qh_collab_ui::ShipIconTextures icon_refs(const TacticsBoardState& state) {
  qh_collab_ui::ShipIconTextures icons;
  if (!state.ship_icon_textures) return icons;
  for (const auto& [name, texture] : *state.ship_icon_textures) {
    // Names whose texture is null are left out of the map.
    if (texture) icons.emplace(name, board_state::texture_ref(*texture));
  }
  return icons;
}

// ---- The ship section

// The provider of the board's build, read under its lock; null without game parameters.
template <class Use>
void with_provider(const TacticsBoard& board, Use&& use) {
  if (!board.game_data) return;
  // The shared lock lasts for the whole callback. Callers copy what they need out of the provider
  // instead of keeping pointers into it.
  std::shared_lock lock(board.game_data->lock);
  // The pointer can be null even when game data is present, so each callback checks it.
  use(board.game_data->data.game_metadata.get());
}

// Shows the search box with up to kSearchResults matches and turns the ship at `index` into the
// one clicked. The work runs in three steps: note the click, look up the param under the
// provider's lock, then change the layer.
void ship_search(TacticsBoard& board, TacticsBoardState& state, std::size_t index) {
  ImGui::SetNextItemWidth(kSearchWidth);
  ImGui::InputTextWithHint("##ship_search", tr("ui.tactics.ship_search_hint"), &state.ship_search);
  if (state.ship_search.empty() || !state.ship_catalog) return;
  const std::vector<const state::palette::ShipEntry*> found =
      state::palette::search_ship_catalog(*state.ship_catalog, state.ship_search, kSearchResults);
  const state::palette::ShipEntry* chosen = nullptr;
  for (std::size_t i = 0; i < found.size(); ++i) {
    // Two results can have the same text, so the position keeps their ids apart.
    ImGui::PushID(static_cast<int>(i));
    const std::string text = std::string(state::palette::tier_numeral(found[i]->tier)) + " " + found[i]->display_name;
    // The click is only noted here, so the loop still draws the remaining rows and pops each id.
    if (app::ui_text::text_button(text, true)) chosen = found[i];
    ImGui::PopID();
  }
  if (chosen == nullptr) return;
  std::optional<std::pair<std::string, std::uint64_t>> param;  // species and id
  // Species and id are copied out, so the provider's lock is released before the layer is taken.
  with_provider(board, [&](const gp::GameMetadataProvider* provider) {
    if (provider == nullptr) return;
    const auto found_param = provider->game_param_by_index(chosen->identifier);
    if (!found_param || !*found_param) return;
    const gp::Species* known = (*found_param)->species ? (*found_param)->species->known() : nullptr;
    // A species that is not known is stored as an empty string and the ship can still be chosen.
    param.emplace(known != nullptr ? std::string(gp::species_name(*known)) : std::string(), (*found_param)->id.value);
  });
  // When the lookup fails, the annotation and the search text both stay as they are.
  if (!param) return;
  board.annotations->with([&](AnnotationLayer& layer) {
    qh_collab_ui::push_annotation_undo(layer);
    if (index >= layer.annotations.size()) return;
    auto* ship = std::get_if<ann::Ship>(&layer.annotations[index]);
    if (ship == nullptr) return;
    choose_ship(*ship, param->first, chosen->display_name, param->second);
    send_update(board, layer, index);
  });
  // An empty search text makes the result list disappear on the next frame.
  state.ship_search.clear();
}

// Offers the hulls of the ship named by the config's param id. `config` is the caller's copy, so
// it also tells whether the choice changed.
void hull_combo(TacticsBoard& board, std::size_t index, const qh_collab_ui::ShipAnnotationConfig& config) {
  std::vector<std::string> hulls;
  with_provider(board, [&](const gp::GameMetadataProvider* provider) {
    if (provider == nullptr) return;
    const auto param = provider->game_param_by_id(gp::GameParamId{config.param_id});
    if (param && *param) hulls = collect_hull_names(**param);
  });
  // With no hull or a single one there is nothing to choose, so the combo is not drawn.
  if (hulls.size() <= 1) return;
  std::string chosen = config.hull_name;
  ImGui::SetNextItemWidth(kHullComboWidth);
  // An empty hull name means that none has been picked, and the preview then shows the default
  // entry.
  if (ImGui::BeginCombo("##ann_hull_select", chosen.empty() ? tr("ui.tactics.default_choice") : chosen.c_str())) {
    hull_items(hulls, chosen);
    ImGui::EndCombo();
  }
  if (chosen == config.hull_name) return;
  edit_ship(board, index, [&](ann::Ship& ship) {
    if (ship.config) ship.config->hull_name = chosen;
  });
}

// `config` is taken by value: the checkboxes write into this copy, and the layer is touched only
// when one was clicked.
void modifier_rows(TacticsBoard& board, std::size_t index, qh_collab_ui::ShipAnnotationConfig config) {
  ImGui::Separator();
  ImGui::TextUnformatted(tr("ui.tactics.modifiers_heading"));
  struct Modifier {
    std::string_view key;
    float qh_collab_ui::ShipAnnotationConfig::*field;
    // Written when the box is ticked. Whether it lies below or above 1 also decides which stored
    // values count as ticked.
    float checked_value;
  };
  static constexpr Modifier kModifiers[] = {
      {"ui.tactics.concealment_box", &qh_collab_ui::ShipAnnotationConfig::vis_coeff, 0.9F},
      {"ui.tactics.gun_range_box", &qh_collab_ui::ShipAnnotationConfig::gm_coeff, 1.16F},
      {"ui.tactics.secondary_range_box", &qh_collab_ui::ShipAnnotationConfig::gs_coeff, 1.05F},
  };
  bool changed = false;
  for (const Modifier& modifier : kModifiers) {
    float& value = config.*modifier.field;
    // Concealment lowers its multiplier, the range mods raise theirs.
    bool checked = modifier.checked_value < 1.0F ? value < 1.0F : value > 1.0F;
    if (ImGui::Checkbox(tr(modifier.key), &checked)) {
      // 1.0 is the neutral multiplier. A stored gun range factor of 1.2 also shows as ticked and
      // is kept until a click: unticking writes 1.0, ticking again writes 1.16.
      value = checked ? modifier.checked_value : 1.0F;
      changed = true;
    }
  }
  if (!changed) return;
  // Only the three multipliers are copied, not the whole config, so a hull picked in hull_combo
  // during the same frame is not overwritten by the older copy.
  edit_ship(board, index, [&](ann::Ship& ship) {
    if (!ship.config) return;
    ship.config->vis_coeff = config.vis_coeff;
    ship.config->gm_coeff = config.gm_coeff;
    ship.config->gs_coeff = config.gs_coeff;
  });
}

// "All" and "None"; true when either set the six flags.
bool range_circle_toggle_row(qh_collab_ui::RangeFlags& flags) {
  bool changed = false;
  const auto set_all = [&](bool on) {
    // One value per flag; a new flag needs an entry here and a row in kCircles. A click counts as
    // a change even when the flags already had these values.
    flags = {on, on, on, on, on, on};
    changed = true;
  };
  if (ImGui::SmallButton(tr("ui.armor.all_btn"))) set_all(true);
  ImGui::SameLine();
  if (ImGui::SmallButton(tr("ui.armor.none_btn"))) set_all(false);
  return changed;
}

void range_circle_rows(TacticsBoard& board, std::size_t index, qh_collab_ui::RangeFlags flags) {
  ImGui::Separator();
  ImGui::TextUnformatted(tr("ui.tactics.range_circles_heading"));
  bool changed = range_circle_toggle_row(flags);
  struct Circle {
    std::string_view key;
    bool qh_collab_ui::RangeFlags::*field;
  };
  static constexpr Circle kCircles[] = {
      {"ui.tactics.circle_detection", &qh_collab_ui::RangeFlags::detection},
      {"ui.tactics.circle_main_battery", &qh_collab_ui::RangeFlags::main_battery},
      {"ui.tactics.circle_secondary_battery", &qh_collab_ui::RangeFlags::secondary_battery},
      {"ui.tactics.circle_torpedo", &qh_collab_ui::RangeFlags::torpedo},
      {"ui.tactics.circle_radar", &qh_collab_ui::RangeFlags::radar},
      {"ui.tactics.circle_hydro", &qh_collab_ui::RangeFlags::hydro}};
  // The checkbox stands on the left of the || so that it is drawn every time. The other way round,
  // one change would skip the rows after it for that frame.
  for (const Circle& circle : kCircles) changed = ImGui::Checkbox(tr(circle.key), &(flags.*circle.field)) || changed;
  if (!changed) return;
  edit_ship(board, index, [&](ann::Ship& ship) {
    if (ship.config) ship.config->range_filter = flags;
  });
}

// The team and delete buttons; the clicks are applied after the row, under the layer's lock.
struct ShipTeamClicks {
  bool team = false;
  bool remove = false;
};
ShipTeamClicks ship_team_row(bool friendly) {
  ShipTeamClicks clicks;
  clicks.team = team_button(friendly);
  ImGui::SameLine();
  clicks.remove = trash_button("delete_ship", tr("ui.search.bar.delete"));
  return clicks;
}

// Acts only when exactly one annotation is selected and it is a ship. The ship is copied out
// first, so the widgets are drawn without holding the layer and edit_ship can take it for each
// change.
void ship_section(TacticsBoard& board, TacticsBoardState& state) {
  std::optional<std::size_t> index;
  std::optional<ann::Ship> ship;
  board.annotations->with([&](const AnnotationLayer& layer) {
    if (layer.selection.size() != 1) return;
    const std::size_t selected = *layer.selection.begin();
    if (selected >= layer.annotations.size()) return;
    if (const auto* found = std::get_if<ann::Ship>(&layer.annotations[selected])) {
      index = selected;
      ship = *found;
    }
  });
  if (!ship) return;

  ImGui::Separator();
  app::ui_text::strong_label(tr("ui.tactics.ship_heading"));
  const ShipTeamClicks clicks = ship_team_row(ship->friendly);
  // Flips the value found in the layer at that moment, not the one in the copy.
  if (clicks.team) edit_ship(board, *index, [](ann::Ship& edited) { edited.friendly = !edited.friendly; });
  if (clicks.remove) {
    board.annotations->with([&](AnnotationLayer& layer) {
      // Checked again because the layer was released after the copy was made, and
      // delete_annotation relies on a valid index.
      if (*index >= layer.annotations.size() || !std::holds_alternative<ann::Ship>(layer.annotations[*index])) return;
      delete_annotation(layer, *index, board.collab_local_tx, board.board_id);
      layer.context_menu_open = false;
    });
    // The copy now describes a deleted ship, and the index may belong to the next annotation, so
    // no further row may use them.
    return;
  }

  // Built on the first frame that has a provider and then reused. Until then each frame tries
  // again, and the search and hull rows are left out.
  if (!state.ship_catalog) {
    with_provider(board, [&](const gp::GameMetadataProvider* provider) {
      if (provider != nullptr) {
        state.ship_catalog =
            std::make_shared<const state::palette::ShipCatalog>(state::palette::build_ship_catalog(*provider));
      }
    });
  }
  if (state.ship_catalog) ship_search(board, state, *index);

  // The rows below show the copy taken at the top, so a ship just chosen in the search appears in
  // them from the next frame.
  if (!ship->config) return;
  if (state.ship_catalog) hull_combo(board, *index, *ship->config);
  modifier_rows(board, *index, *ship->config);
  range_circle_rows(board, *index, ship->config->range_filter);
}

// ---- The capture point under the pointer

void cap_section(TacticsBoard& board, TacticsBoardState& state, std::optional<std::uint64_t> cap_id) {
  if (!cap_id) return;
  // Looked up by id, since the position of a point changes when an earlier one is deleted.
  const auto found = std::ranges::find(state.cap_points, *cap_id, &BoardCapPoint::id);
  if (found == state.cap_points.end()) return;
  BoardCapPoint& point = *found;
  ImGui::Separator();
  app::ui_text::strong_label(tr("ui.tactics.cap_heading"));
  if (menu_cap_team_row(point.team_id)) send_cap_update(board.collab_local_tx, point, board.board_id);
  if (menu_cap_radius_row(point.radius)) send_cap_update(board.collab_local_tx, point, board.board_id);
  // A frozen point gets no delete button: the test comes first, so trash_button is not even
  // called.
  if (point.frozen || !trash_button("delete_cap", tr("ui.tactics.delete_cap"))) return;
  // This erases the element behind `point`, so the reference must not be used afterwards.
  delete_cap(board, state, *cap_id);
  board.annotations->with([](AnnotationLayer& layer) { layer.context_menu_open = false; });
}

// The size of a circle (in km on a known map), a rectangle or a triangle; true when it changed.
bool annotation_size_row(Annotation& annotation, std::optional<std::int32_t> space_size) {
  const std::optional<float> size = annotation_size(annotation);
  if (!size) return false;
  ImGui::TextUnformatted(tr("ui.tactics.size_row"));
  ImGui::SameLine();
  float next = *size;
  bool edited = false;
  ImGui::SetNextItemWidth(kDragWidth);
  // Only a circle on a map of known, positive size can be shown in km, from 0.1 to 20. Other
  // shapes, and circles without a map, use the stored size from 5 to 500.
  if (std::holds_alternative<ann::Circle>(annotation) && space_size && *space_size > 0) {
    float km = circle_radius_km(*size, *space_size);
    if (ImGui::DragFloat("##annotation_size", &km, 0.1F, 0.1F, 20.0F, km_format("%.1f").c_str(),
                         ImGuiSliderFlags_AlwaysClamp)) {
      next = circle_radius_from_km(km, *space_size);
      edited = true;
    }
  } else {
    edited = ImGui::DragFloat("##annotation_size", &next, 1.0F, 5.0F, 500.0F, "%.1f", ImGuiSliderFlags_AlwaysClamp);
  }
  // set_annotation_size refuses an unchanged size, so a drag that ends on the same value causes no
  // send.
  return edited && set_annotation_size(annotation, next);
}

// An opaque colour button for a shape that has a colour; true when it changed.
bool annotation_color_row(Annotation& annotation) {
  bool changed = false;
  std::visit(
      [&](auto& shape) {
        // Decided at compile time for each shape type; one without a `color` member draws nothing.
        if constexpr (requires { shape.color; }) {
          ImGui::TextUnformatted(tr("ui.tactics.color_row"));
          ImGui::SameLine();
          float colour[3] = {shape.color[0] / 255.0F, shape.color[1] / 255.0F, shape.color[2] / 255.0F};
          if (ImGui::ColorEdit3("##annotation_color", colour, ImGuiColorEditFlags_NoInputs)) {
            for (int c = 0; c < 3; ++c) {
              // Adding 0.5 rounds to the nearest step, so 0.5 gives 127.5 + 0.5 = 128. The clamp
              // keeps the result within a byte: 1.0 gives 255.5, which is cut to 255.
              shape.color[c] = static_cast<std::uint8_t>(std::clamp(colour[c], 0.0F, 1.0F) * 255.0F + 0.5F);
            }
            changed = true;
          }
        }
      },
      annotation);
  return changed;
}

}  // namespace

// Handles the drawing tools first, while holding the layer, then the ship and capture point
// sections, which take the layer themselves when they need it.
void paint_menu(TacticsBoard& board, TacticsBoardState& state) {
  // An invisible item that keeps the menu from becoming narrower than kMenuMinWidth.
  ImGui::Dummy(ImVec2(kMenuMinWidth, 0.0F));
  std::optional<std::uint64_t> cap_id;
  board.annotations->with([&](AnnotationLayer& layer) {
    const qh_collab_ui::ShipIconTextures icons = icon_refs(state);
    const qh_collab_ui::PaletteResult tools =
        qh_collab_ui::drawing_tools_menu(layer, state.ship_icon_textures ? &icons : nullptr);
    if (tools.clear && board.collab_local_tx) {
      session_steps::send_or_drop(board.collab_local_tx, action::Annotation{annotation_op::Clear{board.board_id}});
    }
    if (tools.undo) {
      // An undo is sent as the complete lists rather than as a single update, and through
      // session_command_tx, not the collab_local_tx used for the other edits.
      view::send_annotation_sync(board.session_command_tx, layer.annotations, layer.ids, layer.owners, board.board_id);
    }
    // Copied out so that cap_section can run after the layer is released.
    if (layer.context_cap_point) cap_id = *layer.context_cap_point;
  });
  ship_section(board, state);
  cap_section(board, state, cap_id);
  if (!state.map_info) return;
  ImGui::Separator();
  if (ImGui::Button(tr("ui.tactics.add_cap"))) {
    // No point is created here; the flag is set and the menu closes.
    state.placing_cap = true;
    board.annotations->with([](AnnotationLayer& layer) { layer.context_menu_open = false; });
  }
}

void cap_point_edit_popup(TacticsBoard& board, TacticsBoardState& state, std::size_t position) {
  if (position >= state.cap_points.size()) return;
  // A reference into the vector, valid until a point is erased; that is why the delete button
  // comes after the three edit rows.
  BoardCapPoint& point = state.cap_points[position];
  if (cap_team_row(point.team_id)) send_cap_update(board.collab_local_tx, point, board.board_id);
  if (cap_radius_row(point.radius)) send_cap_update(board.collab_local_tx, point, board.board_id);
  if (cap_label_row(point)) send_cap_update(board.collab_local_tx, point, board.board_id);

  if (!point.frozen && trash_button("delete_cap", tr("ui.tactics.delete_cap"))) delete_cap(board, state, point.id);
}

void annotation_edit_popup(session_steps::AnnotationLayer& layer, std::size_t index,
                           std::optional<std::int32_t> space_size,
                           const session_steps::Sender<session_steps::SessionAction>& collab_local_tx,
                           std::optional<std::uint64_t> board_id) {
  // The layer itself is passed in and not taken here, so the caller has to hold it for the whole
  // call.
  if (index >= layer.annotations.size()) return;
  Annotation& annotation = layer.annotations[index];
  const auto send = [&] {
    view::send_annotation_update(collab_local_tx, layer.annotations, layer.ids, layer.owners, index, board_id);
  };

  // A ship has no size, so this row draws nothing for it.
  if (annotation_size_row(annotation, space_size)) send();

  if (!std::holds_alternative<ann::Ship>(annotation)) {
    if (annotation_color_row(annotation)) send();
    std::visit(
        [&](auto& shape) {
          // Shapes without a `filled` member get no checkbox.
          if constexpr (requires { shape.filled; }) {
            if (ImGui::Checkbox(tr("ui.tactics.filled_box"), &shape.filled)) send();
          }
        },
        annotation);
  } else if (auto* ship = std::get_if<ann::Ship>(&annotation); team_button(ship->friendly, "  ")) {
    ship->friendly = !ship->friendly;
    send();
  }

  // Must stay last: the erase invalidates `annotation` and moves the following shapes down to
  // `index`.
  if (trash_button("delete_annotation", tr("ui.search.bar.delete")))
    delete_annotation(layer, index, collab_local_tx, board_id);
}

}  // namespace quillhaven::replay::tactics
