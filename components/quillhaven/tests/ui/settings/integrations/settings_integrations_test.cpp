/*
 * Checks the settings sections for Discord videos, clan sharing, sessions and Twitch, first as
 * plain functions and then as drawn widgets. The plain tests cover folder counting and emptying,
 * code and token checks, and the status texts in several languages. The widget tests share a
 * fixture that draws a section in a headless ImGui, records where each reported item landed and
 * clicks it by its id. Fakes stand in for the folder picker, the clan port and the Twitch port;
 * they count calls or keep what was sent. The current locale and the item sink are shared by the
 * whole process, so tests that change them affect those that follow.
 */
#include "quillhaven/ui/settings/integrations/settings_integrations.hpp"

#include "../../../../src/app/menus/widgets.hpp"
#include "../../../support/drawn_text.hpp"
#include "../../../support/headless_imgui.hpp"
#include "../../../support/locale_scope.hpp"
#include "krev_core/temp_dir.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdlib>
#include <ctime>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace quillhaven::ui::settings::integrations {
namespace {

namespace fs = std::filesystem;

// Opening the stream truncates a file that already exists, and the temporary closes it at the end
// of the statement, before the new size is set. The same path can therefore be written again with
// another size.
void write_file(const fs::path& path, std::uintmax_t size) {
  std::ofstream(path) << "";
  fs::resize_file(path, size);  // sparse: large sizes cost nothing
}

// lstat measures the entry itself: for a link that is the link's own size, not its target's. Both
// folder and link sizes vary between file systems, so the test asks for them and does not
// hard-code them.
std::uint64_t entry_size(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0);
  return static_cast<std::uint64_t>(st.st_size);
}

// The folder mixes names that count with near misses: an upper-case extension, a bare ".mp4", a
// further extension after it, and a file one level down. Counting and emptying follow different
// rules, since a folder named like a video is counted but not removed.
TEST(VideoFolder, CountsEntriesNamedLowerCaseMp4AndEmptiesFilesAndLinksOnly) {
  krev_core::TempDir dir;
  krev_core::TempDir outside;
  const fs::path d = dir.path();
  write_file(d / "a.mp4", 1 << 20);
  write_file(d / "b.mp4", 2 << 20);
  write_file(d / "C.MP4", 5 << 20);
  write_file(d / ".mp4", 7);
  write_file(d / "x.mp4.txt", 9);
  fs::create_directory(d / "sub.mp4");
  write_file(d / "sub.mp4" / "inner.mp4", 11);
  write_file(outside.path() / "target.mp4", 3 << 20);
  fs::create_symlink(outside.path() / "target.mp4", d / "link.mp4");

  // a.mp4 and b.mp4 give 1 + 2 = 3 MiB. The folder and the link add just their own entry sizes, so
  // neither the 11 bytes of inner.mp4 nor the 3 MiB behind the link are part of the sum.
  const std::uint64_t bytes = (3u << 20) + entry_size(d / "sub.mp4") + entry_size(d / "link.mp4");
  const VideoFolderSummary summary = summarize_video_folder(d);
  EXPECT_EQ(summary.videos, 4u) << "a, b, the folder sub.mp4 and the link, measured as the link";
  EXPECT_DOUBLE_EQ(summary.mebibytes, static_cast<double>(bytes) / 1048576.0);

  // Removes a.mp4, b.mp4 and the link. The fourth counted entry, sub.mp4, is a directory and stays
  // along with its content.
  EXPECT_EQ(empty_video_folder(d), 3u);
  for (const char* kept : {"C.MP4", ".mp4", "x.mp4.txt", "sub.mp4/inner.mp4"})
    EXPECT_TRUE(fs::exists(d / kept)) << kept;
  for (const char* gone : {"a.mp4", "b.mp4"}) EXPECT_FALSE(fs::exists(d / gone)) << gone;
  EXPECT_FALSE(fs::is_symlink(d / "link.mp4"));
  EXPECT_TRUE(fs::exists(outside.path() / "target.mp4")) << "a link is removed as a link, its target stays";

  // An empty path, a missing folder and a plain file cannot be listed. Each gives a zero summary
  // and zero removals, with no exception.
  for (const fs::path& unlistable : {fs::path(), d / "missing", d / "C.MP4"}) {
    EXPECT_EQ(summarize_video_folder(unlistable), VideoFolderSummary{}) << unlistable;
    EXPECT_EQ(empty_video_folder(unlistable), 0u);
  }
  quillhaven_i18n::set_current_locale("fr");
  EXPECT_EQ(video_folder_line({}), std::make_pair(std::string("Dossier : 0 vidéo(s), 0 Mo"), false));
  // The locale is global, so the test ends in English and does not leave French to the next one.
  quillhaven_i18n::set_current_locale("en");
  EXPECT_EQ(video_folder_line({}), std::make_pair(std::string("Folder: 0 video(s), 0 MB"), false));
}

