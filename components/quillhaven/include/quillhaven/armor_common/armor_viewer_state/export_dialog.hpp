#pragma once
// The model export dialog's state: the ship it exports, its choices, what its background jobs reported and
// the end of a running export. One dialog at a time lives in the armor viewer's state, on the GUI thread;
// the jobs reach it only through its channels, and dropping the dialog closes every one of them.

#include "dovuzeruro/export/camo_textures.hpp"
#include "dovuzeruro/export/export_size.hpp"
#include "dovuzeruro/export/ship.hpp"
#include "quillhaven/armor_common/armor_viewer_state/loaded_ship.hpp"
#include "quillhaven/util/ui_channel/ui_channel.hpp"
#include "quillhaven_config/tables/records.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace quillhaven::armor_common::armor_viewer_state {

using dovuzeruro::model_export::ShipModelOptions;
using quillhaven_config::tables::ExportContents;
using quillhaven_config::tables::ExportDefaults;
using quillhaven_config::tables::TextureResolution;
using ExportOptions = ShipModelOptions;
using dovuzeruro::model_export::CamoSchemeId;
using CamoEntry = dovuzeruro::model_export::CamoSchemeInfo;
using SchemeLadder = dovuzeruro::model_export::TextureResolutions;
using dovuzeruro::model_export::ExportSizeModel;

// What the user chose for the file.
struct ExportChoices {
  std::optional<std::string> hull;  // none: the first hull option
  std::uint64_t lod = 0;            // 0 is the most detailed
  std::set<CamoSchemeId> camos;
  ExportContents contents = ExportContents::MeshAndArmor;
  TextureResolution texture_res = TextureResolution::Full;
};

// What the load job found of the ship: its camouflages in the source's order, its model and its detail levels.
struct LoadedExportShip {
  std::vector<CamoEntry> camos;
  std::shared_ptr<const dovuzeruro::model_export::ShipModel> model;
  std::uint64_t lod_count = 0;
};
using ExportLoadResult = std::expected<LoadedExportShip, std::string>;
// None: the size model could not be built.
using ExportSizeResult = std::optional<ExportSizeModel>;
// One pair per priced scheme, in request order; no ladder for a scheme that could not be priced.
using SchemePrices = std::vector<std::pair<CamoSchemeId, std::optional<SchemeLadder>>>;

// The end of one export: a unit event when it finished, or the sender's end marker when it ended early.
using ExportFinished = std::monostate;

struct ExportLoading {
  util::ui_channel::UiReceiver<ExportLoadResult> receiver;
};
struct ExportLoadFailed {
  std::string message;
};
using ExportLoadState = std::variant<ExportLoading, LoadedExportShip, ExportLoadFailed>;

struct SizeModelPending {
  util::ui_channel::UiReceiver<ExportSizeResult> receiver;
};
struct SizeModelUnavailable {};
using SizeModelState = std::variant<SizeModelPending, SizeModelUnavailable, ExportSizeModel>;

// A running pricing job: its channel and the schemes it prices.
struct SchemePricingJob {
  util::ui_channel::UiReceiver<SchemePrices> receiver;
  std::set<CamoSchemeId> schemes;
};

// The choice an estimate was made for; the generation tells estimates of an earlier load apart.
struct SizeEstimateKey {
  ExportContents contents = ExportContents::MeshAndArmor;
  std::uint64_t generation = 0;
  std::uint64_t lod = 0;
  TextureResolution texture_res = TextureResolution::Full;
  std::set<CamoSchemeId> camos;
  friend bool operator==(const SizeEstimateKey&, const SizeEstimateKey&) = default;
};
struct SizeEstimateCache {
  SizeEstimateKey key;
  std::uint64_t geometry_bytes = 0;
  std::uint64_t texture_bytes = 0;
};

// The bytes an export of one choice writes, split into the file without textures and what the textures add;
// none when that export failed.
using MeasuredSize = std::optional<dovuzeruro::model_export::SizeEstimate>;
// A running measuring job: its channel and the choice it measures.
struct SizeMeasuringJob {
  util::ui_channel::UiReceiver<MeasuredSize> receiver;
  SizeEstimateKey key;
};
// How many measured choices the dialog keeps; the oldest goes first.
inline constexpr std::size_t kMeasuredSizes = 16;

struct ExportDialog {
  std::string param_index;  // the vehicle's parameter index
  std::string ship_name;
  std::vector<UpgradeOption> upgrade_options;  // the hull options; empty when the index names no vehicle
  ExportChoices choices;
  SizeModelState size_model = SizeModelUnavailable{};
  ExportLoadState load = ExportLoadFailed{};
  std::optional<SizeEstimateCache> estimate_cache;
  std::optional<SchemePricingJob> price_task;
  std::optional<SizeMeasuringJob> measure_task;                            // one at a time
  std::vector<std::pair<SizeEstimateKey, MeasuredSize>> measured;          // oldest first
  std::optional<util::ui_channel::UiReceiver<ExportFinished>> export_job;  // present while an export runs
  std::uint64_t load_generation = 0;

  // Kept for drawing only.
  util::ui_channel::GuiHandle gui;  // the GUI the channels wake; none in tests without one
  // Per camouflage group (0 ungrouped, 1 universal, 2 expendable, 3 other) the positions in the loaded
  // list, ordered by lower-cased name; made once when the load arrives.
  std::array<std::vector<std::size_t>, 4> camo_rows;
  float content_height = 0;  // of the scroll area's content in the last frame
  float footer_height = 0;   // of what stands below the scroll area (notice and buttons) in the last frame
};

}  // namespace quillhaven::armor_common::armor_viewer_state
