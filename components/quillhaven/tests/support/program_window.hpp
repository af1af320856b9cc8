#pragma once
// The whole program in a real window (under Xvfb in CTest) on a copy of the sample installation with its
// replay index: the set-up of the acceptance tests whose PNGs a person looks at.

#include "answered_state.hpp"
#include "krev_core/temp_dir.hpp"
#include "qh_test_paths/paths.hpp"
#include "quillhaven/app/gui_setup/gui_context.hpp"
#include "quillhaven/app/shell/app.hpp"
#include "quillhaven/app/shell/screenshot.hpp"
#include "quillhaven/app/shell/window.hpp"
#include "quillhaven/app/textures/gl_textures.hpp"
#include "quillhaven/boot/wiring/app_services.hpp"
#include "quillhaven/data/game_data/loaded_game_data.hpp"
#include "quillhaven_config/db/database.hpp"
#include "quillhaven_config/tables/blocking.hpp"
#include "quillhaven_i18n/translations.hpp"
#include "screen.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace qh_test {

class ProgramWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    quillhaven::app::shell::WindowOptions options;
    options.width = 1500;
    options.height = 900;
    auto opened = quillhaven::app::shell::Window::open(options);
    ASSERT_TRUE(opened) << opened.error();
    screen = std::move(*opened);
    quillhaven_i18n::set_current_locale("en");
    std::filesystem::copy(qh_test_paths::sample_dir(), install.path(), std::filesystem::copy_options::recursive);

    auto state = answered_state();
    adjust_settings(state->settings->value().settings);
    // The listing's scan and the row summaries read the replay index.
    auto pool = quillhaven_config::db::open_database_and_migrate(install.path() / "quillhaven.db");
    ASSERT_TRUE(pool);
    state->db_pool = *pool;
    state->runtime = quillhaven_config::tables::Runtime::multi_thread(2);
    app = std::make_unique<quillhaven::app::shell::App>(std::move(state));
    app->state->gui_context = screen->gui_handle();
    app->gui_options = &screen->gui_context().options;
    // As the program's own window loop sets them.
    app->change_fonts = [s = screen.get()](quillhaven::app::shell::Window::FontChange change) {
      s->change_fonts(std::move(change));
    };
    uploader = std::make_shared<quillhaven::app::textures::GlTextureUploader>();
    app->texture_uploader = uploader;
    quillhaven::boot::wiring::AppServicesOptions wiring;
    wiring.game_dir = install.path();
    services = quillhaven::boot::wiring::wire_app_services(*app, std::move(wiring));
  }

  void TearDown() override {
    services.reset();
    app.reset();
  }

  // Settings of the program under test, before its services start the game-data load.
  virtual void adjust_settings(quillhaven_config::settings::AppSettings& settings) { (void)settings; }

  // Draws `frames` frames; the picture of the last one.
  quillhaven::app::shell::Screenshot draw(int frames) {
    quillhaven::app::shell::Screenshot shot;
    for (int i = 0; i < frames; ++i) {
      screen->frame([&] { app->draw(); }, i == frames - 1 ? &shot : nullptr);
      uploader->release_unused();
    }
    return shot;
  }

  // Draws frames until `done`, for at most a minute.
  bool until(const std::function<bool()>& done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done() && std::chrono::steady_clock::now() < limit) {
      (void)draw(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
  }

  static void save(const quillhaven::app::shell::Screenshot& shot, const char* name) {
    EXPECT_GT(distinct_colours(shot), 8U) << name << " looks blank";
    std::string error;
    EXPECT_TRUE(quillhaven::app::shell::save_png(shot, qh_test_paths::binary_dir() / name, error)) << error;
  }

  bool game_data_loaded() const { return quillhaven::data::game_data::loaded_game_data(*app->state).has_value(); }

  std::filesystem::path sample_replay(std::size_t index) const {
    return install.path() / "replays" / qh_test_paths::sample_replays().at(index).filename();
  }

  std::unique_ptr<quillhaven::app::shell::Window> screen;
  std::shared_ptr<quillhaven::app::textures::GlTextureUploader> uploader;
  krev_core::TempDir install;
  std::unique_ptr<quillhaven::app::shell::App> app;
  std::shared_ptr<quillhaven::boot::wiring::AppServices> services;
};

}  // namespace qh_test
