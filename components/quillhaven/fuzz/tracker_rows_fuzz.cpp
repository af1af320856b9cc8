// libFuzzer target: the player tracker read back from its four tables and its view keys, each column holding
// whatever a damaged or foreign-written file may hold. The load logs what it cannot read and never fails
// otherwise; every player it keeps has its account id.
#include "db_rows.hpp"

#include "quillhaven_viewmodel/player_tracker/store.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace std::string_view_literals;
  qh_fuzz::ByteSource in(data, size);
  const auto& pool = qh_fuzz::fuzz_database();
  static constexpr std::array players = {"account_id"sv, "last_name"sv, "clan_id"sv, "clan"sv, "notes"sv};
  static constexpr std::array names = {"account_id"sv, "name"sv};
  static constexpr std::array arenas = {"account_id"sv, "arena_id"sv, "in_division"sv};
  static constexpr std::array timestamps = {"account_id"sv, "seen_at"sv, "in_division"sv};
  qh_fuzz::fill_table(pool, "tracked_player", players, in);
  qh_fuzz::fill_table(pool, "tracked_player_name", names, in);
  qh_fuzz::fill_table(pool, "tracked_player_arena", arenas, in);
  qh_fuzz::fill_table(pool, "tracked_player_timestamp", timestamps, in);

  static constexpr std::array keys = {
      "player_tracker.win_rate_mode"sv,       "player_tracker.current_match_view_mode"sv,
      "player_tracker.show_division_mates"sv, "player_tracker.sort_order"sv,
      "player_tracker.clan_sort_order"sv,     "player_tracker.player_filter"sv,
      "player_tracker.filter_time_period"sv};
  auto written = pool.with_connection(
      [&](quillhaven_config::db::Connection& c) -> std::expected<void, quillhaven_config::db::DbError> {
        if (auto cleared = c.execute("DELETE FROM settings"); !cleared) return std::unexpected(cleared.error());
        for (const auto key : keys) {
          if (in.byte() % 2 == 0) continue;
          auto statement = KREV_TRY(c.prepare("INSERT OR IGNORE INTO settings (key, value) VALUES (?1, ?2)"));
          statement.bind(1, key);
          qh_fuzz::bind_value(statement, 2, in);
          (void)statement.execute();
        }
        return {};
      });
  if (!written) __builtin_trap();

  auto tracker = quillhaven_viewmodel::player_tracker::new_player_tracker();
  quillhaven_viewmodel::player_tracker::load_player_tracker(pool, *tracker);
  return 0;
}
