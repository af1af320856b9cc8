#pragma once
// The model export dialog's state: the ship it exports, its choices, what its load thread found and the
// end of a running export. One dialog at a time lives in the armor viewer's state, on the GUI thread; the
// threads reach it only through the shared result slots and the queues.

#include "dovuzeruro/export/camo_textures.hpp"
#include "dovuzeruro/export/export_size.hpp"
#include "dovuzeruro/export/ship.hpp"
#include "quillhaven/armor_common/armor_viewer_state/loaded_ship.hpp"
#include "quillhaven/util/threads/shared.hpp"
#include "quillhaven/util/ui_channel/ui_channel.hpp"
#include "quillhaven_config/tables/records.hpp"

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace quillhaven::armor_viewer_state {

using dovuzeruro::model_export::ShipModelOptions;
using quillhaven_config::tables::ExportContents;
using quillhaven_config::tables::ExportDefaults;
using quillhaven_config::tables::TextureResolution;
using ExportOptions = ShipModelOptions;
using dovuzeruro::model_export::CamoSchemeId;

// What the dialog's load thread found of the ship: its camouflages, its model and its detail levels.
struct LoadedExportShip {
  std::vector<dovuzeruro::model_export::CamoSchemeInfo> camos;
  std::shared_ptr<const dovuzeruro::model_export::ShipModel> model;
  std::uint64_t lod_count = 0;
};
using ExportLoadResult = std::expected<LoadedExportShip, std::string>;
using ExportSizeResult = std::expected<dovuzeruro::model_export::ExportSizeModel, std::string>;

// One result that a detached thread fills once; empty while it loads. A superseded thread fills a slot that
// nobody holds any more.
template <class T>
using ResultSlot = util::Shared<std::optional<T>>;

// The texture resolutions of camouflage schemes that the size estimate lacked; none for a scheme whose
// pricing failed.
using SchemePrices = std::vector<std::pair<CamoSchemeId, std::optional<dovuzeruro::model_export::TextureResolutions>>>;

// The end of one export: a unit event when it finished, or the sender's end marker when it ended early.
using ExportFinished = std::monostate;

struct ExportDialog {
  std::string param_index;
  std::string ship_name;
  std::vector<UpgradeOption> upgrade_options;  // empty when the index names no vehicle
  std::optional<std::string> hull_upgrade;
  std::uint64_t lod = 0;
  ExportContents contents = ExportContents::MeshAndArmor;
  TextureResolution texture_res = TextureResolution::Full;
  ResultSlot<ExportLoadResult> loaded = util::make_shared_locked<std::optional<ExportLoadResult>>();
  ResultSlot<ExportSizeResult> size_model = util::make_shared_locked<std::optional<ExportSizeResult>>();
  std::optional<ui_channel::UiReceiver<SchemePrices>> price_task;
  std::optional<SchemePrices> price_data;
  std::optional<ui_channel::UiReceiver<ExportFinished>> export_job;  // present while an export runs
  std::uint64_t load_generation = 0;
};

}  // namespace quillhaven::armor_viewer_state
