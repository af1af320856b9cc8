#include "quillhaven_config/index/unindexable.hpp"

#include "krev_core/try.hpp"
#include "quillhaven_config/settings/stored_json.hpp"
#include "quillhaven_config/tables/path_text.hpp"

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

namespace stored = settings::stored;

namespace {
constexpr stored::Field UNINDEXABLE_FIELDS[] = {{"entries", true}};
}  // namespace

std::expected<index::Unindexable, std::string> SettingJson<index::Unindexable>::decode(std::string_view text) {
  auto v = KREV_TRY(stored::parse(text));
  index::Unindexable set;
  KREV_TRY(stored::read_record(v, "Unindexable", UNINDEXABLE_FIELDS,
                               [&](std::size_t, const stored::Value& f) -> std::expected<void, std::string> {
                                 if (!f.is_array())
                                   return std::unexpected("invalid type for `entries`: expected a sequence");
                                 for (const auto& item : f.items) {
                                   if (!item.is_array() || item.items.size() != 2)
                                     return std::unexpected("invalid entry: expected a pair");
                                   auto path = KREV_TRY(stored::read_string(item.items[0], "entries"));
                                   const auto seconds = KREV_TRY(stored::read_i64(item.items[1], "entries"));
                                   set.entries.emplace(std::move(path), seconds);
                                 }
                                 return {};
                               }));
  return set;
}

std::expected<std::string, std::string> SettingJson<index::Unindexable>::encode(const index::Unindexable& value) {
  stored::Writer w;
  w.begin_object().key("entries").begin_array();
  for (const auto& [path, seconds] : value.entries) w.begin_array().string(path).i64(seconds).end_array();
  w.end_array().end_object();
  return std::move(w).text();
}

}  // namespace quillhaven_config::db
