#pragma once
// Capture-point layouts: where the capture points of one map in one scenario lie at the start of a battle,
// and the set of layouts the program knows, one per map and scenario.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace quillhaven_config::db {
class DbPool;
}

namespace krev_replay_insights::cap_layout {

// Field order is the stored order.
struct CapLayoutPoint {
  std::uint32_t index = 0;  // among the capture points of its battle, from 0
  float x = 0;              // first horizontal world coordinate of the centre
  float z = 0;              // second horizontal world coordinate (the height is not kept)
  float radius = 0;         // world units
  // 0 "Control", 1 "Base", 2 "MegaBase", 3 "BuildingCP", 4 "BaseWithPoints", 5 "EpicenterCP".
  std::uint8_t control_point_type = 0;
  std::int64_t team_id = -1;  // -1: none
  bool enabled = false;
};

struct CapLayout {
  std::uint32_t map_id = 0;
  std::uint32_t scenario_config_id = 0;
  std::string map_name;
  std::string scenario;
  std::uint32_t game_mode = 0;
  std::vector<CapLayoutPoint> points;  // in the battle's order
};

struct CapLayoutKey {
  std::uint32_t map_id = 0;
  std::uint32_t scenario_config_id = 0;
  auto operator<=>(const CapLayoutKey&) const = default;
};

// Equal point for point in index order: x and z by bit pattern, the radius by value. Team, kind and the
// enabled flag are not compared.
bool cap_points_equal(std::span<const CapLayoutPoint> a, std::span<const CapLayoutPoint> b);

// Why a layout or the set could not be saved.
struct CapLayoutError {
  std::string message;
  const std::string& to_string() const { return message; }
};

// The known layouts, at most one per key, and (after insert and remove_duplicates) no two layouts of one map
// with equal points. Walked in ascending key order, so the survivor of duplicates is always the same one.
class CapLayoutDb {
 public:
  using Entries = std::map<CapLayoutKey, CapLayout>;

  CapLayoutDb() = default;

  // Files the layout under its own key when the key is free and no layout of its map has equal points.
  bool insert(CapLayout layout);
  bool contains(std::uint32_t map_id, std::uint32_t scenario_config_id) const;
  // Removes every layout whose points equal those of an earlier layout of its map; returns their number.
  std::size_t remove_duplicates();
  // The same, returning the keys removed.
  std::vector<CapLayoutKey> remove_duplicate_keys();
  // The layouts of one map by ascending game mode.
  std::vector<const CapLayout*> layouts_for_map(std::uint32_t map_id) const;
  // One (map id, map name) per map with a layout, by name in byte order.
  std::vector<std::pair<std::uint32_t, std::string>> known_maps() const;
  std::size_t len() const { return entries_.size(); }
  const Entries& entries() const { return entries_; }

  // Files a stored layout under the key it was stored with, replacing one there; no duplicate rule.
  void put(CapLayoutKey key, CapLayout layout) { entries_.insert_or_assign(key, std::move(layout)); }

  // The file cap_layouts.bin: nothing when it cannot be read or is rejected (logged, except a missing file).
  static std::optional<CapLayoutDb> load(const std::filesystem::path& path);
  // The same for the file's bytes.
  static std::optional<CapLayoutDb> from_file_bytes(std::span<const std::uint8_t> bytes);
  // Rewrites the file through a unique temporary sibling; the old file stays when this fails.
  [[nodiscard]] std::expected<void, CapLayoutError> save(const std::filesystem::path& path) const;

  // Every row of the cap_layouts table, filed under the row's key; failures are logged and lose only rows.
  static CapLayoutDb load_from_db(const quillhaven_config::db::DbPool& pool);
  // Upserts one row per layout in one transaction: all of them are written, or none.
  [[nodiscard]] std::expected<void, CapLayoutError> save_all_to_db(const quillhaven_config::db::DbPool& pool) const;

 private:
  Entries entries_;
};

// The application's one set, used only with the mutex held.
struct SharedCapLayoutDb {
  std::mutex mutex;
  CapLayoutDb db;
};

}  // namespace krev_replay_insights::cap_layout
