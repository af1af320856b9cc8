#pragma once
// The command palette: a modal list of the program's actions and three quick searches, opened with
// Ctrl+K or Ctrl+P. Choosing an entry either switches to a search or hands a PaletteAction to the
// application object, which carries it out.

#include "quillhaven/state/palette/ship_list.hpp"
#include "quillhaven_config/db/pool.hpp"
#include "quillhaven_config/index/lookups.hpp"
#include "quillhaven_config/query/ast.hpp"
#include "quillhaven_config/settings/types.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quillhaven::state::palette {

enum class PaletteMode : std::uint8_t { Players, OwnShips, ArmorShips };

// The main tabs the palette can focus.
enum class AppTab : std::uint8_t { ReplayParser, PlayerTracker, ArmorViewer, Stats, Settings, ModManager };

struct PaletteAction {
  struct ViewArmorForShip {
    std::string ship;  // the ship's identifier
    bool operator==(const ViewArmorForShip&) const = default;
  };
  struct MyMatchesInShip {
    std::int64_t ship_id = 0;
    bool operator==(const MyMatchesInShip&) const = default;
  };
  struct PlayerMatches {
    std::int64_t account_id = 0;
    bool operator==(const PlayerMatches&) const = default;
  };
  struct OpenReplay {
    std::string path;
    bool operator==(const OpenReplay&) const = default;
  };
  struct OpenReplayFile {
    bool operator==(const OpenReplayFile&) const = default;
  };
  struct OpenReplayDirectory {
    bool operator==(const OpenReplayDirectory&) const = default;
  };
  struct ImportConstants {
    bool operator==(const ImportConstants&) const = default;
  };
  struct RefreshPersistedData {
    bool operator==(const RefreshPersistedData&) const = default;
  };
  struct AdvancedSearch {
    bool operator==(const AdvancedSearch&) const = default;
  };
  struct IndexAllReplays {
    bool operator==(const IndexAllReplays&) const = default;
  };
  struct SendAllReplaysToHullforge {
    bool ignore_cache = false;
    bool operator==(const SendAllReplaysToHullforge&) const = default;
  };
  struct GoToTab {
    AppTab tab = AppTab::ReplayParser;
    bool operator==(const GoToTab&) const = default;
  };
  struct OpenPaletteMode {
    PaletteMode mode = PaletteMode::Players;
    bool operator==(const OpenPaletteMode&) const = default;
  };
  struct Search {
    quillhaven_config::query::QueryExpr query;
    bool operator==(const Search&) const = default;
  };
  struct SetTheme {
    quillhaven_config::settings::Theme theme = quillhaven_config::settings::Theme::System;
    bool operator==(const SetTheme&) const = default;
  };
  struct CopyLatestLog {
    bool operator==(const CopyLatestLog&) const = default;
  };

  // The kinds' other names, as the rest of the program speaks of them.
  using SearchPlayer = PlayerMatches;
  using OpenReplayFileDialog = OpenReplayFile;
  using OpenReplayDirectoryDialog = OpenReplayDirectory;
  using ImportConstantsDialog = ImportConstants;
  using SendAllReplays = SendAllReplaysToHullforge;
  using EnterSubmode = OpenPaletteMode;
  using RunSearch = Search;

  std::variant<ViewArmorForShip, MyMatchesInShip, PlayerMatches, OpenReplay, OpenReplayFile, OpenReplayDirectory,
               ImportConstants, RefreshPersistedData, AdvancedSearch, IndexAllReplays, SendAllReplaysToHullforge,
               GoToTab, OpenPaletteMode, Search, SetTheme, CopyLatestLog>
      value;
  bool operator==(const PaletteAction&) const = default;
};

struct PaletteEntry {
  std::string label;   // what the command list matches the typed text against
  std::string detail;  // search results only
  PaletteAction action;
};

// What the palette widget keeps between frames.
struct PaletteWidgetState {
  std::string query;
  std::size_t selected = 0;  // position in the entries shown
  bool focus_text = true;    // the text field takes the keyboard on the next frame
};

// The palette's part of the working state.
struct PaletteState {
  bool open = false;
  std::optional<PaletteMode> mode;  // none: the command list
  bool filter_off = false;          // show the entries as given, without matching the text
  PaletteWidgetState widget;
  // The text and mode of the last search run; a search runs only when one of them changes.
  std::string last_query;
  std::optional<PaletteMode> last_mode;
  std::vector<quillhaven_config::index::IndexedPlayer> player_results;
  std::vector<quillhaven_config::index::ShipMatchCount> own_ship_results;
  std::optional<ShipList> ship_list;  // built from the game data when the palette first opens with it
  std::vector<ShipEntry> armor_ship_results;
};

inline constexpr std::int64_t kSearchLimit = 50;

// The 22 entries of the command list; the five replay actions in the current language.
std::vector<PaletteEntry> command_palette_entries();

// The preset search "Games I won"; "Games I died in" is the search tab's own preset.
quillhaven_config::query::QueryExpr won_query();

struct CommandPalette {
  // Runs the mode's search when the typed text or the mode changed since the last one, then lists the
  // mode's current results. Without a pool (or ship list) the mode keeps the rows it had.
  static std::vector<PaletteEntry> search(PaletteState& state, PaletteMode mode,
                                          const std::optional<quillhaven_config::db::DbPool>& pool);
};

std::string_view placeholder(std::optional<PaletteMode> mode);

// Opens at the command list with an empty text and the first entry selected.
void open_palette(PaletteState& state);
void close_palette(PaletteState& state);
// The Ctrl+K / Ctrl+P shortcut.
void toggle_palette(PaletteState& state);

// What the widget reports on a frame, at most one of these.
struct WidgetOutcome {
  struct Chosen {
    PaletteAction action;
  };
  struct GoBack {};
  struct Close {};
  std::variant<Chosen, GoBack, Close> value;
};

// Applies the widget's outcome; returns the action to hand to the application object, if any.
std::optional<PaletteAction> apply_outcome(PaletteState& state, WidgetOutcome outcome);

}  // namespace quillhaven::state::palette
