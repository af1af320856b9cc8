#include "quillhaven/app/menus/menus.hpp"

#include "../../../src/app/menus/widgets.hpp"
#include "../../support/cmake_versions.hpp"
#include "../../support/headless_imgui.hpp"
#include "krev_core/temp_dir.hpp"
#include "quillhaven/app/frame/main_panels.hpp"
#include "quillhaven/app/frame_windows/process_launcher.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

namespace quillhaven::app::menus {
namespace {

// Records each command in call order instead of acting on the desktop. The views are copied into
// strings, so the records stay valid after the caller's text is gone.
struct FakeGui final : GuiCommands {
  void open_url(std::string_view url) override { opened.emplace_back(url); }
  void copy_text(std::string_view text) override { copied.emplace_back(text); }
  void close_main_window() override { ++closes; }
  std::vector<std::string> opened;
  std::vector<std::string> copied;
  int closes = 0;
};

// An item's screen rectangle as reported to the sink. The centre of (10, 20) to (30, 40) is (20,
// 30), well away from the borders, where a click could miss.
struct Rect {
  ImVec2 min, max;
  ImVec2 centre() const { return ImVec2((min.x + max.x) * 0.5F, (min.y + max.y) * 0.5F); }
};

// Ties the widgets' item sink to the lifetime of one test. The sink's callback captures this
// fixture, so TearDown has to replace it with an empty one before the fixture is destroyed.
class MenusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The locale outlives a single test, and several tests compare English text, so each one
    // starts from English whatever ran before.
    quillhaven_i18n::set_current_locale("en");
    detail::set_item_sink([this](std::string_view id, ImVec2 min, ImVec2 max) { items[std::string(id)] = {min, max}; });
  }
  void TearDown() override { detail::set_item_sink({}); }

  void frame(const std::function<void()>& draw) {
    // Clearing first makes `items` describe the newest frame alone: an id that is absent
    // afterwards was not drawn, which is how the tests tell that a menu or section is closed.
    items.clear();
    gui.frame(draw);
  }
  // Hovers, presses and releases on the item, which must have been drawn in the last frame.
  void click(const std::string& id, const std::function<void()>& draw) {
    // A menu that closed in the last frame shows its title again from the next one.
    if (!items.contains(id)) frame(draw);
    // A failed ASSERT leaves this helper but not the calling test, which carries on with its next
    // line.
    ASSERT_TRUE(items.contains(id)) << id << " was not drawn";
    // The centre is copied out now because the following frame() empties `items`.
    const ImVec2 at = items[id].centre();
    gui.move_mouse(at.x, at.y);
    frame(draw);
    gui.click(at.x, at.y);
    frame(draw);
    frame(draw);
  }

  qh_test::HeadlessImGui gui{1000.0F, 700.0F};
  std::map<std::string, Rect> items;
};

// The bar in a fixed window of its own, as the top panel lays it out.
void in_menu_bar(const std::function<void()>& content) {
  // Position and size are set on each frame, so rectangles recorded in one frame still hold in the
  // next. The width matches the fixture's 1000-point display.
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(1000, 60));
  ImGui::Begin("top", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_MenuBar | ImGuiWindowFlags_NoMove);
  // EndMenuBar belongs to a BeginMenuBar that returned true, whereas End below must follow Begin
  // in either case.
  if (ImGui::BeginMenuBar()) {
    content();
    ImGui::EndMenuBar();
  }
  ImGui::End();
}

TEST(UnscrambleLink, RotatesAsciiLettersOnly) {
  // Expected values from `tr 'A-Za-z' 'N-ZA-Mn-za-m'`.
  struct Case {
    std::string_view in, out;
  };
  // The pairs cover both halves of the alphabet, since N has to wrap back to A, as well as digits,
  // punctuation, empty text and a non-ASCII letter whose UTF-8 bytes must pass through unchanged.
  for (const auto& c : {Case{"Abc-xyz 123", "Nop-klm 123"}, Case{"é", "é"}, Case{"", ""}, Case{"NnMmZzAa", "AaZzMmNn"},
                        Case{"uggcf://qvfpbeq.tt/dhvyyunira", "https://discord.gg/quillhaven"}}) {
    EXPECT_EQ(unscramble_link(c.in), c.out) << c.in;
    // Two shifts of 13 make 26, a full turn of the alphabet, so applying the function twice gives
    // back the input.
    EXPECT_EQ(unscramble_link(unscramble_link(c.in)), c.in);
  }
}

