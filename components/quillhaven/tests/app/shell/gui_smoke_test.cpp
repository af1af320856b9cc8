#include "../../support/run_program.hpp"
#include "quillhaven/app/shell/app.hpp"
#include "quillhaven/app/shell/screenshot.hpp"
#include "quillhaven/app/shell/window.hpp"
#include "quillhaven_i18n/translations.hpp"

#include "krev_core/temp_dir.hpp"
#include "krev_core/utf8.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include "../../support/screen.hpp"
#include "../../support/service_addresses.hpp"
#include "qh_test_paths/paths.hpp"

extern const krev_core::EmbeddedFile builtin_catalogues[];
extern const std::size_t builtin_catalogues_count;

namespace {

using namespace quillhaven;
using namespace quillhaven::app::shell;
namespace fs = std::filesystem;

// An override catalogue beside this test binary, where the program looks for its translations.
class TranslationsFolder : public testing::Environment {
 public:
  static fs::path folder() { return fs::read_symlink("/proc/self/exe").parent_path() / "translations"; }
  void SetUp() override {
    fs::create_directories(folder());
    std::ofstream(folder() / "eo.toml") << "[ui.tabs]\nreplay_parser = \"Ripetaj dosieroj kaj iliaj detaloj\"\n";
  }
  void TearDown() override { fs::remove_all(folder()); }
};
[[maybe_unused]] testing::Environment* const translations = testing::AddGlobalTestEnvironment(new TranslationsFolder);

WindowOptions small_window() {
  WindowOptions options;
  options.width = 800;
  options.height = 600;
  return options;
}

Screenshot draw_frames(Window& window, App& app, int frames) {
  Screenshot shot;
  for (int i = 0; i < frames; ++i) window.frame([&] { app.draw(); }, i == frames - 1 ? &shot : nullptr);
  return shot;
}

// Opens the real window (under Xvfb in CTest), draws a few frames of the shell and checks the picture.
TEST(GuiSmoke, ShellRendersAndScreenshotIsNotBlank) {
  auto window = Window::open(small_window());
  ASSERT_TRUE(window) << window.error();
  App app;
  const Screenshot shot = draw_frames(**window, app, 5);
  ASSERT_EQ(shot.width, 800);
  ASSERT_EQ(shot.height, 600);

  std::set<std::uint32_t> colours;
  std::size_t differing = 0;
  const auto* px = shot.rgba.data();
  const std::uint32_t first = px[0] | px[1] << 8 | px[2] << 16;
  for (std::size_t i = 0; i < shot.rgba.size(); i += 4) {
    const std::uint32_t c = px[i] | px[i + 1] << 8 | px[i + 2] << 16;
    colours.insert(c);
    differing += c != first;
  }
  EXPECT_GT(colours.size(), 4u) << "the frame is a flat colour";
  EXPECT_GT(differing, shot.rgba.size() / 4 / 1000) << "almost nothing was drawn";

  // Kept for a person to look at, so in the build tree (the developer's own folder) and not a shared one.
  const auto out = qh_test_paths::binary_dir() / "quillhaven-gui-smoke.png";
  std::string error;
  ASSERT_TRUE(save_png(shot, out, error)) << error;
  EXPECT_GT(fs::file_size(out), 1000u);
}

// What the save task stores for the main window is what opening it with that geometry gives back.
TEST(GuiSmoke, WindowReportsTheGeometryItWasOpenedWith) {
  WindowOptions options = small_window();
  options.position = std::pair{40, 60};
  auto window = Window::open(options);
  ASSERT_TRUE(window) << window.error();
  App app;
  (void)draw_frames(**window, app, 2);
  const auto geometry = (*window)->geometry();
  EXPECT_EQ(geometry.inner_size, (std::array{800.0F, 600.0F}));
  EXPECT_FALSE(geometry.fullscreen);
  EXPECT_FALSE(geometry.maximized);
  ASSERT_TRUE(geometry.outer_position.has_value());
}

// The program's window with what the application object wires in: the first-run consent window, an
// error, the command palette over them and a replay load running in the status panel.
TEST(GuiSmoke, WiredWindowsPaletteAndStatusPanel) {
  auto window = Window::open(small_window());
  ASSERT_TRUE(window) << window.error();
  quillhaven_i18n::set_current_locale("en");
  App app;
  app.state->gui_context = (*window)->gui_handle();
  auto [sender, receiver] = util::ui_channel::ui_channel<state::task::BackgroundTaskOutcome>();
  app.state->background_tasks.push_back({{state::task::BackgroundTaskKind::LoadingReplay{}}, std::move(receiver)});
  app.info.error_message = "Failed to read replay: unexpected end of file";
  app.info.show_error_window = true;
  state::palette::open_palette(app.state->palette);
  app.state->palette.widget.query = "theme";
  const Screenshot shot = draw_frames(**window, app, 5);
  EXPECT_EQ(app.last_seen_task_count, 1u);
  EXPECT_GT(app.status_panel_height, 0.0F);
  EXPECT_TRUE(app.consent.show_build_consent);
  EXPECT_GT(qh_test::distinct_colours(shot), 8u);
  std::string error;
  ASSERT_TRUE(save_png(shot, qh_test_paths::binary_dir() / "quillhaven-app-wired.png", error)) << error;
}

// Rows of the tab bar that differ between two frames.
int differing_tab_rows(const Screenshot& a, const Screenshot& b) {
  int rows = 0;
  for (int y = 0; y < 60 && y < a.height; ++y) {
    const auto row = static_cast<std::size_t>(a.width) * 4;
    rows += !std::equal(a.rgba.begin() + static_cast<std::ptrdiff_t>(row * static_cast<std::size_t>(y)),
                        a.rgba.begin() + static_cast<std::ptrdiff_t>(row * static_cast<std::size_t>(y + 1)),
                        b.rgba.begin() + static_cast<std::ptrdiff_t>(row * static_cast<std::size_t>(y)));
  }
  return rows;
}

TEST(GuiSmoke, SwitchingTheLanguageChangesTheTextsDrawn) {
  auto window = Window::open(small_window());
  ASSERT_TRUE(window) << window.error();
  App app;
  quillhaven_i18n::set_current_locale("en");
  const Screenshot english = draw_frames(**window, app, 3);
  quillhaven_i18n::set_current_locale("eo");
  EXPECT_EQ(quillhaven_i18n::text("ui.tabs.replay_parser"), "Ripetaj dosieroj kaj iliaj detaloj");
  EXPECT_EQ(quillhaven_i18n::text("ui.tabs.settings"), "Settings") << "the rest falls back to English";
  const Screenshot esperanto = draw_frames(**window, app, 3);
  quillhaven_i18n::set_current_locale("en");
  const Screenshot english_again = draw_frames(**window, app, 3);
  EXPECT_GT(differing_tab_rows(english, esperanto), 5);
  EXPECT_EQ(differing_tab_rows(english, english_again), 0);
}

// The code points of UTF-8 text (the catalogues are valid UTF-8; the catalogue check ensures it).
std::u32string code_points(std::string_view text) {
  std::u32string out;
  for (std::size_t i = 0; i < text.size();) {
    const krev_core::Utf8Unit unit = krev_core::decode_utf8(text, i);
    out.push_back(unit.code_point);
    i += unit.length;
  }
  return out;
}

// Every character of every built-in catalogue has a real glyph in the interface font, not the
// fallback box: the installed fonts cover the scripts and the atlas ranges hold what is used.
TEST(GuiFonts, AtlasHoldsAGlyphForEveryCatalogueCharacter) {
  auto window = Window::open(small_window());
  ASSERT_TRUE(window) << window.error();
  const ImFont* font = ImGui::GetIO().Fonts->Fonts[0];
  ASSERT_NE(font, nullptr);
  EXPECT_NE(font->FindGlyphNoFallback(u'Ж'), nullptr) << "the built-in font, which has no Cyrillic, is in use";
  ASSERT_GE(builtin_catalogues_count, 1u);
  for (std::size_t i = 0; i < builtin_catalogues_count; ++i) {
    const auto& file = builtin_catalogues[i];
    auto catalogue = quillhaven_i18n::parse_catalogue(file.bytes);
    ASSERT_TRUE(catalogue) << file.name;
    std::set<char32_t> missing;
    for (const auto& [key, text] : *catalogue) {
      for (char32_t c : code_points(text)) {
        if (c < 0x20) continue;  // line breaks and tabs are layout, not glyphs
        if (c > IM_UNICODE_CODEPOINT_MAX || font->FindGlyphNoFallback(static_cast<ImWchar>(c)) == nullptr) {
          missing.insert(c);
        }
      }
    }
    std::string list;
    for (char32_t c : missing) {
      char hex[16];
      std::snprintf(hex, sizeof hex, " U+%04X", static_cast<unsigned>(c));
      list += hex;
    }
    EXPECT_TRUE(missing.empty()) << file.name << " has characters without a glyph:" << list;
  }
}

// Pictures of the window in the scripts that need the merged fonts, for a look by eye; each must
// differ from the English one where the tab titles are.
TEST(GuiFonts, ScreenshotsInJapaneseThaiAndRussian) {
  auto window = Window::open(small_window());
  ASSERT_TRUE(window) << window.error();
  App app;
  quillhaven_i18n::set_current_locale("en");
  const Screenshot english = draw_frames(**window, app, 3);
  const fs::path folder = fs::read_symlink("/proc/self/exe").parent_path();
  for (const char* code : {"ja", "th", "ru"}) {
    if (!quillhaven_i18n::translation_backend().has_locale(code)) continue;  // catalogue not written yet
    quillhaven_i18n::set_current_locale(code);
    const Screenshot shot = draw_frames(**window, app, 3);
    EXPECT_GT(differing_tab_rows(english, shot), 5) << code;
    std::string error;
    EXPECT_TRUE(save_png(shot, folder / ("quillhaven-window-" + std::string(code) + ".png"), error)) << error;
  }
  quillhaven_i18n::set_current_locale("en");
}

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The real program under this Xvfb display: its window appears with the title, the start-up marker
// goes once the second frame begins, and a terminate request ends it normally.
TEST(GuiSmoke, ProgramStartsShowsItsTitleAndClearsTheMarker) {
  krev_core::TempDir temp;
  const fs::path& root = temp.path();
  const auto data = root / "Quillhaven" / "data";
  qh_test::point_services_at(data / "quillhaven.db");
  const std::map<std::string, std::string> env = {
      {"APPDATA", root.string()},
      {"DISPLAY", std::getenv("DISPLAY")},
      {"XAUTHORITY", std::getenv("XAUTHORITY") ? std::getenv("XAUTHORITY") : ""},
      {"PATH", "/usr/bin:/bin"},
      {"ASAN_OPTIONS", "detect_leaks=0"}};
  auto has_window = [&] {
    auto tree = qh_test::run_program("/usr/bin/xwininfo", {"-root", "-tree"}, env);
    return tree.out.find("\"Quillhaven Q_R_V v1.0.6 +radar (base v1.0.2)\"") != std::string::npos;
  };
  auto start_and_close = [&](std::string& fingerprint) {
    qh_test::Program program((qh_test_paths::binary_dir() / "components/quillhaven/quillhaven").string(), {}, env);
    EXPECT_TRUE(qh_test::eventually(has_window)) << "no window with the program's title";
    EXPECT_TRUE(qh_test::eventually([&] {
      return fs::exists(data / "render_mode.txt") && !fs::exists(data / "render_boot.marker");
    })) << "the marker stays after the second frame";
    program.signal(SIGTERM);
    auto result = program.wait();
    EXPECT_EQ(result.exit_code, 0) << result.err;
    const std::string record = read(data / "render_mode.txt");
    fingerprint = record.substr(record.find('\n') + 1);
    return record.substr(0, record.find('\n'));
  };
  std::string fingerprint;
  start_and_close(fingerprint);
  EXPECT_TRUE(fingerprint.starts_with("1.0.2 ")) << fingerprint;

  // A start that died before its second frame left this behind: the next one goes a rung down.
  std::ofstream(data / "render_mode.txt") << "unpinned-hardened\n" << fingerprint;
  std::ofstream(data / "render_boot.marker") << "unpinned-hardened";
  EXPECT_EQ(start_and_close(fingerprint), "unpinned");
  EXPECT_FALSE(fs::exists(data / "render_boot.marker"));
}

}  // namespace
