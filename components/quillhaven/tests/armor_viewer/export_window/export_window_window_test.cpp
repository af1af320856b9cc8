// The armor viewer's thickness legend and model export window in the whole program, in a real window on the
// sample installation: the legend beside a loaded ship, an export request opening the dialog with the ship's
// choices and size estimate, and an export that asks the program's own picker for its file and writes a GLB.
// Writes PNGs.
#include "dovuzeruro/game_params/types.hpp"
#include "quillhaven/app/file_picker/file_picker.hpp"
#include "quillhaven/armor_viewer/export_window/export_window.hpp"
#include "quillhaven/armor_viewer/pane_view.hpp"
#include "quillhaven/armor_viewer/ship_tree.hpp"
#include "quillhaven/armor_viewer/tab/armor_tab.hpp"
#include "quillhaven/ui/inspector/report_texts/neighbours.hpp"

#include "../../support/armor_window.hpp"
#include "qh_test_gltf/validator.hpp"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <optional>
#include <set>

namespace {

namespace av = quillhaven::armor_common::armor_viewer_state;
namespace aw = quillhaven::armor_viewer;
using quillhaven::state::tab_state::Toast;

class ExportWindowInProgram : public qh_test::ArmorWindow {
 protected:
  // A click on the first place (or with `last`, the last) the screen shows `text`; then the window system has
  // the pointer again.
  bool click_text(std::string_view text, Button button = Button::Left, bool last = false) {
    (void)draw(1);
    std::size_t skip = 0;
    while (last && qh_test::drawn_text_centre(text, skip + 1)) ++skip;
    if (!ArmorWindow::click_text(text, skip, button)) return false;
    point(std::nullopt);
    return true;
  }
};

TEST_F(ExportWindowInProgram, ShowsTheLegendAndExportsTheShipThroughThePicker) {
  // The tab as the program installs it, kept here so that the test can reach its ports.
  auto tab = quillhaven::armor_viewer::tab::install_armor_viewer_tab(*app);
  aw::install_armor_pane_views(*tab, *app);
  ASSERT_NO_FATAL_FAILURE(open_armor_viewer());
  auto& viewer = armor_viewer();
  const auto assets = ship_assets();
  // The first ship with a model, with the labels the ship list shows on the way to it.
  std::string key;
  std::string name;
  std::string nation_label;
  std::string class_label;
  std::string ship_label;
  static constexpr const char* kClasses[] = {"Destroyer",        "Cruiser",   "Battleship",
                                             "Aircraft Carrier", "Submarine", "Auxiliary"};
  for (const auto& nation : viewer.ship_catalog->nations) {
    for (const auto& group : nation.classes) {
      for (const auto& ship : group.ships) {
        const auto vehicle = quillhaven::armor_common::ship_loading::vehicle_by_index(*assets, ship.identifier);
        if (key.empty() && vehicle && vehicle->model_path) {
          key = ship.identifier;
          name = ship.display_name;
          nation_label =
              quillhaven::ui::inspector::report_texts::translate_ids_key(assets->provider.get(), nation.nation);
          class_label = kClasses[static_cast<int>(group.ship_class)];
          ship_label = std::string(aw::tier_numeral(ship.tier)) + " " + ship.display_name;
        }
      }
    }
  }
  ASSERT_FALSE(key.empty());

  // "Export Ship Model" in a ship's menu in the ship list opens the dialog, which loads the ship in the
  // background and then shows its choices with the size of the file they make, once measured.
  play_pointer();
  ASSERT_TRUE(click_text(nation_label)) << nation_label;
  ASSERT_TRUE(click_text(class_label)) << class_label;
  ASSERT_TRUE(click_text(ship_label, Button::Right)) << ship_label;
  ASSERT_TRUE(click_text("Export Ship Model"));
  ASSERT_TRUE(viewer.export_dialog);
  EXPECT_EQ(viewer.export_dialog->param_index, key);
  EXPECT_EQ(viewer.export_dialog->ship_name, name);
  EXPECT_FALSE(viewer.export_dialog->choices.hull) << "the ship list names no upgrade";
  // The size measured for the dialog's current choice, once there is one.
  const auto measured_now = [&](std::size_t camos) -> const av::MeasuredSize* {
    if (!viewer.export_dialog) return nullptr;
    for (const auto& [choice, size] : viewer.export_dialog->measured) {
      if (choice.camos == viewer.export_dialog->choices.camos && choice.camos.size() == camos && size) return &size;
    }
    return nullptr;
  };
  ASSERT_TRUE(until([&] {
    return viewer.export_dialog && std::holds_alternative<av::LoadedExportShip>(viewer.export_dialog->load) &&
           measured_now(viewer.export_dialog->choices.camos.size()) != nullptr;
  })) << "the ship loads and its export is measured";
  const auto& loaded = std::get<av::LoadedExportShip>(viewer.export_dialog->load);
  const auto opened = draw(3);
  EXPECT_FALSE(qh_test::drawn_text_centre("This feature is not available in this build yet."));
  EXPECT_TRUE(qh_test::drawn_text_centre("Contents"));
  EXPECT_TRUE(qh_test::drawn_text_centre("Mesh and armor"));
  EXPECT_TRUE(qh_test::drawn_text_centre("Texture resolution"));
  EXPECT_EQ(qh_test::drawn_text_centre("Mesh detail").has_value(), loaded.lod_count > 1);
  EXPECT_EQ(qh_test::drawn_text_centre("Hull").has_value(), !viewer.export_dialog->upgrade_options.empty());
  EXPECT_EQ(qh_test::drawn_text_centre("Camouflages").has_value(), !loaded.camos.empty());
  const auto& size = **measured_now(viewer.export_dialog->choices.camos.size());
  const std::string estimate = "Estimated file size: " + quillhaven::armor_common::model_export::format_size(
                                                             size.geometry_bytes + size.texture_bytes);
  EXPECT_TRUE(qh_test::drawn_text_centre(estimate)) << estimate;
  save(opened, "armor_export_dialog.png");

  // Two schemes chosen: their export is measured in turn, and its size shows.
  std::vector<const av::CamoEntry*> ungrouped;
  const av::CamoEntry* other = nullptr;
  for (const auto& entry : loaded.camos) {
    if (entry.group == 0) ungrouped.push_back(&entry);
    if (entry.group == 3 && other == nullptr) other = &entry;
  }
  if (!ungrouped.empty() && other != nullptr) {
    const auto tick = [&](const std::string& label) {
      (void)draw(1);
      const auto start = qh_test::drawn_text_start(label);
      if (!start) return false;
      const ImVec2 first = start->first->VtxBuffer[start->second].pos;
      const ImVec2 box(first.x - ImGui::GetStyle().ItemSpacing.x - ImGui::GetFrameHeight() / 2 - 1,
                       first.y + ImGui::GetFontSize() / 2);
      click(box);
      point(std::nullopt);
      return true;
    };
    ASSERT_TRUE(click_text("Other camos"));
    (void)draw(2);
    ASSERT_TRUE(tick(ungrouped.front()->display_name)) << ungrouped.front()->display_name;
    ASSERT_TRUE(tick(other->display_name)) << other->display_name;
    EXPECT_EQ(viewer.export_dialog->choices.camos, (std::set{ungrouped.front()->id, other->id}));
    ASSERT_TRUE(until([&] { return measured_now(2) != nullptr; })) << "the choice is measured";
    const auto& both = **measured_now(2);
    const auto camos = draw(3);
    EXPECT_TRUE(qh_test::drawn_text_centre(
        "Estimated file size: " +
        quillhaven::armor_common::model_export::format_size(both.geometry_bytes + both.texture_bytes)));
    save(camos, "armor_export_dialog_camos.png");
  }
  ASSERT_TRUE(click_text("Cancel"));
  EXPECT_FALSE(viewer.export_dialog) << "Cancel closes the window";
  EXPECT_FALSE(qh_test::drawn_text_centre("Armor Thickness")) << "no legend before a ship is loaded";

  // A loaded ship brings the legend at its first place over the panes, where it is drawn and stored at once.
  ASSERT_TRUE(view_ship(key));
  const auto legend = draw(3);
  EXPECT_TRUE(qh_test::drawn_text_centre("Armor Thickness"));
  {
    const ImGuiWindow* shown = ImGui::FindWindowByName("Armor Thickness###armor_legend_global");
    ASSERT_NE(shown, nullptr);
    auto lock = app->state->records->read();
    const auto stored = app->state->records->value().armor_viewer_defaults.legend_pos;
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, (std::pair{shown->Pos.x, shown->Pos.y}));
    EXPECT_GT(stored->first, 10.0F + 100.0F) << "right of the ship list, not at the window's own corner";
    EXPECT_GT(stored->second, 100.0F) << "below the tab bar and the pane's strip";
  }
  save(legend, "armor_legend_window.png");

