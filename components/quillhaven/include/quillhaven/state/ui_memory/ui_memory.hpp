#pragma once
// The GUI's temporary memory: typed values keyed by 64-bit GUI ids, shared by every window, never
// saved. Widgets that cannot reach the code that acts store a request under a well-known id, and that
// code takes it out once; window flags and filter state that need no field of their own live here too.

#include "quillhaven/state/task/background_task_result.hpp"

#include <any>
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <typeindex>
#include <utility>
#include <variant>
#include <vector>

namespace krev_replays {
struct ReplayFile;
}

namespace quillhaven::state::ui_memory {

using GuiId = std::uint64_t;

// Ids of keys: a fixed text, or a scope value (a replay workspace's id, 0 for the default one) with a
// fixed text, so that every workspace has its own slot. Any stable hash serves as long as the storing
// and the taking side compute the same id.
GuiId gui_id(std::string_view text);
GuiId gui_id(std::uint64_t scope, std::string_view text);
GuiId gui_id(std::string_view text, std::string_view part);
GuiId gui_id(std::string_view text, std::string_view part, std::string_view second_part);

// The well-known keys.
namespace keys {
// Requests.
inline constexpr std::string_view PENDING_CONFIRMATION_REQUEST = "pending_confirmation_request";
inline constexpr std::string_view ADD_TO_SESSION_STATS_REQUEST = "add_to_session_stats_request";
inline constexpr std::string_view OPEN_REPLAY_CONTROLS_WINDOW = "open_replay_controls_window";
inline constexpr std::string_view OPEN_REPLAY_NEW_TAB = "open_replay_new_tab";                // scoped
inline constexpr std::string_view CONTEXT_MENU_RENDER_REPLAY = "context_menu_render_replay";  // scoped
inline constexpr std::string_view BATCH_RENDER_REPLAYS = "batch_render_replays";              // scoped
inline constexpr std::string_view BATCH_RENDER_CLIPBOARD = "batch_render_clipboard";          // scoped
inline constexpr std::string_view ALT_PERSPECTIVE_PENDING = "alt_perspective_pending";
// Window flags and view state.
inline constexpr std::string_view SHOW_GAME_CHAT = "show_game_chat";
inline constexpr std::string_view SHOW_TIMELINE = "show_timeline";
inline constexpr std::string_view TIMELINE_WINDOW_FILTER = "timeline_window_filter";
inline constexpr std::string_view RENDERER_TIMELINE_FILTER = "renderer_timeline_filter";
inline constexpr std::string_view CURRENT_MATCH_DEBUG_REPLAY = "current_match_debug_replay";
// Trees and their nodes.
inline constexpr std::string_view ARMOR_SHIP_TREE = "armor_ship_tree";
inline constexpr std::string_view ARMOR_NATION = "armor_nation";
inline constexpr std::string_view ARMOR_CLASS = "armor_class";
inline constexpr std::string_view ARMOR_SHIP = "armor_ship";
}  // namespace keys

using ReplayPath = std::filesystem::path;
using ReplayPathList = std::vector<std::filesystem::path>;

// What the confirmation window asks about.
struct ConfirmationRequest {
  struct OpenInGame {
    ReplayPath path;
    bool operator==(const OpenInGame&) const = default;
  };
  struct ClearAllSessionStats {
    bool operator==(const ClearAllSessionStats&) const = default;
  };
  struct ClearShipSessionStats {
    std::uint64_t ship_id = 0;
    bool operator==(const ClearShipSessionStats&) const = default;
  };
  struct SetAsSessionStats {
    ReplayPathList paths;
    bool operator==(const SetAsSessionStats&) const = default;
  };
  // Forget every tracked player, in the store too.
  struct ClearTrackerStats {
    bool operator==(const ClearTrackerStats&) const = default;
  };
  std::variant<OpenInGame, ClearAllSessionStats, ClearShipSessionStats, SetAsSessionStats, ClearTrackerStats> value;
  bool operator==(const ConfirmationRequest&) const = default;
};

// The filter of a battle timeline list: its search text and whether each of the 8 event kinds shows.
struct TimelineFilter {
  static constexpr std::size_t EVENT_KINDS = 8;
  std::string search;
  std::array<bool, EVENT_KINDS> enabled = {true, true, true, true, true, true, true, true};
  bool operator==(const TimelineFilter&) const = default;
};

// The replay a view shows, and the other player's recording of the same battle, already read and
// found to belong to it. The weak handle lets closing the view drop the request.
struct AltPerspectiveRequest {
  std::weak_ptr<quillhaven::task::replay_parser::Replay> replay;
  std::shared_ptr<const krev_replays::ReplayFile> other;
  std::uint64_t workspace = 0;  // the workspace that shows the replay
};

// What a tree widget keeps per tree: its selection, the node kept with the selection, and which nodes
// are open.
struct TreeViewState {
  std::vector<GuiId> selected;
  std::optional<GuiId> kept;
  std::map<GuiId, bool> open;
  bool operator==(const TreeViewState&) const = default;

