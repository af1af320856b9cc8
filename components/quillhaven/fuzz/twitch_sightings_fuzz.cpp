// libFuzzer target: the stored Twitch sightings read back for a battle's time window, each column holding
// whatever a damaged or foreign-written file may hold, then matched against the battle's players as the index
// does. A sighting that is read back lies within the window.
#include "db_rows.hpp"

#include "quillhaven/task/indexing/replay_index.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace std::string_view_literals;
  qh_fuzz::ByteSource in(data, size);
  const auto& pool = qh_fuzz::fuzz_database();
  static constexpr std::array columns = {"login"sv, "seen_at"sv};
  qh_fuzz::fill_table(pool, "twitch_observation", columns, in, 16);

  const std::int64_t start = in.number();
  const std::int64_t end = in.number();
  auto observations = quillhaven::task::indexing::twitch_observations_between(pool, start, end);
  if (!observations) return 0;
  for (const auto& seen : *observations) {
    if (seen.seen_at < start || seen.seen_at > end) __builtin_trap();
  }

  std::vector<quillhaven::task::indexing::IndexedVehicleRow> vehicles(in.byte() % 4);
  for (auto& vehicle : vehicles) {
    vehicle.account_id = in.byte();
    vehicle.player_name = in.text(32);
  }
  quillhaven::task::indexing::mark_stream_snipers(vehicles, *observations);
  for (const auto& vehicle : vehicles) {
    if (vehicle.sniper_twitch_login && !vehicle.is_stream_sniper.value_or(false)) __builtin_trap();
  }
  return 0;
}
