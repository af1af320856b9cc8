// The raw icon files, the nation flags, the key-command scheme and the dumped-build helpers, over small
// in-memory game file systems.

#include "quillhaven/data/game_data/game_icons.hpp"
#include "quillhaven/data/game_data/command_scheme.hpp"
#include "quillhaven/data/game_data/dump_support.hpp"

#include "dovuzeruro/game_params/cache.hpp"
#include "krev_core/file_bytes.hpp"
#include "krev_core/temp_dir.hpp"
#include "qh_test_log/capture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

namespace quillhaven::data::game_data {
namespace {

namespace fs = std::filesystem;
namespace data = dovuzeruro::data;
using dovuzeruro::game_params::Species;

// Copies the characters one for one and adds no terminating zero, so loaded contents can be
// compared byte for byte.
std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// A memory file system whose chosen paths cannot be opened or listed.
class FailingFs final : public data::FileSystem {
 public:
  // An entry in broken must match the path text exactly as the loaders pass it in. That is why the
  // tests write those entries with a leading slash, while the keys of files have none.
  FailingFs(const std::map<std::string, std::vector<std::uint8_t>>& files, std::set<std::string> broken)
      : inner_(files), broken_(std::move(broken)) {}
  std::expected<std::vector<std::string>, data::VfsError> read_dir(std::string_view path) const override {
    // Only the listing of this exact folder fails. Files inside it can still be opened unless they
    // are named in broken themselves.
    if (broken_.contains(std::string(path))) return std::unexpected(data::VfsError::other("listing failed"));
    return inner_.read_dir(path);
  }
  std::expected<data::VfsReader, data::VfsError> open_file(std::string_view path) const override {
    if (broken_.contains(std::string(path))) return std::unexpected(data::VfsError::other("read failed"));
    return inner_.open_file(path);
  }
  // Metadata and existence ignore broken_, so a broken file looks present until something opens
  // it. This keeps the unreadable case apart from the missing one.
  std::expected<data::Metadata, data::VfsError> metadata(std::string_view path) const override {
    return inner_.metadata(path);
  }
  std::expected<bool, data::VfsError> exists(std::string_view path) const override { return inner_.exists(path); }

