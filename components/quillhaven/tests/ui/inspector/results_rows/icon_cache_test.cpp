/*
 * Checks the icon cache and the name lookups built on it. CacheFixture puts a cache over an
 * in-memory file system whose wrapper counts opens, so the tests can tell an icon handed out again
 * from one read anew. They go from single loads through lookups that must not read to loading a
 * whole list against icons already held. The last test leaves the files out: it gives caches only
 * a metadata provider, or nothing at all, and checks which name is shown.
 */
#include "quillhaven/task/report_rows/icon_cache.hpp"
#include "quillhaven/ui/inspector/results_rows/lookups.hpp"

#include "../../../task/replay_parser/sample_build.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <map>

namespace quillhaven::ui::inspector::results_rows {
namespace {

namespace data = dovuzeruro::data;

// The content is plain text, not a real image. That is enough here because the tests only ask that
// the bytes are not empty.
std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// Counts the files opened, so a test sees which calls read.
class CountingFs final : public data::FileSystem {
 public:
  explicit CountingFs(const std::map<std::string, std::vector<std::uint8_t>>& files) : inner_(files) {}
  std::expected<std::vector<std::string>, data::VfsError> read_dir(std::string_view path) const override {
    return inner_.read_dir(path);
  }
  std::expected<data::VfsReader, data::VfsError> open_file(std::string_view path) const override {
    // Counted before the inner call, so an attempt that fails to find its file would show up as
    // well. The other overrides pass straight through and leave the count alone.
    ++opens;
    return inner_.open_file(path);
  }
  std::expected<data::Metadata, data::VfsError> metadata(std::string_view path) const override {
    return inner_.metadata(path);
  }
  std::expected<bool, data::VfsError> exists(std::string_view path) const override { return inner_.exists(path); }
  // Mutable because open_file is const in the interface yet has to count.
  mutable std::atomic<int> opens{0};