TEST(WebAddresses, OnlyHttpAndHttpsReachTheBrowser) {
  for (const std::string_view ok : {"https://example.org/x?y=1", "HTTP://example.org"}) EXPECT_TRUE(is_web_address(ok));
  for (const std::string_view bad : {"file:///etc/passwd", "javascript:alert(1)", "--help", "https://", "",
                                     "https://a b", "https://a\nb", "ftp://example.org"}) {
    EXPECT_FALSE(is_web_address(bad)) << bad;
  }
}

// Accepts each launch without starting a process. The spans do not own their strings, so both are
// copied; `calls` and `environments` grow together, and one index describes the same launch in
// both.
struct RecordingLauncher final : frame_windows::ProcessLauncher {
  std::expected<void, std::string> launch(const std::filesystem::path& program, std::span<const std::string> arguments,
                                          std::span<const std::string> environment) override {
    calls.emplace_back(program, std::vector<std::string>(arguments.begin(), arguments.end()));
    environments.emplace_back(environment.begin(), environment.end());
    return {};
  }
  std::vector<std::vector<std::string>> environments;
  std::vector<std::pair<std::filesystem::path, std::vector<std::string>>> calls;
};

TEST(DesktopGuiCommands, OpensWebAddressesWithXdgOpenAsOneArgument) {
  krev_core::TempDir dir;
  const std::filesystem::path opener = dir.path() / "xdg-open";
  // The temporary stream closes at the end of this statement, so the file exists on disk before
  // the commands object is given its path.
  std::ofstream(opener) << "#!/bin/sh\n";
  auto launcher = std::make_shared<RecordingLauncher>();
  int closes = 0;
  // Three candidates for the opener: a relative path, an absolute path with no file behind it, and
  // the file just written. The launch below must use the third.
  DesktopGuiCommands commands(launcher, [&] { ++closes; }, {"relative/xdg-open", dir.path() / "missing", opener});
  commands.open_url("https://example.org/a b");  // a blank: refused
  commands.open_url("file:///etc/passwd");
  commands.open_url("https://example.org/new?x=1;rm%20-rf&y=$(id)");
  // An ASSERT, because the lines below index element 0 and would read out of bounds had nothing
  // been launched.
  ASSERT_EQ(launcher->calls.size(), 1u);
  EXPECT_EQ(launcher->calls[0].first, opener);
  // The browser starts inside the desktop session, so it gets this process's variables.
  ASSERT_NE(std::getenv("PATH"), nullptr);
  EXPECT_NE(std::ranges::find(launcher->environments[0], std::string("PATH=") + std::getenv("PATH")),
            launcher->environments[0].end());
  // The address arrives as one list element with `;`, `&` and `$(id)` intact, so nothing on the
  // way has split or expanded it as a shell would.
  EXPECT_EQ(launcher->calls[0].second, std::vector<std::string>{"https://example.org/new?x=1;rm%20-rf&y=$(id)"});
  commands.close_main_window();
  EXPECT_EQ(closes, 1);
}

TEST_F(MenusTest, FileMenuEntriesAndLinkButtons) {
  cfg::SettingsHandle settings;
  FakeGui fake;
  const Links links;
  bool about = false;
  int update_checks = 0;
  MenuBarContext context{about, settings, fake, links, [&] { ++update_checks; }};
  const auto draw = [&] { in_menu_bar([&] { main_menu_bar(context); }); };
  frame(draw);
  frame(draw);

  // Choosing an entry closes the menu, so the title is clicked again before each further entry.
  click("menu_file", draw);
  click("about", draw);
  EXPECT_TRUE(about);
  // Chosen again while the window is open: nothing changes.
  click("menu_file", draw);
  click("about", draw);
  EXPECT_TRUE(about);

  click("menu_file", draw);
  click("update_entry", draw);
  EXPECT_EQ(update_checks, 1);

  // These two buttons are clicked without opening a menu first, and both addresses land in
  // `opened` in click order.
  click("create_issue", draw);
  click("discord", draw);
  EXPECT_EQ(fake.opened, (std::vector<std::string>{links.new_issue, "https://discord.gg/quillhaven"}));

  click("menu_file", draw);
  click("quit", draw);
  EXPECT_EQ(fake.closes, 1);
  // None of the clicks above may take write access to the settings, not even one that leaves the
  // values as they were.
  EXPECT_EQ(settings.write_accesses(), 0u);
}

