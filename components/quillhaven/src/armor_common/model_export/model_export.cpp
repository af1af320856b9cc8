/*
 * Runs the model export and the background work of its dialog. The dialog's load thread builds a
 * ship model without textures, reports it with its camouflages, then reports a size model; further
 * threads price camouflage schemes and measure the exact size of a choice. Each job has a channel
 * whose receiving end stays with the dialog, and failures travel through it as values or empty
 * results, so the interface does not wait on a thread. The export itself builds the model anew
 * from the chosen settings, writes it to the picked path and reports by toast, then by a finished
 * event. Optional hooks can replace the library's steps.
 */
#include "quillhaven/armor_common/model_export/model_export.hpp"

#include "dovuzeruro/export/gltf_export.hpp"
#include "krev_core/file_name.hpp"
#include "krev_core/logging.hpp"
#include "quillhaven/armor_common/ship_loading/ship_loading.hpp"
#include "quillhaven/util/threads/thread.hpp"
#include "quillhaven_i18n/translations.hpp"
#include "quillhaven_viewmodel/armor/export.hpp"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <exception>
#include <system_error>
#include <utility>

namespace quillhaven::armor_common::model_export {

namespace me = dovuzeruro::model_export;

namespace {

std::shared_ptr<spdlog::logger> log() { return krev_core::logging::get("quillhaven::armor_viewer::ui::tab"); }

std::string translated(std::string_view key) { return std::string(quillhaven_i18n::text(key)); }

// A null list means that nobody shows toasts, and the text is dropped.
void add_toast(const util::threads::Shared<std::vector<state::tab_state::Toast>>& toasts,
               state::tab_state::Toast::Level level, std::string text) {
  if (!toasts) return;
  toasts->with([&](std::vector<state::tab_state::Toast>& list) {
    list.push_back(state::tab_state::Toast::make(level, std::move(text)));
  });
}

// A hook in the writer takes the place of the library's loader. Library errors are flattened to
// text here, so both ways fail in the same form.
std::expected<me::ShipModel, std::string> load_model(const ShipModelWriter& writer,
                                                     const armor_viewer_state::ShipAssets& assets,
                                                     const dovuzeruro::game_params::Vehicle& vehicle,
                                                     const armor_viewer_state::ShipModelOptions& settings) {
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
  // Absent assets and an unknown index end in the same message.
  const auto vehicle = job.assets ? ship_loading::vehicle_by_index(*job.assets, job.param_index) : nullptr;
  if (!vehicle) return std::unexpected(translated("ui.armor.export.vehicle_not_found"));
  // The model is built before the file is created, so a load failure does not touch the disk.
  auto model = load_model(job.writer, *job.assets, *vehicle, job.settings);
  if (!model) return std::unexpected(std::move(model.error()));
  auto file = me::GlbFileSink::create(target);
  if (!file) {
    return std::unexpected(quillhaven_i18n::fill_placeholders(
        quillhaven_i18n::text("ui.armor.export.create_file_failed"), {{"error", file.error().code.message()}}));
  }
  if (auto written = write_glb(job.writer, *model, *file); !written) return std::unexpected(std::move(written.error()));
  // Until this succeeds the target is not replaced; each earlier return leaves the sink
  // uncommitted.
  if (auto committed = file->commit(); !committed) return std::unexpected(committed.error().to_string());
  std::error_code error;
  const auto size = std::filesystem::file_size(target, error);
  // The export is already in place here. An unreadable size is therefore still a success, with an
  // empty value that leads to the toast without a size.
  if (error) return std::optional<std::uint64_t>();
  return std::optional<std::uint64_t>(size);
}

}  // namespace

// The part with the most levels decides: hull parts with 3 levels and a turret with 4 give 4. A
// model without any parts counts as having one level.
std::uint64_t export_lod_count(const me::ShipModel& model) {
  if (model.hull_parts.empty() && model.turret_models.empty() && model.misc_models.empty()) return 1;
  std::uint64_t count = 0;
  for (const auto* parts : {&model.hull_parts, &model.turret_models, &model.misc_models}) {
    for (const auto& part : *parts) count = std::max<std::uint64_t>(count, part.visual.lods.size());
  }
  return count;
}

armor_viewer_state::ShipModelOptions export_options_from_choices(const armor_viewer_state::ExportChoices& choices) {
  namespace vm = quillhaven_viewmodel::armor;
  // The dialog's choices are copied into the view model's form, so that export_settings alone
  // decides what they mean; the rest only translates its answer into the library's options.
  vm::ExportChoices chosen;
  chosen.hull = choices.hull;
  chosen.lod = choices.lod;
  for (const armor_viewer_state::CamoSchemeId id : choices.camos) chosen.schemes.insert(id.value);
  chosen.contents = choices.contents;
  chosen.texture_res = choices.texture_res;
  const vm::ExportSettings settings = vm::export_settings(chosen);

  armor_viewer_state::ShipModelOptions options;
  options.hull_upgrade = settings.hull;
  // A single scheme and a list of schemes are stored as different alternatives. With neither,
  // `options.camo` keeps its default.
  if (const auto* one = std::get_if<vm::CamoSchemeId>(&settings.schemes)) {
    options.camo = armor_viewer_state::CamoSchemeId{*one};
  } else if (const auto* several = std::get_if<std::vector<vm::CamoSchemeId>>(&settings.schemes)) {
    std::vector<armor_viewer_state::CamoSchemeId> ids;
    ids.reserve(several->size());
    for (const auto id : *several) ids.push_back(armor_viewer_state::CamoSchemeId{id});
    options.camo = std::move(ids);
  }
  // Without a size limit the highest resolution is requested.
  options.texture_request = settings.max_texture_size ? me::TextureRequest::max_dimension(*settings.max_texture_size)
                                                      : me::TextureRequest::highest();
  // Saturates instead of wrapping: 4294967296 becomes 4294967295, where a plain cast would give
  // level 0.
  options.lod = static_cast<std::uint32_t>(std::min<std::uint64_t>(settings.lod, UINT32_MAX));
  options.textures = settings.with_textures;
  options.keep_cracks = false;
  // The two enums are matched by name, so their numeric values need not agree.
  switch (settings.contents) {
    case armor_viewer_state::ExportContents::Mesh: options.contents = me::ExportContents::Mesh; break;
    case armor_viewer_state::ExportContents::Armor: options.contents = me::ExportContents::Armor; break;
    case armor_viewer_state::ExportContents::MeshAndArmor: options.contents = me::ExportContents::MeshAndArmor; break;
  }
  return options;
}

// Picks the default by name through the view model's rule, and gives nothing when no entry matches
// it.
std::optional<armor_viewer_state::CamoSchemeId> default_camo(const std::vector<armor_viewer_state::CamoEntry>& camos) {
  std::vector<quillhaven_viewmodel::armor::CamoSchemeEntry> entries;
  entries.reserve(camos.size());
  // The id is passed along with both names, because the search returns an id and not a position.
  for (const auto& camo : camos) entries.push_back({camo.display_name, camo.camo_name, camo.id.value});
  const auto found = quillhaven_viewmodel::armor::find_named_default(entries);
  if (!found) return std::nullopt;
  return armor_viewer_state::CamoSchemeId{*found};
}

namespace {

// Sends what the load job still owes when it ends, however it ends: the load error when nothing was sent
// yet, else no size model. So a failed job never leaves the dialog loading.
class LoadReport {
 public:
  explicit LoadReport(const ExportDialogLoadJob& job) : job_(job) {}
  LoadReport(const LoadReport&) = delete;
  LoadReport& operator=(const LoadReport&) = delete;
  // The flags tell what is still owed. With no load result sent, the load error goes out and the
  // size channel stays silent; with a load but no size, an empty size result follows.
  ~LoadReport() {
    try {
      if (!load_sent_) {
        (void)job_.load_sender.send(armor_viewer_state::ExportLoadResult(std::unexpected(failure)));
      } else if (!size_sent_) {
        (void)job_.size_sender.send(armor_viewer_state::ExportSizeResult());
      }
    } catch (...) {
      // Only an allocation failure gets here; the channels' end markers still follow.
    }
  }

