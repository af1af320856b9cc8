#include "quillhaven_config/index/unindexable.hpp"

#include "krev_core/try.hpp"
#include "quillhaven_config/tables/path_text.hpp"
#include "tables/json_record.hpp"

#include <sys/stat.h>

#include <limits>

namespace quillhaven_config::index {

std::optional<Unindexable::Entry> Unindexable::entry_for(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  // tv_sec is floored, so any instant before the epoch has a negative value.
  if (st.st_mtim.tv_sec < 0) return std::nullopt;
  return Entry{tables::path_to_text(path), static_cast<std::int64_t>(st.st_mtim.tv_sec)};
}

bool Unindexable::should_skip(const std::filesystem::path& path) const {
  const auto entry = entry_for(path);
  return entry && entries.contains(*entry);
}

bool Unindexable::mark(const std::filesystem::path& path) {
  auto entry = entry_for(path);
  if (!entry) return false;
  return entries.insert(std::move(*entry)).second;
}

std::optional<std::int64_t> unix_seconds_from_file_time(std::uint64_t intervals) {
  constexpr std::uint64_t kEpoch = 116444736000000000ULL;
  if (intervals < kEpoch) return std::nullopt;
  return static_cast<std::int64_t>((intervals - kEpoch) / 10000000ULL);
}

Unindexable load_unindexable(const db::DbPool& pool) {
  return db::get_setting<Unindexable>(pool, UNINDEXABLE_KEY).value_or(Unindexable{});
}

std::expected<void, db::DbError> save_unindexable(const Unindexable& set, const db::DbPool& pool) {
  // Taking the write lock first keeps another writer from slipping in between the read and the write.
  auto tx = KREV_TRY(pool.begin("BEGIN IMMEDIATE"));
  Unindexable merged = db::get_setting<Unindexable>(tx.connection(), UNINDEXABLE_KEY).value_or(Unindexable{});
  merged.entries.insert(set.entries.begin(), set.entries.end());
  auto json = db::SettingJson<Unindexable>::encode(merged);
  if (!json) return std::unexpected(db::DbError::protocol(json.error()));
  KREV_TRY(db::upsert_setting(tx.connection(), UNINDEXABLE_KEY, *json));
  return tx.commit();
}

}  // namespace quillhaven_config::index

namespace quillhaven_config::db {

using nlohmann::json;

std::expected<index::Unindexable, std::string> SettingJson<index::Unindexable>::decode(std::string_view text) {
  auto value = KREV_TRY(tables::parse_record_json(text, {"entries"}));
  const json* entries = nullptr;
  if (value.is_object()) {
    const auto it = value.find("entries");
    if (it == value.end()) return std::unexpected("missing field `entries`");
    entries = &*it;
  } else if (value.is_array()) {
    if (value.size() != 1) return std::unexpected("invalid length: expected a sequence of one element");
    entries = &value.front();
  } else {
    return std::unexpected("invalid type: expected struct Unindexable");
  }
  if (!entries->is_array()) return std::unexpected("invalid type for `entries`: expected a sequence");
  index::Unindexable set;
  for (const auto& item : *entries) {
    if (!item.is_array() || item.size() != 2) return std::unexpected("invalid entry: expected a pair");
    const auto& path = item.front();
    const auto& seconds = item.back();
    if (!path.is_string()) return std::unexpected("invalid type: expected a path string");
    std::int64_t value64 = 0;
    if (seconds.is_number_unsigned()) {
      if (seconds.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return std::unexpected("invalid value: seconds out of range");
      }
      value64 = static_cast<std::int64_t>(seconds.get<std::uint64_t>());
    } else if (seconds.is_number_integer()) {
      value64 = seconds.get<std::int64_t>();
    } else {
      return std::unexpected("invalid type: expected whole seconds");
    }
    set.entries.emplace(path.get<std::string>(), value64);
  }
  return set;
}

std::expected<std::string, std::string> SettingJson<index::Unindexable>::encode(const index::Unindexable& value) {
  json entries = json::array();
  for (const auto& [path, seconds] : value.entries) entries.push_back(json::array({path, seconds}));
  json object = json::object();
  object["entries"] = std::move(entries);
  return tables::dump_compact(object);
}

}  // namespace quillhaven_config::db
