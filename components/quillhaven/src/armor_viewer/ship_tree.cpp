/*
 * Draws the nation, class and ship tree of the armour viewer through a TreeNodeBuilder, and
 * supplies the ImGui version of that builder. draw_armor_ship_tree walks the nations, drops what
 * the filter leaves empty and hands ids, labels and icons to the builder, which answers whether a
 * directory is open. Ships are passed on, and noted in in.ship_nodes, only under open directories.
 * The ImGui builder keeps open and selected nodes in state_ and collects double-clicked or
 * Enter-pressed ships in activated_. Each directory() call needs its close_directory(), whether or
 * not the node was open.
 */
#include "quillhaven/armor_viewer/ship_tree.hpp"

#include "quillhaven/ui/inspector/report_texts/neighbours.hpp"

#include <imgui.h>

#include <algorithm>

namespace quillhaven::armor_viewer {

namespace {

// The search is case-sensitive, so the filter has to be normalised in the same way as search_text.
bool matches(const ShipTreeShip& ship, std::string_view filter) {
  return filter.empty() || ship.search_text.find(filter) != std::string::npos;
}

bool class_matches(const ShipTreeClass& ship_class, std::string_view filter) {
  return filter.empty() ||
         std::ranges::any_of(ship_class.ships, [&](const auto& ship) { return matches(ship, filter); });
}

// The pointer is borrowed from the map and lasts only as long as its entry; null for a missing key
// leaves the icon out.
const TreeIcon* icon_in(const std::map<std::string, SharedTreeIcon, std::less<>>& icons, std::string_view key) {
  const auto it = icons.find(key);
  return it == icons.end() ? nullptr : it->second.get();
}

void add_class(TreeNodeBuilder& builder, const ShipTreeInputs& in, const ShipTreeNation& nation,
               const ShipTreeClass& ship_class) {
  if (!class_matches(ship_class, in.filter)) return;
  // The node keeps the id of its English label, so its open state outlives a change of language; the game's own
  // name of the class is shown where its catalogue has one.
  const std::string_view english = state::ui_memory::armor_class_label(ship_class.species);
  const GuiId id = state::ui_memory::armor_class_node(nation.key, english);
  // label may be a view into translated, so translated has to outlive the directory() call.
  std::optional<std::string> translated;
  if (in.game_texts != nullptr) translated = in.game_texts->translate("IDS_" + ship_class.species);
  const std::string_view label = translated ? std::string_view(*translated) : english;
  if (builder.directory(id, label, icon_in(in.class_icons, ship_class.species), in.open_by_default)) {
    for (const auto& ship : ship_class.ships) {
      if (!matches(ship, in.filter)) continue;
      const GuiId ship_id = state::ui_memory::armor_ship_node(ship.ship_key);
      in.ship_nodes.insert_or_assign(ship_id, std::pair(ship.ship_key, ship.name));
      std::string text(tier_numeral(ship.tier));
      text += ' ';
      text += ship.name;
      std::function<void()> menu;
      // The menu holds in and ship by reference, so a builder may call it only while the tree is
      // being drawn.
      if (in.ship_menu) menu = [&in, &ship] { in.ship_menu(ship.ship_key, ship.name); };
      builder.leaf(ship_id, text, menu);
    }
  }
  builder.close_directory();
}

}  // namespace

void draw_armor_ship_tree(TreeNodeBuilder& builder, const ShipTreeInputs& in) {
  for (const auto& nation : in.nations) {
    // Under a filter a nation without classes is dropped too; with no filter it is still shown.
    if (!in.filter.empty() &&
        std::ranges::none_of(nation.classes, [&](const auto& c) { return class_matches(c, in.filter); })) {
      continue;
    }
    const std::string label = ui::inspector::report_texts::translate_ids_key(in.game_texts, nation.key);
    if (builder.directory(state::ui_memory::armor_nation_node(nation.key), label, icon_in(in.nation_flags, nation.key),
                          in.open_by_default)) {
      for (const auto& ship_class : nation.classes) add_class(builder, in, nation, ship_class);
    }
    builder.close_directory();
  }
  builder.finish();
}

void ImGuiTreeBuilder::icon_and_label(const TreeIcon* icon, std::string_view label) {
  ImGui::SameLine();
  if (icon != nullptr && icon->texture != 0) {
    ImGui::Image(reinterpret_cast<ImTextureID>(icon->texture), ImVec2(icon->width, icon->height));
    ImGui::SameLine();
  }
  ImGui::TextUnformatted(label.data(), label.data() + label.size());
}

bool ImGuiTreeBuilder::directory(GuiId id, std::string_view label, const TreeIcon* icon, bool default_open) {
  const auto known = state_.open.find(id);
  const bool was_open = known == state_.open.end() ? default_open : known->second;
  ImGui::PushID(static_cast<int>(id & 0x7FFFFFFF));
  ImGui::SetNextItemOpen(was_open, ImGuiCond_Always);
  // A click on the name opens or closes the node as its arrow does, and selects it.
  ImGuiTreeNodeFlags flags = ImGuiTreeNodeFlags_SpanAvailWidth;
  if (std::ranges::find(state_.selected, id) != state_.selected.end()) flags |= ImGuiTreeNodeFlags_Selected;
  const bool open = ImGui::TreeNodeEx("##dir", flags);
  if (open != was_open) state_.open[id] = open;
  // ImGui answers for the last item, so this must come before icon_and_label adds new ones.
  if (ImGui::IsItemClicked(ImGuiMouseButton_Left)) state_.select_single(id);
  icon_and_label(icon, label);
  ImGui::PopID();
  pushed_.push_back(open);
  return open;
}

void ImGuiTreeBuilder::close_directory() {
  if (pushed_.empty()) return;
  // ImGui pushes a level only for an open node, so a closed one must not be popped.
  if (pushed_.back()) ImGui::TreePop();
  pushed_.pop_back();
}

void ImGuiTreeBuilder::leaf(GuiId id, std::string_view label, const std::function<void()>& menu) {
  ImGui::PushID(static_cast<int>(id & 0x7FFFFFFF));
  ImGuiTreeNodeFlags flags =
      ImGuiTreeNodeFlags_Leaf | ImGuiTreeNodeFlags_NoTreePushOnOpen | ImGuiTreeNodeFlags_SpanAvailWidth;
  const bool selected = std::ranges::find(state_.selected, id) != state_.selected.end();
  if (selected) flags |= ImGuiTreeNodeFlags_Selected;
  ImGui::TreeNodeEx("##leaf", flags);
  if (ImGui::IsItemClicked(ImGuiMouseButton_Left)) state_.select_single(id);
  if (ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) activated_.push_back(id);
  // Without key repeat, holding Enter activates the ship once.
  if (ImGui::IsItemFocused() && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false))
    activated_.push_back(id);
  if (menu && ImGui::BeginPopupContextItem("##menu")) {
    menu();
    ImGui::EndPopup();
  }
  // The ship's name comes from the game's files: drawn as plain text, never read as a format.
  ImGui::SameLine();
  ImGui::TextUnformatted(label.data(), label.data() + label.size());
  ImGui::PopID();
}

}  // namespace quillhaven::armor_viewer
