#pragma once
// The armor viewer's ship tree: nations, their ship classes and their ships, filtered by the search text.
// The tab owns the tree view and its state; this is the tree's content, added through a node builder, and
// the map from ship node ids back to ships.

#include "quillhaven/state/palette/ship_list.hpp"
#include "quillhaven/state/ui_memory/ui_memory.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace dovuzeruro::game_params {
class GameMetadataProvider;
}

namespace quillhaven::armor_viewer {

using state::ui_memory::GuiId;

struct ShipTreeShip {
  std::string ship_key;
  std::string name;
  std::string search_text;  // what the filter is looked for in
  std::uint32_t tier = 0;   // 1 to 11 for real ships
};
struct ShipTreeClass {
  std::string species;  // "Destroyer", "AirCarrier", ...
  std::vector<ShipTreeShip> ships;
};
struct ShipTreeNation {
  std::string key;  // as the game data spells it
  std::vector<ShipTreeClass> classes;
};

// An image drawn before a node's label: a GPU texture and its size in points.
struct TreeIcon {
  std::uintptr_t texture = 0;
  float width = 16.0F;
  float height = 16.0F;
};
using SharedTreeIcon = std::shared_ptr<const TreeIcon>;

// What a tree view's content adds. `directory` returns whether the node is open; only then are its
// children added, and each directory is closed whether it was open or not.
class TreeNodeBuilder {
 public:
  virtual ~TreeNodeBuilder() = default;
  virtual bool directory(GuiId id, std::string_view label, const TreeIcon* icon, bool default_open) = 0;
  virtual void close_directory() = 0;
  virtual void leaf(GuiId id, std::string_view label, const std::function<void()>& menu) = 0;
  virtual void finish() = 0;
};

using ShipNodeMap = std::unordered_map<GuiId, std::pair<std::string, std::string>>;  // id -> (ship key, name)

struct ShipTreeInputs {
  const std::vector<ShipTreeNation>& nations;
  std::string_view filter;
  const std::map<std::string, SharedTreeIcon, std::less<>>& nation_flags;
  // Nation and class names; none: the nation keys and the English class labels.
  const dovuzeruro::game_params::GameMetadataProvider* game_texts = nullptr;
  bool open_by_default = false;  // the tab passes true exactly while the filter is not empty
  const std::map<std::string, SharedTreeIcon, std::less<>>& class_icons;  // by species
  ShipNodeMap& ship_nodes;                                                // filled here
  // The ship's context menu, drawn while it is open (compare in a new split, export the model).
  std::function<void(const std::string& ship_key, const std::string& name)> ship_menu;
};

// The ship list's numerals, one copy for the palette and the tree.
using state::palette::tier_numeral;

void draw_armor_ship_tree(TreeNodeBuilder& builder, const ShipTreeInputs& inputs);

// The tree view of the GUI: ImGui tree nodes whose open flags and selection live in `state`. A click
// selects a node, a double click or Enter on a leaf activates it.
class ImGuiTreeBuilder final : public TreeNodeBuilder {
 public:
  explicit ImGuiTreeBuilder(state::ui_memory::TreeViewState& state) : state_(state) {}
  bool directory(GuiId id, std::string_view label, const TreeIcon* icon, bool default_open) override;
  void close_directory() override;
  void leaf(GuiId id, std::string_view label, const std::function<void()>& menu) override;
  void finish() override {}

  // The leaves activated in this frame.
  const std::vector<GuiId>& activated() const { return activated_; }

 private:
  void icon_and_label(const TreeIcon* icon, std::string_view label);
  state::ui_memory::TreeViewState& state_;
  std::vector<bool> pushed_;
  std::vector<GuiId> activated_;
};

}  // namespace quillhaven::armor_viewer
