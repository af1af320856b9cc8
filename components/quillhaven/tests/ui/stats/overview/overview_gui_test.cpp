// The Overview of a small session in a real window (under Xvfb in CTest): the summary line, the achievements
// strip with an icon read from the build's files, and the ship sections, one of them open; written as a PNG
// for a look by eye.
#include "quillhaven/app/gui_setup/images.hpp"
#include "quillhaven/app/shell/screenshot.hpp"
#include "quillhaven/app/shell/window.hpp"
#include "quillhaven/app/textures/gl_textures.hpp"
#include "quillhaven/data/game_data/registry.hpp"
#include "quillhaven/state/tab_state/tab_state.hpp"
#include "quillhaven/ui/stats/overview/overview.hpp"
#include "quillhaven_i18n/translations.hpp"
#include "quillhaven_viewmodel/query_bar/labels.hpp"

#include "../../../support/drawn_text.hpp"
#include "../../../support/files.hpp"
#include "../../../support/screen.hpp"
#include "qh_test_paths/paths.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <map>

namespace {

using namespace quillhaven;
using state::tabs::stats::PerGameStat;

// The other figures follow from the damage by integer division: 84512 gives 28170 spotting damage,
// 2112 raw XP and 1056 base XP. An outcome other than W, L or D leaves the three flags false.
PerGameStat game(std::uint64_t ship, std::string key, char outcome, std::uint64_t damage, std::int64_t frags,
                 std::vector<state::tabs::stats::SerializableAchievement> achievements = {}) {
  PerGameStat g;
  g.ship_id = ship;
  g.sort_key = key;
  // The key serves twice, so it is copied into sort_key first and moved from only here.
  g.game_time = std::move(key);
  g.is_win = outcome == 'W';
  g.is_loss = outcome == 'L';
  g.is_draw = outcome == 'D';
  g.damage = damage;
  g.spotting_damage = damage / 3;
  g.frags = frags;
  g.raw_xp = static_cast<std::int64_t>(damage / 40);
  g.base_xp = g.raw_xp / 2;
  g.achievements = std::move(achievements);
  return g;
}

// A 48 x 48 red disc on a dark tile, encoded as PNG.
std::vector<std::uint8_t> icon_png() {
  app::shell::Screenshot picture{48, 48, std::vector<std::uint8_t>(48 * 48 * 4)};
  for (int y = 0; y < 48; ++y) {
    for (int x = 0; x < 48; ++x) {
      // Squared distances to the centre at (24, 24) against the squared radius, which needs no
      // square root.
      const bool inside = (x - 24) * (x - 24) + (y - 24) * (y - 24) < 18 * 18;
      // Rows of 48 pixels with 4 bytes each, red, green, blue and alpha: pixel (1, 2) starts at
      // byte (2 * 48 + 1) * 4 = 388.
      std::uint8_t* p = &picture.rgba[static_cast<std::size_t>(y * 48 + x) * 4];
      p[0] = inside ? 210 : 40;
      p[1] = inside ? 40 : 40;
      p[2] = inside ? 50 : 60;
      p[3] = 255;
    }
  }
  // save_png writes to a path, so the bytes take a detour through a temporary file that is read
  // back and removed.
  const auto file = std::filesystem::temp_directory_path() / "quillhaven-overview-icon.png";
  std::string error;
  EXPECT_TRUE(app::shell::save_png(picture, file, error)) << error;
  const std::string bytes = qh_test::read_file(file);
  std::filesystem::remove(file);
  return {bytes.begin(), bytes.end()};
}

// Draws four games of two ships, opens one ship's section with a simulated click and checks the
// drawn texts as well as the picture. The order matters: state and ports are complete before the
// first frame, and the header must have been drawn before its position can be looked up.
TEST(OverviewOnScreen, SummaryStripAndSections) {
  quillhaven_i18n::set_current_locale("en");
  app::shell::WindowOptions options;
  options.width = 900;
  options.height = 560;
  auto opened = app::shell::Window::open(options);
  ASSERT_TRUE(opened) << opened.error();
  // `opened` owns the window and must stay alive as long as this reference is used.
  auto& window = **opened;

  auto state = state::tab_state::TabState::create([] { return std::make_shared<state::tab_state::HullforgeClient>(); });
  // A build whose files hold one achievement icon; it has no game parameters, so ships show their ids.
  auto fs = std::make_shared<dovuzeruro::data::MemoryFs>(std::map<std::string, std::vector<std::uint8_t>>{
      {"gui/achievements/icon_achievement_FIRST_BLOOD.png", icon_png()}});
  state->krev_data = std::make_shared<data::game_data::GameDataRegistry>("/nonexistent", "en", "");
  state->current_build = 1234;
  state->krev_data->set_current(1234, std::make_shared<data::game_data::SharedBuild>(
                                          data::game_data::BuildData(1234, dovuzeruro::data::VirtualPath(fs))));
  // Ship 3750 played last, so its section comes first and ship 4181's second. KRAKEN has no file
  // in this build, so the strip also holds an achievement without an icon.
  state->records->value().session_stats.games = {
      game(4181, "2025-03-14 19:02:11", 'W', 84512, 2,
           {{1, "First Blood", "Destroy the first enemy", "FIRST_BLOOD", 1}}),
      game(4181, "2025-03-14 19:30:40", 'L', 31000, 0),
      game(3750, "2025-03-15 20:14:07", 'W', 123456, 3,
           {{1, "First Blood", "Destroy the first enemy", "FIRST_BLOOD", 1}, {2, "Kraken", "Sink five", "KRAKEN", 1}}),
      game(3750, "2025-03-15 20:40:00", 'D', 5000, 0),
  };

  app::textures::GlTextureUploader uploader;
  app::gui_setup::ImageLoaders loaders;
  app::gui_setup::install_image_loaders(loaders);
  // Declared after the window, the uploader and the loaders, so the textures are destroyed before
  // them.
  std::map<std::string, app::textures::Texture> textures;
  ui::stats::overview::OverviewPorts ports;
  // Decodes and uploads an icon at its first request and hands out the kept texture after that,
  // keyed by the path in the build. If decoding fails the entry stays empty, the caller gets no
  // texture, and the next request tries again.
  ports.textures = [&](const data::game_data::IconFile& icon) -> std::optional<ImTextureID> {
    auto& texture = textures[icon.path];
    if (!texture) {
      if (auto image = loaders.load_bytes(icon.bytes, 64))
        texture = app::textures::upload_checked(uploader, icon.path, *image);
    }
    if (!texture) return std::nullopt;
    return texture->id();
  };
  ports.icons = std::make_shared<ui::stats::overview::AchievementIconCache>();

  std::optional<ImVec2> header;
  const auto draw = [&] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(900, 560));
    ImGui::Begin("overview", nullptr, ImGuiWindowFlags_NoDecoration);
    ui::stats::overview::overview_body(*state, ports);
    ImGui::End();
  };
  // The pointer of the next frames, in place of the window system's: at the second section's header, pressed
  // in one frame, so that section opens.
  std::optional<ImVec2> pointer;
  bool pressed = false;
  window.set_frame_hooks(
      [&] {
        // Leaves the mouse alone until a position is set, so the first frames run with the
        // window's own input.
        if (!pointer) return;
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = *pointer;
        io.MouseDown[0] = pressed;
      },
      nullptr);
  app::shell::Screenshot shot;
  for (int i = 0; i < 3; ++i) window.frame(draw);
  // One win and one loss of ship 4181 make 50%, written as a whole number in section headers. The
  // position comes from what the frames above drew.
  header = qh_test::drawn_text_centre("[4181] 1W/1L (50%)");
  ASSERT_TRUE(header);
  pointer = ImVec2(header->x, header->y);
  // Hover, press and release take a frame apiece: ImGui compares the button with its state in the
  // previous frame, so a press and release between two frames would go unseen.
  window.frame(draw);
  pressed = true;
  window.frame(draw);
  pressed = false;
  window.frame(draw);
  pointer = ImVec2(880, 540);  // away, so no hover hides a part of the picture
  window.frame(draw);
  window.frame(draw, &shot);
  // "Average" is a column heading of the table, which a closed section does not draw.
  EXPECT_TRUE(qh_test::drawn_text_start("Average")) << "the clicked section is open";
  ASSERT_TRUE(header);
  // The callback enters a path at its first request, so this shows that the strip asked for the
  // icon.
  EXPECT_TRUE(textures.contains("gui/achievements/icon_achievement_FIRST_BLOOD.png"));
  EXPECT_GT(qh_test::distinct_colours(shot), 8u) << "the picture looks blank";
  std::string error;
  EXPECT_TRUE(app::shell::save_png(shot, qh_test_paths::binary_dir() / "quillhaven-ui-stats-overview.png", error))
      << error;
}

