#pragma once
// The settings tab's plain rules, without any drawing: the size text of the game-data cache, the language list, the
// proxy text, and opening a folder in the file manager.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillhaven::app::frame_windows {
class ProcessLauncher;
}

namespace quillhaven::ui::settings::tab {

// "512 B", "2 KiB", "1.50 KiB": units of 1024, two decimals unless the scaled value is whole.
std::string format_cache_size(std::uint64_t bytes);

// The text a typed cache folder is stored as: empty when it is exactly the default folder's text.
std::string cache_dir_to_store(std::string_view typed, const std::optional<std::filesystem::path>& default_dir);

// The proxy field's text as stored: trimmed of white space, none when nothing is left.
std::optional<std::string> proxy_to_store(std::string_view typed);

struct Language {
  std::string_view code;
  std::string_view name;  // the language's own name
};
// The language list in display order.
inline constexpr std::array<Language, 20> kLanguages = {{
    {"en", "English"},
    {"cs", "Čeština"},
    {"de", "Deutsch"},
    {"es", "Español"},
    {"es_mx", "Español (LA)"},
    {"fr", "Français"},
    {"it", "Italiano"},
    {"nl", "Nederlands"},
    {"pl", "Polski"},
    {"pt", "Português"},
    {"pt_br", "Português (Brasil)"},
    {"tr", "Türkçe"},
    {"uk", "Українська"},
    {"ru", "Русский"},
    {"th", "ไทย"},
    {"ko", "한국어"},
    {"ja", "日本語"},
    {"zh", "简体中文"},
    {"zh_sg", "简体中文 (SG)"},
    {"zh_tw", "繁體中文"},
}};

// Where the file manager opener is looked for, in order.
inline const std::vector<std::filesystem::path> FOLDER_OPENER_PATHS = {"/usr/bin/xdg-open", "/bin/xdg-open",
                                                                       "/usr/local/bin/xdg-open"};
// Opens `folder` in the file manager without waiting: the first existing opener gets the folder's absolute
// path as its one argument (never through a shell), and the environment without the GPU loader variables.
// A failure to start is ignored; false when nothing was started.
bool open_in_explorer(const std::filesystem::path& folder, app::frame_windows::ProcessLauncher& launcher,
                      const std::vector<std::filesystem::path>& openers = FOLDER_OPENER_PATHS);

}  // namespace quillhaven::ui::settings::tab
