/*
 * Checks the provider that holds a build's game parameters, entity definitions and translations.
 * The sample installation is read from disk into a map once, and tests wrap that map, or a copy
 * with files taken out, in an in-memory file system to load a provider from it. Other tests build
 * providers straight from a few records, to check look-ups, translation and shell data on their
 * own. Parameter and catalogue files that must be real come from the Python sample generator.
 */
#include "dovuzeruro/game_params/provider.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "python.hpp"
#include "qh_test_paths/paths.hpp"

namespace dovuzeruro::game_params {
namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::vector<std::uint8_t>>;

// A file that cannot be opened gives an empty vector, not an error.
std::vector<std::uint8_t> read_host_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The sample installation's game files (its plain copy under unpacked/).
const Files& sample_files() {
  // Read from disk on the first call only. Later calls share the map, so a test that changes files
  // must work on a copy.
  static const Files files = [] {
    Files out;
    const fs::path root = qh_test_paths::sample_dir() / "unpacked";
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      // Directories are skipped. Keys are relative to the root with forward slashes, such as
      // content/GameParams.data, which is how the tests name files to remove.
      if (entry.is_regular_file())
        out[fs::relative(entry.path(), root).generic_string()] = read_host_file(entry.path());
    }
    return out;
  }();
  return files;
}

BuildVfs vfs_of(const Files& files) { return BuildVfs(std::make_shared<data::MemoryFs>(files)); }

// What the sample generator's calls give, all in one run.
std::vector<testing::Bytes> python_samples(const std::vector<std::string>& calls) {
  // Each call is Python source whose value is the bytes to write. The tool folder goes on the
  // module path first, otherwise the import of qh_sample would not be found.
  std::vector<std::string> scripts;
  for (const auto& call : calls) {
    scripts.push_back("import random, sys\nsys.path.insert(0, '" +
                      (qh_test_paths::source_dir() / "tools/sample-data").string() +
                      "')\n"
                      "from qh_sample import gameparams\nsys.stdout.buffer.write(" +
                      call + ")\n");
  }
  return testing::run_python_each(scripts);
}

// Starts an interpreter for one call; use the plural form when a test needs several.
testing::Bytes python_sample(const std::string& call) { return python_samples({call})[0]; }

TEST(GameMetadataProvider, LoadsTheSampleBuild) {
  auto provider = GameMetadataProvider::from_vfs(vfs_of(sample_files()));
  ASSERT_TRUE(provider.has_value()) << provider.error().to_string();
  // The first star opens the result, the second the pointer it holds.
  const GameMetadataProvider& p = **provider;
  EXPECT_TRUE(p.params_cacheable());
  EXPECT_FALSE(p.entity_specs().empty());

  // Every ship species is there, with modules, shells, crews, consumables and modifiers.
  std::map<std::string, int> kinds;
  // A kind with no records reads as 0 in the checks below, so a missing kind shows up as a wrong
  // count.
  for (const SharedParam& param : p.params()) ++kinds[std::string(param_data_kind_name(param->data))];
  EXPECT_EQ(kinds["Vehicle"], 36);
  EXPECT_EQ(kinds["Crew"], 6);
  EXPECT_EQ(kinds["Ability"], 5);
  EXPECT_EQ(kinds["Modernization"], 3);
  EXPECT_EQ(kinds["Projectile"], 15);
  EXPECT_EQ(kinds["Building"], 1);  // the broken one is left out
  EXPECT_FALSE(p.game_param_by_index("PBXX002").has_value());

  auto ship = p.game_param_by_index("PASD001");
  ASSERT_TRUE(ship.has_value());
  EXPECT_EQ(*(*ship)->species->known(), Species::Destroyer);
  // Comparing addresses shows that the look-ups by id, name and index lead to the same object, not
  // to equal copies.
  EXPECT_EQ(p.game_param_by_id((*ship)->id)->get(), ship->get());
  EXPECT_EQ(p.game_param_by_name((*ship)->name)->get(), ship->get());
  // Throws if the record holds another kind of data, which fails the test.
  const Vehicle& v = std::get<Vehicle>((*ship)->data);
  ASSERT_TRUE(v.config_data.has_value());
  EXPECT_EQ(v.config_data->secondary_guns.size(), 3U);
  ASSERT_TRUE(v.ttx_components.has_value());
  EXPECT_EQ(v.ttx_components->stock_selection.hull, "PASD001_Hull_A");
  ASSERT_TRUE(v.abilities.has_value());
  EXPECT_EQ(v.abilities->size(), 3U);

  // The crews share one skill table in the file, and so in memory.
  const Crew* first = nullptr;
  // The first crew found sets the reference table; the others must point to that very object, so
  // equal but separate tables would fail.
  for (const SharedParam& param : p.params()) {
    if (const auto* crew = std::get_if<Crew>(&param->data)) {
      if (first == nullptr) first = crew;
      EXPECT_EQ(crew->skills.get(), first->skills.get());
      EXPECT_EQ(crew->skills->size(), 4U);
    }
  }
}