TEST_F(MenusTest, FileMenuSaysWhenTheBuildHasNoSelfUpdate) {
  cfg::SettingsHandle settings;
  FakeGui fake;
  const Links links;
  bool about = false;
  struct Case {
    const char* locale;
    bool in_build;
    std::string said;  // the line under the entry, empty for none
  };
  const Case cases[] = {
      {"en", true, ""},
      {"en", false, "This build has no self-update"},
      {"fr", false, "Cette version n'a pas de mise à jour automatique"},
  };
  for (const Case& c : cases) {
    quillhaven_i18n::set_current_locale(c.locale);
    // The last field says whether the build has self-update. The update callback stays empty
    // because this test never clicks the entry.
    MenuBarContext context{about, settings, fake, links, {}, c.in_build};
    const auto draw = [&] { in_menu_bar([&] { main_menu_bar(context); }); };
    frame(draw);
    // The menu can still be open from the previous case, and clicking the title then would close
    // it.
    if (!items.contains("update_entry")) click("menu_file", draw);
    frame(draw);
    ASSERT_TRUE(items.contains("update_entry")) << c.locale;
    // The note is reported under its own text as id. In the first case it must be missing, in the
    // second present; in the French case the English line must be missing and the translated one
    // is looked for below.
    EXPECT_EQ(items.contains("This build has no self-update"), c.said == "This build has no self-update");
    if (!c.said.empty()) {
      EXPECT_TRUE(items.contains(c.said)) << c.said;
    }
  }
}

TEST_F(MenusTest, AutoPostMenuWritesOnlyOnClicks) {
  cfg::SettingsHandle settings;
  {
    // The write access lasts until the end of this block. It also counts as one, which is why
    // `before` is read later and the checks are relative to it.
    auto write = settings.write();
    settings.value().settings.replay_settings.discord_auto_post = false;
    settings.value().settings.replay_settings.discord_clan_only = false;
  }
  FakeGui fake;
  const Links links;
  bool about = false;
  MenuBarContext context{about, settings, fake, links, {}};
  const auto draw = [&] { in_menu_bar([&] { main_menu_bar(context); }); };
  frame(draw);
  frame(draw);
  const auto before = settings.write_accesses();
  click("menu_discord", draw);
  frame(draw);
  EXPECT_TRUE(items.contains("all_battles"));
  EXPECT_EQ(settings.write_accesses(), before) << "opening the menu wrote a setting";

  click("discord_auto_post", draw);
  EXPECT_EQ(settings.write_accesses(), before + 1);
  EXPECT_TRUE(settings.value().settings.replay_settings.discord_auto_post);
  // The title follows from the two flags: auto-post is now on and clan-only is off, which reads as
  // all battles.
  EXPECT_EQ(frame::discord_menu_title(frame::discord_auto_post_mode(settings.value().settings)),
            "📤 Discord: All battles");

  // The selected radio button still counts as a change.
  if (!items.contains("all_battles")) click("menu_discord", draw);
  click("all_battles", draw);
  // The value was false already and stays false, yet the count rises from one to two above
  // `before`: the click itself is the write.
  EXPECT_EQ(settings.write_accesses(), before + 2);
  EXPECT_FALSE(settings.value().settings.replay_settings.discord_clan_only);

  // The previous choice may have closed the menu, so it is reopened only if the entry was not
  // drawn.
  if (!items.contains("clan_only")) click("menu_discord", draw);
  click("clan_only", draw);
  EXPECT_TRUE(settings.value().settings.replay_settings.discord_clan_only);
}

struct FakePicker final : FolderPicker {
  void ask(const std::filesystem::path& start_folder) override {
    ++asked;
    started_in = start_folder;
  }
  std::filesystem::path started_in;
  // Hands a choice over once: the exchange leaves nullopt behind, so later frames see no new
  // choice until a test sets another.
  std::optional<std::string> take_choice() override { return std::exchange(choice, std::nullopt); }
  int asked = 0;
  std::optional<std::string> choice;
};