 private:
  data::MemoryFs inner_;
  std::set<std::string> broken_;
};

data::VirtualPath vfs_of(const std::map<std::string, std::vector<std::uint8_t>>& files,
                         std::set<std::string> broken = {}) {
  return data::VirtualPath(std::make_shared<FailingFs>(files, std::move(broken)));
}

// Must be the target the loaders log under. With any other name the captures would have no events
// to look at, and the loops over event levels would check nothing.
constexpr std::string_view kTarget = "quillhaven::data::krev_data";

TEST(GameIcons, ShipClassIconsSkipMissingAndUnreadableFiles) {
  const std::string dir = "gui/fla/minimap/ship_icons/";
  // Of these six files four become icons. The dead destroyer variant belongs to no class of its
  // own, and the auxiliary file exists but fails on opening.
  const auto vfs = vfs_of({{dir + "minimap_aircarrier.svg", bytes_of("cv")},
                           {dir + "minimap_battleship.svg", bytes_of("bb")},
                           {dir + "minimap_cruiser.svg", bytes_of("ca")},
                           {dir + "minimap_destroyer.svg", bytes_of("dd")},
                           {dir + "minimap_auxiliary.svg", bytes_of("aux")},
                           {dir + "minimap_destroyer_dead.svg", bytes_of("x")}},
                          {"/" + dir + "minimap_auxiliary.svg"});
  qh_test::LogCapture log({std::string(kTarget)});
  const auto icons = load_ship_icons(vfs, std::nullopt);
  EXPECT_EQ(icons.size(), 4U);  // no submarine icon, the auxiliary one unreadable
  ASSERT_TRUE(icons.contains(Species::Destroyer));
  EXPECT_EQ(icons.at(Species::Destroyer)->path, "gui/fla/minimap/ship_icons/minimap_destroyer.svg");
  // The dead variant holds "x", so these bytes also show that it did not take the destroyer's
  // place.
  EXPECT_EQ(icons.at(Species::Destroyer)->bytes, bytes_of("dd"));
  EXPECT_EQ(icons.at(Species::AirCarrier)->bytes, bytes_of("cv"));
  EXPECT_FALSE(icons.contains(Species::Submarine));
  // Skipped icons may be logged, but only below warning level.
  for (const auto& event : log.events()) EXPECT_LT(event.level, spdlog::level::warn) << event.message;
}

TEST(GameIcons, RibbonsByStemTheLaterListedFileWins) {
  // MemoryFs lists children in path order: kill.png before kill.svg.
  const auto vfs = vfs_of({{"gui/ribbons/kill.png", bytes_of("png")},
                           {"gui/ribbons/kill.svg", bytes_of("svg")},
                           {"gui/ribbons/.hidden", bytes_of("h")},
                           {"gui/ribbons/a.b.png", bytes_of("ab")},
                           {"gui/ribbons/broken.png", bytes_of("b")}},
                          {"/gui/ribbons/broken.png"});
  // The kind chooses the folder: Ribbons reads gui/ribbons, SubRibbons reads
  // gui/ribbons/subribbons.
  const auto ribbons = load_ribbon_icons(vfs, AssetIconKind::Ribbons, std::nullopt);
  ASSERT_TRUE(ribbons.contains("kill"));
  // Both kill files have the stem "kill". The svg is listed second and replaces the png, in path
  // as well as in bytes.
  EXPECT_EQ(ribbons.at("kill")->path, "gui/ribbons/kill.svg");
  EXPECT_EQ(ribbons.at("kill")->bytes, bytes_of("svg"));
  EXPECT_TRUE(ribbons.contains(".hidden"));
  EXPECT_TRUE(ribbons.contains("a.b"));
  EXPECT_FALSE(ribbons.contains("broken"));
  // Five files give three entries: the two kill files share one key, and broken.png cannot be
  // read.
  EXPECT_EQ(ribbons.size(), 3U);

  qh_test::LogCapture log({std::string(kTarget)});
  // This file system has no subribbons folder at all. That gives an empty map without a warning,
  // unlike a folder that exists but cannot be listed.
  EXPECT_TRUE(load_ribbon_icons(vfs, AssetIconKind::SubRibbons, std::nullopt).empty());
  for (const auto& event : log.events()) EXPECT_LT(event.level, spdlog::level::warn) << event.message;
}

TEST(GameIcons, AnUnlistableRibbonFolderLogsAndGivesNothing) {
  // The folder holds a file and only its listing fails, so the error below cannot come from a
  // missing folder.
  const auto vfs = vfs_of({{"gui/ribbons/subribbons/a.png", bytes_of("a")}}, {"/gui/ribbons/subribbons"});
  qh_test::LogCapture log({std::string(kTarget)});
  EXPECT_TRUE(load_ribbon_icons(vfs, AssetIconKind::SubRibbons, krev_core::GameVersion{1, 2, 3, 4}).empty());
  const auto events = log.events();
  // Exactly one error with this text is required; other events under the target do not matter
  // here.
  EXPECT_EQ(std::ranges::count_if(events,
                                  [](const auto& e) {
                                    return e.level == spdlog::level::err &&
                                           e.message == "failed to get directory entries";
                                  }),
            1);
}

TEST(GameIcons, FileStems) {
  // Only the last dot cuts, so "a.b.svg" gives "a.b". A dot at the very start does not begin an
  // extension, so ".hidden" stays whole, as does "..". A trailing dot is dropped: "x." gives "x".
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"kill.png", "kill"}, {"a.b.svg", "a.b"}, {".hidden", ".hidden"}, {"..", ".."}, {"plain", "plain"}, {"x.", "x"}};
  for (const auto& [name, stem] : cases) EXPECT_EQ(file_stem(name), stem) << name;
}

TEST(NationFlags, PathWithoutLeadingSlashOrNone) {
  const auto vfs = vfs_of({{"gui/nation_flags/tiny/flag_usa.png", bytes_of("PNG")},
                           {"gui/nation_flags/tiny/flag_empty.png", {}},
                           {"gui/nation_flags/tiny/flag_locked.png", bytes_of("x")}},
                          {"/gui/nation_flags/tiny/flag_locked.png"});
  qh_test::LogCapture log({std::string(kTarget)});
  const auto usa = load_nation_flag(vfs, "usa");
  ASSERT_TRUE(usa);
  // The nation name lands between "flag_" and ".png". The path is reported relative to the game's
  // file root, without the leading slash.
  EXPECT_EQ((*usa)->path, "gui/nation_flags/tiny/flag_usa.png");
  EXPECT_EQ((*usa)->bytes, bytes_of("PNG"));
  EXPECT_FALSE(load_nation_flag(vfs, "japan"));
  // A file of zero bytes counts as no flag, just like an absent one or one that fails on opening.
  EXPECT_FALSE(load_nation_flag(vfs, "empty"));
  EXPECT_FALSE(load_nation_flag(vfs, "locked"));
  EXPECT_FALSE(load_nation_flag(vfs, "../tiny/flag_usa"));  // a name from a replay never leaves the folder
  // None of these misses is logged, so callers learn of them only through the empty result.
  EXPECT_TRUE(log.events().empty());
}