TEST(VideoFolder, CountsAndEmptiesTheFoldersThePostsFill) {
  krev_core::TempDir temp;
  krev_core::TempDir chosen;
  krev_core::TempDir exports;
  // The default folder's name ends in the user id, and it is looked for under the temporary root
  // passed in, which lets the test use a folder of its own.
  const fs::path own = temp.path() / ("quillhaven-discord-" + std::to_string(::getuid()));
  cfg::ReplaySettings replay;
  // No default folder yet: only where the videos go.
  EXPECT_EQ(discord_video_folders(replay, temp.path()), std::vector<fs::path>{});
  // The default folder does not exist yet, so it is left out and the export folder stands alone.
  replay.auto_export_path = exports.path().string();
  EXPECT_EQ(discord_video_folders(replay, temp.path()), std::vector<fs::path>{exports.path()});

  ASSERT_TRUE(fs::create_directory(own));
  // create_directory leaves the rights to the umask, which often lets others in. Such a folder is
  // refused further down, so the rights are set to the owner alone before the cases run.
  fs::permissions(own, fs::perms::owner_all);
  write_file(own / "manual.mp4", 1 << 20);
  write_file(chosen.path() / "auto.mp4", 2 << 20);
  write_file(exports.path() / "exported.mp4", 4 << 20);
  struct Case {
    const char* name;
    std::string render_dir, export_dir;
    std::vector<fs::path> folders;
    std::uint64_t videos;
  };
  // Each of the three folders holds one video, so the count equals the number of folders used. A
  // chosen folder replaces the export folder, and the default is added after either. When the
  // chosen folder is the default, it is listed once and its video counts once, not twice.
  const Case cases[] = {
      {"nothing chosen", "", "", {own}, 1},
      {"export folder", "", exports.path().string(), {exports.path(), own}, 2},
      {"chosen folder", chosen.path().string(), exports.path().string(), {chosen.path(), own}, 2},
      {"chosen is the default", own.string(), "", {own}, 1},
  };
  for (const Case& c : cases) {
    replay.discord_render_dir = c.render_dir;
    replay.auto_export_path = c.export_dir;
    const auto folders = discord_video_folders(replay, temp.path());
    EXPECT_EQ(folders, c.folders) << c.name;
    EXPECT_EQ(summarize_video_folders(folders).videos, c.videos) << c.name;
  }
  // A default folder that others may enter is not this program's.
  fs::permissions(own, fs::perms::group_read | fs::perms::group_exec, fs::perm_options::add);
  // With neither a chosen nor an export folder, the default is the one candidate left, so refusing
  // it leaves the list empty.
  replay.discord_render_dir.clear();
  replay.auto_export_path.clear();
  EXPECT_EQ(discord_video_folders(replay, temp.path()), std::vector<fs::path>{});
  // Takes the group's rights away again, because the emptying below expects the default folder to
  // be accepted.
  fs::permissions(own, fs::perms::owner_all, fs::perm_options::replace);

  replay.discord_render_dir = chosen.path().string();
  const auto folders = discord_video_folders(replay, temp.path());
  // auto.mp4 with 2 MiB and manual.mp4 with 1 MiB make two videos and 3.0 MiB. The export folder's
  // 4 MiB are not in the sum.
  EXPECT_EQ(summarize_video_folders(folders), (VideoFolderSummary{2, 3.0}));
  EXPECT_EQ(empty_video_folders(folders), 2u);
  EXPECT_FALSE(fs::exists(own / "manual.mp4"));
  EXPECT_FALSE(fs::exists(chosen.path() / "auto.mp4"));
  EXPECT_TRUE(fs::exists(exports.path() / "exported.mp4")) << "not a folder the posts use now";
}