  // Export in the dialog: the program's picker then asks for the file with the ship's name proposed.
  quillhaven::armor_viewer::export_window::handle_export_request(*app->state, viewer, {key, name, std::nullopt}, assets,
                                                                 tab->ports.export_window);
  ASSERT_TRUE(until([&] {
    return viewer.export_dialog && std::holds_alternative<av::LoadedExportShip>(viewer.export_dialog->load);
  }));
  (void)draw(3);  // the window takes its size from its content over its first frames
  ASSERT_TRUE(until([&] { return measured_now(viewer.export_dialog->choices.camos.size()) != nullptr; }));
  const auto& promised_size = **measured_now(viewer.export_dialog->choices.camos.size());
  const std::uint64_t promised = promised_size.geometry_bytes + promised_size.texture_bytes;
  (void)draw(1);
  EXPECT_TRUE(qh_test::drawn_text_centre("Estimated file size: " +
                                         quillhaven::armor_common::model_export::format_size(promised)));
  ASSERT_TRUE(click_text("Export", Button::Left, true)) << "the button under the window's title";
  ASSERT_TRUE(until([&] { return app->file_picker->model() != nullptr; })) << "the save dialog opens";
  EXPECT_TRUE(viewer.export_dialog && viewer.export_dialog->export_job) << "exporting while the picker is open";
  EXPECT_TRUE(qh_test::drawn_text_centre("Exporting " + name + "..."));
  quillhaven::app::file_picker::PickerModel& picker = *app->file_picker->model();
  EXPECT_EQ(picker.options().mode, quillhaven::app::file_picker::PickMode::SaveFile);
  EXPECT_EQ(picker.file_name, name + ".glb");
  EXPECT_EQ(picker.options().extensions, std::vector<std::string>{"glb"});
  picker.enter(install.path());
  save(draw(3), "armor_export_picker.png");

