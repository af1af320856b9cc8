#pragma once
// The sent-trajectories store: which clan battles were sent and under which replay file, which replay files the
// history upload leaves alone, and for which game builds no game data was found. One small JSON file in the
// application-data folder, read and rewritten whole at every change.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace quillhaven::integrations::clan_trajectories {

inline constexpr std::string_view kStoreFileName = "clan_trajectoires_envoyees.json";

// The battles already sent (arena id in decimal to the replay's file name), the replay files set aside and the
// game builds without game data.
struct ClanTrajectoiresState {
  std::map<std::string, std::string> parties;
  std::set<std::string> ignores;
  std::set<std::uint32_t> builds_introuvables;

  bool operator==(const ClanTrajectoiresState&) const = default;

  // Whether the battle is recorded as sent.
  bool contains_party(std::string_view arena_key) const;
  // Whether a replay file name is recorded as the file of a sent battle.
  bool contains_file(std::string_view file_name) const;
  bool is_ignored(std::string_view file_name) const;
  bool build_not_found(std::uint32_t build) const;
  // The file names of the sent battles.
  std::set<std::string> sent_file_names() const;

  // Reads the file; anything that is not a readable, well-formed store gives the empty state. For read-only use:
  // a change goes through update_clan_trajectoires_state.
  static ClanTrajectoiresState load(const std::filesystem::path& path);
  // Rewrites the file in one step; a failure is logged as a warning and otherwise swallowed.
  static void save(const ClanTrajectoiresState& state, const std::filesystem::path& path);
};

// Why the store file could not be taken as the starting point of a change.
struct StoreReadError {
  enum class Kind { Unreadable, Damaged };
  Kind kind = Kind::Damaged;
  std::string detail;
  bool kept_aside = false;  // Damaged: the ".bad" copy holds the file's text
};

// The file as it is: the empty state only when it does not exist. A damaged file is copied beside it as
// "<name>.bad".
[[nodiscard]] std::expected<ClanTrajectoiresState, StoreReadError> read_clan_trajectoires_state(
    const std::filesystem::path& path);
// The store text of a file's contents.
[[nodiscard]] std::expected<ClanTrajectoiresState, std::string> parse_clan_trajectoires_state(std::string_view text);
// The pretty-printed file contents, no final newline.
std::string serialize_clan_trajectoires_state(const ClanTrajectoiresState& state);

// "clan_trajectoires_envoyees.json" in the application-data folder; none without one.
std::optional<std::filesystem::path> clan_trajectoires_state_path();

// Serialises every load-change-save sequence of the store in this process.
std::mutex& clan_trajectoires_store_lock();

// Under the store lock: reads the file, applies the change and saves. A damaged file whose ".bad" copy was
// written is replaced by a fresh store holding the change; a file that cannot be read, or a damaged one that
// could not be kept aside, is left as it is and the change dropped with the store's warning. False when nothing
// was written.
bool update_clan_trajectoires_state(const std::filesystem::path& path,
                                    const std::function<void(ClanTrajectoiresState&)>& change);

// Records the battle as sent under its arena key with the replay's file name (replacing an older name).
void mark_clan_party_sent(const std::filesystem::path& path, std::string_view arena_key, std::string_view file_name);
// Sets the replay file aside for the history upload.
void mark_clan_replay_ignored(const std::filesystem::path& path, std::string_view file_name);
// Records (missing true) or forgets (false) a game build for which no game data was found.
void set_clan_build_not_found(const std::filesystem::path& path, std::uint32_t build, bool missing);

}  // namespace quillhaven::integrations::clan_trajectories