// The limit is compared with the exact size and not with the rounded one on screen: 1023.6 MiB is
// displayed as 1024 and gives no warning, while exactly 1024 does.
TEST(VideoFolder, WarnsFromExactly1024MebibytesUnrounded) {
  krev_core::TempDir dir;
  struct Case {
    std::uintmax_t bytes;
    std::string line;
    bool warning;
  };
  const Case cases[] = {
      {static_cast<std::uintmax_t>(1023.6 * 1048576), "Dossier : 1 vidéo(s), 1024 Mo", false},
      {1024ULL << 20, "⚠️ Dossier : 1 vidéo(s), 1024 Mo — dépasse 1 Go, pense à le vider", true},
      {3ULL << 30, "⚠️ Dossier : 1 vidéo(s), 3072 Mo — dépasse 1 Go, pense à le vider", true},
  };
  quillhaven_i18n::set_current_locale("fr");
  for (const auto& c : cases) {
    // Every case resizes the same file, so the count stays at one. The last case leaves 3 GiB
    // behind, which is the 3072 MB in the English line after the loop.
    write_file(dir.path() / "v.mp4", c.bytes);
    EXPECT_EQ(video_folder_line(summarize_video_folder(dir.path())), std::make_pair(c.line, c.warning)) << c.bytes;
  }
  quillhaven_i18n::set_current_locale("en");
  EXPECT_EQ(
      video_folder_line(summarize_video_folder(dir.path())),
      std::make_pair(std::string("⚠️ Folder: 1 video(s), 3072 MB — over 1 GB, consider emptying it"), true));
}

TEST(ClanSharing, HistoryButtonNeedsEveryConditionAndA32CharacterCode) {
  const std::string code32 = "abcdefghijklmnopqrstuvwxyzABCD12";
  ASSERT_EQ(code32.size(), 32u);
  struct Case {
    std::string code;
    bool valid;
  };
  // Spaces, tabs and line ends around the code are ignored. The refused codes have 31 or 33
  // characters, are empty, or hold something other than a letter or digit. The one ending in é is
  // 30 characters plus two UTF-8 bytes, 32 bytes in all, so a check of the byte length alone would
  // let it through.
  for (const auto& c : {Case{code32, true}, Case{"  " + code32 + "\t\n", true}, Case{code32.substr(1), false},
                        Case{code32 + "3", false}, Case{code32.substr(1) + "-", false},
                        Case{code32.substr(1) + "_", false}, Case{code32.substr(2) + "é", false}, Case{"", false}}) {
    EXPECT_EQ(clan_code_is_valid(c.code), c.valid) << c.code;
  }
  // The first four flags must be true and the last, `running`, must be false. The loop then clears
  // one required flag at a time through a pointer to member, so a condition dropped from the check
  // shows up.
  const HistoryButtonInputs all{true, true, true, true, false};
  EXPECT_TRUE(history_button_enabled(all));
  for (auto field : {&HistoryButtonInputs::upload_enabled, &HistoryButtonInputs::code_valid,
                     &HistoryButtonInputs::replays_folder_known, &HistoryButtonInputs::game_data_loaded}) {
    HistoryButtonInputs one_missing = all;
    one_missing.*field = false;
    EXPECT_FALSE(history_button_enabled(one_missing));
  }
  HistoryButtonInputs running = all;
  running.running = true;
  EXPECT_FALSE(history_button_enabled(running));
}

