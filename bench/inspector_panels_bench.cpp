// The replay inspector's panels: one frame of a 500-message game chat, and the results exports against
// nlohmann's own dump and to_cbor into memory plus fwrite (the CSV against a raw fwrite of its bytes).
#include "quillhaven/ui/inspector/panels/actions_menu.hpp"
#include "quillhaven/ui/inspector/panels/chat_view.hpp"
#include "quillhaven_viewmodel/replay_export/writers.hpp"

#include "headless_imgui.hpp"

#include <benchmark/benchmark.h>
#include <imgui.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>

namespace {

using namespace quillhaven::replay::timeline_view;
using namespace quillhaven::ui::inspector::panels;
namespace rx = quillhaven_viewmodel::replay_export;

// The report is filled once before the loop, so a pass costs one whole ImGui frame: NewFrame, the
// window, the chat view, Render. The calls must stay paired and in this order, and gui comes first
// because ImGui calls need a current context.
void BM_GameChatFrame500(benchmark::State& state) {
  qh_test::HeadlessImGui gui;
  auto report = std::make_shared<BattleReport>();
  for (int i = 0; i < 500; ++i) {
    ChatMessage message;
    message.sender_name = "Player" + std::to_string(i % 24);
    message.text = "message number " + std::to_string(i) + " with &amp; an entity and some more words";
    // Channel and relation both come from i % 3, so they are tied: the 167 team messages (0, 3,
    // ... 498) have relation 0, and the 333 global ones have 1 or 2.
    message.channel = i % 3 == 0 ? ChatChannel::Kind::Team : ChatChannel::Kind::Global;
    message.sender_relation = static_cast<std::uint32_t>(i % 3);
    report->game_chat.push_back(std::move(message));
  }
  // Converting to a pointer to const shares ownership of the one report; the 500 messages are not
  // copied for it.
  const std::shared_ptr<const BattleReport> shared = report;
  Toasts toasts;
  const AskFile ask;
  for (auto _ : state) {
    ImGui::NewFrame();
    // The size applies to the next Begin alone, so it is set again in every frame, before the
    // window opens.
    ImGui::SetNextWindowSize(ImVec2(600, 700));
    ImGui::Begin("Game Chat");
    game_chat_view(shared, toasts, nullptr, ask);
    ImGui::End();
    ImGui::Render();
  }
}
BENCHMARK(BM_GameChatFrame500)->Unit(benchmark::kMicrosecond);

rx::ReplayExport battle_export() {
  rx::ReplayExport record;
  for (int i = 0; i < 24; ++i) {
    rx::ExportVehicle vehicle;
    // The comma and the quotes in the name, such as Player, "3", make a CSV writer quote and
    // escape the field instead of copying it.
    vehicle.player.name = "Player, \"" + std::to_string(i) + "\"";
    vehicle.player.clan = "CLAN";
    vehicle.index = "PJSB00" + std::to_string(i);
    vehicle.name = "Some Ship Name";
    vehicle.nation = "japan";
    vehicle.captain_id = "PCW001";
    vehicle.relation = i < 12 ? "ally" : "enemy";
    vehicle.tier = 10;
    record.vehicles.push_back(std::move(vehicle));
  }
  record.metadata.map = "Ocean";
  record.metadata.game_type = "RandomBattle";
  for (int i = 0; i < 200; ++i) record.game_chat.push_back({i, {rx::ChatChannel::Known::Team}, "some chat text"});
  return record;
}

// The export writes a real file; so does its baseline.
void write_out(const std::string& bytes) {
  // The path is worked out at the first call only. Mode "wb" truncates, so repeated passes rewrite
  // one file and it does not grow.
  static const std::string path = (std::filesystem::temp_directory_path() / "qh-bench-export.out").string();
  std::FILE* out = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), out);
  std::fclose(out);
}

void BM_ExportJsonPretty(benchmark::State& state) {
  const auto record = battle_export();
  for (auto _ : state) write_out(*results_file_contents(record, ReplayExportFormat::Json));
}
BENCHMARK(BM_ExportJsonPretty);

void BM_NlohmannDumpPretty(benchmark::State& state) {
  // The conversion to a JSON value is done before the loop and stays out of the baseline's time,
  // which covers the dump and the write.
  const auto value = rx::to_json_value(battle_export());
  for (auto _ : state) write_out(value.dump(2));
}
BENCHMARK(BM_NlohmannDumpPretty);

void BM_ExportCbor(benchmark::State& state) {
  const auto record = battle_export();
  for (auto _ : state) write_out(*results_file_contents(record, ReplayExportFormat::Cbor));
}
BENCHMARK(BM_ExportCbor);

void BM_NlohmannToCbor(benchmark::State& state) {
  const auto value = rx::to_json_value(battle_export());
  for (auto _ : state) {
    // to_cbor returns a byte vector while write_out takes a string, so the copy between them is
    // part of the time measured.
    const auto bytes = nlohmann::ordered_json::to_cbor(value);
    write_out(std::string(bytes.begin(), bytes.end()));
  }
}
BENCHMARK(BM_NlohmannToCbor);

void BM_ExportCsv(benchmark::State& state) {
  const auto record = battle_export();
  std::size_t bytes = 0;
  for (auto _ : state) {
    // The writer consumes the record that the export has just built; copying it is not the writer's work.
    state.PauseTiming();
    auto copy = record;
    state.ResumeTiming();
    const auto text = *results_file_contents(std::move(copy), ReplayExportFormat::Csv);
    bytes = text.size();
    write_out(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes * state.iterations()));
}
BENCHMARK(BM_ExportCsv);

void BM_RawFwriteOfCsvBytes(benchmark::State& state) {
  // The text is made once, outside the loop; a pass is then only open, write and close, the floor
  // for the CSV export.
  const auto text = *results_file_contents(battle_export(), ReplayExportFormat::Csv);
  for (auto _ : state) write_out(text);
  state.SetBytesProcessed(static_cast<std::int64_t>(text.size() * state.iterations()));
}
BENCHMARK(BM_RawFwriteOfCsvBytes);

}  // namespace