// A build's flags come from the nations of its ships, its silhouettes from the ships' indexes; other
// parameters, names that are not one file name and missing or empty files give nothing.
TEST(NationFlags, AndSilhouettesOfEveryShipOfTheBuild) {
  namespace gp = dovuzeruro::game_params;
  // The japan flag and the PJSC001 silhouette are there on purpose: no usable ship asks for them,
  // so either one in a result would mean that the wrong parameter was followed.
  const auto vfs = vfs_of({{"gui/nation_flags/tiny/flag_usa.png", bytes_of("U")},
                           {"gui/nation_flags/tiny/flag_japan.png", bytes_of("J")},
                           {"gui/ships_silhouettes/PASD001.png", bytes_of("S1")},
                           {"gui/ships_silhouettes/PASD002.png", {}},
                           {"gui/ships_silhouettes/PJSC001.png", bytes_of("S3")}},
                          {});
  // Only id, index and nation vary. Each ship is a destroyer with default vehicle data.
  const auto ship = [](std::uint64_t id, std::string index, std::string nation) {
    return gp::Param{
        gp::GameParamId{id},         std::move(index), "ship", gp::ParamSpecies{Species::Destroyer}, std::move(nation),
        gp::ParamData{gp::Vehicle{}}};
  };
  // Not a ship, though its index and its nation both match existing image files. It must add
  // neither a flag nor a silhouette.
  gp::Param shell{gp::GameParamId{9}, "PJSC001", "shell", std::nullopt, "japan", gp::ParamData{gp::Projectile{}}};
  // Ships 1 and 2 share a nation, which gives a single flag entry. Ship 3 has a nation without a
  // flag file and an index that contains a folder step.
  const auto params = gp::GameMetadataProvider::from_parts(
      {ship(1, "PASD001", "usa"), ship(2, "PASD002", "usa"), ship(3, "../PJSC001", "germany"), shell}, {});
  // Turns the shared file objects into plain text, so the comparisons look at names and contents
  // and not at pointers.
  const auto names = [](const RibbonIconMap& icons) {
    std::map<std::string, std::string> out;
    for (const auto& [name, file] : icons) out.emplace(name, std::string(file->bytes.begin(), file->bytes.end()));
    return out;
  };
  EXPECT_EQ(names(load_nation_flags(vfs, *params)), (std::map<std::string, std::string>{{"usa", "U"}}));
  // PASD002 drops out because its file is empty, "../PJSC001" because it is not a plain file name.
  EXPECT_EQ(names(load_silhouette_icons(vfs, *params)), (std::map<std::string, std::string>{{"PASD001", "S1"}}));
}

// Wraps in-memory files as a loaded build together with its lock, the form load_command_scheme
// takes.
SharedBuildData build_with(std::uint32_t number, std::map<std::string, std::vector<std::uint8_t>> files) {
  return std::make_shared<SharedBuild>(BuildData(number, vfs_of(files)));
}

// The smallest scheme with something to show: one command with one key.
std::vector<std::uint8_t> scheme_with_binding() {
  return bytes_of(
      "<?xml version=\"1.0\"?><scheme><commands><CMD_FREE_CURSOR context=\"ship\"><VALUE1><KEY>KEY_LEFTMOUSE</KEY>"
      "</VALUE1></CMD_FREE_CURSOR></commands></scheme>");
}