  // The list replaces the selection; its first id (none for an empty list) is kept with it.
  void select(std::vector<GuiId> nodes);
  // `node` becomes the only selected node and the kept one, unless the selection already is exactly it.
  void select_single(GuiId node);
  // Nodes without an open flag yet get it closed; known nodes keep theirs.
  void collapse_new(const std::vector<GuiId>& nodes);
};

// The memory itself. Each access takes the lock for that access alone (shared for get, exclusive
// otherwise); no access nests another. Entries are typed: a value stored as one type is seen only by
// accesses for that type.
class UiMemory {
 public:
  template <class T>
  std::optional<T> get(GuiId id) const {
    std::shared_lock lock(mutex_);
    auto it = entries_.find({id, typeid(T)});
    if (it == entries_.end()) return std::nullopt;
    return std::any_cast<const T&>(it->second);
  }

  // The value, created with its type's default first when absent.
  template <class T>
  T get_or_default(GuiId id) {
    std::unique_lock lock(mutex_);
    auto [it, inserted] = entries_.try_emplace({id, typeid(T)}, std::in_place_type<T>);
    return std::any_cast<const T&>(it->second);
  }

  // Inserts or replaces: one slot per id, so a request stored again before it was taken replaces it.
  template <class T>
  void store(GuiId id, T value) {
    std::unique_lock lock(mutex_);
    entries_.insert_or_assign({id, typeid(T)}, std::any(std::move(value)));
  }

  // Removes and returns the value, so a request is acted on once.
  template <class T>
  std::optional<T> take(GuiId id) {
    std::unique_lock lock(mutex_);
    auto node = entries_.extract({id, typeid(T)});
    if (node.empty()) return std::nullopt;
    return std::any_cast<T>(std::move(node.mapped()));
  }

  // Runs `change` on the value (its default when absent) and stores the result, in one access.
  template <class T, class F>
  void update(GuiId id, F&& change) {
    std::unique_lock lock(mutex_);
    auto [it, inserted] = entries_.try_emplace({id, typeid(T)}, std::in_place_type<T>);
    std::forward<F>(change)(*std::any_cast<T>(&it->second));
  }

 private:
  using Key = std::pair<GuiId, std::type_index>;
  mutable std::shared_mutex mutex_;
  std::map<Key, std::any> entries_;
};

// A flag toggle: stores the negation of the current value, a missing value counting as false.
void toggle_flag(UiMemory& memory, GuiId id);

// One ship of the armor viewer's tree, as the search sees it.
struct ArmorTreeShip {
  std::string species;      // "Destroyer", "AirCarrier", ...
  std::string search_name;  // what the search text is looked for in
};
struct ArmorTreeNation {
  std::string nation;
  std::vector<ArmorTreeShip> ships;
};

// The class label of a ship species: "Aircraft Carrier" for AirCarrier, "Other" for one not known.
std::string_view armor_class_label(std::string_view species);

GuiId armor_nation_node(std::string_view nation);
GuiId armor_class_node(std::string_view nation, std::string_view class_label);
GuiId armor_ship_node(std::string_view ship_key);

// Opens exactly the nation and class nodes that hold a ship whose search name contains `search`;
// with an empty text every nation and class node is closed.
void expand_armor_tree_to_search(TreeViewState& tree, const std::vector<ArmorTreeNation>& nations,
                                 std::string_view search);

// Runs the expansion only on the frames whose search text differs from the previous frame's.
class ArmorTreeSearch {
 public:
  // True when the text changed and the tree was updated.
  bool on_frame(UiMemory& memory, const std::vector<ArmorTreeNation>& nations, std::string_view search);

 private:
  std::string last_text_;
};

}  // namespace quillhaven::state::ui_memory