// The sample installation's build: its ships are named from its catalogue and the achievement its replays earn
// (FIRST_BLOOD) brings its icon from the build's archives.
TEST(OverviewOnScreen, SampleBuildNamesShipsAndShowsItsAchievementIcon) {
  quillhaven_i18n::set_current_locale("en");
  app::shell::WindowOptions options;
  options.width = 700;
  options.height = 300;
  auto opened = app::shell::Window::open(options);
  ASSERT_TRUE(opened) << opened.error();
  auto& window = **opened;

  // The same number goes to the loader, the state and the registry, and the name lookup at the end
  // asks the registry for it again.
  constexpr std::uint32_t kSampleBuild = 8123456;
  auto loaded = data::game_data::from_live_install(qh_test_paths::sample_dir(), kSampleBuild, "en",
                                                   std::make_shared<const std::string>("null"), std::nullopt);
  // Tells a sample that does not load apart from an overview that draws wrongly. The build is
  // moved out of `loaded` further down, so its contents must not be used after that.
  ASSERT_TRUE(loaded) << loaded.error().to_string();
  auto state = state::tab_state::TabState::create([] { return std::make_shared<state::tab_state::HullforgeClient>(); });
  state->krev_data = std::make_shared<data::game_data::GameDataRegistry>(qh_test_paths::sample_dir(), "en", "");
  state->current_build = kSampleBuild;
  state->krev_data->set_current(kSampleBuild, std::make_shared<data::game_data::SharedBuild>(std::move(*loaded)));
  constexpr std::uint64_t kShip = 4'180'000'001;
  // One game with one achievement, which is why exactly one texture is expected below.
  state->records->value().session_stats.games = {
      game(kShip, "2025-03-14 19:02:11", 'W', 84512, 2, {{1, "First Blood", "", "FIRST_BLOOD", 1}})};

  app::textures::GlTextureUploader uploader;
  app::gui_setup::ImageLoaders loaders;
  app::gui_setup::install_image_loaders(loaders);
  std::map<std::string, app::textures::Texture> textures;
  ui::stats::overview::OverviewPorts ports;
  ports.textures = [&](const data::game_data::IconFile& icon) -> std::optional<ImTextureID> {
    auto& texture = textures[icon.path];
    if (!texture) {
      if (auto image = loaders.load_bytes(icon.bytes, 64)) {
        texture = app::textures::upload_checked(uploader, icon.path, *image);
      }
    }
    if (!texture) return std::nullopt;
    return texture->id();
  };
  ports.icons = std::make_shared<ui::stats::overview::AchievementIconCache>();
  const auto draw = [&] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(700, 300));
    ImGui::Begin("overview", nullptr, ImGuiWindowFlags_NoDecoration);
    ui::stats::overview::overview_body(*state, ports);
    ImGui::End();
  };
  app::shell::Screenshot shot;
  for (int i = 0; i < 3; ++i) window.frame(draw, i == 2 ? &shot : nullptr);
  // An ASSERT, because begin() of an empty map must not be dereferenced in the next checks.
  ASSERT_EQ(textures.size(), 1u);
  EXPECT_EQ(textures.begin()->first, "gui/achievements/icon_achievement_FIRST_BLOOD.png");
  // The entry exists even when decoding failed; its truth value shows that there is a texture
  // behind it.
  EXPECT_TRUE(textures.begin()->second) << "the sample's icon decodes";
  // The expected name is looked up in the loaded build instead of being written here, so the check
  // follows the sample's catalogue.
  const auto name = quillhaven_viewmodel::query_bar::ship_display_for_param(
      kShip, state->krev_data->cached_build(kSampleBuild).value()->data.game_metadata.get());
  ASSERT_TRUE(name) << "the sample names its ships";
  EXPECT_TRUE(qh_test::drawn_text_start(*name + " 1W/0L (100%)"));
  std::string error;
  EXPECT_TRUE(
      app::shell::save_png(shot, qh_test_paths::binary_dir() / "quillhaven-ui-stats-overview-sample.png", error))
      << error;
}

}  // namespace
