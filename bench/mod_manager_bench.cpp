// The mod catalogue's stored JSON with 2,000 mods carrying 2 KB descriptions, written and read back; the
// target is 100 MB/s or more each way.
#include "quillhaven/db/stored_forms/mod_manager.hpp"

#include "quillhaven_config/settings/stored_json.hpp"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <string>

namespace {

namespace mods = quillhaven::state::tabs::mods;

// Spreads `count` mods evenly over 4 groups of 5 categories, so 2000 gives 100 mods in each. The
// division by 20 drops any remainder: 2010 still yields 2000 mods, and a count under 20 yields
// none.
mods::ModManagerInfo catalogue(std::size_t count) {
  mods::ModManagerInfo info;
  info.index_hash = "0f3a9c";
  // Grown by whole sentences, so it ends a little past 2048 bytes. Its quotes need escaping in
  // JSON and its é is not ASCII, so the text is more than a plain copy both ways.
  std::string description;
  while (description.size() < 2048) description += "A clearer minimap with \"ship names\", reload timers and é. ";
  for (std::size_t g = 0; g < 4; ++g) {
    std::vector<mods::ModManagerCategory> categories;
    for (std::size_t c = 0; c < 5; ++c) {
      mods::ModManagerCategory category{"Category " + std::to_string(c), c % 2 == 0, {}};
      for (std::size_t m = 0; m < count / 20; ++m) {
        mods::ModInfo mod;
        // True for 34 of a category's 100 mods (0, 3, up to 99), so both values occur in the JSON.
        mod.enabled = m % 3 == 0;
        mod.mod_paths->with([&](auto& paths) { paths.push_back("/mods/" + std::to_string(m) + "/res"); });
        // The values are matched to fields by position, so their order must follow the
        // declaration. `m` restarts in each category, so "uid-0" to "uid-99" recur in all 20. Even
        // mods carry the optional link, odd ones none.
        mod.meta = {"uid-" + std::to_string(m), "Interface", "Author " + std::to_string(m), "Mod " + std::to_string(m),
                    description, "https://example.org/mods/" + std::to_string(m),
                    {"https://example.org/a.png", "https://example.org/b.png"},
                    m % 2 == 0 ? std::optional<std::string>("https://example.org/t") : std::nullopt,
                    "abcdef0123456789", {"res/gui"}, {"base"}};
        category.mods.push_back(quillhaven::util::threads::make_shared_locked(std::move(mod)));
      }
      categories.push_back(std::move(category));
    }
    info.categories.emplace_back("Group " + std::to_string(g), std::move(categories));
  }
  return info;
}

void BM_WriteModCatalogue(benchmark::State& state) {
  const auto info = catalogue(2000);
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto text = quillhaven::db::stored_forms::serialize_mod_manager(info);
    // Summed over the iterations, because the byte rate is worked out from the total.
    bytes += text->size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_WriteModCatalogue)->Unit(benchmark::kMillisecond);

void BM_ReadModCatalogue(benchmark::State& state) {
  // Written once before the loop, so only reading is timed.
  const std::string text = *quillhaven::db::stored_forms::serialize_mod_manager(catalogue(2000));
  for (auto _ : state) {
    // The result dies at the end of each pass, so freeing the whole catalogue counts towards the
    // read time.
    auto info = quillhaven::db::stored_forms::deserialize_mod_manager(text);
    benchmark::DoNotOptimize(info);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(text.size() * state.iterations()));
}
BENCHMARK(BM_ReadModCatalogue)->Unit(benchmark::kMillisecond);

// The share of the read that is the generic JSON tree alone, and of that the JSON library's scanning.
void BM_ParseModCatalogueTree(benchmark::State& state) {
  const std::string text = *quillhaven::db::stored_forms::serialize_mod_manager(catalogue(2000));
  for (auto _ : state) {
    auto tree = quillhaven_config::settings::stored::parse(text);
    benchmark::DoNotOptimize(tree);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(text.size() * state.iterations()));
}
BENCHMARK(BM_ParseModCatalogueTree)->Unit(benchmark::kMillisecond);

void BM_ScanModCatalogue(benchmark::State& state) {
  const std::string text = *quillhaven::db::stored_forms::serialize_mod_manager(catalogue(2000));
  // `accept` only checks the syntax and builds no tree.
  for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::accept(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(text.size() * state.iterations()));
}
BENCHMARK(BM_ScanModCatalogue)->Unit(benchmark::kMillisecond);

}  // namespace
