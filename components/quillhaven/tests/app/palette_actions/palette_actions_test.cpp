/*
 * These tests check the palette's log copying against real files in temporary folders, and its
 * replay and workspace lookups against a tab state built in memory. Copying picks the newest log
 * by name, passes its text with a header line to a clipboard callback and describes the outcome in
 * a toast; on failure the callback must not run. The lookups walk the main replay workspace
 * together with the map of additional ones.
 */
#include "quillhaven/app/palette_actions/palette_actions.hpp"

#include "../../support/run_program.hpp"
#include "krev_core/temp_dir.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
namespace pa = quillhaven::app::palette_actions;
using quillhaven::state::tab_state::Toast;

// Creates missing parent folders first. Binary mode keeps the byte counts exact, and the temporary
// stream closes at the end of the statement, so the file can be read at once.
void write(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// The shell's own answer: names in byte order, the last one with the prefix.
std::string newest_by_shell(const fs::path& folder) {
  // The folder is passed as `$0` and not pasted into the script, so blanks or quotes in its path
  // cannot change the command.
  auto result = qh_test::run_program(
      "/bin/sh", {"-c", "ls -1 \"$0\" | LC_ALL=C sort | grep '^quillhaven\\.log' | tail -1", folder.string()},
      {{"PATH", "/usr/bin:/bin"}});
  if (!result.out.empty() && result.out.back() == '\n') result.out.pop_back();
  return result.out;
}

TEST(CopyLatestLog, CopiesTheNewestLogWithItsNameAsHeader) {
  krev_core::TempDir dir;
  // The name has 28 characters and "# " plus two line breaks add 4, so 1980 + 32 = 2012 bytes are
  // copied; 2012 / 1024 is 1.96, shown as 2.0.
  const std::string text(1980, 'a');
  write(dir.path() / "quillhaven.log.2024-05-01-09", "older");
  write(dir.path() / "quillhaven.log.2024-05-01-10", text);
  write(dir.path() / "quillhaven.log", "the prefix alone sorts first");
  write(dir.path() / "other.log", "newer, but not a log of ours");
  // A modification time an hour ahead shows that neither the time nor a foreign name can win.
  fs::last_write_time(dir.path() / "other.log", fs::file_time_type::clock::now() + std::chrono::hours(1));
  ASSERT_EQ(newest_by_shell(dir.path()), "quillhaven.log.2024-05-01-10");
  EXPECT_EQ(pa::newest_log_file(dir.path()), dir.path() / "quillhaven.log.2024-05-01-10");

  std::string clipboard;
  const auto toast = pa::copy_latest_log(dir.path(), [&](const std::string& t) { clipboard = t; });
  EXPECT_EQ(clipboard, "# quillhaven.log.2024-05-01-10\n\n" + text);
  EXPECT_EQ(toast.level, Toast::Level::Success);
  // 2012 bytes with the header; without it the text would say 1.9.
  EXPECT_EQ(toast.text, "Copied 2.0 KB from quillhaven.log.2024-05-01-10 to the clipboard");
}

TEST(CopyLatestLog, ReportsAMissingFolderAndAnUnreadableFile) {
  krev_core::TempDir dir;
  const auto missing = dir.path() / "D";
  // A marker that stays in place as long as the callback has not run.
  std::string clipboard = "untouched";
  const auto set = [&](const std::string& t) { clipboard = t; };
  auto toast = pa::copy_latest_log(missing, set);
  EXPECT_EQ(toast.level, Toast::Level::Error);
  EXPECT_EQ(toast.text, "No log file was found in " + missing.string());

  write(dir.path() / "logs" / "unrelated.txt", "x");
  EXPECT_EQ(pa::copy_latest_log(dir.path() / "logs", set).text, "No log file was found in " + (dir.path() / "logs").string());

  // The last byte opens a multi-byte UTF-8 sequence that never continues, so the file exists but
  // is not valid text.
  write(dir.path() / "logs" / "quillhaven.log.2024-05-01-11", "caf\xE9");
  toast = pa::copy_latest_log(dir.path() / "logs", set);
  EXPECT_EQ(toast.level, Toast::Level::Error);
  EXPECT_EQ(toast.text.rfind("Could not read a log file: ", 0), 0u) << toast.text;
  EXPECT_EQ(clipboard, "untouched");

  // A folder in the newest name's place cannot be read as a file.
  fs::create_directories(dir.path() / "logs" / "quillhaven.log.2024-05-01-12");
  toast = pa::copy_latest_log(dir.path() / "logs", set);
  EXPECT_EQ(toast.text.rfind("Could not read a log file: ", 0), 0u) << toast.text;
  EXPECT_EQ(clipboard, "untouched");
}

TEST(CopyLatestLog, SizeCountsTheHeader) {
  for (const std::size_t bytes : {0u, 1024u, 100000u}) {
    krev_core::TempDir dir;
    const std::string name = "quillhaven.log.n";
    write(dir.path() / name, std::string(bytes, 'x'));
    // Without a callback the toast is still produced. The name has 16 characters, so 20 bytes are
    // added: 1024 becomes 1044, shown as 1.0, and 100000 becomes 100020, shown as 97.7.
    const auto toast = pa::copy_latest_log(dir.path(), nullptr);
    EXPECT_EQ(toast.text, fmt::format("Copied {:.1f} KB from {} to the clipboard",
                                      static_cast<double>(bytes + 4 + name.size()) / 1024.0, name));
  }
  EXPECT_EQ(pa::kilobytes_text(2012), "2.0");
  EXPECT_EQ(pa::kilobytes_text(1996), "1.9");
}

TEST(PaletteActions, ListsEveryWorkspacesReplaysOnce) {
  auto state = quillhaven::state::tab_state::TabState::create(
      [] { return std::make_shared<quillhaven::state::tab_state::HullforgeClient>(); });
  EXPECT_TRUE(pa::listed_replay_files(*state).empty());
  EXPECT_FALSE(pa::can_index_replays(*state));
  state->replay_workspace.listing.emplace();
  (*state->replay_workspace.listing)["/r/b.krevreplay"] = nullptr;
  (*state->replay_workspace.listing)["/r/a.krevreplay"] = nullptr;
  // Indexing the map creates the workspace. It shares one path with the main listing, so four
  // entries give three distinct files.
  auto& other = state->workspaces[quillhaven::state::task::WorkspaceId{3}];
  other.listing.emplace();
  (*other.listing)["/r/a.krevreplay"] = nullptr;
  (*other.listing)["/s/c.krevreplay"] = nullptr;
  // A workspace whose listing is unset must be skipped, not dereferenced.
  state->workspaces[quillhaven::state::task::WorkspaceId{4}];  // no listing yet
  EXPECT_EQ(pa::listed_replay_files(*state),
            (std::set<fs::path>{"/r/a.krevreplay", "/r/b.krevreplay", "/s/c.krevreplay"}));
}

TEST(PaletteActions, FindsOrAddsTheWorkspaceOfAFolder) {
  auto state = quillhaven::state::tab_state::TabState::create(
      [] { return std::make_shared<quillhaven::state::tab_state::HullforgeClient>(); });
  using quillhaven::state::task::WorkspaceId;
  // The main workspace answers to id 0 and lives outside the `workspaces` map, so added folders
  // start at 1.
  state->replay_workspace.directory = "/live";
  EXPECT_EQ(pa::find_or_add_workspace(*state, "/live"), WorkspaceId{0});
  const auto first = pa::find_or_add_workspace(*state, "/other");
  EXPECT_EQ(first, WorkspaceId{1});
  EXPECT_EQ(state->workspaces.at(first).directory, fs::path("/other"));
  EXPECT_EQ(pa::find_or_add_workspace(*state, "/other"), first);
  EXPECT_EQ(pa::find_or_add_workspace(*state, "/third"), WorkspaceId{2});
  // Four lookups added two entries: "/live" matched the main workspace, and the second "/other"
  // reused id 1.
  EXPECT_EQ(state->workspaces.size(), 2u);
}

}  // namespace
