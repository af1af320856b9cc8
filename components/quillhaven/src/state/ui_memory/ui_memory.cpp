/*
 * Derives stable GUI ids by hashing text parts, and uses them as keys for remembered UI state such
 * as flags and tree views. The armor tree builds its nation, class and ship nodes from these ids,
 * so drawing code and search code reach the same entry without sharing pointers. When the search
 * text changes, `ArmorTreeSearch` rewrites the open flags of nations and classes; on other frames
 * the user's own toggles stay.
 */
#include "quillhaven/state/ui_memory/ui_memory.hpp"

#include <algorithm>

namespace quillhaven::state::ui_memory {

namespace {

constexpr std::uint64_t kFnvOffset = 14695981039346656037ULL;
constexpr std::uint64_t kFnvPrime = 1099511628211ULL;

std::uint64_t mix_bytes(std::uint64_t hash, std::string_view bytes) {
  for (unsigned char c : bytes) {
    hash ^= c;
    hash *= kFnvPrime;
  }
  return hash;
}

// Each part is followed by a separator byte, so ("ab", "c") and ("a", "bc") differ.
std::uint64_t mix_part(std::uint64_t hash, std::string_view part) {
  hash = mix_bytes(hash, part);
  hash ^= 0xFF;
  return hash * kFnvPrime;
}

}  // namespace

GuiId gui_id(std::string_view text) { return mix_part(kFnvOffset, text); }

GuiId gui_id(std::uint64_t scope, std::string_view text) {
  std::array<char, 9> bytes{};
  bytes[0] = 'S';  // a scope never hashes like a text part
  // Shifting writes the lowest byte first on every platform, so the id does not depend on the
  // machine's byte order.
  for (std::size_t i = 0; i < 8; ++i) bytes[i + 1] = static_cast<char>((scope >> (8 * i)) & 0xFF);
  return mix_part(mix_part(kFnvOffset, std::string_view(bytes.data(), bytes.size())), text);
}

GuiId gui_id(std::string_view text, std::string_view part) { return mix_part(mix_part(kFnvOffset, text), part); }

GuiId gui_id(std::string_view text, std::string_view part, std::string_view second_part) {
  return mix_part(mix_part(mix_part(kFnvOffset, text), part), second_part);
}

void TreeViewState::select(std::vector<GuiId> nodes) {
  // Must run before `nodes` is moved from on the next line.
  kept = nodes.empty() ? std::nullopt : std::optional<GuiId>(nodes.front());
  selected = std::move(nodes);
}

void TreeViewState::select_single(GuiId node) {
  if (selected.size() == 1 && selected.front() == node && kept == node) return;
  selected = {node};
  kept = node;
}

void TreeViewState::collapse_new(const std::vector<GuiId>& nodes) {
  // `try_emplace` leaves known nodes alone, so a node the user opened stays open.
  for (GuiId node : nodes) open.try_emplace(node, false);
}

void toggle_flag(UiMemory& memory, GuiId id) {
  memory.update<bool>(id, [](bool& flag) { flag = !flag; });
}

std::string_view armor_class_label(std::string_view species) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kLabels = {{
      {"AirCarrier", "Aircraft Carrier"},
      {"Auxiliary", "Auxiliary"},
      {"Battleship", "Battleship"},
      {"Cruiser", "Cruiser"},
      {"Destroyer", "Destroyer"},
      {"Submarine", "Submarine"},
  }};
  for (const auto& [name, label] : kLabels) {
    if (name == species) return label;
  }
  return "Other";
}

GuiId armor_nation_node(std::string_view nation) { return gui_id(keys::ARMOR_NATION, nation); }

GuiId armor_class_node(std::string_view nation, std::string_view class_label) {
  return gui_id(keys::ARMOR_CLASS, nation, class_label);
}

GuiId armor_ship_node(std::string_view ship_key) { return gui_id(keys::ARMOR_SHIP, ship_key); }

void expand_armor_tree_to_search(TreeViewState& tree, const std::vector<ArmorTreeNation>& nations,
                                 std::string_view search) {
  const auto matches = [&](const ArmorTreeShip& ship) { return ship.search_name.find(search) != std::string::npos; };
  for (const auto& nation : nations) {
    // An empty search would match every name, so it is tested separately and closes the whole
    // tree.
    const bool nation_open = !search.empty() && std::ranges::any_of(nation.ships, matches);
    tree.open[armor_nation_node(nation.nation)] = nation_open;
    // Every class of the nation gets its flag; a class holding no matching ship is closed.
    std::map<std::string_view, bool> classes;
    for (const auto& ship : nation.ships) {
      // Species outside the label table share the "Other" node. The flag starts false and is
      // or-ed, so one matching ship keeps the class open whatever ships follow.
      bool& open = classes[armor_class_label(ship.species)];
      open = open || (!search.empty() && matches(ship));
    }
    for (const auto& [label, open] : classes) tree.open[armor_class_node(nation.nation, label)] = open;
  }
}

bool ArmorTreeSearch::on_frame(UiMemory& memory, const std::vector<ArmorTreeNation>& nations, std::string_view search) {
  // Returns true only on a frame where the text differs from the last one seen.
  if (search == last_text_) return false;
  last_text_ = search;
  memory.update<TreeViewState>(gui_id(keys::ARMOR_SHIP_TREE),
                               [&](TreeViewState& tree) { expand_armor_tree_to_search(tree, nations, search); });
  return true;
}

}  // namespace quillhaven::state::ui_memory
