#pragma once
// Loading the flat settings record at start-up and writing it on every save of the application state.

#include "quillhaven_config/db/pool.hpp"
#include "quillhaven_config/settings/credentials.hpp"
#include "quillhaven_config/settings/locked_value.hpp"
#include "quillhaven_config/settings/tracker_view.hpp"
#include "quillhaven_config/settings/types.hpp"

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <string_view>

namespace quillhaven_config::settings {

// PersistedTabState behind one reader-writer lock, with a count of write accesses.
using SettingsHandle = LockedValue<PersistedTabState>;

// A value with a mutex of its own.
template <class T>
struct Guarded {
  mutable std::mutex mutex;
  T value;
  T copy() const {
    std::lock_guard lock(mutex);
    return value;
  }
  void set(T v) {
    std::lock_guard lock(mutex);
    value = std::move(v);
  }
};

// Rows that were present but could not be read at load, and the values the load left in their place. The
// write keeps such a row until the user changes that setting, so an unreadable value is never replaced by a
// default behind the user's back.
struct UnreadableRows {
  std::set<std::string, std::less<>> keys;
  PersistedTabState baseline;
  ReplaySort replay_sort;
  WindowSizes window_sizes;
  // Credential members of `replay_settings` whose sealed text did not open (no key, another key, damaged),
  // by member name: written back as stored while the member is still empty, so they open again once the
  // key is back.
  std::map<std::string, std::string, std::less<>> sealed_replay_members;
  // A stored credential (these members or the Twitch token) did not open; the start-up tells the user.
  bool credentials_unopened = false;
};

// What the settings load and write reach of the working state.
struct SettingsContext {
  std::shared_ptr<SettingsHandle> settings = std::make_shared<SettingsHandle>();
  std::shared_ptr<Guarded<ReplaySort>> replay_sort = std::make_shared<Guarded<ReplaySort>>();
  std::shared_ptr<Guarded<WindowSizes>> window_sizes = std::make_shared<Guarded<WindowSizes>>();
  // Reads the player tracker's time period under the tracker's read lock.
  std::function<TimePeriod()> tracker_time_period;
  // Parses a saved query and hands it to the Search tab (which then runs it); the error is the parse error's
  // display text.
  std::function<std::expected<void, std::string>(std::string_view query)> restore_search;
  // Seals and opens the credentials; without it credentials can neither be written nor read back.
  std::shared_ptr<const CredentialProtector> protector;
  std::shared_ptr<Guarded<UnreadableRows>> unreadable = std::make_shared<Guarded<UnreadableRows>>();
  // Set by the load when a credential was stored in the clear (or in an earlier build's form): the next
  // save rewrites it sealed with secure_delete on and then checkpoints, so no old copy stays in free pages
  // or the write-ahead log.
  std::shared_ptr<std::atomic<bool>> clear_credentials = std::make_shared<std::atomic<bool>>(false);
  // Set by a write that sealed them; cleared by the checkpoint after the commit.
  std::shared_ptr<std::atomic<bool>> credentials_sealed_uncheckpointed = std::make_shared<std::atomic<bool>>(false);
};

// Reads every key into its destination; an absent, unreadable or undecodable key keeps its value (and an
// undecodable row is remembered in `unreadable`). Never fails.
void load_settings(const db::DbPool& pool, SettingsContext& context);

// Writes all 47 keys in one BEGIN IMMEDIATE transaction. A value that cannot be encoded keeps its stored
// row, is logged without its value, and makes the call fail after the other keys were committed. A row that
// could not be read at load is kept while its setting still holds what the load left there.
[[nodiscard]] std::expected<void, db::DbError> write_settings(const db::DbPool& pool, const SettingsContext& context);
// The same inside a transaction the caller holds on `conn`; nothing is committed here. A value that cannot
// be encoded is the Protocol error after the other keys were written. When this write sealed credentials
// that were stored in the clear, the caller runs checkpoint_sealed_credentials after its commit.
[[nodiscard]] std::expected<void, db::DbError> write_settings(db::Connection& conn, const SettingsContext& context);
// After the commit of a write that sealed clear credentials: checkpoints the write-ahead log so no clear
// copy stays in it or in the main file's old pages. Does nothing otherwise; retried by the next save when a
// reader keeps it from completing. Takes a connection of the pool, so no transaction may hold one.
void checkpoint_sealed_credentials(const db::DbPool& pool, const SettingsContext& context);

// The start-up read of the main window's saved geometry, before anything else runs: nothing on every failure.
std::optional<WindowSettings> read_main_window_settings(const std::filesystem::path& database);

}  // namespace quillhaven_config::settings
