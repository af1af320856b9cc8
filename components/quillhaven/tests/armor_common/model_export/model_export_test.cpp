#include "quillhaven/armor_common/model_export/model_export.hpp"

#include "dovuzeruro/data/game_vfs.hpp"
#include "dovuzeruro/game_params/provider.hpp"
#include "dovuzeruro/game_params/types.hpp"
#include "krev_core/temp_dir.hpp"
#include "quillhaven/armor_common/ship_loading/ship_loading.hpp"
#include "quillhaven_config/db/database.hpp"
#include "quillhaven_config/db/queries.hpp"

#include "qh_test_gltf/validator.hpp"
#include "qh_test_log/capture.hpp"
#include "qh_test_paths/paths.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <future>
#include <iterator>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace {

using namespace quillhaven::armor_viewer_state;
namespace gp = dovuzeruro::game_params;
namespace me = dovuzeruro::model_export;
namespace ui = quillhaven::ui_channel;
using quillhaven::tab_state::Toast;

constexpr const char* kTarget = "quillhaven::armor_viewer::ui::tab";

// The sample installation's ship assets and its first ship that has a model, read once.
struct Sample {
  SharedShipAssets assets;
  std::string ship;  // a parameter index
};
const Sample& sample() {
  static const Sample loaded = [] {
    Sample out;
    const auto& root = qh_test_paths::sample_dir();
    const auto builds = dovuzeruro::data::find_game_builds(root);
    if (!builds || builds->empty()) return out;
    const auto vfs = dovuzeruro::data::build_game_vfs(root, builds->back(), false);
    if (!vfs) return out;
    auto provider = gp::GameMetadataProvider::from_vfs(*vfs);
    if (!provider) return out;
    auto assets = me::load_assets_bin(*vfs, *provider);
    if (!assets) return out;
    out.assets = *assets;
    for (const gp::SharedParam& param : out.assets->provider->params()) {
      const auto* vehicle = std::get_if<gp::Vehicle>(&param->data);
      if (vehicle != nullptr && vehicle->model_path && vehicle->config_data &&
          !vehicle->config_data->hull_upgrades.empty()) {
        out.ship = param->index;
        break;
      }
    }
    return out;
  }();
  return loaded;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// One export run on this thread with the save dialog answering `target`; the toasts it left and whether the
// finished event came.
struct Outcome {
  std::vector<Toast> toasts;
  bool finished = false;
  std::vector<SaveFileQuestion> questions;
};
Outcome run_export(std::optional<std::filesystem::path> target, ShipModelWriter writer = {},
                   std::string param_index = sample().ship, std::string ship_name = "Sample / Ship") {
  Outcome out;
  auto toasts = quillhaven::util::make_shared_locked<std::vector<Toast>>();
  auto [sender, receiver] = ui::ui_channel<ExportFinished>();
  ShipModelExportJob job{proposed_export_file_name(ship_name),
                         ship_name,
                         std::move(param_index),
                         {},
                         std::move(sender),
                         sample().assets,
                         toasts,
                         [&](const SaveFileQuestion& question) {
                           out.questions.push_back(question);
                           return target;
                         },
                         std::move(writer)};
  export_ship_model_thread(std::move(job));
  for (const auto& message : receiver.drain(nullptr)) out.finished |= std::holds_alternative<ExportFinished>(message);
  out.toasts = toasts->copy();
  return out;
}

TEST(ExportSizeText, CountsInBinaryUnitsWithDecimalsOnlyWhenNotWhole) {
  const std::pair<std::uint64_t, const char*> cases[] = {
      {0, "0 B"},           {500, "500 B"},        {1023, "1023 B"},
      {1024, "1 KiB"},      {1025, "1.00 KiB"},    {1536, "1.50 KiB"},
      {2097152, "2 MiB"},   {5767168, "5.50 MiB"}, {std::numeric_limits<std::uint64_t>::max(), "16 EiB"},
      {1ULL << 40, "1 TiB"}};
  for (const auto& [bytes, text] : cases) EXPECT_EQ(export_size_text(bytes), text) << bytes;
}

TEST(ProposedExportFileName, IsTheShipNameAsOneFileName) {
  EXPECT_EQ(proposed_export_file_name("Yamato"), "Yamato.glb");
  EXPECT_EQ(proposed_export_file_name("Jean Bart B"), "Jean Bart B.glb");
  // A name from the game files never chooses a folder.
  EXPECT_EQ(proposed_export_file_name("../a/b"), ".._a_b.glb");
  EXPECT_EQ(proposed_export_file_name(""), ".glb");
}

TEST(SaveExportDefaults, StoresTheChoicesInKeyOrderAndOnlyLogsAFailure) {
  const krev_core::TempDir dir("export-defaults");
  auto pool = quillhaven_config::db::open_database_and_migrate(dir.path() / "quillhaven.db");
  ASSERT_TRUE(pool) << pool.error().to_string();
  EXPECT_EQ(quillhaven_config::tables::load_export_defaults(*pool),
            (ExportDefaults{ExportContents::MeshAndArmor, 0, TextureResolution::Full}))
      << "nothing stored: mesh and armor, level 0, full textures";

  save_export_defaults(*pool, {ExportContents::Armor, 2, TextureResolution::Px1024});
  EXPECT_EQ(quillhaven_config::db::read_setting_text(*pool, "model_export_defaults"),
            R"({"contents":"Armor","lod":2,"texture_res":"Px1024"})");

  qh_test::LogCapture log({kTarget});
  pool->close();
  save_export_defaults(*pool, {ExportContents::Mesh, 1, TextureResolution::Px512});
  const auto events = log.events();
  ASSERT_EQ(events.size(), 1U);
  EXPECT_EQ(events[0].level, spdlog::level::warn);
  EXPECT_TRUE(events[0].message.starts_with("failed to save export defaults: ")) << events[0].message;
}

TEST(ShipModelExport, CancellingTheSaveDialogEndsWithoutAToast) {
  qh_test::LogCapture log({kTarget});
  const auto outcome = run_export(std::nullopt, {}, "PXXX000", "Name");
  ASSERT_EQ(outcome.questions.size(), 1U);
  EXPECT_EQ(outcome.questions[0].proposed_name, "Name.glb");
  EXPECT_EQ(outcome.questions[0].filter_name, "GLB");
  EXPECT_EQ(outcome.questions[0].extension, "glb");
  EXPECT_TRUE(outcome.toasts.empty());
  EXPECT_TRUE(outcome.finished);
  EXPECT_EQ(log.messages(),
            std::vector<std::string>{"save-file picker returned no path for Name (cancelled, or the picker failed)"});
}

TEST(ShipModelExport, WritesAValidGlbOverAnExistingFileAndReportsItsSize) {
  ASSERT_TRUE(sample().assets && !sample().ship.empty());
  const krev_core::TempDir dir("ship-export");
  const auto target = dir.path() / "ship.glb";
  { std::ofstream(target) << "an older file"; }
  const auto outcome = run_export(target);
  ASSERT_EQ(outcome.toasts.size(), 1U);
  const auto size = std::filesystem::file_size(target);
  EXPECT_EQ(outcome.toasts[0].level, Toast::Level::Success);
  EXPECT_EQ(outcome.toasts[0].text, "Exported Sample / Ship (" + export_size_text(size) + ")");
  EXPECT_TRUE(outcome.finished);
  EXPECT_EQ(read_file(target).substr(0, 4), "glTF");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "no temporary file is left";
  QH_ASSERT_VALID_GLB(target);
}

// Every way an export fails ends in one error toast, the finished event, and the target as it was.
TEST(ShipModelExport, AFailedExportKeepsTheExistingFile) {
  ASSERT_TRUE(sample().assets && !sample().ship.empty());
  const krev_core::TempDir dir("ship-export");
  const auto target = dir.path() / "ship.glb";
  const auto unbuilt = [](const ShipAssets&, const gp::Vehicle&,
                          const ShipModelOptions&) -> std::expected<me::ShipModel, std::string> {
    return std::unexpected(std::string("Vehicle has no model_path"));
  };
  const auto written_half = [](const me::ShipModel&, gp::ByteSink& sink) -> std::expected<void, std::string> {
    const std::vector<std::uint8_t> half(64, 0x47);
    if (auto done = sink.write(half); !done) return done;
    return std::unexpected(std::string("No space left on device"));
  };
  const auto throwing = [](const ShipAssets&, const gp::Vehicle&,
                           const ShipModelOptions&) -> std::expected<me::ShipModel, std::string> {
    throw std::runtime_error("builder broke");
  };
  const struct {
    const char* name;
    std::string param_index;
    ShipModelWriter writer;
    std::filesystem::path target;
    std::string toast;
  } cases[] = {
      {"no vehicle", "PXXX000", {}, target, "Export failed: Vehicle not found"},
      {"no model", sample().ship, {unbuilt, {}}, target, "Export failed: Vehicle has no model_path"},
      {"no folder",
       sample().ship,
       {},
       dir.path() / "missing" / "ship.glb",
       "Export failed: Failed to create file: No such file or directory"},
      {"write fails part way", sample().ship, {{}, written_half}, target, "Export failed: No space left on device"},
      {"builder throws", sample().ship, {throwing, {}}, target, "Export failed: builder broke"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    { std::ofstream(target) << "the file the user had"; }
    const auto outcome = run_export(c.target, c.writer, c.param_index);
    ASSERT_EQ(outcome.toasts.size(), 1U);
    EXPECT_EQ(outcome.toasts[0].level, Toast::Level::Error);
    EXPECT_EQ(outcome.toasts[0].text, c.toast);
    EXPECT_TRUE(outcome.finished);
    EXPECT_EQ(read_file(target), "the file the user had");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "no temporary file is left";
  }
}

TEST(ShipModelExport, AThreadThatDiesStillEndsTheExport) {
  auto [sender, receiver] = ui::ui_channel<ExportFinished>();
  auto toasts = quillhaven::util::make_shared_locked<std::vector<Toast>>();
  // Not a standard exception: only the thread's own guard catches it.
  start_ship_model_export("Name", "PXXX000", {}, sample().assets, toasts, std::move(sender),
                          [](const SaveFileQuestion&) -> std::optional<std::filesystem::path> { throw 7; });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  bool ended = false;
  while (!ended && std::chrono::steady_clock::now() < deadline) {
    for (const auto& message : receiver.drain(nullptr)) ended |= std::holds_alternative<ui::SenderGone>(message);
    if (!ended) std::this_thread::yield();
  }
  EXPECT_TRUE(ended) << "the sender's end marker arrives";
}

TEST(ExportDialog, OpensWithTheVehiclesUpgradesAndReloadsIntoFreshSlots) {
  ASSERT_TRUE(sample().assets && !sample().ship.empty());
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<ExportDialogLoadJob> jobs;
  const ExportDialogLoader loader = [&](ExportDialogLoadJob job) {
    std::lock_guard lock(mutex);
    jobs.push_back(std::move(job));
    changed.notify_all();
  };
  const auto wait_for_jobs = [&](std::size_t count) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(20), [&] { return jobs.size() >= count; });
  };

  auto dialog = open_export_dialog(sample().ship, "Sample", "B_Hull",
                                   {ExportContents::Armor, 3, TextureResolution::Px512}, sample().assets, loader);
  EXPECT_EQ(dialog.upgrade_options, ship_upgrade_options(*vehicle_by_index(*sample().assets, sample().ship)));
  EXPECT_FALSE(dialog.upgrade_options.empty());
  EXPECT_EQ(dialog.contents, ExportContents::Armor);
  EXPECT_EQ(dialog.lod, 3U);
  EXPECT_EQ(dialog.texture_res, TextureResolution::Px512);
  EXPECT_EQ(dialog.load_generation, 0U);
  EXPECT_FALSE(dialog.loaded->copy().has_value());
  ASSERT_TRUE(wait_for_jobs(1));
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(jobs[0].param_index, sample().ship);
    EXPECT_EQ(jobs[0].hull_upgrade, "B_Hull");
    EXPECT_EQ(jobs[0].loaded, dialog.loaded);
    EXPECT_EQ(jobs[0].size_model, dialog.size_model);
  }

  auto [price_sender, price_receiver] = ui::ui_channel<SchemePrices>();
  dialog.price_task.emplace(std::move(price_receiver));
  dialog.price_data = SchemePrices{};
  const auto old_slot = dialog.loaded;
  reload_export_dialog(dialog, sample().assets, loader);
  EXPECT_NE(dialog.loaded, old_slot);
  EXPECT_FALSE(dialog.price_task);
  EXPECT_FALSE(price_sender.send({})) << "the price task's queue is closed";
  EXPECT_FALSE(dialog.price_data);
  EXPECT_EQ(dialog.load_generation, 1U);
  ASSERT_TRUE(wait_for_jobs(2));
  std::lock_guard lock(mutex);
  EXPECT_EQ(jobs[1].loaded, dialog.loaded);
  // What the superseded load delivers goes nowhere the dialog looks.
  jobs[0].loaded->with([](auto& slot) { slot = ExportLoadResult(std::unexpected(std::string("late"))); });
  EXPECT_FALSE(dialog.loaded->copy().has_value());
}

TEST(ExportDialog, WithoutItsLoadsTheDialogLearnsThatTheyAreNotAvailable) {
  auto dialog = open_export_dialog("PXXX000", "Nothing", std::nullopt, {}, sample().assets, {});
  EXPECT_TRUE(dialog.upgrade_options.empty()) << "the index names no vehicle";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!(dialog.loaded->copy() && dialog.size_model->copy()) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
  }
  const auto loaded = dialog.loaded->copy();
  ASSERT_TRUE(loaded);
  ASSERT_FALSE(*loaded);
  EXPECT_EQ(loaded->error(), "This feature is not available in this build yet.");
  ASSERT_TRUE(dialog.size_model->copy());
}

}  // namespace
