/*
 * Keeps the latest post status per key in one process-wide table behind a mutex. A caller claims a
 * key with begin_discord_post, posts only if that returned true, and stores the result with
 * finish_discord_post.
 */
#include "quillhaven/state/discord_status/discord_status.hpp"

#include <map>
#include <mutex>

namespace quillhaven::state::discord_status {
namespace {

struct StatusTable {
  std::mutex mutex;
  std::map<std::string, DiscordPostStatus, std::less<>> entries;
};

StatusTable& table() {
  static StatusTable instance;
  return instance;
}

}  // namespace

std::optional<DiscordPostStatus> discord_post_status(std::string_view key) {
  auto& t = table();
  std::lock_guard lock(t.mutex);
  auto it = t.entries.find(key);
  if (it == t.entries.end()) return std::nullopt;
  // Returned as a copy, so the caller can read it after the lock is released.
  return it->second;
}

// Test and claim share one lock, so of two simultaneous callers one gets true. A finished status
// is replaced, which allows another post.
bool begin_discord_post(std::string_view key) {
  auto& t = table();
  std::lock_guard lock(t.mutex);
  auto [it, inserted] = t.entries.try_emplace(std::string(key), DiscordPostStatus{DiscordPostStatus::InProgress{}});
  if (inserted) return true;
  if (std::holds_alternative<DiscordPostStatus::InProgress>(it->second.value)) return false;
  it->second = DiscordPostStatus{DiscordPostStatus::InProgress{}};
  return true;
}

void finish_discord_post(std::string_view key, DiscordPostStatus status) {
  auto& t = table();
  std::lock_guard lock(t.mutex);
  t.entries.insert_or_assign(std::string(key), std::move(status));
}

}  // namespace quillhaven::state::discord_status