  // A failed load: nothing is sent on the size channel then.
  void load_failed(std::string text) {
    // Both flags are set before sending, so a send that throws is not repeated by the destructor.
    load_sent_ = size_sent_ = true;
    (void)job_.load_sender.send(armor_viewer_state::ExportLoadResult(std::unexpected(std::move(text))));
  }
  void loaded(armor_viewer_state::LoadedExportShip ship) {
    load_sent_ = true;
    (void)job_.load_sender.send(armor_viewer_state::ExportLoadResult(std::move(ship)));
  }
  void size_model(armor_viewer_state::ExportSizeResult model) {
    size_sent_ = true;
    (void)job_.size_sender.send(std::move(model));
  }

  // Sent when the job ends without any report; export_dialog_load_thread replaces it with the
  // exception's text.
  std::string failure = "the load ended without a result";

 private:
  // Held by reference: the job has to outlive the report. In export_dialog_load_thread it does, as
  // a parameter is destroyed after the function's locals.
  const ExportDialogLoadJob& job_;
  bool load_sent_ = false;
  bool size_sent_ = false;
};

// Works in the order the dialog needs: the vehicle, the model, its camouflages, then the load
// report, and last the size model. A failure before the load report ends the whole load, while a
// later one costs only the size estimate.
void run_load(const ExportDialogLoadJob& job, LoadReport& report) {
  const auto vehicle = job.assets ? ship_loading::vehicle_by_index(*job.assets, job.param_index) : nullptr;
  if (!vehicle) return report.load_failed(translated("ui.armor.export.vehicle_not_found"));
  armor_viewer_state::ShipModelOptions options;
  options.hull_upgrade = job.hull_upgrade;
  // The load needs geometry alone. Textures and contents are chosen later, and measure_export_size
  // sets them on its own copy of this model.
  options.textures = false;
  options.contents = me::ExportContents::Mesh;
  // The empty error is only a starting value; each branch below overwrites it.
  std::expected<me::ShipModel, std::string> built = std::unexpected(std::string());
  if (job.steps.load_model) {
    built = job.steps.load_model(*job.assets, *vehicle, options);
  } else if (auto model = me::load_ship_model(*job.assets, *vehicle, options)) {
    built = std::move(*model);
  } else {
    built = std::unexpected(model.error().to_string());
  }
  if (!built) return report.load_failed(std::move(built.error()));
  // Shared and const, because the dialog receives this model while the thread goes on reading it
  // for the size model.
  auto model = std::make_shared<const me::ShipModel>(std::move(*built));

  std::expected<std::vector<armor_viewer_state::CamoEntry>, std::string> camos = std::unexpected(std::string());
  if (job.steps.camo_entries) {
    camos = job.steps.camo_entries(*model);
  } else if (auto source = me::load_camo_source(*model)) {
    camos = me::camo_scheme_infos(*source);
  } else {
    camos = std::unexpected(source.error().to_string());
  }
  if (!camos) return report.load_failed(std::move(camos.error()));
  // Sent before the size model is built, so the dialog can be used meanwhile. `model` is copied,
  // not moved, since it is still read below.
  report.loaded(armor_viewer_state::LoadedExportShip{std::move(*camos), model, export_lod_count(*model)});

  std::expected<armor_viewer_state::ExportSizeModel, std::string> sizes = std::unexpected(std::string());
  if (job.steps.build_size_model) {
    sizes = job.steps.build_size_model(*model);
  } else if (auto built_sizes = me::build_export_size_model(*model)) {
    sizes = std::move(*built_sizes);
  } else {
    sizes = std::unexpected(built_sizes.error().to_string());
  }
  if (!sizes) {
    log()->warn("could not build the export size model for {}: {}", job.param_index, sizes.error());
    // An empty result tells the dialog that no estimate is coming, so it does not stay pending.
    return report.size_model(std::nullopt);
  }
  report.size_model(std::move(*sizes));
}

}  // namespace

void export_dialog_load_thread(ExportDialogLoadJob job) {
  // Declared outside the try block on purpose: the handler fills in `failure` first, and only then
  // does unwinding run the destructor that sends it.
  LoadReport report(job);
  try {
    run_load(job, report);
  } catch (...) {
    report.failure = util::threads::panic_message(std::current_exception());
    throw;  // the thread's guard logs it
  }
}

// Answers with one message whatever happens. On success it holds the ladders that the listing
// returned; on failure it holds each requested scheme with no price.
void export_dialog_scheme_ladders_thread(SchemePricingInput input) {
  armor_viewer_state::SchemePrices prices;
  prices.reserve(input.schemes.size());
  std::string failure;
  try {
    if (!input.model) {
      failure = "no model";
    } else if (input.list_schemes) {
      auto listed = input.list_schemes(*input.model, input.schemes);
      if (listed) {
        // The listed map is a local result, so its ladders can be moved out.
        for (auto& [id, ladder] : *listed) prices.emplace_back(id, std::move(ladder));
      } else {
        failure = std::move(listed.error());
      }
    } else if (auto listed = me::list_camo_schemes(*input.model, input.schemes)) {
      for (auto& [id, ladder] : *listed) prices.emplace_back(id, std::move(ladder));
    } else {
      failure = listed.error().to_string();
    }
  } catch (...) {
    // A listing that throws has failed as a whole, like one that says so.
    failure = util::threads::panic_message(std::current_exception());
    prices.clear();
  }
  if (!failure.empty()) {
    log()->warn("could not price {} camo scheme(s): {}", input.schemes.size(), failure);
    // Partial prices are thrown away, so a failed batch does not mix priced and unpriced schemes.
    prices.clear();
    for (const armor_viewer_state::CamoSchemeId id : input.schemes) prices.emplace_back(id, std::nullopt);
  }
  (void)input.sender.send(std::move(prices));
}

armor_viewer_state::SchemePricingJob start_scheme_pricing(std::shared_ptr<const me::ShipModel> model,
                                                          const std::set<armor_viewer_state::CamoSchemeId>& schemes) {
  auto [sender, receiver] = util::ui_channel::ui_channel<armor_viewer_state::SchemePrices>();
  armor_viewer_state::SchemePricingJob job{std::move(receiver), schemes};
  // The sender is copied into the input and the original stays here, because the input is lost
  // with the lambda when the thread cannot start. The empty last field leaves the listing hook
  // unset, which selects the library.
  SchemePricingInput input{{schemes.begin(), schemes.end()}, std::move(model), sender, {}};
  try {
    // The lambda is mutable so that it can move its captured input into the thread function.
    util::threads::spawn_named_thread("export-dialog-scheme-ladders", [input = std::move(input)]() mutable {
      export_dialog_scheme_ladders_thread(std::move(input));
    });
  } catch (const std::exception& error) {
    // No thread: its schemes are reported as not priced, so Retry can try again.
    log()->error("could not start pricing camo schemes: {}", error.what());
    armor_viewer_state::SchemePrices none;
    for (const armor_viewer_state::CamoSchemeId id : schemes) none.emplace_back(id, std::nullopt);
    (void)sender.send(std::move(none));
  }
  return job;
}

// Finds the share of the textures by measuring twice, with and without them. A total of 900 bytes
// and a plain size of 200 give 200 for geometry and 700 for textures.
std::expected<me::SizeEstimate, std::string> measure_export_size(const me::ShipModel& loaded,
                                                                 const armor_viewer_state::ShipModelOptions& options) {
  // The load fixed the hull and its components; the export's other choices are only read when it writes.
  me::ShipModel model = loaded;
  // These changes touch the local copy only; the loaded model is shared with the dialog and other
  // jobs.
  model.camo = options.camo;
  model.texture_request = options.texture_request;
  model.lod = options.lod;
  model.textures = options.textures;
  model.keep_cracks = options.keep_cracks;
  model.contents = options.contents;
  auto total = me::measure_ship_glb(model);
  if (!total) return std::unexpected(total.error().to_string());
  // Without textures, or without a mesh to carry them, the first measurement is already the plain
  // size.
  if (!model.textures || !me::includes_mesh(model.contents)) return me::SizeEstimate{*total, 0};
  model.textures = false;
  auto geometry = me::measure_ship_glb(model);
  if (!geometry) return std::unexpected(geometry.error().to_string());
  // Keeps the unsigned subtraction from wrapping: if the plain file measured 950 against a total
  // of 900, the parts become 900 and 0.
  const std::uint64_t plain = std::min(*geometry, *total);
  return me::SizeEstimate{plain, *total - plain};
}

void export_dialog_measure_thread(SizeMeasuringInput input) {
  // Stays empty unless a measurement succeeds, and an empty value is how a failure reaches the
  // dialog.
  armor_viewer_state::MeasuredSize size;
  std::string failure;
  try {
    if (!input.model) {
      failure = "no model";
    } else {
      auto measured =
          input.measure ? input.measure(*input.model, input.options) : measure_export_size(*input.model, input.options);
      if (measured) {
        size = *measured;
      } else {
        failure = std::move(measured.error());
      }
    }
  } catch (...) {
    failure = util::threads::panic_message(std::current_exception());
  }
  if (!failure.empty()) log()->warn("could not measure the export: {}", failure);
  (void)input.sender.send(size);
}

armor_viewer_state::SizeMeasuringJob start_size_measuring(std::shared_ptr<const me::ShipModel> model,
                                                          armor_viewer_state::ShipModelOptions options,
                                                          armor_viewer_state::SizeEstimateKey key) {
  auto [sender, receiver] = util::ui_channel::ui_channel<armor_viewer_state::MeasuredSize>();
  // The key stays with the receiver and is not given to the thread, so the job itself records
  // which choice its result belongs to.
  armor_viewer_state::SizeMeasuringJob job{std::move(receiver), std::move(key)};
  // As in start_scheme_pricing, the sender is copied to leave one here for a failed start.
  SizeMeasuringInput input{std::move(model), std::move(options), sender, {}};
  try {
    util::threads::spawn_named_thread("export-dialog-measure", [input = std::move(input)]() mutable {
      export_dialog_measure_thread(std::move(input));
    });
  } catch (const std::exception& error) {
    // No thread: the choice counts as not measured, and the dialog keeps its estimate.
    log()->error("could not start measuring the export: {}", error.what());
    (void)sender.send(std::nullopt);
  }
  return job;
}

armor_viewer_state::ExportDialog open_export_dialog(std::string param_index, std::string ship_name,
                                                    std::optional<std::string> hull_upgrade,
                                                    const armor_viewer_state::ExportDefaults& defaults,
                                                    const armor_viewer_state::SharedShipAssets& assets,
                                                    const ExportDialogLoader& loader, util::ui_channel::GuiHandle gui) {
  armor_viewer_state::ExportDialog dialog;
  // The lookup reads `param_index`, so it has to come before the move below. Without assets or a
  // matching vehicle the upgrade list stays as the dialog creates it.
  if (const auto vehicle = assets ? ship_loading::vehicle_by_index(*assets, param_index) : nullptr) {
    dialog.upgrade_options = ship_loading::ship_upgrade_options(*vehicle);
  }
  dialog.param_index = std::move(param_index);
  dialog.ship_name = std::move(ship_name);
  dialog.gui = std::move(gui);
  dialog.choices.hull = std::move(hull_upgrade);
  dialog.choices.lod = defaults.lod;
  dialog.choices.contents = defaults.contents;
  dialog.choices.texture_res = defaults.texture_res;
  // Comes last because the load job copies the index and the hull from the dialog.
  start_export_dialog_load(dialog, assets, loader);
  return dialog;
}

void reload_export_dialog(armor_viewer_state::ExportDialog& dialog, const armor_viewer_state::SharedShipAssets& assets,
                          const ExportDialogLoader& loader) {
  // Dropping the receiving ends closes their channels; whatever the old jobs send is handed back to them.
  dialog.price_task.reset();
  // The estimate and the measured sizes belong to the model being replaced, so they go with it.
  dialog.estimate_cache.reset();
  dialog.measure_task.reset();
  dialog.measured.clear();
  // Tells this load apart from earlier ones of the same dialog.
  ++dialog.load_generation;
  // Also replaces the receivers of the old load and size model.
  start_export_dialog_load(dialog, assets, loader);
}

void start_export_dialog_load(armor_viewer_state::ExportDialog& dialog,
                              const armor_viewer_state::SharedShipAssets& assets, const ExportDialogLoader& loader) {
  auto [load_sender, load_receiver] = util::ui_channel::ui_channel<armor_viewer_state::ExportLoadResult>();
  auto [size_sender, size_receiver] = util::ui_channel::ui_channel<armor_viewer_state::ExportSizeResult>();
  // Both states become pending before the thread starts, so even an immediate failure has a
  // channel to arrive on.
  dialog.load = armor_viewer_state::ExportLoading{std::move(load_receiver)};
  dialog.size_model = armor_viewer_state::SizeModelPending{std::move(size_receiver)};
  // Only the load sender is copied, as a failed start reports through it alone. The size sender
  // moves into the job and ends with it.
  ExportDialogLoadJob job{dialog.param_index, dialog.choices.hull, assets, load_sender, std::move(size_sender), {}};
  // An empty loader selects the normal load.
  ExportDialogLoader body = loader ? loader : ExportDialogLoader(export_dialog_load_thread);
  try {
    util::threads::spawn_named_thread(
        "export-dialog-load", [job = std::move(job), body = std::move(body)]() mutable { body(std::move(job)); });
  } catch (const std::exception& error) {
    // No thread: the dialog shows why instead of loading for ever.
    log()->error("could not start the export dialog's load: {}", error.what());
    (void)load_sender.send(armor_viewer_state::ExportLoadResult(std::unexpected(std::string(error.what()))));
  }
}

void save_export_defaults(const quillhaven_config::db::DbPool& pool,
                          const armor_viewer_state::ExportDefaults& defaults) {
  // A failed save is logged and otherwise ignored, so the caller goes on with its current choices.
  auto saved = quillhaven_config::tables::save_export_defaults(pool, defaults);
  if (!saved) log()->warn("failed to save export defaults: {}", saved.error().to_string());
}

std::string proposed_export_file_name(std::string_view ship_name) {
  // The extension is added first, so the complete name passes through file_name_component and not
  // just the ship's part.
  return krev_core::file_name_component(std::string(ship_name) + ".glb");
}

// Divides by 1024 until the value is below 1024: 1536 bytes give "1.50 KiB" and 2048 give "2 KiB".
// The largest 64-bit count comes out as 16 EiB, so the last two units are not reached from here.
std::string format_size(std::uint64_t bytes) {
  static constexpr std::array<std::string_view, 9> kUnits = {"B",   "KiB", "MiB", "GiB", "TiB",
                                                             "PiB", "EiB", "ZiB", "YiB"};
  auto value = static_cast<double>(bytes);
  std::size_t unit = 0;
  while (std::abs(value) >= 1024.0 && unit + 1 < kUnits.size()) {
    value /= 1024.0;
    ++unit;
  }
  // Whole values are written without decimals, which covers every plain byte count.
  if (value == std::floor(value)) return fmt::format("{:.0f} {}", value, kUnits[unit]);
  return fmt::format("{:.2f} {}", value, kUnits[unit]);
}

void start_ship_model_export(std::string ship_name, std::string param_index,
                             armor_viewer_state::ShipModelOptions settings, armor_viewer_state::SharedShipAssets assets,
                             util::threads::Shared<std::vector<state::tab_state::Toast>> toasts,
                             util::ui_channel::UiSender<armor_viewer_state::ExportFinished> finished,
                             SaveFileDialog save_dialog, ShipModelWriter writer) {
  // Braced initializers are evaluated from left to right, so the file name is made from
  // `ship_name` before the next line moves it away. Swapping the two would break that.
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
    util::threads::spawn_named_thread("export-ship-model",
                                      [job = std::move(job)]() mutable { export_ship_model_thread(std::move(job)); });
  } catch (const std::exception& error) {
    // The job and its sender are gone with the lambda; their end marker tells the tab the export ended.
    log()->error("could not start the model export: {}", error.what());
  }
}

