#pragma once
// A ship model exported as a GLB file: the export dialog opened and reloaded with its background jobs (the
// load of the ship and the pricing of camouflage schemes), the remembered choices stored, and the export itself on its
// own thread, which asks for the target file, builds the model, writes it without ever leaving a part of a file, and
// reports the outcome as a toast.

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
#include <set>
#include <span>
#include <string>
#include <string_view>

namespace quillhaven::armor_common::model_export {

// The game-file steps of the load job; every empty one is the real one (load_ship_model, load_camo_source,
// build_export_size_model).
struct ExportDialogLoadSteps {
  std::function<std::expected<dovuzeruro::model_export::ShipModel, std::string>(
      const armor_viewer_state::ShipAssets&, const dovuzeruro::game_params::Vehicle&,
      const armor_viewer_state::ShipModelOptions&)>
      load_model;
  std::function<std::expected<std::vector<armor_viewer_state::CamoEntry>, std::string>(
      const dovuzeruro::model_export::ShipModel&)>
      camo_entries;
  std::function<std::expected<armor_viewer_state::ExportSizeModel, std::string>(
      const dovuzeruro::model_export::ShipModel&)>
      build_size_model;
};

// What "export-dialog-load" is given: the ship, the hull named by the choices, and its two channels.
struct ExportDialogLoadJob {
  std::string param_index;
  std::optional<std::string> hull_upgrade;
  armor_viewer_state::SharedShipAssets assets;
  util::ui_channel::UiSender<armor_viewer_state::ExportLoadResult> load_sender;
  util::ui_channel::UiSender<armor_viewer_state::ExportSizeResult> size_sender;
  ExportDialogLoadSteps steps;
};
// The body of "export-dialog-load"; none: `export_dialog_load_thread`.
using ExportDialogLoader = std::function<void(ExportDialogLoadJob)>;

// The load job: the vehicle, its model, its camouflages and detail levels on the first channel, then its size
// model on the second. Whatever ends it early, the dialog hears of it: a failure before the first message is
// sent as the load error, one after it as no size model.
void export_dialog_load_thread(ExportDialogLoadJob job);

// What "export-dialog-scheme-ladders" is given. An empty `list_schemes` is list_camo_schemes.
struct SchemePricingInput {
  std::vector<armor_viewer_state::CamoSchemeId> schemes;  // ascending, each once
  std::shared_ptr<const dovuzeruro::model_export::ShipModel> model;
  util::ui_channel::UiSender<armor_viewer_state::SchemePrices> sender;
  std::function<std::expected<
      std::vector<std::pair<armor_viewer_state::CamoSchemeId, armor_viewer_state::SchemeLadder>>, std::string>(
      const dovuzeruro::model_export::ShipModel&, std::span<const armor_viewer_state::CamoSchemeId>)>
      list_schemes;
};
// The pricing job: sends exactly one message, one pair per requested scheme in request order; a failed or
// throwing listing prices none of them.
void export_dialog_scheme_ladders_thread(SchemePricingInput input);

// Starts a pricing job for the schemes on its own channel.
[[nodiscard]] armor_viewer_state::SchemePricingJob start_scheme_pricing(
    std::shared_ptr<const dovuzeruro::model_export::ShipModel> model,
    const std::set<armor_viewer_state::CamoSchemeId>& schemes);
// How the dialog starts pricing; none: `start_scheme_pricing`.
using SchemePricer = std::function<armor_viewer_state::SchemePricingJob(
    std::shared_ptr<const dovuzeruro::model_export::ShipModel>, const std::set<armor_viewer_state::CamoSchemeId>&)>;

// The bytes the export of `options` writes for a ship loaded by the dialog's load job: the same export, with
// the choices of `options` on a copy of the model, written into a sink that only counts. The split comes
// from a second run without textures when the choice has any.
[[nodiscard]] std::expected<dovuzeruro::model_export::SizeEstimate, std::string> measure_export_size(
    const dovuzeruro::model_export::ShipModel& loaded, const armor_viewer_state::ShipModelOptions& options);

// What "export-dialog-measure" is given. An empty `measure` is measure_export_size.
struct SizeMeasuringInput {
  std::shared_ptr<const dovuzeruro::model_export::ShipModel> model;
  armor_viewer_state::ShipModelOptions options;
  util::ui_channel::UiSender<armor_viewer_state::MeasuredSize> sender;
  std::function<std::expected<dovuzeruro::model_export::SizeEstimate, std::string>(
      const dovuzeruro::model_export::ShipModel&, const armor_viewer_state::ShipModelOptions&)>
      measure;
};
// The measuring job: sends exactly one message, none for a failed or throwing measurement.
void export_dialog_measure_thread(SizeMeasuringInput input);

// Starts a measuring job for the choice `key` with its options on its own channel.
[[nodiscard]] armor_viewer_state::SizeMeasuringJob start_size_measuring(
    std::shared_ptr<const dovuzeruro::model_export::ShipModel> model, armor_viewer_state::ShipModelOptions options,
    armor_viewer_state::SizeEstimateKey key);
// How the dialog starts measuring; none: `start_size_measuring`.
using SizeMeasurer = std::function<armor_viewer_state::SizeMeasuringJob(
    std::shared_ptr<const dovuzeruro::model_export::ShipModel>, armor_viewer_state::ShipModelOptions,
    armor_viewer_state::SizeEstimateKey)>;

// The largest detail level count among the model's parts; 1 for a model without parts.
[[nodiscard]] std::uint64_t export_lod_count(const dovuzeruro::model_export::ShipModel& model);

// The options of an export or an estimate for the choices.
[[nodiscard]] armor_viewer_state::ShipModelOptions export_options_from_choices(
    const armor_viewer_state::ExportChoices& choices);

// The first camouflage named "default" (either name, ASCII case ignored).
[[nodiscard]] std::optional<armor_viewer_state::CamoSchemeId> default_camo(
    const std::vector<armor_viewer_state::CamoEntry>& camos);

// Builds the state (the vehicle's hull options, the choices from `defaults`, two new channels) and starts its
// load job.
[[nodiscard]] armor_viewer_state::ExportDialog open_export_dialog(std::string param_index, std::string ship_name,
                                                                  std::optional<std::string> hull_upgrade,
                                                                  const armor_viewer_state::ExportDefaults& defaults,
                                                                  const armor_viewer_state::SharedShipAssets& assets,
                                                                  const ExportDialogLoader& loader,
                                                                  util::ui_channel::GuiHandle gui = nullptr);
// After a hull change: closes the load, size-model, pricing and measuring channels, forgets the estimates,
// counts the reload and loads again on new channels. The choices stay until the new load arrives.
void reload_export_dialog(armor_viewer_state::ExportDialog& dialog, const armor_viewer_state::SharedShipAssets& assets,
                          const ExportDialogLoader& loader);
// Puts the dialog on two new channels and starts "export-dialog-load" with the other ends.
void start_export_dialog_load(armor_viewer_state::ExportDialog& dialog,
                              const armor_viewer_state::SharedShipAssets& assets, const ExportDialogLoader& loader);

// Background task body: stores the defaults under model_export_defaults; a failure is only logged.
void save_export_defaults(const quillhaven_config::db::DbPool& pool,
                          const armor_viewer_state::ExportDefaults& defaults);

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
      const armor_viewer_state::ShipAssets&, const dovuzeruro::game_params::Vehicle&,
      const armor_viewer_state::ShipModelOptions&)>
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
  armor_viewer_state::ShipModelOptions settings;
  util::ui_channel::UiSender<armor_viewer_state::ExportFinished> finished;
  armor_viewer_state::SharedShipAssets assets;
  util::threads::Shared<std::vector<state::tab_state::Toast>> toasts;
  SaveFileDialog save_dialog;  // none: no target can be chosen
  ShipModelWriter writer;
};

// The proposed file name: the ship name and ".glb", as one file name component, so a name from the game
// files never picks a folder.
[[nodiscard]] std::string proposed_export_file_name(std::string_view ship_name);

// "500 B", "1.50 KiB", "2 MiB": the byte count in binary units, two decimals unless whole.
[[nodiscard]] std::string format_size(std::uint64_t bytes);

// Builds the job and starts the detached thread "export-ship-model". The finished event is sent on every
// path, also when the thread cannot start.
void start_ship_model_export(std::string ship_name, std::string param_index,
                             armor_viewer_state::ShipModelOptions settings, armor_viewer_state::SharedShipAssets assets,
                             util::threads::Shared<std::vector<state::tab_state::Toast>> toasts,
                             util::ui_channel::UiSender<armor_viewer_state::ExportFinished> finished,
                             SaveFileDialog save_dialog, ShipModelWriter writer = {});

// The export itself; sends one finished event at its end, whatever happened.
void export_ship_model_thread(ShipModelExportJob job);

}  // namespace quillhaven::armor_common::model_export
