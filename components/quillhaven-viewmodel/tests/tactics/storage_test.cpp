/*
 * Checks how presets are kept as files: saving, listing, reading, replacing and deleting by name.
 * The storage functions find their folder through an environment lookup passed to them, which the
 * fixture points at a temporary directory. Some cases go through the storage functions alone,
 * while others put files or folders in place directly, to see how content that the program did not
 * write is treated.
 */
#include "quillhaven_viewmodel/tactics/storage.hpp"

#include "krev_core/temp_dir.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace quillhaven_viewmodel::tactics {
namespace {

namespace fs = std::filesystem;

// GoogleTest builds a new fixture for each test, so none sees another's files.
class PresetStorage : public ::testing::Test {
 protected:
  // Only APPDATA gets an answer. The lambda keeps `this` and reads `temp` when called, so it does
  // not matter that `temp` is declared, and so constructed, after it.
  qh_platform::EnvLookup env = [this](const char* name) -> std::optional<std::string> {
    if (std::string_view(name) == "APPDATA") return temp.path().string();
    return std::nullopt;
  };
  fs::path folder() const { return temp.path() / "Quillhaven" / "data" / "tactics_presets"; }
  // Writes past the storage code, which lets a test store text that saving would not produce.
  // Binary mode keeps the bytes as given.
  void write(const std::string& file, std::string_view text) const {
    fs::create_directories(folder());
    std::ofstream(folder() / file, std::ios::binary) << text;
  }
  krev_core::TempDir temp;
};

TacticsPreset named(std::string name) {
  TacticsPreset preset;
  preset.name = std::move(name);
  preset.map_name = "spaces/01_x";
  return preset;
}

TEST_F(PresetStorage, SaveListReadReplaceDelete) {
  ASSERT_TRUE(save_tactics_preset(named("Alpha"), env));
  EXPECT_TRUE(fs::is_regular_file(folder() / "Alpha.json"));
  EXPECT_EQ(list_tactics_presets(env), std::vector<std::string>{"Alpha"});
  EXPECT_EQ(read_tactics_preset("Alpha", env), named("Alpha"));

  TacticsPreset changed = named("Alpha");
  changed.map_id = 9;
  // Saving under a name already in use replaces the file; it is not an error.
  ASSERT_TRUE(save_tactics_preset(changed, env));
  EXPECT_EQ(read_tactics_preset("Alpha", env)->map_id, 9U);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder()), fs::directory_iterator()), 1);  // no temporary left

  ASSERT_TRUE(delete_tactics_preset("Alpha", env));
  EXPECT_TRUE(list_tactics_presets(env).empty());
  // Deleting is not idempotent: a preset that is already gone gives an Io error, as reading it
  // does.
  const auto again = delete_tactics_preset("Alpha", env);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().kind, TacticsPresetError::Kind::Io);
  EXPECT_EQ(read_tactics_preset("Alpha", env).error().kind, TacticsPresetError::Kind::Io);
}

TEST_F(PresetStorage, ListsOnlyJsonNamesInByteOrder) {
  for (const char* file : {"b.json", "B.json", "a.json", "Z.json", "é.json", "Notes.JSON", "notes.txt", ".json"}) {
    write(file, "{}");
  }
  fs::create_directories(folder() / "old.json");
  // Capitals sort before small letters, and é comes last because its first byte is 0xC3. The
  // ending is matched by case, so "Notes.JSON" is left out. A folder called "old.json" is listed,
  // since only the name is looked at, but it can be neither read nor deleted.
  EXPECT_EQ(list_tactics_presets(env), (std::vector<std::string>{"", "B", "Z", "a", "b", "old", "é"}));
  EXPECT_EQ(read_tactics_preset("old", env).error().kind, TacticsPresetError::Kind::Io);
  EXPECT_EQ(delete_tactics_preset("old", env).error().kind, TacticsPresetError::Kind::Io);
  EXPECT_TRUE(fs::is_directory(folder() / "old.json"));
  // The empty name is the file ".json"; it holds "{}", which lacks every field.
  const auto empty = read_tactics_preset("", env);
  ASSERT_FALSE(empty);
  EXPECT_TRUE(empty.error().to_string().starts_with("the preset did not parse: missing field `name`"));
}

TEST_F(PresetStorage, BadFilesAndNamesFailWithTheirCase) {
  write("broken.json", "{");
  // A lone byte 0xE9 is not valid UTF-8. That counts as a failed read, not as a parse error, so
  // the message begins differently from the one for broken JSON.
  write("latin1.json", "{\"name\": \"\xe9\"}");
  EXPECT_TRUE(read_tactics_preset("broken", env).error().to_string().starts_with("the preset did not parse: "));
  EXPECT_TRUE(read_tactics_preset("latin1", env).error().to_string().starts_with(
      "the preset file could not be read or written: "));

  // Separators and colons in a name are refused by save, read and delete alike.
  for (const char* bad : {"../escape", "a\\b", "c:d", "/abs"}) {
    EXPECT_EQ(save_tactics_preset(named(bad), env).error().kind, TacticsPresetError::Kind::Io) << bad;
    EXPECT_EQ(read_tactics_preset(bad, env).error().kind, TacticsPresetError::Kind::Io) << bad;
    EXPECT_EQ(delete_tactics_preset(bad, env).error().kind, TacticsPresetError::Kind::Io) << bad;
  }
  // The explicit length of 5 keeps the NUL and the "x" after it; without it the name would end at
  // "nul" and be an ordinary one.
  EXPECT_EQ(save_tactics_preset(named(std::string("nul\0x", 5)), env).error().kind, TacticsPresetError::Kind::Io);
  // "../escape" would have resolved to the folder above the presets, so this is where a stray file
  // would be.
  EXPECT_FALSE(fs::exists(temp.path() / "Quillhaven" / "data" / "escape.json"));
}

TEST_F(PresetStorage, WithoutAStorageFolderNothingIsKept) {
  // A lookup that knows no variable leaves no folder to use. Listing then gives an empty list,
  // while the other three report an error.
  const qh_platform::EnvLookup nowhere = [](const char*) -> std::optional<std::string> { return std::nullopt; };
  const std::string message = "there is no storage directory to keep presets in";
  EXPECT_TRUE(list_tactics_presets(nowhere).empty());
  EXPECT_EQ(save_tactics_preset(named("A"), nowhere).error().to_string(), message);
  EXPECT_EQ(read_tactics_preset("A", nowhere).error().to_string(), message);
  EXPECT_EQ(delete_tactics_preset("A", nowhere).error().to_string(), message);

  // A plain file where the folder should be.
  fs::create_directories(folder().parent_path());
  // The parent must exist first, because opening a stream creates a file but no directories.
  std::ofstream(folder()) << "x";
  EXPECT_TRUE(list_tactics_presets(env).empty());
  EXPECT_EQ(save_tactics_preset(named("A"), env).error().to_string(), message);
}

}  // namespace
}  // namespace quillhaven_viewmodel::tactics
