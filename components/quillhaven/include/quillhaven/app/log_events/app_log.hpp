#pragma once
// Log events of the application object (target quillhaven::app) that its construction and result handling
// emit; the legacy state file's events are emitted where that file is read (db/migrate_ron).

#include <atomic>
#include <string_view>

namespace quillhaven::app::log_events {

// ERROR "Failed to migrate cap layouts to SQLite: {}".
void cap_layout_migration_failed(std::string_view error);
// ERROR "Update rename failed: {}".
void update_rename_failed(std::string_view error);

// WARN "Failed to fetch versioned constants during rebuild", at most once per owner (one App per run).
class VersionedConstantsWarning {
 public:
  // Returns whether the event was emitted now.
  bool fetch_failed();

 private:
  std::atomic<bool> emitted_{false};
};

}  // namespace quillhaven::app::log_events