TEST(ClanSharing, ProgressAndStatusTexts) {
  quillhaven_i18n::set_current_locale("fr");
  // An untouched progress is not running, so it reads as finished. Sent, total and unreadable are
  // shown even at zero, while the other counters are left out until they have something to tell.
  ClanHistoryProgress p;
  EXPECT_EQ(history_progress_text(p), "0 / 0 envoyées, 0 illisibles (données de jeu introuvables) - terminé");
  EXPECT_FALSE(history_download_text(p));
  // Sets the counters to different values where it can, so a mix-up shows in the text: 7 of 120
  // sent, 2 unreadable, 4 sent before, 1 of another player, 5 failed. The stop reason given here
  // is not part of this line.
  p = {"12.4.0", 3, 40, quillhaven_i18n::Worded::outside("réseau coupé"), 120, 7, 2, 4, 1, 5, 2, true};
  EXPECT_EQ(history_progress_text(p),
            "7 / 120 envoyées, 2 illisibles (données de jeu introuvables), données de jeu téléchargées pour 2 "
            "version(s), 4 déjà envoyées avant, 1 d'un autre joueur, 5 en échec - en cours");
  EXPECT_EQ(history_download_text(p), "Téléchargement des données de la version 12.4.0... 3 / 40 fichiers");
  // Without a known total the download line drops the file count, and once nothing is running
  // there is no line at all.
  p.files_total = 0;
  EXPECT_EQ(history_download_text(p), "Téléchargement des données de la version 12.4.0...");
  p.running = false;
  EXPECT_FALSE(history_download_text(p));

  ::setenv("TZ", "Europe/Paris", 1);
  ::tzset();
  // 2025-03-15 19:14:07 UTC is 20:14 in Paris (python3 zoneinfo agrees).
  EXPECT_EQ(send_status_text({quillhaven_i18n::Worded::outside("envoyé"), 1742066047, true},
                             quillhaven_i18n::text("ui.clan.last_upload")),
            "Dernier envoi (15/03 20:14) : envoyé");
  // A translated text is filled, never read as a format: braces in the message stay as they are.
  quillhaven_i18n::set_current_locale("de");
  EXPECT_EQ(send_status_text({quillhaven_i18n::Worded::outside("{} ok"), 1742066047, true},
                             quillhaven_i18n::text("ui.clan.trajectories")),
            "Bahnen (15/03 20:14): {} ok");
  ::unsetenv("TZ");
  ::tzset();

  quillhaven_i18n::set_current_locale("en");
  // files_total is still 0 from above, so the English download line has no file count either.
  p.running = true;
  EXPECT_EQ(history_progress_text(p),
            "7 / 120 sent, 2 unreadable (game data not found), game data downloaded for 2 version(s), 4 already sent "
            "before, 1 of another player, 5 failed - in progress");
  EXPECT_EQ(history_download_text(p), "Downloading the data of version 12.4.0...");
}

TEST(Twitch, TokenStatesInOrder) {
  using namespace std::chrono_literals;
  struct Case {
    bool stored;
    TwitchValidation v;
    TokenState state;
  };
  // The rows follow the order of precedence. Without a stored token the validation does not
  // matter, and an invalid token stays invalid even with the second flag set. That flag with 999
  // ms left still reads as checking; from 1 s on, or with no time given, the token is valid.
  const Case cases[] = {
      {false, {true, true, 10s}, TokenState::NoToken},
      {true, {true, true, 10s}, TokenState::Invalid},
      {true, {false, false, std::nullopt}, TokenState::Checking},
      {true, {false, true, 999ms}, TokenState::Checking},
      {true, {false, true, 1s}, TokenState::Valid},
      {true, {false, true, std::nullopt}, TokenState::Valid},
  };
  for (const auto& c : cases) EXPECT_EQ(token_state(c.stored, c.v), c.state);
}

struct Rect {
  ImVec2 min, max;
  ImVec2 centre() const { return ImVec2((min.x + max.x) * 0.5F, (min.y + max.y) * 0.5F); }
};

// Draws one section at a time and lets a test act on it by item id. A test sets `draw` first, then
// calls frame() or click() and looks at the settings or at the fake behind the section.
class Sections : public testing::Test {
 protected:
  void SetUp() override {
    quillhaven_i18n::set_current_locale("en");
    app::menus::detail::set_item_sink([this](std::string_view id, ImVec2 min, ImVec2 max) {
      items[std::string(id)] = {min, max};
    });
  }
  // The sink is global and holds a pointer to this fixture. Left in place, it would be called by
  // later drawing after the fixture is gone.
  void TearDown() override { app::menus::detail::set_item_sink({}); }

