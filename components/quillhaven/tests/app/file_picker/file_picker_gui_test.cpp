// The picker in a real window (under Xvfb in CTest), written as a PNG for a look by eye.
#include "krev_core/temp_dir.hpp"
#include "quillhaven/app/file_picker/file_picker.hpp"
#include "quillhaven/app/shell/screenshot.hpp"
#include "quillhaven/app/shell/window.hpp"
#include "quillhaven_i18n/translations.hpp"

#include "../../support/screen.hpp"
#include "qh_test_paths/paths.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <fstream>
#include <set>

namespace {

using namespace quillhaven;
namespace fs = std::filesystem;

TEST(FilePickerOnScreen, SaveModeWithFoldersFilesAndALink) {
  quillhaven_i18n::set_current_locale("en");
  krev_core::TempDir dir;
  // Folders, replays, a file without the replay extension and a link give the picture different
  // kinds of entries to show.
  for (const char* folder : {"2026-12-01 ranked", "clan battles", "training"})
    fs::create_directory(dir.path() / folder);
  for (const char* file :
       {"20261217_221503_Dunkerque_Islands.krevreplay", "20261216_193012_Bismarck_Strait.krevreplay", "readme.txt"}) {
    std::ofstream(dir.path() / file) << "x";
  }
  // The link points to a folder that exists by now, so it is not a broken one.
  fs::create_directory_symlink(dir.path() / "training", dir.path() / "latest");

  app::shell::WindowOptions options;
  options.width = 900;
  options.height = 600;
  auto opened = app::shell::Window::open(options);
  ASSERT_TRUE(opened) << opened.error();
  auto window = std::move(*opened);

  app::file_picker::PickerHost host;
  // The callback is empty because nothing is confirmed: the picker must still be open after the
  // last frame.
  host.ask({app::file_picker::PickMode::SaveFile,
            "Export Battle Video",
            "Krev Replays",
            {"krevreplay"},
            "Dunkerque vs Bismarck",
            dir.path()},
           [](const fs::path&) {});
  // Comes after ask(), since the selection belongs to the picker which that call opened.
  host.model()->select(4);
  app::shell::Screenshot shot;
  // ImGui may need a frame or two to settle its layout, so the fourth one is captured.
  for (int i = 0; i < 4; ++i) window->frame([&] { host.draw(); }, i == 3 ? &shot : nullptr);
  EXPECT_TRUE(host.is_open());
  EXPECT_GT(qh_test::distinct_colours(shot), 8u) << "the picker looks blank";
  std::string error;
  // Saved in the build folder and not beside the sample files, whose folder is temporary.
  EXPECT_TRUE(app::shell::save_png(shot, qh_test_paths::binary_dir() / "quillhaven-app-file-picker.png", error))
      << error;
}

}  // namespace
