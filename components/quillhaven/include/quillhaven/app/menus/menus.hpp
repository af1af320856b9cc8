#pragma once
// The main menu bar, the settings tab's update and video-folder rows, and the bodies of the crash and
// About windows. Everything runs on the GUI thread inside an ImGui frame; what leaves the program (a
// browser tab, the clipboard, closing the main window) goes through `GuiCommands`.

#include "quillhaven/util/version/version.hpp"
#include "quillhaven_config/settings/store.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillhaven::app::frame_windows {
class ProcessLauncher;
}

namespace quillhaven::app::menus {

namespace cfg = quillhaven_config::settings;

// The outside pages the menus and windows link to. The chat-server invite is kept letter-rotated and
// only turned back into an address when its button is clicked.
struct Links {
  std::string new_issue = "https://github.com/quillhaven-app/quillhaven/issues/new";
  std::string discord_invite_rotated = "uggcf://qvfpbeq.tt/dhvyyunira";
  std::string rating_page = "https://krevnumbers.net/personal-rating";
  std::string project_page = "https://github.com/quillhaven-app/quillhaven";
  std::string networking_docs = "https://github.com/quillhaven-app/quillhaven/blob/main/docs/networking.md";
  std::string gui_library_page = "https://github.com/ocornut/imgui";
  std::string app_shell_page = "https://www.glfw.org";
};

// The names of the two libraries that the About window credits.
inline constexpr std::string_view GUI_LIBRARY_NAME = "Dear ImGui";
inline constexpr std::string_view APP_SHELL_NAME = "GLFW";

// Icon-font glyphs of the buttons (private-use code points).
inline constexpr char32_t ICON_CREATE_ISSUE = 0xE5F4;
inline constexpr char32_t ICON_DISCORD = 0xE61A;
inline constexpr char32_t ICON_GITHUB = 0xE576;

// The update entry of this build in the current language, and the version it reports.
std::string update_entry_label();
inline constexpr std::string_view INSTALLED_VERSION = quillhaven::util::version::UPDATE_VERSION;

// What the windows ask of the GUI context.
class GuiCommands {
 public:
  virtual ~GuiCommands() = default;
  // Opens an address in a new browser tab; nothing is reported back.
  virtual void open_url(std::string_view url) = 0;
  virtual void copy_text(std::string_view text) = 0;
  // The main window's close command: the program ends through its exit hook.
  virtual void close_main_window() = 0;
};

// Only http and https addresses are handed to the browser.
bool is_web_address(std::string_view url);

// Where xdg-open is looked for, in order.
inline const std::vector<std::filesystem::path> XDG_OPEN_PATHS = {"/usr/bin/xdg-open", "/bin/xdg-open",
                                                                  "/usr/local/bin/xdg-open"};

// Opens web addresses with the first existing file of `openers` (an argument vector, never a shell);
// copies through ImGui's clipboard (GLFW in the program); closes the window through `close`.
class DesktopGuiCommands final : public GuiCommands {
 public:
  DesktopGuiCommands(std::shared_ptr<frame_windows::ProcessLauncher> launcher, std::function<void()> close,
                     std::vector<std::filesystem::path> openers = XDG_OPEN_PATHS);
  void open_url(std::string_view url) override;
  void copy_text(std::string_view text) override;
  void close_main_window() override;

 private:
  std::shared_ptr<frame_windows::ProcessLauncher> launcher_;
  std::function<void()> close_;
  std::vector<std::filesystem::path> openers_;
};

// Rotates each ASCII letter by 13 places; everything else is kept. Applied twice it gives its input.
std::string unscramble_link(std::string_view text);

// A label with an icon: the glyph, one blank, the text; without the glyph in the current font, the text.
std::string icon_label(char32_t glyph, std::string_view text);

struct MenuBarContext {
  bool& show_about_window;
  cfg::SettingsHandle& settings;
  GuiCommands& gui;
  const Links& links;
  // Opens this build's update notice and starts its check; none where this build has no updater.
  std::function<void()> start_update_check;
  // False in a build without a verifying key: the greyed entry is followed by a line saying so.
  bool self_update_in_build = true;
};

// The bar's content, drawn inside an open menu-bar row: File, the two link buttons, the automatic post menu.
void main_menu_bar(MenuBarContext& context);
// The File menu's entries.
void main_menu_ui(MenuBarContext& context);
// The automatic Discord post menu's entries; `auto_post` and `clan_only` are this frame's copies.
void discord_auto_post_menu(bool auto_post, cfg::SettingsHandle& settings, bool clan_only);

// The settings tab's row with the update entry and the installed version. It follows the File menu's entry:
// greyed out while there is no check to start, and in a build without self-update a line says so.
void update_settings_row(const std::function<void()>& start_update_check, bool self_update_in_build = true);

// Asked on one frame, answered on a later one.
class FolderPicker {
 public:
  virtual ~FolderPicker() = default;
  // Starts in `start_folder` (the folder the row holds now) when it is one, else in the home folder.
  virtual void ask(const std::filesystem::path& start_folder) = 0;
  // The chosen folder once; none while open, after a cancel, or when nothing was asked.
  virtual std::optional<std::string> take_choice() = 0;
};

// The settings tab's row that chooses the folder of automatically rendered videos.
void video_folder_row(std::string& folder, FolderPicker& picker);

// RGB with each channel 0 to 255.
using Rgb = std::array<std::uint8_t, 3>;
// White or near-black RGB(16, 16, 16), whichever contrasts more with `fill`.
Rgb text_color_on(Rgb fill);
inline constexpr Rgb CLEAR_SETTINGS_DARK_THEME{242, 114, 124};
inline constexpr Rgb CLEAR_SETTINGS_LIGHT_THEME{168, 31, 42};

// Replaces the whole settings record by its defaults: one change, the counter raised before the lock.
// Other stored records (tracked players among them) are left alone.
void clear_settings(cfg::SettingsHandle& settings);

struct CrashWindowContext {
  GuiCommands& gui;
  cfg::SettingsHandle& settings;
  const Links& links;
  bool dark_theme = true;
};

// The crash window's content: the message, the read-only log, Copy/GitHub/Discord, and More Options
// with Clear Settings.
void crash_window_ui(const std::string& report, CrashWindowContext& context);

// The About window's content, each item centred.
void about_window_ui(GuiCommands& gui, const Links& links);

}  // namespace quillhaven::app::menus