  // A second request while it runs only says so.
  // Toasts go when their time is up, so each frame's are collected.
  std::vector<std::string> texts;
  const auto collect = [&] {
    for (const auto& toast : app->state->toasts->copy()) {
      if (std::ranges::find(texts, toast.text) == texts.end()) texts.push_back(toast.text);
    }
  };
  quillhaven::armor_viewer::export_window::handle_export_request(*app->state, viewer, {key, "Another", std::nullopt},
                                                                 assets, tab->ports.export_window);
  EXPECT_EQ(viewer.export_dialog->ship_name, name);
  collect();
  EXPECT_NE(std::ranges::find(texts, "An export is already running"), texts.end());

  ASSERT_TRUE(app->file_picker->accept());
  ASSERT_TRUE(until([&] {
    collect();
    return viewer.export_dialog && !viewer.export_dialog->export_job;
  }));
  collect();
  const auto target = install.path() / (name + ".glb");
  ASSERT_TRUE(std::filesystem::exists(target));
  EXPECT_EQ(std::filesystem::file_size(target), promised) << "the dialog said what the export wrote";
  EXPECT_NE(
      std::ranges::find(
          texts, "Exported " + name + " (" +
                     quillhaven::armor_common::model_export::format_size(std::filesystem::file_size(target)) + ")"),
      texts.end());
  save(draw(3), "armor_export_done.png");
  QH_ASSERT_VALID_GLB(target);
}

}  // namespace