  void frame() {
    // Items of the previous frame are forgotten first, so finding an id in the map means that it
    // was drawn in the latest frame.
    items.clear();
    gui.frame([&] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
      ImGui::Begin("section", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
      draw();
      ImGui::End();
    });
  }
  // Draws a frame if the item is not known yet, then moves the mouse and draws again so that ImGui
  // sees the item as hovered before the press. The frames after the click let the widget react and
  // redraw, so settings and items are current on return. The position comes from the latest frame,
  // so an item that is still moving needs another frame() first. A failed ASSERT here leaves
  // click() but not the calling test.
  void click(const std::string& id) {
    if (!items.contains(id)) frame();
    ASSERT_TRUE(items.contains(id)) << id << " was not drawn";
    const ImVec2 at = items[id].centre();
    gui.move_mouse(at.x, at.y);
    frame();
    gui.click(at.x, at.y);
    frame();
    frame();
  }
  cfg::AppSettings& settings() { return handle.value().settings; }

  qh_test::HeadlessImGui gui{1200.0F, 700.0F};
  std::map<std::string, Rect> items;
  // Must be set before the first frame() or click(), since calling an empty std::function throws.
  // The tests' lambdas capture their locals by reference, so a changed local takes effect at the
  // next frame.
  std::function<void()> draw;
  cfg::SettingsHandle handle;
};

// Asking only records the call; the answers are queued by the test beforehand or later. An empty
// queue and a queued nullopt look the same to the section, which is how a cancel is played.
struct FakePicker final : app::menus::FolderPicker {
  void ask(const std::filesystem::path& start_folder) override {
    ++asked;
    started_in = start_folder;
  }
  std::filesystem::path started_in;
  std::optional<std::string> take_choice() override {
    if (answers.empty()) return std::nullopt;
    auto answer = answers.front();
    answers.pop_front();
    return answer;
  }
  int asked = 0;
  std::deque<std::optional<std::string>> answers;
};

TEST_F(Sections, DiscordRadiosSpeedFolderAndEmptyingEditTheSettings) {
  krev_core::TempDir dir;
  write_file(dir.path() / "a.mp4", 10);
  write_file(dir.path() / "C.MP4", 10);
  FakePicker picker;
  draw = [&] { discord_section_ui(handle, picker); };
  const auto writes = handle.write_accesses();
  frame();
  EXPECT_GT(handle.write_accesses(), writes) << "every drawn frame counts a write, so the save wakes";

  // Clicks both radios in turn, so the setting is seen to change to false and back to true
  // whatever its default is.
  click("discord_all_battles");
  EXPECT_FALSE(settings().replay_settings.discord_clan_only);
  click("discord_clan_only");
  EXPECT_TRUE(settings().replay_settings.discord_clan_only);

  click("discord_video_speed");
  frame();  // the list settles its place once it knows its size
  click("x15");
  EXPECT_EQ(settings().replay_settings.discord_video_speed, 15u);

  picker.answers = {std::nullopt};
  click("choose_video_folder");
  EXPECT_EQ(picker.asked, 1);
  EXPECT_EQ(settings().replay_settings.discord_render_dir, "") << "a cancel changes nothing";
  // No click is needed: the section asks the picker for a choice while it draws, so the next frame
  // takes the answer. The byte 0xFF is never valid in UTF-8 and is stored as the replacement
  // character U+FFFD, the bytes EF BF BD.
  picker.answers = {dir.path().string() + "/\xff"};
  frame();
  EXPECT_EQ(settings().replay_settings.discord_render_dir, dir.path().string() + "/\xEF\xBF\xBD");
  {
    // Points the setting at the real folder. The block ends the lock before click() draws, since
    // the section writes through the same handle.
    auto lock = handle.write();
    settings().replay_settings.discord_render_dir = dir.path().string();
  }
  click("discord_empty_folder");
  EXPECT_FALSE(fs::exists(dir.path() / "a.mp4"));
  EXPECT_TRUE(fs::exists(dir.path() / "C.MP4"));
}

