#pragma once
// A ship model exported as a GLB file: the export dialog opened and reloaded with its load thread, the
// remembered choices stored, and the export itself on its own thread, which asks for the target file,
// builds the model, writes it without ever leaving a part of a file, and reports the outcome as a toast.

#include "dovuzeruro/export/ship.hpp"
#include "dovuzeruro/game_params/export.hpp"
#include "quillhaven/armor_common/armor_viewer_state/armor_viewer_state.hpp"
#include "quillhaven/state/tab_state/tab_state.hpp"
#include "quillhaven_config/db/pool.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quillhaven::armor_viewer_state {

// What "export-dialog-load" is given: the ship, the hull named by the request, and the slots to fill.
struct ExportDialogLoadJob {
  std::string param_index;
  std::optional<std::string> hull_upgrade;
  SharedShipAssets assets;
  ResultSlot<ExportLoadResult> loaded;
  ResultSlot<ExportSizeResult> size_model;
};
// The body of "export-dialog-load"; none: a stand-in that reports the dialog as not available.
using ExportDialogLoader = std::function<void(ExportDialogLoadJob)>;

// Builds the state (the vehicle's upgrade options, the choices from `defaults`, empty slots) and starts
// its load thread.
[[nodiscard]] ExportDialog open_export_dialog(std::string param_index, std::string ship_name,
                                              std::optional<std::string> hull_upgrade, const ExportDefaults& defaults,
                                              const SharedShipAssets& assets, const ExportDialogLoader& loader);
// Forgets what was loaded (fresh slots, the price task closed, the prices dropped), counts the reload and
// loads again.
void reload_export_dialog(ExportDialog& dialog, const SharedShipAssets& assets, const ExportDialogLoader& loader);
// Starts "export-dialog-load" with copies of the ship, the hull and the dialog's current slots.
void start_export_dialog_load(const ExportDialog& dialog, const SharedShipAssets& assets,
                              const ExportDialogLoader& loader);

// Background task body: stores the defaults under model_export_defaults; a failure is only logged.
void save_export_defaults(const quillhaven_config::db::DbPool& pool, const ExportDefaults& defaults);

// The question of the save-file dialog: a proposed file name and one file type filter.
struct SaveFileQuestion {
  std::string proposed_name;
  std::string filter_name;  // "GLB"
  std::string extension;    // without the dot
};
// Asks the user on the calling thread and waits for the answer; none: cancelled, or the dialog failed.
using SaveFileDialog = std::function<std::optional<std::filesystem::path>(const SaveFileQuestion&)>;

// What the export does with the game files: builds the model, and writes it as GLB. Every field that is
// empty is the real one (load_ship_model, export_ship_glb).
struct ShipModelWriter {
  std::function<std::expected<dovuzeruro::model_export::ShipModel, std::string>(
      const ShipAssets&, const dovuzeruro::game_params::Vehicle&, const ShipModelOptions&)>
      load_model;
  std::function<std::expected<void, std::string>(const dovuzeruro::model_export::ShipModel&,
                                                 dovuzeruro::game_params::ByteSink&)>
      write_glb;
};

// What the export thread owns.
struct ShipModelExportJob {
  std::string file_name;  // proposed: the ship name as one file name, ".glb"
  std::string ship_name;
  std::string param_index;
  ShipModelOptions settings;
  ui_channel::UiSender<ExportFinished> finished;
  SharedShipAssets assets;
  util::Shared<std::vector<tab_state::Toast>> toasts;
  SaveFileDialog save_dialog;  // none: no target can be chosen
  ShipModelWriter writer;
};

// The proposed file name: the ship name and ".glb", as one file name component, so a name from the game
// files never picks a folder.
[[nodiscard]] std::string proposed_export_file_name(std::string_view ship_name);

// "500 B", "1.50 KiB", "2 MiB": the byte count in binary units, two decimals unless whole.
[[nodiscard]] std::string export_size_text(std::uint64_t bytes);

// Builds the job and starts the detached thread "export-ship-model". The finished event is sent on every
// path, also when the thread cannot start.
void start_ship_model_export(std::string ship_name, std::string param_index, ShipModelOptions settings,
                             SharedShipAssets assets, util::Shared<std::vector<tab_state::Toast>> toasts,
                             ui_channel::UiSender<ExportFinished> finished, SaveFileDialog save_dialog,
                             ShipModelWriter writer = {});

// The export itself; sends one finished event at its end, whatever happened.
void export_ship_model_thread(ShipModelExportJob job);

}  // namespace quillhaven::armor_viewer_state