// Both files start from the same seed, so they describe the same records and differ only in pickle
// protocol.
TEST(GameMetadataProvider, ProtocolsTwoAndFourGiveTheSameRecords) {
  const auto files = python_samples({"gameparams.game_params_bytes(random.Random(7), protocol=2)",
                                     "gameparams.game_params_bytes(random.Random(7), protocol=4)"});
  auto p2 = unpickle_game_params(files[0]);
  auto p4 = unpickle_game_params(files[1]);
  ASSERT_TRUE(p2.has_value());
  ASSERT_TRUE(p4.has_value());
  ASSERT_EQ(p2->size(), p4->size());
  for (std::size_t i = 0; i < p2->size(); ++i) {
    EXPECT_EQ((*p2)[i].id, (*p4)[i].id);
    EXPECT_EQ((*p2)[i].name, (*p4)[i].name);
    // Compares which kind of data a record holds, not its contents.
    EXPECT_EQ((*p2)[i].data.index(), (*p4)[i].data.index());
  }
}

// A minimal record for look-up tests, with no species and empty unit data.
Param record(std::uint64_t id, std::string index, std::string name) {
  return Param{GameParamId{id}, std::move(index), std::move(name), std::nullopt, "USA", ParamData{Unit{}}};
}

// Ids, indexes and names repeat on purpose. Id 1 leads to PB, index PB to the record with id 2,
// and name C to id 3, while the list itself keeps all four records.
TEST(GameMetadataProvider, LaterRecordsWinTheLookUps) {
  auto p = GameMetadataProvider::from_parts(
      {record(1, "PA", "A"), record(1, "PB", "B"), record(2, "PB", "C"), record(3, "PD", "C")}, {});
  EXPECT_EQ(p->params().size(), 4U);
  EXPECT_EQ((*p->game_param_by_id(GameParamId{1}))->index, "PB");
  EXPECT_EQ((*p->game_param_by_index("PB"))->id.value, 2U);
  EXPECT_EQ((*p->game_param_by_name("C"))->id.value, 3U);
  // Indexes are matched with their case.
  EXPECT_FALSE(p->game_param_by_index("pb").has_value());
  EXPECT_FALSE(p->game_param_by_id(GameParamId{9}).has_value());

  p->set_translations(gettext::MessageCatalog::from_map({{"IDS_PB", "Bee"}, {"IDS_PA", "Ay"}}));
  // The first record has index PA, but its title is found through its id.
  EXPECT_EQ(p->localized_param_name(*p->params()[0]), "Bee");  // id 1 holds the later key
  // Id 9 is not in the provider, so there is no title even though the catalogue has a text for PA.
  EXPECT_FALSE(p->localized_param_name(record(9, "PA", "A")).has_value());

  auto empty = GameMetadataProvider::from_parts({}, {});
  EXPECT_TRUE(empty->params().empty());
  EXPECT_FALSE(empty->game_param_by_name("").has_value());
}