// Counts the starts it is asked for and otherwise answers from public fields, which a test can
// change between frames to put the section in another state.
struct FakeClanPort final : ClanSharingPort {
  void start_update_check() override { ++update_checks; }
  bool update_check_available() override { return available; }
  bool self_update_in_build() override { return in_build; }
  std::optional<SendStatus> clan_upload_status() override { return upload; }
  std::optional<SendStatus> clan_trajectoires_status() override { return std::nullopt; }
  std::optional<ClanHistoryProgress> clan_history_progress() override { return progress; }
  std::optional<fs::path> clan_history_replay_files() override { return folder; }
  bool start_clan_history_upload() override {
    ++history_starts;
    return true;
  }
  int update_checks = 0;
  int history_starts = 0;
  bool available = true;
  bool in_build = true;
  std::optional<SendStatus> upload;
  std::optional<ClanHistoryProgress> progress;
  std::optional<fs::path> folder = fs::path("/games/replays");
};

// The row's update button follows the File menu's entry: it starts a check only while one can start, and a build
// without self-update says so beside the greyed button.
TEST_F(Sections, UpdateButtonFollowsTheFileMenusEntry) {
  // The sink reports the notice under its own text, so the translated string serves as the item's
  // id in the map.
  const std::string no_self_update(quillhaven_i18n::text("ui.menu.no_self_update"));
  struct Case {
    bool available, in_build;
    int checks;
  };
  // The cases are a check that can start, one that cannot start now, and a build without
  // self-update. A greyed button is still drawn and clicked, so a count of 0 shows that the click
  // had no effect, not that the button was absent.
  for (const Case& c : {Case{true, true, 1}, Case{false, true, 0}, Case{false, false, 0}}) {
    SCOPED_TRACE(std::to_string(c.available) + " " + std::to_string(c.in_build));
    FakeClanPort port;
    port.available = c.available;
    port.in_build = c.in_build;
    draw = [&] { clan_sharing_section_ui(handle, &port, true, nullptr); };
    click("update_row");
    EXPECT_EQ(port.update_checks, c.checks);
    EXPECT_EQ(items.contains(no_self_update), !c.in_build);
  }
}

TEST_F(Sections, ClanHistoryButtonStartsTheUploadOnlyWhenEnabled) {
  FakeClanPort port;
  bool game_data = true;
  draw = [&] { clan_sharing_section_ui(handle, &port, game_data, nullptr); };
  {
    auto lock = handle.write();
    // The spaces at both ends are there on purpose: the button must accept the trimmed code, which
    // has 32 characters. Together with an https server, game data and a replay folder, this meets
    // the conditions for the first start.
    settings().replay_settings.clan_upload_code = " 0123456789abcdefghijABCDEFGHIJKL ";
    settings().group_server_url = "https://stats.example";
  }
  click("update_row");
  EXPECT_EQ(port.update_checks, 1);
  click("clan_history");
  EXPECT_EQ(port.history_starts, 1);

  // Blocks the button by a running upload, then by missing game data. The progress is reset before
  // the second click, so that click is stopped by the game data alone.
  port.progress = ClanHistoryProgress{};
  port.progress->running = true;
  click("clan_history");
  game_data = false;
  port.progress.reset();
  click("clan_history");
  EXPECT_EQ(port.history_starts, 1) << "disabled while running and without game data";

  game_data = true;
  // The checkbox is on at this point, so this click turns sharing off. It is clicked again further
  // down, so that the server address is the one thing missing in the last loop.
  click("clan_upload_enabled");
  EXPECT_FALSE(settings().replay_settings.clan_upload_enabled);
  click("clan_history");
  EXPECT_EQ(port.history_starts, 1);

  // Without a group server that may carry the code there is nowhere to send.
  click("clan_upload_enabled");
  // An empty address and plain http to another host both keep the button from starting anything,
  // so the count stays at 1 from the first click.
  for (const char* server : {"", "http://stats.example"}) {
    {
      auto lock = handle.write();
      settings().group_server_url = server;
    }
    click("clan_history");
    EXPECT_EQ(port.history_starts, 1) << server;
  }
}

