/*
 * Runs the ship export and the jobs behind its dialog on a sample installation and checks what
 * they leave: files, toasts, warnings and channel messages. The assets are read once and shared by
 * the tests. Most jobs are called directly on the test's thread by small helpers, which drain the
 * channels once the job has returned, so no waiting is needed; the tests that start real threads
 * poll or wait with a time limit. Single steps of a job can be replaced by lambdas, which is how
 * one chosen step is made to fail or throw.
 */
#include "quillhaven/armor_common/model_export/model_export.hpp"

#include "dovuzeruro/data/game_vfs.hpp"
#include "dovuzeruro/game_params/provider.hpp"
#include "dovuzeruro/game_params/types.hpp"
#include "krev_core/temp_dir.hpp"
#include "quillhaven/armor_common/ship_loading/ship_loading.hpp"
#include "quillhaven_config/db/database.hpp"
#include "quillhaven_config/db/queries.hpp"

#include "blank_ship_model.hpp"
#include "qh_test_gltf/validator.hpp"
#include "qh_test_log/capture.hpp"
#include "qh_test_paths/paths.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <iterator>
#include <limits>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace {

using namespace quillhaven::armor_common::model_export;
using namespace quillhaven::armor_common::armor_viewer_state;
using namespace quillhaven::armor_common::ship_loading;
namespace gp = dovuzeruro::game_params;
namespace me = dovuzeruro::model_export;
namespace ui = quillhaven::util::ui_channel;
using quillhaven::state::tab_state::Toast;

// The log target that the captures listen to. If the export code logged under another one, the
// tests that expect a warning would fail, but those that expect none would still pass.
constexpr const char* kTarget = "quillhaven::armor_viewer::ui::tab";

