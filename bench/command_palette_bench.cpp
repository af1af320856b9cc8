// Command palette searches as the GUI thread runs them: over an index of 100,000 battles, and over a
// ship catalogue of 800 ships.
#include "quillhaven/state/palette/palette.hpp"
#include "support/index_fixture.hpp"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace quillhaven::state::palette;

// Times CommandPalette::search on palette state that is built before the timed loop, so setup
// stays out of the figures. The state remembers the mode of the last search, and palette_search
// and armor_search clear it before each call to make the search do its work again. unchanged_frame
// does the opposite: it searches once beforehand and then repeats the same call. Results end in a
// counter or in DoNotOptimize, so the calls stay in use.
void palette_search(benchmark::State& state, PaletteMode mode, std::string text) {
  const std::optional<quillhaven_config::db::DbPool> pool = qh_bench::index_of(state.range(0));
  PaletteState palette;
  palette.widget.query = text;
  std::size_t rows = 0;
  for (auto _ : state) {
    palette.last_mode.reset();  // a changed mode: the search runs every time
    rows = CommandPalette::search(palette, mode, pool).size();
  }
  state.counters["rows"] = static_cast<double>(rows);
}

BENCHMARK_CAPTURE(palette_search, players_empty, PaletteMode::Players, "")->Unit(benchmark::kMillisecond)->Arg(100000);
BENCHMARK_CAPTURE(palette_search, players_text, PaletteMode::Players, "player42")
    ->Unit(benchmark::kMillisecond)
    ->Arg(100000);
BENCHMARK_CAPTURE(palette_search, own_ships_empty, PaletteMode::OwnShips, "")
    ->Unit(benchmark::kMillisecond)
    ->Arg(100000);
BENCHMARK_CAPTURE(palette_search, own_ships_text, PaletteMode::OwnShips, "ship1")
    ->Unit(benchmark::kMillisecond)
    ->Arg(100000);

void armor_search(benchmark::State& state) {
  std::vector<ShipListSource> ships;
  const char* nations[] = {"france", "germany", "japan", "uk", "usa", "ussr", "italy", "pan_asia"};
  for (int i = 0; i < 800; ++i) {
    // The three remainders run at different lengths, so nation, class and the last number vary
    // independently: ship 13 gets "ussr" (13 % 8 = 5), class 1 (13 % 6) and 3 (1 + 13 % 11).
    ships.push_back({"P" + std::to_string(i), "Ship Name " + std::to_string(i), nations[i % 8],
                     static_cast<ShipClass>(i % 6), static_cast<std::uint32_t>(1 + i % 11)});
  }
  PaletteState palette;
  palette.ship_list = build_ship_list(std::move(ships));
  palette.widget.query = "name 7";
  for (auto _ : state) {
    palette.last_mode.reset();
    benchmark::DoNotOptimize(CommandPalette::search(palette, PaletteMode::ArmorShips, std::nullopt).size());
  }
}
BENCHMARK(armor_search)->Unit(benchmark::kMicrosecond);

// A frame on which neither the text nor the mode changed.
void unchanged_frame(benchmark::State& state) {
  const std::optional<quillhaven_config::db::DbPool> pool = qh_bench::index_of(100000);
  PaletteState palette;
  palette.widget.query = "player42";
  // This first search leaves the text and mode in the palette, so even the first timed call finds
  // nothing changed.
  CommandPalette::search(palette, PaletteMode::Players, pool);
  for (auto _ : state) benchmark::DoNotOptimize(CommandPalette::search(palette, PaletteMode::Players, pool).size());
}
BENCHMARK(unchanged_frame)->Unit(benchmark::kMicrosecond);

}  // namespace
