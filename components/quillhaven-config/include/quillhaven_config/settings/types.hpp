#pragma once
// The flat settings record and the values stored beside it in the `settings` table, with their defaults.

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quillhaven_config::settings {

// What the user agreed to share with the outside ship-build statistics website.
enum class DataSharingMode { Off, BuildData, Replays };
enum class Theme { System, Dark, Light };
// The code-integrity mitigation applied at start-up.
enum class CodeIntegrityMode { Automatic, Always, Never };
enum class DivisionFilter { All, SoloOnly, DivOnly };
enum class ReplayExportFormat { Json, Cbor, Csv };
enum class ReplayGrouping { Date, Ship, None };  // None: the list is not grouped
// A sort direction; the replay list's sort carries a column with it, the player tracker's sorts a field.
enum class SortOrder { Asc, Desc };

// The stored Twitch account token; a user credential.
struct Token {
  std::string username;
  std::uint64_t user_id = 0;
  std::string client_id;
  std::string oauth_token;
  bool operator==(const Token&) const = default;
};

// Replay-list and export options; `discord_webhook_url` and `clan_upload_code` are user credentials.
struct ReplaySettings {
  bool show_entity_id = false;
  bool show_observed_damage = false;
  bool show_raw_xp = false;
  bool show_heals = true;
  bool show_received_damage = true;
  bool show_distance_traveled = true;
  bool auto_export_data = false;
  std::string auto_export_path;
  ReplayExportFormat auto_export_format = ReplayExportFormat::Json;
  ReplayGrouping grouping = ReplayGrouping::Date;
  bool listing_collapsed = false;
  bool enable_replay_previews = true;
  std::string discord_webhook_url;
  bool discord_auto_post = false;
  std::string discord_render_dir;
  std::uint32_t discord_video_speed = 20;
  bool discord_clan_only = true;
  bool clan_upload_enabled = true;
  std::string clan_upload_code;
  bool operator==(const ReplaySettings&) const = default;

  static constexpr std::size_t FIELD_COUNT = 19;
  // The stored keys in declaration order, for the JSON form and the legacy file's notation alike.
  static constexpr std::array<std::string_view, FIELD_COUNT> FIELD_NAMES = {
      "show_entity_id",       "show_observed_damage",
      "show_raw_xp",          "show_heals",
      "show_received_damage", "show_distance_traveled",
      "auto_export_data",     "auto_export_path",
      "auto_export_format",   "grouping",
      "listing_collapsed",    "enable_replay_previews",
      "discord_webhook_url",  "discord_auto_post",
      "discord_render_dir",   "discord_video_speed",
      "discord_clan_only",    "clan_upload_enabled",
      "clan_upload_code"};
  // The position of the field a stored key names (exact, case-sensitive), FIELD_COUNT for any other key.
  static std::size_t field_from_name(std::string_view key);
};

struct SavedSearch {
  std::string name;
  std::string query;
  bool operator==(const SavedSearch&) const = default;
};

// The Search tab's persisted state. Column names are those of the search results ("Date", "Map", ...).
struct SearchSettings {
  static constexpr std::array<const char*, 8> ALL_COLUMNS = {"Date",    "Map",    "Mode",  "Ship",
                                                             "Outcome", "Damage", "Kills", "Pr"};
  static constexpr std::array<std::string_view, 8> ALL_COLUMN_NAMES = {"Date",    "Map",    "Mode",  "Ship",
                                                                       "Outcome", "Damage", "Kills", "Pr"};
  std::string query;
  std::vector<SavedSearch> saved;
  std::vector<std::string> history;
  std::vector<std::string> columns{ALL_COLUMNS.begin(), ALL_COLUMNS.end()};
  std::string sort_column = "Date";
  bool sort_descending = true;
  std::map<std::string, std::string> op_prefs;  // field name -> preferred operator
  bool operator==(const SearchSettings&) const = default;
};

enum class WindowKind { Main, ReplayRenderer, TacticsBoard, ArmorViewer };

// One window's saved geometry.
struct WindowSettings {
  std::optional<std::array<float, 2>> inner_size_points;      // width, height in points
  std::optional<std::array<float, 2>> outer_position_pixels;  // x, y in pixels
  bool fullscreen = false;
  bool maximized = false;
  bool operator==(const WindowSettings&) const = default;
};
using WindowSizes = std::map<WindowKind, WindowSettings>;

// The column by which a replay's player table is sorted.
enum class ReplaySortColumn {
  Name,
  BaseXp,
  RawXp,
  ShipName,
  ShipClass,
  Kills,
  ObservedDamage,
  ActualDamage,
  SpottingDamage,
  PotentialDamage,
  Hits,
  Heals,
  TimeLived,
  Fires,
  Floods,
  Citadels,
  Crits,
  ReceivedDamage,
  DistanceTraveled,
  PersonalRating,
};
// The replay list's sort: a direction carrying its column; stored as {"Asc":"ShipClass"}.
struct ReplaySort {
  SortOrder order = SortOrder::Asc;
  ReplaySortColumn column = ReplaySortColumn::ShipClass;
  bool operator==(const ReplaySort&) const = default;
};

// The flat settings record: one `settings` row per field, key = field name.
struct AppSettings {
  std::filesystem::path current_replay_path;
  std::string krev_dir = "C:\\Games\\Brinmoor";
  std::optional<std::string> locale = "en";
  bool check_for_updates = true;
  DataSharingMode data_sharing_mode = DataSharingMode::Off;
  bool has_052_game_params_fix = true;
  bool auto_dump_game_data = false;
  std::string game_data_cache_dir;
  std::optional<std::string> game_data_repo_commit;
  std::optional<Token> twitch_token;
  std::string twitch_monitored_channel;
  std::optional<std::string> constants_file_commit;
  std::optional<std::string> proxy_url;
  bool debug_mode = false;
  bool build_consent_window_shown = false;
  bool replay_consent_prompt_shown = false;
  bool language_selection_shown = false;
  bool session_stats_limit_enabled = false;
  std::uint64_t session_stats_game_count = 20;
  DivisionFilter session_stats_division_filter = DivisionFilter::All;
  std::set<std::string> session_stats_game_mode_filter;
  bool suppress_gpu_encoder_warning = false;
  bool enable_logging = true;
  float zoom_factor = 1.15f;
  Theme theme = Theme::System;
  CodeIntegrityMode code_integrity = CodeIntegrityMode::Automatic;
  std::string collab_display_name;
  bool suppress_p2p_ip_warning = false;
  bool disable_auto_open_session_windows = false;
  ReplaySettings replay_settings;
  SearchSettings search;
  // The ship-build site ("https://host"; empty: none) and the key of its statistics service, a credential
  // that is never logged.
  std::string hullforge_url;
  std::string hullforge_api_key;
  // The player-statistics site's host, below the realm label of its player pages; empty: the built-in one.
  std::string krev_numbers_host;
  // Where the other outside services are; empty: the program's built-in address. Tests point them at local
  // stand-ins.
  std::string constants_api_url;    // the REST API ("https://host[:port]") holding the constants repository
  std::string data_repo_api_url;    // the REST API holding the game-data repository
  std::string data_repo_raw_url;    // that repository's raw file host
  std::string expected_values_url;  // the personal rating's expected values document, a whole URL
  std::string twitch_api_url;       // the Helix API's base URL
  std::string twitch_auth_url;      // the token validation URL
  std::string release_api_url;      // the REST API holding the program's releases
  std::string collab_web_client_url;  // the web client of sessions ("https://host"); its links carry the token
  // A hosted session: the UDP port it listens on (0: a free one; a port forwarded by hand on the router needs
  // a fixed one), the STUN server that tells its public address where the router maps no port ("host:port";
  // empty: none), and the router's UPnP description and NAT-PMP gateway (empty: found on the network).
  std::uint64_t collab_port = 0;
  std::string stun_server;
  std::string collab_igd_url;
  std::string collab_natpmp_gateway;
  // The group statistics server ("https://host[:port]"; empty: none): clan uploads, trajectories and the
  // self-update's version file (whose verifying key is the build's, never a setting).
  std::string group_server_url;
  bool operator==(const AppSettings&) const = default;
};

// The persisted working state kept under the settings lock: the record and three values saved with it.
struct PersistedTabState {
  AppSettings settings;
  std::string output_dir;
  bool auto_load_latest_replay = true;
  std::uint64_t next_chart_tab_id = 1;  // the id the next chart tab receives
};

}  // namespace quillhaven_config::settings