TEST(CommandScheme, FirstBuildWithBindingsWins) {
  const std::string path(COMMAND_SCHEME_PATH);
  const auto without = build_with(3, {{"content/x", bytes_of("x")}});
  // This scheme has a command list, but the list is empty, so it counts as no scheme and the
  // search goes on.
  const auto unusable = build_with(2, {{path, bytes_of("<scheme><commands></commands></scheme>")}});
  const auto empty = build_with(4, {{path, {}}});
  const auto older = build_with(1, {{path, scheme_with_binding()}});

  EXPECT_FALSE(load_command_scheme({}));
  EXPECT_FALSE(load_command_scheme({without, unusable, empty}));
  // The only usable build stands last, so the search has to pass a missing file, an empty file and
  // a scheme without commands before it succeeds.
  const auto found = load_command_scheme({without, empty, unusable, older});
  ASSERT_TRUE(found);
  ASSERT_EQ(found->size(), 1U);
  EXPECT_EQ((*found)[0].title, "Battle / HUD");
  // KEY_LEFTMOUSE from the scheme is shown as "LMB". Using at() makes an empty binding list throw
  // instead of reading past its end.
  EXPECT_EQ((*found)[0].bindings.at(0).primary, "LMB");
  // No lock stays taken.
  for (const auto& build : {without, empty, unusable, older}) EXPECT_TRUE(build->lock.try_lock());
}

TEST(DumpSupport, ParseDumpVersion) {
  struct Case {
    std::string_view text;
    std::uint32_t build;
    std::optional<krev_core::GameVersion> version;
  };
  const Case cases[] = {
      {"12.7.1.5", 42, krev_core::GameVersion{12, 7, 1, 42}},
      {"12.7", 95, krev_core::GameVersion{12, 7, 0, 95}},
      {" 13 ", 1, krev_core::GameVersion{13, 0, 0, 1}},
      {"12.x.3", 5, krev_core::GameVersion{12, 0, 3, 5}},
      {"+12.+7", 5, krev_core::GameVersion{12, 7, 0, 5}},
      {"12.4294967296.1", 5, krev_core::GameVersion{12, 0, 1, 5}},
      {"", 1, std::nullopt},
      {"x.7.1", 1, std::nullopt},
      {"+", 1, std::nullopt},
      {"-1.2", 1, std::nullopt},
      {"4294967296", 1, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_dump_version(c.text, c.build), c.version) << c.text;
}

TEST(DumpSupport, OverrideArchiveIsWrittenWholeOrNotAtAll) {
  krev_core::TempDir dir("qh-override");
  const fs::path target = dir.path() / "override" / std::string(GAME_PARAMS_OVERRIDE_FILE);
  // The folder has to exist beforehand, because the writer does not create it, as the second case
  // below shows.
  fs::create_directories(target.parent_path());
  std::vector<std::string> asked;
  // Receives the bare file name and answers with the full path to write. The recorded names show
  // that it is asked exactly once.
  const DumpOverridePath dump = [&](std::string_view name) -> std::optional<fs::path> {
    asked.emplace_back(name);
    return target;
  };
  qh_test::LogCapture log({std::string(kTarget)});
  write_game_params_override(dump, {});
  EXPECT_EQ(asked, std::vector<std::string>{"game_params.rkyv"});
  const auto written = krev_core::read_file_bytes(target);
  ASSERT_TRUE(written);
  // Even with an empty second argument the result is a complete archive that passes validation.
  EXPECT_TRUE(dovuzeruro::game_params::GameParamsCache::validate(*written));
  EXPECT_EQ(log.messages(), std::vector<std::string>{"wrote GameParams override to " + target.string()});

  // A folder that is gone: a warning, and nothing at the target or beside it.
  log.clear();
  const fs::path gone = dir.path() / "gone" / "game_params.rkyv";
  write_game_params_override([&](std::string_view) { return std::optional(gone); }, {});
  const auto events = log.events();
  ASSERT_EQ(events.size(), 1U);
  EXPECT_EQ(events[0].level, spdlog::level::warn);
  // Only the start is compared, since the rest is the error text of the failed write.
  EXPECT_TRUE(events[0].message.starts_with("failed to write GameParams override to " + gone.string() + ": "));
  // The missing folder was not created either, so no partial file can be left in it.
  EXPECT_FALSE(fs::exists(gone.parent_path()));

  // No override folder: nothing is written and nothing logged.
  log.clear();
  write_game_params_override([](std::string_view) { return std::optional<fs::path>(); }, {});
  EXPECT_TRUE(log.events().empty());
}

}  // namespace
}  // namespace quillhaven::data::game_data
