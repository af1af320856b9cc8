// One open row of a 24-player results table: every cell's detail section drawn in a headless frame, as the
// table does each frame while the row is open (icons already in the cache, so no file is read).
#include "headless_imgui.hpp"
#include "krev_replay_insights/fire_chance/analysis.hpp"
#include "krev_replays/analyzer/replay_player.hpp"
#include "quillhaven/ui/inspector/results_details/details.hpp"

#include <benchmark/benchmark.h>
#include <imgui.h>

namespace {

using namespace quillhaven;
namespace br = krev_replay_insights::battle_report;
using task::replay_parser::PlayerRow;
using task::replay_parser::ResultsColumn;

constexpr int kPlayers = 24;

// Fills the fields the detail sections draw from, so that a section has content to lay out rather
// than an empty case. Row 0 is the one opened later.
PlayerRow make_row(int i) {
  krev_replays::analyzer::PlayerStateData state;
  // The interaction records below are keyed by the same 1000 + i, which ties each record to its
  // player row.
  state.db_id = 1000 + i;
  state.username = "player_" + std::to_string(i);
  state.realm = "eu";
  PlayerRow row;
  row.player = std::make_shared<krev_replays::analyzer::ReplayPlayer>(std::move(state), nullptr, 0);
  // Built again from i because state, with its username, has been moved into the player by now.
  row.player_name = "player_" + std::to_string(i);
  row.ship_name = "Ship " + std::to_string(i % 7);
  row.clan_tag = i % 3 == 0 ? std::optional<std::string>("CLAN") : std::nullopt;
  // Row 0 gets 0, rows 1 to 11 get 1 and rows 12 to 23 get 2.
  row.relation = i == 0 ? 0 : (i < kPlayers / 2 ? 1 : 2);
  row.damage_tooltip = task::replay_parser::TooltipText{"AP   : 12,400\nHE   :  6,100\nFire :  3,050"};
  row.received_tooltip = row.damage_tooltip;
  row.hits_tooltip = task::replay_parser::TooltipText{"AP : 12\nHE : 30"};
  row.potential_tooltip = task::replay_parser::TooltipText{"Artillery : 500,000\nTorpedoes : 200,000"};
  row.spotting_tooltip = task::replay_parser::TooltipText{"AP : 9,000"};
  row.fires = 3;
  row.floods = 1;
  for (int a = 0; a < 3; ++a) {
    row.achievements.push_back({"ACH_" + std::to_string(a), "Achievement", "Description", "ACH", 2});
  }
  for (int r = 0; r < 10; ++r) {
    // The counts run from 1 to 10. The ribbon's title is set before the map takes its copy, so a
    // later change to this local would not reach the row.
    br::RibbonCount ribbon{"RIBBON_" + std::to_string(r), {}, static_cast<std::uint64_t>(r + 1)};
    ribbon.texts.title = "Ribbon " + std::to_string(r);
    row.ribbons.emplace(ribbon.key, ribbon);
  }
  for (int c = 0; c < 4; ++c) row.consumables.push_back({"Consumable", "A consumable", "Ability", 3, 1});
  krev_replay_insights::player_build::PlayerBuildDisplay build;
  for (int m = 0; m < 6; ++m)
    build.modernization_slots.push_back(krev_replay_insights::player_build::BuildEntry{"PCM", "Mod", {}});
  for (int s = 0; s < 8; ++s) build.signals.push_back({"PCEF", "Flag", "Description"});
  build.loadout = {{"PAUA", "Guns", "Main battery"}, {"PAHA", "Hull", {}}};
  dovuzeruro::game_params::SkillTreeGroup group{1, {}};
  // The last flag is true for even k, so three of the six entries have it set.
  for (int k = 0; k < 6; ++k) group.entries.push_back({"Skill", "Skill", "Does things", 0, 1, k % 2 == 0});
  // Four copies of the group make 24 skill entries.
  build.captain_skills = dovuzeruro::game_params::SkillTree{group, group, group, group};
  row.build = build;
  row.has_build_info = true;
  return row;
}

void BM_OpenRowSections(benchmark::State& state) {
  // Creates the ImGui context, so it must come before GetIO and outlive the io reference.
  qh_test::HeadlessImGui gui(1920.0F, 1080.0F);
  ImGuiIO& io = ImGui::GetIO();

  task::replay_parser::BattleDisplayReport report;
  for (int i = 0; i < kPlayers; ++i) report.player_rows.push_back(make_row(i));
  // A reference into player_rows, taken after the last push_back because growing the rows could
  // leave it dangling.
  PlayerRow& self = report.player_rows.front();
  self.damage_interactions.emplace();
  // Starts at 1 since the player has no record against itself. The 23 records run from 1,000 dealt
  // and 500 received up to 23,000 and 11,500.
  for (int i = 1; i < kPlayers; ++i) {
    br::InteractionRecord record;
    record.damage_dealt = static_cast<std::uint64_t>(1000 * i);
    record.damage_received = static_cast<std::uint64_t>(500 * i);
    (*self.damage_interactions)[1000 + i] = record;
  }
  krev_replay_insights::fire_chance::FireChanceAnalysis analysis;
  analysis.shells_fired = 200;
  analysis.he_hits = 40;
  analysis.eligible_hits = 30;
  analysis.fires = 4;
  analysis.expected_fires = 3.2F;
  analysis.set_fire_ribbons = 4;
  // Eligible hits run from 0 to 11 and fires from 0 to 2, as t / 4 rounds down. Target 0 covers
  // the case of no eligible hits, and target 11 has 11 hits and 2 fires.
  for (int t = 0; t < 12; ++t) {
    krev_replay_insights::fire_chance::TargetFireTally target;
    target.grouping_name = target.label = "Target " + std::to_string(t);
    target.eligible = static_cast<std::uint32_t>(t);
    target.fires = static_cast<std::uint32_t>(t / 4);
    analysis.targets.push_back(target);
  }
  // Copies the analysis, so its targets must be complete before this line.
  self.fire_chance = std::make_shared<const krev_replay_insights::fire_chance::FireChanceAnalysis>(analysis);
  const ui::inspector::results_details::DetailPorts ports;

  for (auto _ : state) {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::Begin("table", nullptr, ImGuiWindowFlags_NoDecoration);
    for (std::uint8_t column = 0; column < 17; ++column) {
      // The column number keeps equal widget labels in different sections from sharing an ID.
      ImGui::PushID(column);
      // The group makes a whole section one item, so SameLine places the next section beside it
      // and not beside its last widget.
      ImGui::BeginGroup();
      ui::inspector::results_details::draw_player_detail_section(self, report, static_cast<ResultsColumn>(column), 1.0F,
                                                                 ports);
      ImGui::EndGroup();
      ImGui::PopID();
      ImGui::SameLine();
    }
    ImGui::End();
    ImGui::Render();
    // The draw data is valid from Render until the next NewFrame.
    benchmark::DoNotOptimize(ImGui::GetDrawData());
  }
}
BENCHMARK(BM_OpenRowSections)->Unit(benchmark::kMicrosecond);

}  // namespace