 private:
  data::MemoryFs inner_;
};

struct CacheFixture {
  // Held by its concrete type so that tests can read opens. It must stay declared above cache,
  // whose initializer uses it, because members are initialized in the order of their declaration.
  std::shared_ptr<CountingFs> fs = std::make_shared<CountingFs>(std::map<std::string, std::vector<std::uint8_t>>{
      {"gui/crew_commander/skills/big/icon_perk_Gunner.png", bytes_of("gunner")},
      {"gui/modernization_icons/icon_modernization_PCM001.png", bytes_of("m1")},
      {"gui/modernization_icons/icon_modernization_PCM002.png", bytes_of("m2")},
      {"gui/consumables/consumable_PCY009.png", bytes_of("c9")},
      {"gui/achievements/icon_achievement_FIRST_BLOOD.png", bytes_of("fb")},
      {"gui/signal_flags/PCEF001.png", bytes_of("flag")},
  });
  task::report_rows::IconCache cache{data::VirtualPath(fs), nullptr};
};

TEST(IconCache, EachKindFindsItsFileAndStoresThePathWithoutLeadingSlash) {
  CacheFixture f;
  const std::pair<task::report_rows::IconKind, std::string> cases[] = {
      {task::report_rows::IconKind::CrewSkill, "gui/crew_commander/skills/big/icon_perk_Gunner.png"},
      {task::report_rows::IconKind::Modernization, "gui/modernization_icons/icon_modernization_PCM001.png"},
      {task::report_rows::IconKind::Consumable, "gui/consumables/consumable_PCY009.png"},
      {task::report_rows::IconKind::Achievement, "gui/achievements/icon_achievement_FIRST_BLOOD.png"},
      {task::report_rows::IconKind::SignalFlag, "gui/signal_flags/PCEF001.png"},
  };
  // Paired with cases by index: names[i] is the bare name that must lead to cases[i].second, so
  // both lists have to change together.
  const std::string_view names[] = {"Gunner", "PCM001", "PCY009", "FIRST_BLOOD", "PCEF001"};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto icon = f.cache.get_or_load(cases[i].first, names[i]);
    // Fatal, since the next lines dereference the result.
    ASSERT_TRUE(icon) << names[i];
    EXPECT_EQ((*icon)->path, cases[i].second);
    EXPECT_FALSE((*icon)->bytes.empty());
  }
}

TEST(IconCache, FilesAreReadOnceAndMissesAreNeverRemembered) {
  CacheFixture f;
  const auto first = f.cache.get_or_load(task::report_rows::IconKind::Modernization, "PCM001");
  const auto second = f.cache.get_or_load(task::report_rows::IconKind::Modernization, "PCM001");
  ASSERT_TRUE(first && second);
  // Compares the shared handles and not the contents, so the second call has to give back the very
  // object that the first one loaded.
  EXPECT_EQ(*first, *second);
  EXPECT_EQ(f.fs->opens, 1);

  EXPECT_FALSE(f.cache.get_or_load(task::report_rows::IconKind::Consumable, "PCY404"));
  EXPECT_FALSE(
      f.cache.get_or_load(task::report_rows::IconKind::Consumable, "../../PCY009"));  // never leaves the icon folder
  EXPECT_FALSE(
      f.cache.get_or_load(task::report_rows::IconKind::Modernization, "PCY009"));  // kinds keep their own folders
  // Still the single open of PCM001: the three refused lookups ended before open_file was reached,
  // as a failed attempt would have been counted too.
  EXPECT_EQ(f.fs->opens, 1);
}

TEST(IconCache, LookupsWithoutLoadingNeverRead) {
  CacheFixture f;
  EXPECT_FALSE(f.cache.get("Gunner"));  // the file exists, but get never reads
  const std::vector<std::optional<std::string>> modules = {"PCM001", std::nullopt, "PCM002"};
  // One empty slot per name, including the two whose files exist, because nothing has been loaded
  // yet. The result keeps the length of the list, so it can be matched to the modules by index.
  EXPECT_EQ(f.cache.resolve_module_icons(modules), (std::vector<std::optional<task::report_rows::SharedIconFile>>(3)));
  EXPECT_EQ(f.fs->opens, 0);

  ASSERT_TRUE(f.cache.get_or_load(task::report_rows::IconKind::CrewSkill, "Gunner"));
  // get takes the name without a kind, and finds the icon that was loaded as a crew skill.
  EXPECT_TRUE(f.cache.get("Gunner"));
}

TEST(IconCache, LoadManyKeepsFoundIconsAndSkipsAbsentNames) {
  CacheFixture f;
  const auto kept = std::make_shared<const task::report_rows::IconFile>(task::report_rows::IconFile{"kept", {}});
  const std::vector<std::optional<std::string>> names = {"PCM001", std::nullopt, "PCM002", "PCM003"};
  // Matched to names by index: PCM001 has nothing yet, the absent name and PCM002 hold an icon,
  // and PCM003 has no partner.
  const std::vector<std::optional<task::report_rows::SharedIconFile>> loaded = {std::nullopt, kept,
                                                                                kept};  // shorter list
  const auto icons = f.cache.get_or_load_many(names, loaded);
  // The shorter list sets the length, so PCM003 is dropped instead of being looked up.
  ASSERT_EQ(icons.size(), 3U);
  EXPECT_EQ((*icons[0])->path, "gui/modernization_icons/icon_modernization_PCM001.png");
  EXPECT_FALSE(icons[1]);  // an absent name releases what was found for it
  EXPECT_EQ(*icons[2], kept);
  // Only PCM001 was opened. PCM002 has a file too, but the icon handed in for it was kept.
  EXPECT_EQ(f.fs->opens, 1);
  // Loading a list also fills the cache, so the lookup that never reads now finds PCM001.
  EXPECT_TRUE(f.cache.resolve_module_icons(names)[0]);
}

TEST(ReportLookups, ParamNamesFallBackWhenTheBuildHasNoText) {
  auto build = task::replay_parser::testing::sample_build();
  std::shared_ptr<dovuzeruro::game_params::GameMetadataProvider> provider;
  {
    // The lock covers only the copying of the pointer. The copy shares ownership, so the provider
    // stays usable after the block.
    std::shared_lock lock(build->lock);
    provider = build->data.game_metadata;
  }
  ASSERT_TRUE(provider);
  // Name lookups need the provider alone, so this cache has no file system.
  const task::report_rows::LockedIconCache cache(task::report_rows::IconCache(std::nullopt, provider));
  EXPECT_EQ(report_metadata_provider(cache), provider);
  EXPECT_EQ(param_display_name(cache, {"PXXX999_No_Such_Ship", "fallback"}), "fallback");

  // A ship the build knows: its translated name when the catalogue has one, the fallback otherwise (the
  // sample installation ships no catalogue, so both paths agree on the fallback there).
  const auto replay = task::replay_parser::testing::open_sample(0);
  const auto& vehicles = replay->file.meta.vehicles;
  ASSERT_FALSE(vehicles.empty());
  const auto param = provider->game_param_by_id(dovuzeruro::game_params::GameParamId{vehicles.front().shipId});
  // Two levels are checked, the lookup's result and the pointer inside it, since both are
  // dereferenced below.
  ASSERT_TRUE(param && *param);
  const auto translated = provider->localized_param_name(**param);
  // The expected text comes from the same provider, so the check holds whether or not a
  // translation exists.
  EXPECT_EQ(param_display_name(cache, {(*param)->name, "fallback"}), translated.value_or("fallback"));

  const task::report_rows::LockedIconCache empty(task::report_rows::IconCache(std::nullopt, nullptr));
  // The name is one the build knows, but without a provider there is nothing to translate it with,
  // so the fallback is shown.
  EXPECT_EQ(param_display_name(empty, {(*param)->name, "fallback"}), "fallback");
}

}  // namespace
}  // namespace quillhaven::ui::inspector::results_rows