TEST_F(MenusTest, UpdateRowShowsTheUpdateVersionOfTheTopCMakeLists) {
  std::string shown;
  frame([&] {
    qh_test::in_plain_window([&] {
      ImGui::LogToBuffer();
      update_settings_row({});
      // The log has to be copied before LogFinish, which empties ImGui's buffer.
      shown = GImGui->LogBuffer.c_str();
      ImGui::LogFinish();
    });
  });
  const auto versions = qh_test::cmake_versions();
  // With an empty version the searches below would match on the label alone and prove nothing.
  ASSERT_FALSE(versions.update.empty());
  EXPECT_NE(shown.find("Quillhaven update V.Q_R_V"), std::string::npos) << shown;
  EXPECT_NE(shown.find("installed version: " + versions.update), std::string::npos) << shown;
  quillhaven_i18n::set_current_locale("fr");
  frame([&] {
    qh_test::in_plain_window([&] {
      ImGui::LogToBuffer();
      update_settings_row({});
      shown = GImGui->LogBuffer.c_str();
      ImGui::LogFinish();
    });
  });
  quillhaven_i18n::set_current_locale("en");
  EXPECT_NE(shown.find("Mise à jour Quillhaven V.Q_R_V"), std::string::npos) << shown;
  EXPECT_NE(shown.find("version installée : " + versions.update), std::string::npos) << shown;
  EXPECT_EQ(INSTALLED_VERSION, versions.update);
}

TEST_F(MenusTest, VideoFolderRowTakesAPickedFolderWhole) {
  std::string folder = "typed by hand";
  FakePicker picker;
  const auto draw = [&] { qh_test::in_plain_window([&] { video_folder_row(folder, picker); }); };
  frame(draw);
  click("choose_video_folder", draw);
  EXPECT_EQ(picker.asked, 1);
  EXPECT_EQ(picker.started_in, "typed by hand") << "the row's folder, when it is one, is where the picker starts";
  frame(draw);  // cancelled: nothing
  EXPECT_EQ(folder, "typed by hand");
  // The row asks the picker for a choice while it is drawn, so this one arrives in the next frame
  // and replaces the whole text instead of being appended to it.
  picker.choice = "/home/me/Videos/auto";
  frame(draw);
  EXPECT_EQ(folder, "/home/me/Videos/auto");
}

// The result is one of two text colours, near-black (16, 16, 16) or white. Black and white
// backgrounds fix the two ends; the button colours of both themes lie between them and get
// opposite answers.
TEST(TextColorOn, PicksTheStrongerContrast) {
  EXPECT_EQ(text_color_on(CLEAR_SETTINGS_DARK_THEME), (Rgb{16, 16, 16}));
  EXPECT_EQ(text_color_on(CLEAR_SETTINGS_LIGHT_THEME), (Rgb{255, 255, 255}));
  EXPECT_EQ(text_color_on(Rgb{0, 0, 0}), (Rgb{255, 255, 255}));
  EXPECT_EQ(text_color_on(Rgb{255, 255, 255}), (Rgb{16, 16, 16}));
}

TEST_F(MenusTest, CrashWindowCopiesLinksAndClearsOnlySettings) {
  cfg::SettingsHandle settings;
  {
    auto write = settings.write();
    // Values that differ from the defaults, so that clearing is visible. `output_dir` sits beside
    // `settings`, not inside it, and must survive.
    settings.value().settings.krev_dir = "/games/brinmoor";
    settings.value().settings.replay_settings.discord_auto_post = true;
    settings.value().output_dir = "/out";
  }
  FakeGui fake;
  const Links links;
  CrashWindowContext context{fake, settings, links, true};
  const std::string report = "thread 'main' panicked at x.cpp:1\nline two";
  const auto draw = [&] { qh_test::in_plain_window([&] { crash_window_ui(report, context); }); };
  frame(draw);
  frame(draw);
  EXPECT_FALSE(items.contains("clear_settings")) << "More Options starts closed";

  click("copy", draw);
  EXPECT_EQ(fake.copied, std::vector<std::string>{report});
  click("github", draw);
  click("discord", draw);
  EXPECT_EQ(fake.opened, (std::vector<std::string>{links.new_issue, "https://discord.gg/quillhaven"}));

  const auto before = settings.write_accesses();
  click("more_options", draw);
  ASSERT_TRUE(items.contains("clear_settings"));
  EXPECT_EQ(settings.write_accesses(), before) << "opening More Options changed a setting";

  // The second press finds the settings at their defaults already and must still count as a write.
  for (int press = 1; press <= 2; ++press) {
    click("clear_settings", draw);
    EXPECT_EQ(settings.write_accesses(), before + static_cast<std::uint64_t>(press));
    EXPECT_EQ(settings.value().settings, cfg::AppSettings{});
  }
  EXPECT_EQ(settings.value().output_dir, "/out");
}