// The sample installation's ship assets and its first ship that has a model, read once.
struct Sample {
  // Null when a step of the loading fails. The ship can be empty even with assets present, when no
  // vehicle qualifies, so tests that need both assert both first.
  SharedShipAssets assets;
  std::string ship;  // a parameter index
};
// The lambda runs once, at the first call, and later calls return the same object. A failed step
// returns the Sample as far as it is filled, because the ASSERT macros of gtest work only in
// functions that return void.
const Sample& sample() {
  static const Sample loaded = [] {
    Sample out;
    const auto& root = qh_test_paths::sample_dir();
    const auto builds = dovuzeruro::data::find_game_builds(root);
    // The empty check must come before back() below, which is undefined on an empty list.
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
      // The order of the conditions matters: a parameter of another kind gives a null pointer, and
      // config_data is looked into only after it is known to be there. A vehicle without hull
      // upgrades is passed over.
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

// Binary mode keeps the bytes of a GLB as they are. A file that cannot be opened gives an empty
// string, not an error.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// One export run on this thread with the save dialog answering `target`; the toasts it left and whether the
// finished event came.
struct Outcome {
  std::vector<Toast> toasts;
  bool finished = false;
  // One entry for each time the dialog was asked, so a test can also see that it was asked once.
  std::vector<SaveFileQuestion> questions;
};
// Default arguments are evaluated at each call, so leaving out param_index reads the sample on
// first use. An empty writer leaves the real build and write steps in place. The lambda below may
// capture locals by reference because the job is over before this function returns.
Outcome run_export(std::optional<std::filesystem::path> target, ShipModelWriter writer = {},
                   std::string param_index = sample().ship, std::string ship_name = "Sample / Ship",
                   ShipModelOptions settings = {}) {
  Outcome out;
  auto toasts = quillhaven::util::threads::make_shared_locked<std::vector<Toast>>();
  auto [sender, receiver] = ui::ui_channel<ExportFinished>();
  // The values are given by position and the first three are all texts, so swapping them would
  // still compile.
  ShipModelExportJob job{proposed_export_file_name(ship_name),
                         ship_name,
                         std::move(param_index),
                         std::move(settings),
                         std::move(sender),
                         sample().assets,
                         toasts,
                         [&](const SaveFileQuestion& question) {
                           // Recorded before the answer, so a cancelled dialog leaves its question
                           // too.
                           out.questions.push_back(question);
                           return target;
                         },
                         std::move(writer)};
  export_ship_model_thread(std::move(job));
  // The drain can hold other messages after the event, such as the sender's end marker, so the
  // results are or-ed and a later message cannot reset the flag.
  for (const auto& message : receiver.drain(nullptr)) out.finished |= std::holds_alternative<ExportFinished>(message);
  out.toasts = toasts->copy();
  return out;
}

// Decimals depend on the exact division, not on the rounded text: 1025 / 1024 is 1.00098, so it
// shows "1.00 KiB", while 1024 shows "1 KiB". The largest count is one short of 16 EiB, but as a
// double it rounds to 2 to the power 64 and so counts as whole.
TEST(ExportSizeText, CountsInBinaryUnitsWithDecimalsOnlyWhenNotWhole) {
  const std::pair<std::uint64_t, const char*> cases[] = {
      {0, "0 B"},           {500, "500 B"},        {1023, "1023 B"},
      {1024, "1 KiB"},      {1025, "1.00 KiB"},    {1536, "1.50 KiB"},
      {2097152, "2 MiB"},   {5767168, "5.50 MiB"}, {std::numeric_limits<std::uint64_t>::max(), "16 EiB"},
      {1ULL << 40, "1 TiB"}};
  for (const auto& [bytes, text] : cases) EXPECT_EQ(format_size(bytes), text) << bytes;
}

TEST(ExportSizeText, AgreesWithAReferenceWrittenFromItsDescription) {
  std::vector<std::uint64_t> counts = {
      0, 1, 1023, 1024, 1536, 5767168, 1048575, 1048576, 1073741823, std::numeric_limits<std::uint64_t>::max()};
  // A fixed start gives the same counts in each run. It must not be zero, because the three shift
  // and xor steps below turn zero into zero.
  std::uint64_t x = 0x9E3779B97F4A7C15ULL;
  for (int i = 0; i < 200; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    // The growing shift spreads the counts over all units: at i = 0 the full 64 bits stay, at i =
    // 63 just one bit does. Unshifted, nearly all of them would be in the EiB range.
    counts.push_back(x >> (i % 64));
  }
  const krev_core::TempDir dir("format-size");
  {
    // The stream lives in its own block so that the file is flushed and closed before the script
    // reads it.
    std::ofstream input(dir.path() / "counts.txt");
    for (const auto count : counts) input << count << '\n';
  }
  const auto script =
      qh_test_paths::source_dir() / "components/quillhaven/tests/armor_common/model_export/format_size_reference.py";
  // The quotes keep a path with blanks together as one word for the shell. The command needs
  // python3 on the search path; without it the exit status is not 0 and the test fails.
  const std::string command = "python3 '" + script.string() + "' < '" + (dir.path() / "counts.txt").string() + "' > '" +
                              (dir.path() / "texts.txt").string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream output(dir.path() / "texts.txt");
  std::string line;
  for (const auto count : counts) {
    // The script answers with one line per count in the same order, so both lists are walked in
    // step; a missing line ends the test here.
    ASSERT_TRUE(std::getline(output, line)) << count;
    EXPECT_EQ(format_size(count), line) << count;
  }
}

TEST(ProposedExportFileName, IsTheShipNameAsOneFileName) {
  EXPECT_EQ(proposed_export_file_name("Yamato"), "Yamato.glb");
  EXPECT_EQ(proposed_export_file_name("Jean Bart B"), "Jean Bart B.glb");
  // A name from the game files never chooses a folder.
  EXPECT_EQ(proposed_export_file_name("../a/b"), ".._a_b.glb");
  // An empty name is not replaced by another one; just the extension remains.
  EXPECT_EQ(proposed_export_file_name(""), ".glb");
}

TEST(SaveExportDefaults, StoresTheChoicesInKeyOrderAndOnlyLogsAFailure) {
  const krev_core::TempDir dir("export-defaults");
  auto pool = quillhaven_config::db::open_database_and_migrate(dir.path() / "quillhaven.db");
  ASSERT_TRUE(pool) << pool.error().to_string();
  EXPECT_EQ(quillhaven_config::tables::load_export_defaults(*pool),
            (ExportDefaults{ExportContents::MeshAndArmor, 0, TextureResolution::Full}))
      << "nothing stored: mesh and armor, level 0, full textures";

  // Read back by the sqlite3 shell, not by our own reader.
  const auto stored = [&] {
    // The shell ends a row with a newline, which the expected texts below include. Output longer
    // than the buffer is put together from several reads, and a tool that cannot be run leaves the
    // text empty, which fails the comparison.
    std::string out;
    const std::string command = "sqlite3 '" + (dir.path() / "quillhaven.db").string() +
                                "' \"SELECT value FROM settings WHERE key = 'model_export_defaults'\"";
    FILE* pipe = ::popen(command.c_str(), "r");
    char buffer[256];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    if (pipe) ::pclose(pipe);
    return out;
  };
  // Comparing the whole text pins the order of the keys, contents, lod, texture_res, as well as
  // the spelling of the values.
  save_export_defaults(*pool, {});
  EXPECT_EQ(stored(), "{\"contents\":\"MeshAndArmor\",\"lod\":0,\"texture_res\":\"Full\"}\n");
  // The second save replaces the first: a second row would show up as another line.
  save_export_defaults(*pool, {ExportContents::Armor, 2, TextureResolution::Px1024});
  EXPECT_EQ(stored(), "{\"contents\":\"Armor\",\"lod\":2,\"texture_res\":\"Px1024\"}\n");

  qh_test::LogCapture log({kTarget});
  // Closing the pool makes the next save fail. The function reports nothing to its caller, so the
  // warning is the only trace, and the capture starts after the good saves so that it holds just
  // this one event.
  pool->close();
  save_export_defaults(*pool, {ExportContents::Mesh, 1, TextureResolution::Px512});
  const auto events = log.events();
  ASSERT_EQ(events.size(), 1U);
  EXPECT_EQ(events[0].level, spdlog::level::warn);
  EXPECT_TRUE(events[0].message.starts_with("failed to save export defaults: ")) << events[0].message;
}

TEST(ShipModelExport, CancellingTheSaveDialogEndsWithoutAToast) {
  qh_test::LogCapture log({kTarget});
  // The index names no vehicle, yet no "Vehicle not found" toast appears: a cancelled dialog ends
  // the job before a missing vehicle is reported.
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
  // The size is taken from the file on disk, so the toast must tell what was really written.
  const auto size = std::filesystem::file_size(target);
  EXPECT_EQ(outcome.toasts[0].level, Toast::Level::Success);
  EXPECT_EQ(outcome.toasts[0].text, "Exported Sample / Ship (" + format_size(size) + ")");
  EXPECT_TRUE(outcome.finished);
  // The four bytes that open each binary glTF file. They also show that the older content is gone
  // from the start of the file.
  EXPECT_EQ(read_file(target).substr(0, 4), "glTF");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "no temporary file is left";
  QH_ASSERT_VALID_GLB(target);
}

// Every way an export fails ends in one error toast, the finished event, and the target as it was.
TEST(ShipModelExport, AFailedExportKeepsTheExistingFile) {
  ASSERT_TRUE(sample().assets && !sample().ship.empty());
  const krev_core::TempDir dir("ship-export");
  const auto target = dir.path() / "ship.glb";
  // These three lambdas break one step each: building returns an error, writing stops after some
  // bytes, building throws. In a case's writer the first member builds and the second writes, and
  // an empty member keeps the real step.
  const auto unbuilt = [](const ShipAssets&, const gp::Vehicle&,
                          const ShipModelOptions&) -> std::expected<me::ShipModel, std::string> {
    return std::unexpected(std::string("Vehicle has no model_path"));
  };
  const auto written_half = [](const me::ShipModel&, gp::ByteSink& sink) -> std::expected<void, std::string> {
    // 64 bytes reach the sink before the error, so a target written in place would already be
    // damaged.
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
    // The dialog answers with the path of the case, while the checks below read the outer target.
    // For "no folder" they therefore show that the file beside the missing folder is untouched
    // and, as one entry is counted, that the folder was not created.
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
  auto toasts = quillhaven::util::threads::make_shared_locked<std::vector<Toast>>();
  // Not a standard exception: only the thread's own guard catches it.
  start_ship_model_export("Name", "PXXX000", {}, sample().assets, toasts, std::move(sender),
                          [](const SaveFileQuestion&) -> std::optional<std::filesystem::path> { throw 7; });
  // The export runs on its own thread here, so the channel is polled, and the limit turns a marker
  // that never comes into a failure instead of a hang.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  bool ended = false;
  while (!ended && std::chrono::steady_clock::now() < deadline) {
    // The marker comes from the sender being destroyed while the thread unwinds, not from a
    // message the job sends.
    for (const auto& message : receiver.drain(nullptr)) ended |= std::holds_alternative<ui::SenderGone>(message);
    if (!ended) std::this_thread::yield();
  }
  EXPECT_TRUE(ended) << "the sender's end marker arrives";
}

// A ship model without parts over `vfs`, built without textures.
std::shared_ptr<const me::ShipModel> blank_model(dovuzeruro::data::GamePath vfs) {
  // The flag is changed while the model is still a plain value; afterwards it is shared as const.
  auto model = blank_ship::model(std::move(vfs));
  model.textures = false;
  return std::make_shared<const me::ShipModel>(std::move(model));
}

// The values a channel received, and whether its sender's end marker came.
template <class E>
struct Received {
  std::vector<E> values;
  bool ended = false;
};
// Takes what has arrived so far and does not wait, so the result can be empty while a job on
// another thread still runs.
template <class E>
Received<E> received(ui::UiReceiver<E>& receiver) {
  Received<E> out;
  for (auto& message : receiver.drain(nullptr)) {
    // The value is picked by its position in the variant, which works for any E; whatever is not
    // the first alternative counts as the end marker.
    if (auto* value = std::get_if<0>(&message)) {
      out.values.push_back(std::move(*value));
    } else {
      out.ended = true;
    }
  }
  return out;
}

// One run of the load job on this thread; its two channels afterwards.
struct LoadRun {
  Received<ExportLoadResult> load;
  Received<ExportSizeResult> size;
  std::vector<std::string> warnings;
  // The text of an exception that left the job; empty when it returned normally.
  std::optional<std::string> thrown;
};
// Both senders are moved into the job and die with it, which is what sets ended in the two
// results. Steps left empty are the real ones.
LoadRun run_load_job(std::string param_index, ExportDialogLoadSteps steps = {}) {
  qh_test::LogCapture log({kTarget});
  auto [load_sender, load_receiver] = ui::ui_channel<ExportLoadResult>();
  auto [size_sender, size_receiver] = ui::ui_channel<ExportSizeResult>();
  LoadRun run;
  // The job passes an exception on after it has reported it. Catching it here lets the channels be
  // read in that case too.
  try {
    export_dialog_load_thread({std::move(param_index), std::nullopt, sample().assets, std::move(load_sender),
                               std::move(size_sender), std::move(steps)});
  } catch (const std::exception& error) {
    run.thrown = error.what();
  }
  run.load = received(load_receiver);
  run.size = received(size_receiver);
  for (const auto& event : log.events()) {
    if (event.level == spdlog::level::warn) run.warnings.push_back(event.message);
  }
  return run;
}

// Cheap replacements for the three steps of the load, none of which fails. The tests start from
// these and overwrite a single step, so the outcome can be traced to that step.
ExportDialogLoadSteps toy_steps() {
  ExportDialogLoadSteps steps;
  steps.load_model = [](const ShipAssets&, const gp::Vehicle&, const ShipModelOptions& options) {
    // EXPECT is used because ASSERT would not compile in a lambda that returns a value.
    EXPECT_FALSE(options.textures) << "the load builds no textures";
    EXPECT_EQ(options.contents, me::ExportContents::Mesh);
    return std::expected<me::ShipModel, std::string>(*blank_model(sample().assets->vfs));
  };
  steps.camo_entries = [](const me::ShipModel&) {
    std::vector<CamoEntry> camos(2);
    camos[0].display_name = "A";
    camos[1].display_name = "Default";
    camos[1].id = CamoSchemeId{1};
    return std::expected<std::vector<CamoEntry>, std::string>(std::move(camos));
  };
  steps.build_size_model = [](const me::ShipModel&) {
    return std::expected<ExportSizeModel, std::string>(ExportSizeModel({{{10, 30}}}, {}, 4, 6));
  };
  return steps;
}

TEST(ExportDialogLoad, LoadsTheSampleShipThenItsSizeModel) {
  ASSERT_TRUE(sample().assets && !sample().ship.empty());
  const auto run = run_load_job(sample().ship);
  ASSERT_EQ(run.load.values.size(), 1U);
  ASSERT_TRUE(run.load.values[0]) << run.load.values[0].error();
  const LoadedExportShip& ship = *run.load.values[0];
  ASSERT_TRUE(ship.model);
  EXPECT_EQ(ship.lod_count, export_lod_count(*ship.model));
  EXPECT_GE(ship.lod_count, 1U);
  // An id is the position in this list, so a gap or another order would make the ids point to the
  // wrong entries.
  for (std::size_t i = 0; i < ship.camos.size(); ++i) EXPECT_EQ(ship.camos[i].id.value, i) << "ids count from 0";
  ASSERT_EQ(run.size.values.size(), 1U);
  ASSERT_TRUE(run.size.values[0]) << "the sample ship has a size model";
  const auto estimate = run.size.values[0]->estimate(export_options_from_choices({}));
  ASSERT_TRUE(estimate);
  EXPECT_GT(estimate->geometry_bytes, 0U);
  EXPECT_TRUE(run.warnings.empty());
}

TEST(ExportDialogLoad, SendsWhatEachFailureOwesTheDialog) {
  // An unknown vehicle: exactly one load error, nothing but the end marker on the size channel.
  auto run = run_load_job("PXXX000");
  ASSERT_EQ(run.load.values.size(), 1U);
  ASSERT_FALSE(run.load.values[0]);
  EXPECT_EQ(run.load.values[0].error(), "Vehicle not found");
  EXPECT_TRUE(run.size.values.empty());
  EXPECT_TRUE(run.size.ended);

  // A model or camouflage failure is the load error, with its own text.
  auto steps = toy_steps();
  // Loading the model still succeeds, so the error must come from this second step; the job then
  // stops and never gets to the size model.
  steps.camo_entries = [](const me::ShipModel&) {
    return std::expected<std::vector<CamoEntry>, std::string>(std::unexpected("Failed to parse assets.bin"));
  };
  run = run_load_job(sample().ship, steps);
  ASSERT_EQ(run.load.values.size(), 1U);
  EXPECT_EQ(run.load.values[0].error(), "Failed to parse assets.bin");
  EXPECT_TRUE(run.size.values.empty());

  // A failing size model: the ship first, then no size model, with one warning.
  steps = toy_steps();
  steps.build_size_model = [](const me::ShipModel&) {
    return std::expected<ExportSizeModel, std::string>(std::unexpected("bad geometry"));
  };
  run = run_load_job(sample().ship, steps);
  ASSERT_EQ(run.load.values.size(), 1U);
  ASSERT_TRUE(run.load.values[0]);
  EXPECT_EQ(run.load.values[0]->lod_count, 1U) << "a model without parts";
  EXPECT_EQ(run.load.values[0]->camos.size(), 2U);
  // One message without a value is sent here, while after a failed load the size channel carries
  // no message at all. The ship stays usable in this case.
  ASSERT_EQ(run.size.values.size(), 1U);
  EXPECT_FALSE(run.size.values[0]);
  EXPECT_EQ(run.warnings,
            std::vector<std::string>{"could not build the export size model for " + sample().ship + ": bad geometry"});
}

TEST(ExportDialogLoad, AJobThatThrowsStillReports) {
  // Before the ship was sent, the throw is the load error; the dialog does not wait for ever.
  auto steps = toy_steps();
  // The throw comes before anything was sent, so the load channel is the one still owed an answer.
  steps.load_model = [](const ShipAssets&, const gp::Vehicle&,
                        const ShipModelOptions&) -> std::expected<me::ShipModel, std::string> {
    throw std::runtime_error("model reader broke");
  };
  auto run = run_load_job(sample().ship, steps);
  EXPECT_EQ(run.thrown, "model reader broke") << "the thread's guard still logs it";
  ASSERT_EQ(run.load.values.size(), 1U);
  ASSERT_FALSE(run.load.values[0]);
  EXPECT_EQ(run.load.values[0].error(), "model reader broke");
  EXPECT_TRUE(run.size.values.empty());

  // After it, the throw means no size model.
  steps = toy_steps();
  // The ship has already gone out when this throws, so the load result must stay as it is and the
  // failure goes to the size channel.
  steps.build_size_model = [](const me::ShipModel&) -> std::expected<ExportSizeModel, std::string> {
    throw std::runtime_error("size model broke");
  };
  run = run_load_job(sample().ship, steps);
  ASSERT_EQ(run.load.values.size(), 1U);
  EXPECT_TRUE(run.load.values[0]);
  ASSERT_EQ(run.size.values.size(), 1U);
  EXPECT_FALSE(run.size.values[0]);
}

TEST(ExportDialogLoad, AClosedChannelEndsTheJobQuietly) {
  // The two blocks below move the receivers into locals that end at once, which closes the
  // channels before the job starts.
  qh_test::LogCapture log({kTarget});
  auto [load_sender, load_receiver] = ui::ui_channel<ExportLoadResult>();
  auto [size_sender, size_receiver] = ui::ui_channel<ExportSizeResult>();
  { [[maybe_unused]] auto closed = std::move(load_receiver); }
  { [[maybe_unused]] auto closed = std::move(size_receiver); }
  // The steps do not fail, so the closed channels are all that the job can trip over; it must
  // neither throw nor log.
  EXPECT_NO_THROW(export_dialog_load_thread(
      {sample().ship, std::nullopt, sample().assets, std::move(load_sender), std::move(size_sender), toy_steps()}));
  EXPECT_TRUE(log.events().empty());
}

// One run of the pricing job with this listing; the message it sent and its warnings.
struct PriceRun {
  Received<SchemePrices> prices;
  std::vector<std::string> warnings;
};
// The type of the listing is taken from the field of the job's input, so the helper follows it if
// that signature changes.
PriceRun run_pricing(std::vector<CamoSchemeId> ids, decltype(SchemePricingInput::list_schemes) list) {
  qh_test::LogCapture log({kTarget});
  auto [sender, receiver] = ui::ui_channel<SchemePrices>();
  export_dialog_scheme_ladders_thread(
      {std::move(ids), blank_model(sample().assets->vfs), std::move(sender), std::move(list)});
  PriceRun run{received(receiver), {}};
  for (const auto& event : log.events()) {
    if (event.level == spdlog::level::warn) run.warnings.push_back(event.message);
  }
  return run;
}

TEST(ExportDialogPricing, SendsOneMessageWithEveryRequestedScheme) {
  // The ids have gaps, so a result that used the position instead of the id would not match.
  const std::vector<CamoSchemeId> ids{CamoSchemeId{2}, CamoSchemeId{5}, CamoSchemeId{9}};
  auto run = run_pricing(ids, [](const me::ShipModel&, std::span<const CamoSchemeId> asked) {
    std::vector<std::pair<CamoSchemeId, SchemeLadder>> out;
    // The id is written into the label, "t5" for 5, so the checks below can tell whether a ladder
    // ended up with its own scheme.
    for (const auto id : asked) out.emplace_back(id, SchemeLadder{{"t" + std::to_string(id.value), {{64, 64}}}});
    return std::expected<decltype(out), std::string>(std::move(out));
  });
  ASSERT_EQ(run.prices.values.size(), 1U);
  ASSERT_EQ(run.prices.values[0].size(), 3U);
  for (std::size_t i = 0; i < ids.size(); ++i) {
    EXPECT_EQ(run.prices.values[0][i].first, ids[i]);
    ASSERT_TRUE(run.prices.values[0][i].second);
    EXPECT_EQ(run.prices.values[0][i].second->front().first, "t" + std::to_string(ids[i].value));
  }
  EXPECT_TRUE(run.warnings.empty());

  // A listing that fails, or throws, prices none of them, in request order, with one warning.
  const std::pair<decltype(SchemePricingInput::list_schemes), std::string> failures[] = {
      {[](const me::ShipModel&, std::span<const CamoSchemeId>)
           -> std::expected<std::vector<std::pair<CamoSchemeId, SchemeLadder>>, std::string> {
         return std::unexpected("Failed to parse assets.bin");
       },
       "Failed to parse assets.bin"},
      {[](const me::ShipModel&, std::span<const CamoSchemeId>)
           -> std::expected<std::vector<std::pair<CamoSchemeId, SchemeLadder>>, std::string> {
         throw std::runtime_error("reader broke");
       },
       "reader broke"},
  };
  // Neither listing returns any ids, so those in the answer must come from the request. An entry
  // without a ladder tells that this scheme was asked for and has no price.
  for (const auto& [list, error] : failures) {
    run = run_pricing(ids, list);
    ASSERT_EQ(run.prices.values.size(), 1U) << error;
    ASSERT_EQ(run.prices.values[0].size(), 3U);
    for (std::size_t i = 0; i < ids.size(); ++i) {
      EXPECT_EQ(run.prices.values[0][i].first, ids[i]);
      EXPECT_FALSE(run.prices.values[0][i].second);
    }
    EXPECT_EQ(run.warnings, std::vector<std::string>{"could not price 3 camo scheme(s): " + error});
  }
}

TEST(ExportDialogPricing, PricesTheSampleShipsSchemesOnItsOwnThread) {
  const auto run = run_load_job(sample().ship);
  ASSERT_TRUE(!run.load.values.empty() && run.load.values[0]);
  const LoadedExportShip& ship = *run.load.values[0];
  if (ship.camos.empty()) GTEST_SKIP() << "the sample ship has no camouflage";
  std::set<CamoSchemeId> asked{ship.camos.front().id};
  SchemePricingJob job = start_scheme_pricing(ship.model, asked);
  EXPECT_EQ(job.schemes, asked);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  Received<SchemePrices> got;
  // The loop ends with the first value or at the limit. After a timeout the list is empty and the
  // assertion below fails.
  while (got.values.empty() && std::chrono::steady_clock::now() < deadline) {
    got = received(job.receiver);
    if (got.values.empty()) std::this_thread::yield();
  }
  ASSERT_EQ(got.values.size(), 1U);
  ASSERT_EQ(got.values[0].size(), 1U);
  EXPECT_EQ(got.values[0][0].first, ship.camos.front().id);
}

// What the dialog shows for a choice is the size of the file that the export of that choice writes, the
// textures of a camouflage included.
TEST(ExportDialogMeasure, TheMeasuredSizeIsTheExportedFilesSize) {
  ASSERT_TRUE(sample().assets && !sample().ship.empty());
  const auto run = run_load_job(sample().ship);
  ASSERT_TRUE(!run.load.values.empty() && run.load.values[0]);
  const LoadedExportShip& ship = *run.load.values[0];
  // The choices below use the entries 0 and 1, so two must be there.
  ASSERT_GE(ship.camos.size(), 2U) << "the sample ships carry camouflages";
  ExportChoices plain;
  // The variants copied from plain take over the 512 textures; full starts from fresh choices and
  // so covers the default resolution.
  plain.texture_res = TextureResolution::Px512;
  ExportChoices one = plain;
  one.camos = {ship.camos[1].id};
  ExportChoices two = plain;
  two.camos = {ship.camos[0].id, ship.camos[1].id};
  ExportChoices armor = plain;
  armor.contents = ExportContents::Armor;
  ExportChoices full;
  full.contents = ExportContents::Mesh;
  full.camos = one.camos;
  const std::pair<const char*, ExportChoices> cases[] = {
      {"plain", plain}, {"one", one}, {"two", two}, {"armor", armor}, {"full", full}};

  const krev_core::TempDir dir("ship-measure");
  std::map<std::string, std::uint64_t> sizes;
  for (const auto& [name, choices] : cases) {
    const auto options = export_options_from_choices(choices);
    auto [sender, receiver] = ui::ui_channel<MeasuredSize>();
    // The empty last member selects the real measuring step; the end of this test replaces it.
    export_dialog_measure_thread({ship.model, options, std::move(sender), {}});
    const auto got = received(receiver);
    ASSERT_EQ(got.values.size(), 1U) << name;
    ASSERT_TRUE(got.values[0]) << name;
    const std::uint64_t total = got.values[0]->geometry_bytes + got.values[0]->texture_bytes;
    // Armor is exported without textures, so their size is 0 for that choice and for no other one
    // here.
    EXPECT_EQ(got.values[0]->texture_bytes == 0, choices.contents == ExportContents::Armor) << name;

    const auto target = dir.path() / (std::string(name) + ".glb");
    // The export gets the very options that were measured, so the two sizes can be compared to the
    // byte.
    const auto outcome = run_export(target, {}, sample().ship, "Sample", options);
    ASSERT_EQ(outcome.toasts.size(), 1U) << name;
    ASSERT_EQ(outcome.toasts[0].level, Toast::Level::Success) << name << ": " << outcome.toasts[0].text;
    EXPECT_EQ(total, std::filesystem::file_size(target)) << name;
    sizes[name] = total;
  }
  // Measuring and exporting would also agree if both left the camouflages out. These two
  // comparisons rule that out.
  EXPECT_NE(sizes["one"], sizes["plain"]) << "a camouflage's textures count";
  EXPECT_NE(sizes["two"], sizes["plain"]) << "so do the variants' textures";

  // A measurement that fails, or throws, sends no size.
  for (const bool throws : {false, true}) {
    // Both ways of failing send one message without a value, so a waiting reader gets an answer.
    // The job lets no exception out, as nothing here catches one.
    auto [sender, receiver] = ui::ui_channel<MeasuredSize>();
    export_dialog_measure_thread(
        {ship.model,
         {},
         std::move(sender),
         [throws](const me::ShipModel&, const ShipModelOptions&) -> std::expected<me::SizeEstimate, std::string> {
           if (throws) throw std::runtime_error("broken");
           return std::unexpected(std::string("no"));
         }});
    const auto got = received(receiver);
    ASSERT_EQ(got.values.size(), 1U) << throws;
    EXPECT_FALSE(got.values[0]) << throws;
  }
}

TEST(ExportDialog, OpensWithTheDefaultsAndReloadsOnNewChannels) {
  ASSERT_TRUE(sample().assets && !sample().ship.empty());
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<ExportDialogLoadJob> jobs;
  // The jobs are stored and not run, so the dialog stays in its loading state and their senders
  // can be tried by hand later. The lock and the signal allow the loader to be called from another
  // thread.
  const ExportDialogLoader loader = [&](ExportDialogLoadJob job) {
    std::lock_guard lock(mutex);
    jobs.push_back(std::move(job));
    changed.notify_all();
  };
  const auto wait_for_jobs = [&](std::size_t count) {
    std::unique_lock lock(mutex);
    // The condition is tested before waiting as well, so a job that came in earlier is not missed.
    return changed.wait_for(lock, std::chrono::seconds(20), [&] { return jobs.size() >= count; });
  };

  auto dialog = open_export_dialog(sample().ship, "Sample", "B_Hull",
                                   {ExportContents::Armor, 3, TextureResolution::Px512}, sample().assets, loader);
  EXPECT_EQ(dialog.upgrade_options, ship_upgrade_options(*vehicle_by_index(*sample().assets, sample().ship)));
  EXPECT_FALSE(dialog.upgrade_options.empty());
  EXPECT_EQ(dialog.choices.hull, "B_Hull");
  EXPECT_EQ(dialog.choices.contents, ExportContents::Armor);
  EXPECT_EQ(dialog.choices.lod, 3U);
  EXPECT_EQ(dialog.choices.texture_res, TextureResolution::Px512);
  EXPECT_TRUE(dialog.choices.camos.empty());
  EXPECT_EQ(dialog.load_generation, 0U);
  EXPECT_TRUE(std::holds_alternative<ExportLoading>(dialog.load));
  EXPECT_TRUE(std::holds_alternative<SizeModelPending>(dialog.size_model));
  ASSERT_TRUE(wait_for_jobs(1));
  {
    // The lock is held for this block only. Kept during the reload, it would stop the loader from
    // adding the second job.
    std::lock_guard lock(mutex);
    EXPECT_EQ(jobs[0].param_index, sample().ship);
    EXPECT_EQ(jobs[0].hull_upgrade, "B_Hull");
  }

  // Running tasks and cached sizes are put into the dialog by hand, so that the reload has
  // something to drop.
  auto [price_sender, price_receiver] = ui::ui_channel<SchemePrices>();
  dialog.price_task = SchemePricingJob{std::move(price_receiver), {CamoSchemeId{1}}};
  dialog.estimate_cache = SizeEstimateCache{};
  auto [measure_sender, measure_receiver] = ui::ui_channel<MeasuredSize>();
  dialog.measure_task = SizeMeasuringJob{std::move(measure_receiver), {}};
  dialog.measured.emplace_back(SizeEstimateKey{}, me::SizeEstimate{1, 2});
  // The hull is changed in the choices before the reload, which reads it from there for the new
  // job.
  dialog.choices.hull = "A_Hull";
  reload_export_dialog(dialog, sample().assets, loader);
  EXPECT_FALSE(dialog.price_task);
  // Sending returns false once the receiver is gone, so this shows that the reload destroyed it
  // and did not just detach it.
  EXPECT_FALSE(price_sender.send({})) << "the pricing channel is closed";
  EXPECT_FALSE(dialog.estimate_cache);
  EXPECT_FALSE(dialog.measure_task);
  EXPECT_FALSE(measure_sender.send(std::nullopt)) << "the measuring channel is closed";
  EXPECT_TRUE(dialog.measured.empty()) << "the other hull's sizes are forgotten";
  EXPECT_EQ(dialog.load_generation, 1U);
  ASSERT_TRUE(wait_for_jobs(2));
  // No further job is started, so the lock can be held to the end while the senders of both jobs
  // are used.
  std::lock_guard lock(mutex);
  EXPECT_EQ(jobs[1].hull_upgrade, "A_Hull");
  // What the superseded load sends is handed back to it.
  EXPECT_FALSE(jobs[0].load_sender.send(ExportLoadResult(std::unexpected(std::string("late")))));
  EXPECT_FALSE(jobs[0].size_sender.send(std::nullopt));
  EXPECT_TRUE(jobs[1].load_sender.send(ExportLoadResult(std::unexpected(std::string("now")))));
  auto* loading = std::get_if<ExportLoading>(&dialog.load);
  ASSERT_TRUE(loading);
  // The dialog's present receiver gets "now" from the second job and nothing of "late", so the
  // reload put a new channel in place of the old one.
  const auto got = received(loading->receiver);
  ASSERT_EQ(got.values.size(), 1U);
  EXPECT_EQ(got.values[0].error(), "now");
}

TEST(ExportOptionsFromChoices, FollowsContentsSchemesAndTextureSize) {
  ExportChoices choices;
  choices.hull = "B_Hull";
  choices.lod = 2;
  choices.camos = {CamoSchemeId{4}, CamoSchemeId{1}};
  choices.texture_res = TextureResolution::Px1024;
  auto options = export_options_from_choices(choices);
  EXPECT_EQ(options.hull_upgrade, "B_Hull");
  EXPECT_EQ(options.lod, 2U);
  // The schemes are put in as 4, 1 and come out as 1, 4, because the choices keep them in a set.
  EXPECT_EQ(options.camo, me::CamoChoice(std::vector<CamoSchemeId>{CamoSchemeId{1}, CamoSchemeId{4}}));
  EXPECT_EQ(options.texture_request, me::TextureRequest::max_dimension(1024));
  EXPECT_TRUE(options.textures);
  EXPECT_EQ(options.contents, me::ExportContents::MeshAndArmor);

  choices.camos = {CamoSchemeId{4}};
  choices.texture_res = TextureResolution::Full;
  options = export_options_from_choices(choices);
  // A single scheme is passed as a plain id and not as a list of one.
  EXPECT_EQ(options.camo, me::CamoChoice(CamoSchemeId{4}));
  EXPECT_EQ(options.texture_request, me::TextureRequest::highest());

  // The scheme 4 is still chosen at this point, so the empty camouflage below shows that armor
  // overrides the choice.
  choices.contents = ExportContents::Armor;
  options = export_options_from_choices(choices);
  EXPECT_EQ(options.camo, me::CamoChoice()) << "armor has no camouflage";
  EXPECT_FALSE(options.textures);
  EXPECT_EQ(options.contents, me::ExportContents::Armor);
}

TEST(DefaultCamo, IsTheFirstSchemeNamedDefaultInAnyCase) {
  std::vector<CamoEntry> camos(3);
  // "Defaults" must not match, as the whole name is compared. The second entry matches through
  // camo_name alone, and it wins over the third because it comes first.
  camos[0].display_name = camos[0].camo_name = "Defaults";
  camos[1].display_name = "Type 2";
  camos[1].camo_name = "DEFAULT";
  camos[1].id = CamoSchemeId{1};
  camos[2].display_name = "default";
  camos[2].id = CamoSchemeId{2};
  EXPECT_EQ(default_camo(camos), CamoSchemeId{1});
  // Both matching entries are removed and "Defaults" is left, so there is no default to find.
  camos.erase(camos.begin() + 1, camos.end());
  EXPECT_EQ(default_camo(camos), std::nullopt);
}

}  // namespace
