#include "quillhaven/armor_common/model_export/model_export.hpp"

#include "dovuzeruro/export/gltf_export.hpp"
#include "krev_core/file_name.hpp"
#include "krev_core/logging.hpp"
#include "quillhaven/armor_common/ship_loading/ship_loading.hpp"
#include "quillhaven/util/i18n/translations.hpp"
#include "quillhaven/util/threads/thread.hpp"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <array>
#include <cmath>
#include <exception>
#include <system_error>
#include <utility>

namespace quillhaven::armor_viewer_state {

namespace me = dovuzeruro::model_export;

namespace {

std::shared_ptr<spdlog::logger> log() { return krev_core::logging::get("quillhaven::armor_viewer::ui::tab"); }

std::string translated(std::string_view key) { return std::string(i18n::text(key)); }

void add_toast(const util::Shared<std::vector<tab_state::Toast>>& toasts, tab_state::Toast::Level level,
               std::string text) {
  if (!toasts) return;
  toasts->with(
      [&](std::vector<tab_state::Toast>& list) { list.push_back(tab_state::Toast::make(level, std::move(text))); });
}

// Until the dialog's own loads exist, the dialog learns only that there is nothing to load.
void loads_not_available(ExportDialogLoadJob job) {
  const std::string text = translated("ui.messages.feature_unavailable");
  job.loaded->with([&](auto& slot) { slot = ExportLoadResult(std::unexpected(text)); });
  job.size_model->with([&](auto& slot) { slot = ExportSizeResult(std::unexpected(text)); });
}

std::expected<me::ShipModel, std::string> load_model(const ShipModelWriter& writer, const ShipAssets& assets,
                                                     const dovuzeruro::game_params::Vehicle& vehicle,
                                                     const ShipModelOptions& settings) {
  if (writer.load_model) return writer.load_model(assets, vehicle, settings);
  auto model = me::load_ship_model(assets, vehicle, settings);
  if (!model) return std::unexpected(model.error().to_string());
  return std::move(*model);
}

std::expected<void, std::string> write_glb(const ShipModelWriter& writer, const me::ShipModel& model,
                                           dovuzeruro::game_params::ByteSink& sink) {
  if (writer.write_glb) return writer.write_glb(model, sink);
  if (auto done = me::export_ship_glb(model, sink); !done) return std::unexpected(done.error().to_string());
  return {};
}

// Steps 3 to 6: the written file's size, or the failure text. The file goes to a temporary sibling that
// is renamed over the target only when the whole model was written, so a failed export keeps what was there.
std::expected<std::optional<std::uint64_t>, std::string> build_and_write(const ShipModelExportJob& job,
                                                                         const std::filesystem::path& target) {
  const auto vehicle = job.assets ? vehicle_by_index(*job.assets, job.param_index) : nullptr;
  if (!vehicle) return std::unexpected(translated("ui.armor.export.vehicle_not_found"));
  auto model = load_model(job.writer, *job.assets, *vehicle, job.settings);
  if (!model) return std::unexpected(std::move(model.error()));
  auto file = me::GlbFileSink::create(target);
  if (!file) {
    return std::unexpected(i18n::fill_placeholders(i18n::text("ui.armor.export.create_file_failed"),
                                                   {{"error", file.error().code.message()}}));
  }
  if (auto written = write_glb(job.writer, *model, *file); !written) return std::unexpected(std::move(written.error()));
  if (auto committed = file->commit(); !committed) return std::unexpected(committed.error().to_string());
  std::error_code error;
  const auto size = std::filesystem::file_size(target, error);
  if (error) return std::optional<std::uint64_t>();
  return std::optional<std::uint64_t>(size);
}

}  // namespace

ExportDialog open_export_dialog(std::string param_index, std::string ship_name, std::optional<std::string> hull_upgrade,
                                const ExportDefaults& defaults, const SharedShipAssets& assets,
                                const ExportDialogLoader& loader) {
  ExportDialog dialog;
  if (const auto vehicle = assets ? vehicle_by_index(*assets, param_index) : nullptr) {
    dialog.upgrade_options = ship_upgrade_options(*vehicle);
  }
  dialog.param_index = std::move(param_index);
  dialog.ship_name = std::move(ship_name);
  dialog.hull_upgrade = std::move(hull_upgrade);
  dialog.lod = defaults.lod;
  dialog.contents = defaults.contents;
  dialog.texture_res = defaults.texture_res;
  start_export_dialog_load(dialog, assets, loader);
  return dialog;
}

void reload_export_dialog(ExportDialog& dialog, const SharedShipAssets& assets, const ExportDialogLoader& loader) {
  // The old thread keeps the old slots; nobody reads them again.
  dialog.loaded = util::make_shared_locked<std::optional<ExportLoadResult>>();
  dialog.size_model = util::make_shared_locked<std::optional<ExportSizeResult>>();
  dialog.price_task.reset();  // releasing the receiving end closes its queue
  dialog.price_data.reset();
  ++dialog.load_generation;
  start_export_dialog_load(dialog, assets, loader);
}

void start_export_dialog_load(const ExportDialog& dialog, const SharedShipAssets& assets,
                              const ExportDialogLoader& loader) {
  ExportDialogLoadJob job{dialog.param_index, dialog.hull_upgrade, assets, dialog.loaded, dialog.size_model};
  ExportDialogLoader body = loader ? loader : ExportDialogLoader(loads_not_available);
  try {
    util::spawn_named_thread("export-dialog-load",
                             [job = std::move(job), body = std::move(body)]() mutable { body(std::move(job)); });
  } catch (const std::exception& error) {
    // The slots stay empty: the dialog shows its details as loading until it is reloaded or closed.
    log()->error("could not start the export dialog's load: {}", error.what());
  }
}

void save_export_defaults(const quillhaven_config::db::DbPool& pool, const ExportDefaults& defaults) {
  auto saved = quillhaven_config::tables::save_export_defaults(pool, defaults);
  if (!saved) log()->warn("failed to save export defaults: {}", saved.error().to_string());
}

std::string proposed_export_file_name(std::string_view ship_name) {
  return krev_core::file_name_component(std::string(ship_name) + ".glb");
}

std::string export_size_text(std::uint64_t bytes) {
  static constexpr std::array<std::string_view, 9> kUnits = {"B",   "KiB", "MiB", "GiB", "TiB",
                                                             "PiB", "EiB", "ZiB", "YiB"};
  auto value = static_cast<double>(bytes);
  std::size_t unit = 0;
  while (std::abs(value) >= 1024.0 && unit + 1 < kUnits.size()) {
    value /= 1024.0;
    ++unit;
  }
  if (value == std::floor(value)) return fmt::format("{:.0f} {}", value, kUnits[unit]);
  return fmt::format("{:.2f} {}", value, kUnits[unit]);
}

void start_ship_model_export(std::string ship_name, std::string param_index, ShipModelOptions settings,
                             SharedShipAssets assets, util::Shared<std::vector<tab_state::Toast>> toasts,
                             ui_channel::UiSender<ExportFinished> finished, SaveFileDialog save_dialog,
                             ShipModelWriter writer) {
  ShipModelExportJob job{proposed_export_file_name(ship_name),
                         std::move(ship_name),
                         std::move(param_index),
                         std::move(settings),
                         std::move(finished),
                         std::move(assets),
                         std::move(toasts),
                         std::move(save_dialog),
                         std::move(writer)};
  try {
    util::spawn_named_thread("export-ship-model",
                             [job = std::move(job)]() mutable { export_ship_model_thread(std::move(job)); });
  } catch (const std::exception& error) {
    // The job and its sender are gone with the lambda; their end marker tells the tab the export ended.
    log()->error("could not start the model export: {}", error.what());
  }
}

void export_ship_model_thread(ShipModelExportJob job) {
  try {
    std::optional<std::filesystem::path> target;
    if (job.save_dialog) target = job.save_dialog({job.file_name, "GLB", "glb"});
    if (!target) {
      log()->warn("save-file picker returned no path for {} (cancelled, or the picker failed)", job.ship_name);
    } else if (auto written = build_and_write(job, *target); !written) {
      add_toast(job.toasts, tab_state::Toast::Level::Error,
                i18n::fill_placeholders(i18n::text("ui.armor.export.export_failed"), {{"error", written.error()}}));
    } else if (*written) {
      add_toast(job.toasts, tab_state::Toast::Level::Success,
                i18n::fill_placeholders(i18n::text("ui.armor.export.exported_with_size"),
                                        {{"ship", job.ship_name}, {"size", export_size_text(**written)}}));
    } else {
      add_toast(job.toasts, tab_state::Toast::Level::Success,
                i18n::fill_placeholders(i18n::text("ui.armor.export.exported"), {{"ship", job.ship_name}}));
    }
  } catch (const std::exception& error) {
    // A builder that throws ends this export like any other failure: the toast, then the finished event.
    add_toast(job.toasts, tab_state::Toast::Level::Error,
              i18n::fill_placeholders(i18n::text("ui.armor.export.export_failed"), {{"error", error.what()}}));
  }
  (void)job.finished.send(ExportFinished{});
}

}  // namespace quillhaven::armor_viewer_state