// The program's status records behind the section's port, read as the application's port reads them.
struct RecordsPort final : ClanSharingPort {
  void start_update_check() override {}
  std::optional<SendStatus> clan_upload_status() override {
    // The record is read and converted again on each call and nothing is kept here, so the text
    // can follow the locale of the frame being drawn. No record yet means no status.
    const auto status = ::quillhaven::integrations::clan_upload::clan_upload_status();
    return status ? std::optional(shown_send_status(*status)) : std::nullopt;
  }
  std::optional<SendStatus> clan_trajectoires_status() override {
    const auto status = ::quillhaven::integrations::sharing::clan_trajectoires_status();
    return status ? std::optional(shown_send_status(*status)) : std::nullopt;
  }
  std::optional<ClanHistoryProgress> clan_history_progress() override {
    const auto status = ::quillhaven::integrations::sharing::clan_history_status();
    return status ? std::optional(shown_history_progress(*status)) : std::nullopt;
  }
  std::optional<fs::path> clan_history_replay_files() override { return std::nullopt; }
  bool start_clan_history_upload() override { return false; }
};

// The statuses stay on screen between frames: after a change of language the same kept records read in the
// new one at the next draw, nested words of the interface too; a server's status number stays as it came.
TEST_F(Sections, KeptClanStatusesReadInTheLanguageShownNow) {
  using quillhaven_i18n::Worded;
  namespace sh = ::quillhaven::integrations::sharing;
  ::quillhaven::integrations::clan_upload::set_clan_upload_status(
      false, Worded::of("ui.clan.send_failed", {{"reason", Worded::of("ui.network.timed_out")}}));
  sh::set_clan_trajectoires_status(false, Worded::of("ui.clan.server_error", {{"status", "302"}}));
  // The slot belongs to the whole program, so it is reset to a fresh status before use. The reset
  // has to come before the stop reason, which it would otherwise erase.
  sh::clan_history_slot().with([](auto& status) { status = sh::ClanHistoryStatus{}; });
  sh::set_clan_history_stop_reason(sh::clan_history_slot(), Worded::of("ui.clan.code_unknown"));
  RecordsPort port;
  draw = [&] { clan_sharing_section_ui(handle, &port, true, nullptr); };
  struct Case {
    const char* locale;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"en",
       {"upload failed (timed out), gave up after 2 attempts", "server error (HTTP 302)",
        "stopped: personal code unknown - check it with Vedrel"}},
      {"fr",
       {"échec de l'envoi (délai dépassé), abandon après 2 essais", "erreur du serveur (HTTP 302)",
        "arrêt : code personnel inconnu - vérifie-le auprès de Vedrel"}},
  };
  // The records are set once before the loop and only the locale changes, so a text that had been
  // fixed when it was stored would still read in the earlier language in the second round.
  for (const Case& c : cases) {
    const qh_test::LocaleScope scope(c.locale);
    frame();
    for (const auto& line : c.lines) EXPECT_TRUE(qh_test::drawn_text_start(line)) << c.locale << ": " << line;
  }
}

TEST(ClanSection, SaysWhyNothingCanBeSentToTheGroupServer) {
  EXPECT_EQ(group_server_problem(""), "Clan server not configured: nothing is sent.");
  quillhaven_i18n::set_current_locale("fr");
  EXPECT_EQ(group_server_problem(""), "Serveur du clan non configuré : rien n'est envoyé.");
  // Plain http is refused for an ordinary host but accepted for the loopback address, where the
  // message is absent just as it is for https.
  EXPECT_EQ(group_server_problem("http://stats.example"),
            "Adresse du serveur du clan refusée (https:// attendu) : rien n'est envoyé.");
  EXPECT_EQ(group_server_problem("https://stats.example"), std::nullopt);
  EXPECT_EQ(group_server_problem("http://127.0.0.1:8080"), std::nullopt);
  quillhaven_i18n::set_current_locale("en");
}

