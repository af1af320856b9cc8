// The loaded build's fonts reaching the main window: once the sample installation's game data is in, the
// window is asked to change its fonts, and the change fills the GameFont family. A renderer window opened
// afterwards asks for the same change on its first frame.
#include "quillhaven/boot/wiring/app_services.hpp"

#include "../../support/answered_state.hpp"
#include "../../support/fake_gui.hpp"
#include "../../support/headless_imgui.hpp"
#include "krev_core/temp_dir.hpp"
#include "qh_test_paths/paths.hpp"
#include "quillhaven/app/gui_setup/gui_context.hpp"
#include "quillhaven/app/textures/textures.hpp"
#include "quillhaven/data/game_data/loaded_game_data.hpp"
#include "quillhaven/replay/assets/asset_cache.hpp"
#include "quillhaven/replay/session_steps/session_steps.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

namespace {

using namespace quillhaven;
namespace fs = std::filesystem;

TEST(GameFontsOnLoad, TheLoadedBuildsFontsReachTheWindow) {
  quillhaven_i18n::set_current_locale("en");
  krev_core::TempDir install;
  fs::copy(qh_test_paths::sample_dir(), install.path(), fs::copy_options::recursive);
  auto app = std::make_unique<app::shell::App>(qh_test::answered_state());
  auto fake_gui = qh_test::make_fake_gui();
  app->state->gui_context = fake_gui;
  std::vector<app::shell::Window::FontChange> changes;
  app->change_fonts = [&](app::shell::Window::FontChange change) { changes.push_back(std::move(change)); };
  boot::wiring::AppServicesOptions options;
  options.game_dir = install.path();
  auto services = boot::wiring::wire_app_services(*app, std::move(options));

  qh_test::HeadlessImGui gui;
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (changes.empty() && std::chrono::steady_clock::now() < limit) {
    gui.frame([&] { app->draw(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(data::game_data::loaded_game_data(*app->state).has_value());
  ASSERT_FALSE(changes.empty()) << "no font change after the game data loaded";

  // The sample build ships no game font: the system font stands in as the primary one.
  app::gui_setup::GuiContext context;
  context.fonts.definitions = app::gui_setup::default_font_definitions();
  ImFontAtlas atlas;
  changes.front()(context, atlas);
  const auto& family = context.fonts.definitions.families.at(std::string(app::gui_setup::kGameFontFamily));
  ASSERT_FALSE(family.empty());
  EXPECT_EQ(family.front(), "game_font_primary");
  EXPECT_NE(app::gui_setup::family_font(context.fonts, atlas, app::gui_setup::kGameFontFamily), nullptr);

  // A renderer window installs its fonts through the same change on its first frame, and uploads its
  // textures through the program's uploader.
  class NoUploads : public app::textures::TextureUploader {
   public:
    app::textures::Texture upload(std::string_view, const krev_minimap_renderer::RgbaImage&) override {
      ++uploads;
      return nullptr;
    }
    int uploads = 0;
  };
  auto uploader = std::make_shared<NoUploads>();
  app->texture_uploader = uploader;
  const std::size_t before = changes.size();
  const auto replay = install.path() / "replays" / qh_test_paths::sample_replays().at(0).filename();
  ASSERT_TRUE(replay::session_steps::open_replay_renderer(*app->state, *services->session, replay.string(), false, {}));
  const auto opened_limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while ((changes.size() == before || uploader->uploads == 0) && std::chrono::steady_clock::now() < opened_limit) {
    gui.frame([&] { app->draw(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(changes.size(), before + 1);
  EXPECT_GT(uploader->uploads, 0) << "the window's textures were never built";
  app->shutdown();
}

// A playback or an export may hold the asset cache's mutex for as long as it loads a build's icons: the frames
// that take the loaded game data go on without waiting for it, and the fonts reach the window once it is free.
TEST(GameFontsOnLoad, ABusyAssetCacheLeavesTheGuiThreadFreeAndTheFontsFollow) {
  quillhaven_i18n::set_current_locale("en");
  krev_core::TempDir install;
  fs::copy(qh_test_paths::sample_dir(), install.path(), fs::copy_options::recursive);
  auto app = std::make_unique<app::shell::App>(qh_test::answered_state());
  app->state->gui_context = qh_test::make_fake_gui();
  std::vector<app::shell::Window::FontChange> changes;
  app->change_fonts = [&](app::shell::Window::FontChange change) { changes.push_back(std::move(change)); };
  boot::wiring::AppServicesOptions options;
  options.game_dir = install.path();
  auto services = boot::wiring::wire_app_services(*app, std::move(options));
  qh_test::HeadlessImGui gui;
  const auto frames_until = [&](const std::function<bool()>& done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done() && std::chrono::steady_clock::now() < limit) gui.frame([&] { app->draw(); });
    return done();
  };

  std::unique_lock busy(services->renderer_assets->mutex);
  auto loaded = std::async(std::launch::async, [&] {
    return frames_until([&] { return data::game_data::loaded_game_data(*app->state).has_value(); });
  });
  const bool returned = loaded.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  if (!returned) busy.unlock();
  ASSERT_TRUE(returned) << "a frame waited for the asset cache";
  ASSERT_TRUE(loaded.get()) << "the game data did not load";
  gui.frame([&] { app->draw(); });
  EXPECT_TRUE(changes.empty()) << "the fonts cannot be read while the cache is busy";

  busy.unlock();
  EXPECT_TRUE(frames_until([&] { return !changes.empty(); })) << "the fonts never followed";
  EXPECT_EQ(changes.size(), 1U);
  app->shutdown();
}

}  // namespace