TEST_F(MenusTest, EmptyCrashLogCopiesAnEmptyText) {
  cfg::SettingsHandle settings;
  FakeGui fake;
  const Links links;
  CrashWindowContext context{fake, settings, links, false};
  const std::string report;
  const auto draw = [&] { qh_test::in_plain_window([&] { crash_window_ui(report, context); }); };
  frame(draw);
  click("copy", draw);
  // One empty entry, not an empty list: the copy has to happen even when there is no text.
  EXPECT_EQ(fake.copied, std::vector<std::string>{""});
}

TEST_F(MenusTest, ClearSettingsMessageDoesNotPromiseToClearTrackedPlayers) {
  for (const std::string_view locale : {"en", "de", "fr"}) {
    // A missing translation becomes empty text here and fails the next check instead of throwing.
    const std::string text(quillhaven_i18n::translate(locale, "ui.dialogs.crash_clear_settings").value_or(""));
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text.find("including tracked players"), std::string::npos) << locale;
  }
  EXPECT_NE(
      std::string(quillhaven_i18n::translate("en", "ui.dialogs.crash_clear_settings").value()).find("tracked players"),
      std::string::npos)
      << "the English text says what stays";
}

TEST_F(MenusTest, AboutWindowLinksAndTouchingPoweredByRow) {
  FakeGui fake;
  const Links links;
  const auto draw = [&] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(900, 300));
    ImGui::Begin("about", nullptr, ImGuiWindowFlags_NoDecoration);
    about_window_ui(fake, links);
    ImGui::End();
  };
  frame(draw);
  frame(draw);
  EXPECT_FLOAT_EQ(items["gui_library"].min.y, items["app_shell"].min.y);
  EXPECT_LT(items["gui_library"].max.x, items["app_shell"].min.x);
  // The gap between the two links must equal the width of the translated "and" exactly, so any
  // blanks around the word have to come from the translation and not from item spacing.
  EXPECT_FLOAT_EQ(items["gui_library"].max.x + ImGui::CalcTextSize(quillhaven_i18n::text("ui.labels.and").data(),
                                                                   quillhaven_i18n::text("ui.labels.and").data() +
                                                                       quillhaven_i18n::text("ui.labels.and").size())
                                                   .x,
                  items["app_shell"].min.x)
      << "the powered-by pieces touch";
  for (const char* id : {"rating_page", "view_github", "gui_library", "app_shell"}) click(id, draw);
  EXPECT_EQ(fake.opened, (std::vector<std::string>{links.rating_page, links.project_page, links.gui_library_page,
                                                   links.app_shell_page}));
}

// The About window opens 560 points wide: a line too long for it wraps instead of running past its edge.
TEST_F(MenusTest, AboutWindowKeepsEveryLineInsideItsWidth) {
  FakeGui fake;
  const Links links;
  constexpr float kWidth = 560;
  const auto draw = [&] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(kWidth, 400));
    ImGui::Begin("about", nullptr, ImGuiWindowFlags_NoDecoration);
    about_window_ui(fake, links);
    ImGui::End();
  };
  frame(draw);
  frame(draw);
  // The content edge is the window width less the padding: with a padding of 8, 560 gives 552.
  const float right = kWidth - ImGui::GetStyle().WindowPadding.x;
  for (const char* id : {"rating_page", "view_github", "gui_library", "app_shell"}) {
    ASSERT_TRUE(items.contains(id)) << id;
    EXPECT_LE(items[id].max.x, right) << id;
    EXPECT_GE(items[id].min.x, ImGui::GetStyle().WindowPadding.x) << id;
  }
}

}  // namespace
}  // namespace quillhaven::app::menus
