/*
 * Wraps the application's log messages in named functions, so callers pass only the error text and
 * the wording stays here.
 */
#include "quillhaven/app/log_events/app_log.hpp"

#include "krev_core/logging.hpp"

#include <spdlog/spdlog.h>

namespace quillhaven::app::log_events {
namespace {
auto logger() { return krev_core::logging::get("quillhaven::app"); }
}  // namespace

void cap_layout_migration_failed(std::string_view error) {
  logger()->error("Failed to migrate cap layouts to SQLite: {}", error);
}

void update_rename_failed(std::string_view error) { logger()->error("Update rename failed: {}", error); }

// exchange returns the former value, so the first call logs and returns true, and later calls on
// the same object do neither.
bool VersionedConstantsWarning::fetch_failed() {
  if (emitted_.exchange(true)) return false;
  logger()->warn("Failed to fetch versioned constants during rebuild");
  return true;
}

}  // namespace quillhaven::app::log_events