// Each way through ends at the finished event, including a cancelled picker, so the tab can leave
// its exporting state.
void export_ship_model_thread(ShipModelExportJob job) {
  try {
    std::optional<std::filesystem::path> target;
    // The picker runs on this thread, and waiting for the user holds up only the export. Without a
    // dialog function the target stays empty, as if cancelled.
    if (job.save_dialog) target = job.save_dialog({job.file_name, "GLB", "glb"});
    if (!target) {
      // Cancelling is no error to the user, so it is logged without a toast.
      log()->warn("save-file picker returned no path for {} (cancelled, or the picker failed)", job.ship_name);
    } else if (auto written = build_and_write(job, *target); !written) {
      add_toast(job.toasts, state::tab_state::Toast::Level::Error,
                quillhaven_i18n::fill_placeholders(quillhaven_i18n::text("ui.armor.export.export_failed"),
                                                   {{"error", written.error()}}));
    } else if (*written) {
      // The test above asks whether a size is present, not whether it is above zero, so a size of
      // 0 would still be shown.
      add_toast(job.toasts, state::tab_state::Toast::Level::Success,
                quillhaven_i18n::fill_placeholders(quillhaven_i18n::text("ui.armor.export.exported_with_size"),
                                                   {{"ship", job.ship_name}, {"size", format_size(**written)}}));
    } else {
      add_toast(job.toasts, state::tab_state::Toast::Level::Success,
                quillhaven_i18n::fill_placeholders(quillhaven_i18n::text("ui.armor.export.exported"),
                                                   {{"ship", job.ship_name}}));
    }
  } catch (const std::exception& error) {
    // A builder that throws ends this export like any other failure: the toast, then the finished event.
    add_toast(job.toasts, state::tab_state::Toast::Level::Error,
              quillhaven_i18n::fill_placeholders(quillhaven_i18n::text("ui.armor.export.export_failed"),
                                                 {{"error", error.what()}}));
  }
  (void)job.finished.send(armor_viewer_state::ExportFinished{});
}

}  // namespace quillhaven::armor_common::model_export