TEST(GameMetadataProvider, TranslatesThroughTheCatalogue) {
  auto p = GameMetadataProvider::from_parts({}, {});
  EXPECT_FALSE(p->translate("IDS_A").has_value());
  const auto mo = python_sample(
      "gameparams.mo_bytes({'': 'Content-Type: text/plain; charset=UTF-8\\n', 'IDS_A': 'Alpha', 'IDS_SAME': "
      "'IDS_SAME', 'IDS_U': '\\u00dcber'})");
  auto catalog = gettext::MessageCatalog::from_mo_bytes(mo);
  ASSERT_TRUE(catalog.has_value()) << catalog.error();
  p->set_translations(*catalog);
  // The copy has to come first, as this call moves the catalogue away.
  p->set_translations(std::move(*catalog));
  // The counter rises with each call, even when the same texts are set again.
  EXPECT_EQ(p->translation_generation(), 2U);
  EXPECT_EQ(p->translate("IDS_A"), "Alpha");
  // The literal is split because a hex escape takes as many hex digits as follow, and b and e are
  // hex digits.
  EXPECT_EQ(p->translate_key("IDS_U"),
            "\xC3\x9C"
            "ber");
  // A text that merely repeats its key counts as no translation.
  EXPECT_FALSE(p->translate("IDS_SAME").has_value());
  EXPECT_FALSE(p->translate("IDS_MISSING").has_value());

  // A catalogue cut to nothing, near its start or just before its end must be refused, not loaded
  // in part.
  for (std::size_t cut : {std::size_t{0}, std::size_t{27}, mo.size() - 2}) {
    EXPECT_FALSE(gettext::MessageCatalog::from_mo_bytes(std::span(mo.data(), cut)).has_value()) << cut;
  }
}

// Id 2 exists but is a unit, and id 3 does not exist; both give nothing, without telling the two
// apart.
TEST(GameMetadataProvider, GivesShellParamsOfProjectilesOnly) {
  Projectile p;
  p.ammo_type = "AP";
  p.bullet_speed = 800;
  auto provider = GameMetadataProvider::from_parts(
      {Param{GameParamId{1}, "PAPA001", "AP shell", std::nullopt, "USA", ParamData{p}},
       Param{GameParamId{2}, "PBSU001", "Unit", std::nullopt, "USA", ParamData{Unit{}}}},
      {});
  const auto s = provider->projectile_ballistics(GameParamId{1});
  ASSERT_TRUE(s);
  EXPECT_EQ(s->name, "AP shell");
  EXPECT_EQ(s->muzzle_speed, 800.0F);
  EXPECT_FALSE(provider->projectile_ballistics(GameParamId{2}));
  EXPECT_FALSE(provider->projectile_ballistics(GameParamId{3}));
}

TEST(GameMetadataProvider, FailsWithoutParametersOrEntityDefinitions) {
  // A copy, since the shared map must stay complete for the other tests.
  Files no_params = sample_files();
  no_params.erase("content/GameParams.data");
  auto missing = GameMetadataProvider::from_vfs(vfs_of(no_params));
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().kind, GameDataError::Kind::Vfs);
  EXPECT_EQ(missing.error().to_string(), "file not found: /content/GameParams.data");

  Files no_defs = sample_files();
  // Removes everything under scripts, so the definitions fail at the first file asked for,
  // alias.xml.
  std::erase_if(no_defs, [](const auto& entry) { return entry.first.starts_with("scripts/"); });
  auto defs = GameMetadataProvider::from_vfs(vfs_of(no_defs));
  ASSERT_FALSE(defs.has_value());
  EXPECT_EQ(defs.error().kind, GameDataError::Kind::Vfs);
  EXPECT_EQ(defs.error().to_string(),
            "scripts/entity_defs/alias.xml: failed to open file: file not found: /scripts/entity_defs/alias.xml");

  // Read directly, the error lacks the leading file name that the provider's error carries.
  auto read = read_vfs_file(vfs_of(no_defs), "scripts/entities.xml");
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error().to_string(), "failed to open file: file not found: /scripts/entities.xml");
}

}  // namespace
}  // namespace dovuzeruro::game_params