struct FakeTwitch final : TwitchPort {
  TwitchValidation validation() override { return {}; }
  bool queue_exists() override { return exists; }
  // A full queue refuses the update and does not record it, so `sent` holds what was really
  // accepted, in order.
  Sent try_send(const TwitchUpdate& update) override {
    if (full) return Sent::Full;
    sent.push_back(update);
    return Sent::Sent;
  }
  bool exists = true;
  bool full = false;
  std::vector<TwitchUpdate> sent;
};

TEST_F(Sections, TwitchPasteStoresTheTokenAndAFullQueueNeverBlocks) {
  FakeTwitch twitch;
  TwitchSectionState section;
  // The lambda captures this pointer by reference, so setting it to null later takes the port away
  // from the next frame.
  TwitchPort* port = &twitch;
  draw = [&] { twitch_section_ui(handle, port, section, {}, nullptr); };

  // Refused are a user id that is not a number, a missing oauth_token, an additional field and a
  // text without any pairs. In each case no token is stored and nothing is sent.
  for (const char* refused : {"username=me;user_id=x;client_id=c;oauth_token=t", "username=me;user_id=1;client_id=c",
                              "username=me;user_id=1;client_id=c;oauth_token=t;scope=chat", "garbage"}) {
    ImGui::SetClipboardText(refused);
    click("twitch_paste_token");
    EXPECT_FALSE(settings().twitch_token) << refused;
  }
  EXPECT_TRUE(twitch.sent.empty());

  twitch.full = true;
  // The fields may come in another order than above, and a semicolon at the end does no harm.
  ImGui::SetClipboardText("oauth_token=tok;client_id=cid;user_id=42;username=me;");
  click("twitch_paste_token");
  const cfg::Token token{"me", 42, "cid", "tok"};
  EXPECT_EQ(settings().twitch_token, token);
  EXPECT_EQ(section.pending_token, token) << "kept for a later frame instead of waiting";
  twitch.full = false;
  // An ordinary frame, without a new paste, sends the waiting token once the queue has room and
  // then clears it. The settings had the token from the start.
  frame();
  ASSERT_EQ(twitch.sent.size(), 1u);
  EXPECT_EQ(std::get<cfg::Token>(twitch.sent[0]), token);
  EXPECT_FALSE(section.pending_token);

  // Each keystroke is stored; the channel goes to the task once the field loses focus.
  click("##twitch_monitored_channel");
  gui.type("abc");
  frame();
  EXPECT_EQ(settings().twitch_monitored_channel, "abc");
  EXPECT_EQ(twitch.sent.size(), 1u);
  // An empty spot near the bottom of the 700 pixel high display; clicking it takes the focus from
  // the field. Until then the queue still holds just the token, although the settings already have
  // the text.
  gui.click(5, 690);
  frame();
  frame();
  ASSERT_EQ(twitch.sent.size(), 2u);
  EXPECT_EQ(std::get<MonitoredChannel>(twitch.sent[1]).name, "abc");

  // Without a Twitch task the pasted token is still kept.
  port = nullptr;
  ImGui::SetClipboardText("username=you;user_id=7;client_id=c;oauth_token=t2");
  click("twitch_paste_token");
  EXPECT_EQ(settings().twitch_token->username, "you");
}

TEST_F(Sections, SessionCheckboxesEditTheirSettings) {
  draw = [&] { session_section_ui(handle); };
  // Both settings start off, so one click each turns them on.
  click("suppress_p2p_ip_warning");
  click("disable_auto_open_session_windows");
  EXPECT_TRUE(settings().suppress_p2p_ip_warning);
  EXPECT_TRUE(settings().disable_auto_open_session_windows);
  // ImGui hides the part of a label from "##" on, but it still belongs to the id, so the test uses
  // the full string. The click gives the field the focus that typing needs.
  click("##collab_display_name");
  gui.type("Capitaine");
  frame();
  EXPECT_EQ(settings().collab_display_name, "Capitaine");
}

}  // namespace
}  // namespace quillhaven::ui::settings::integrations
