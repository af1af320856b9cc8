// The open row of a sample battle's recording player in a real window (under Xvfb in CTest): performance
// with fire chance, ship build and the damage dealt list side by side, written as a PNG for a look by eye.
#include "krev_replay_insights/fire_chance/analysis.hpp"
#include "quillhaven/app/gui_setup/images.hpp"
#include "quillhaven/app/shell/screenshot.hpp"
#include "quillhaven/app/shell/window.hpp"
#include "quillhaven/replay/aux_windows/gl_textures.hpp"
#include "quillhaven/task/replay_parser/registry_session.hpp"
#include "quillhaven/ui/inspector/results_details/details.hpp"
#include "quillhaven_i18n/translations.hpp"

#include "../../../support/window_picture.hpp"
#include "../../../task/replay_parser/sample_build.hpp"
#include "qh_test_paths/paths.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

namespace quillhaven::ui::inspector::results_details {
namespace {

using krev_replay_insights::battle_report::InteractionRecord;

// The row starts as parsed from the sample battle, is then filled in by hand, and is finally drawn
// as three table cells in a real window. Each ASSERT guards something dereferenced or indexed
// further down, so a failed parse ends the test instead of reading an empty report.
TEST(ResultsDetailsOnScreen, OpenRowOfTheRecordingPlayer) {
  quillhaven_i18n::set_current_locale("en");
  const task::replay_parser::RegistryReportSession session(task::replay_parser::testing::sample_registry(), nullptr,
                                                           false);
  auto replay = task::replay_parser::testing::open_sample(0);
  ASSERT_TRUE(
      task::replay_parser::parse_and_build_report(*replay, task::replay_parser::testing::sample_build_text(), session));
  // Both this and `self` are references into the replay's own report, so the edits below are what
  // the draw callback sees. The replay has to outlive the drawing.
  auto& report = *replay->display_report;
  PlayerRow& self = report.player_rows.front();
  ASSERT_EQ(self.relation, 0);
  ASSERT_TRUE(self.fire_chance);

  // The sample battle carries no post-battle results; give the row some so every part shows.
  self.achievements = {{"FIRST_BLOOD", "First Blood", "The first kill of the battle", "FIRST_BLOOD", 1},
                       {"CLEAR_SKY", "Clear Sky", "Shot down many planes", "CLEAR_SKY", 2}};
  krev_replay_insights::battle_report::RibbonCount main_caliber{"RIBBON_MAIN_CALIBER", {}, 14};
  main_caliber.texts.title = "Main Battery Hit";
  krev_replay_insights::battle_report::RibbonCount bulge{"RIBBON_BULGE", {}, 3};
  bulge.texts.title = "Torpedo Protection Hit";
  // The map key has to match the key inside the entry. With both ribbons present, the bulge ribbon
  // is listed after the main caliber one.
  self.ribbons = {{main_caliber.key, main_caliber}, {bulge.key, bulge}};
  self.fires = 3;
  self.floods = 1;
  self.citadels = 2;
  self.damage_tooltip = task::replay_parser::TooltipText{"AP   : 12,400\nHE   :  6,100\nFire :  3,050"};
  ASSERT_TRUE(self.build);
  using krev_replay_insights::player_build::BuildEntry;
  // The empty slot sits between two filled ones, so the picture shows how a gap in the middle is
  // drawn.
  self.build->modernization_slots = {
      BuildEntry{"PCM001_MainGun_Mod_I", "Main Armaments Modification 1", std::nullopt}, std::nullopt,
      BuildEntry{"PCM020_DamageControl_Mod_I", "Damage Control Modification 1", std::nullopt}};
  self.build->signals = {BuildEntry{"PCEF001_IY_SignalFlag", "India Yankee", "+20% to the repair rate"},
                         BuildEntry{"PCEF002_NE7_SignalFlag", "November Echo Setteseven", ""}};
  dovuzeruro::game_params::SkillTreeGroup tier1{1, {}};
  tier1.entries = {{"Gunner", "Gun Feeder", "Faster shell swaps", 0, 1, true},
                   {"Vigilance", "Incoming Fire Alert", std::nullopt, 0, 1, false}};
  dovuzeruro::game_params::SkillTreeGroup tier2{2, {}};
  tier2.entries = {{"Pyrotechnician", "Demolition Expert", "+fire chance", 0, 2, true}};
  self.build->captain_skills = dovuzeruro::game_params::SkillTree{tier1, tier2};
  // The row holds its analysis as a pointer to const, so the numbers are edited in a copy, which
  // then replaces the shared one.
  auto analysis = *self.fire_chance;
  analysis.shells_fired = 120;
  analysis.he_hits = 24;
  analysis.eligible_hits = 18;
  analysis.fires = 3;
  analysis.expected_fires = 2.34F;
  // The totals agree with the targets added below: 10 + 8 + 0 = 18 eligible hits, 2 + 1 + 0 = 3
  // fires, 1.3 + 1.04 = 2.34 expected fires, and 12 + 10 + 2 = 24 HE hits. Change them together,
  // or the summary and the per-ship list will contradict each other.
  analysis.targets.clear();
  for (const auto& [name, eligible, fires, expected] :
       {std::tuple{"Skua", 10u, 2u, 1.3F}, std::tuple{"Tern", 8u, 1u, 1.04F}, std::tuple{"Wren", 0u, 0u, 0.0F}}) {
    krev_replay_insights::fire_chance::TargetFireTally target;
    target.grouping_name = target.label = name;
    target.he_hits = eligible + 2;
    target.eligible = eligible;
    target.fires = fires;
    // Wren has no eligible hits and so keeps an unset expectation, which is different from an
    // expectation of zero.
    if (eligible > 0) target.expected_fires = expected;
    analysis.targets.push_back(target);
  }
  self.fire_chance = std::make_shared<const krev_replay_insights::fire_chance::FireChanceAnalysis>(analysis);
  self.damage_interactions.emplace();
  // Row 0 is the recording player, so the damage goes to the rows after it. The first of them gets
  // 5000 damage and 25 percent, the second 3000 and 20 percent.
  for (std::size_t i = 1; i < report.player_rows.size(); ++i) {
    InteractionRecord record;
    record.damage_dealt = 7000 - 2000 * i;
    record.damage_dealt_percentage = 30.0 - 5.0 * static_cast<double>(i);
    (*self.damage_interactions)[report.player_rows[i].player->initial_state().db_id] = record;
  }

  app::shell::WindowOptions options;
  options.width = 1100;
  options.height = 820;
  auto window = app::shell::Window::open(options);
  ASSERT_TRUE(window) << window.error();
  app::gui_setup::ImageLoaders loaders;
  app::gui_setup::install_image_loaders(loaders);
  // OpenGL textures need a current context, so this comes after the window is open. Being declared
  // later, the images are also destroyed before the window.
  auto images = replay::aux_windows::gl_image_textures(std::move(loaders));
  DetailPorts ports;
  ports.textures = [&](const data::game_data::IconFile& file) -> std::optional<ImTextureID> {
    auto shown = images->image("bytes://" + file.path, file.bytes);
    if (!shown) return std::nullopt;
    return shown->texture;
  };

  const ResultsColumn columns[] = {ResultsColumn::PlayerName, ResultsColumn::Skills, ResultsColumn::ActualDamage};
  const app::shell::Screenshot shot = qh_test::full_window_picture(**window, "details", 4, [&] {
    if (ImGui::BeginTable("row", 3, ImGuiTableFlags_Borders)) {
      // The two fixed columns take 840 of the 1100 pixels, which leaves the damage list at most
      // 260, less borders and padding.
      ImGui::TableSetupColumn("name", ImGuiTableColumnFlags_WidthFixed, 540);
      ImGui::TableSetupColumn("skills", ImGuiTableColumnFlags_WidthFixed, 300);
      ImGui::TableSetupColumn("damage", ImGuiTableColumnFlags_WidthStretch);
      ImGui::TableNextRow();
      for (int c = 0; c < 3; ++c) {
        ImGui::TableSetColumnIndex(c);
        ImGui::TextUnformatted(c == 0   ? self.player_name.c_str()
                               : c == 1 ? self.skills_summary_text.c_str()
                                        : self.damage_text.value_or("-").c_str());
        if (c == 0) {
          // Both fire chance headers open, as after a click on each.
          ImGui::PushID("performance");
          // ImGui keeps a header's open state in the window's storage under the header's ID. That
          // ID depends on the ID stack and the label, so the pushed "performance" and the
          // translated text must match what the section uses, and the state must be set before the
          // section is drawn.
          for (const char* key :
               {"ui.replay.sections.fire_chance_breakdown", "ui.replay.sections.fire_chance_per_ship"}) {
            ImGui::GetStateStorage()->SetInt(ImGui::GetID(std::string(quillhaven_i18n::text(key)).c_str()), 1);
          }
          ImGui::PopID();
        }
        draw_player_detail_section(self, report, columns[c], 1.0F, ports);
      }
      ImGui::EndTable();
    }
  });
  qh_test::expect_saved_picture(shot, "quillhaven-ui-inspector-results-details.png");
}

}  // namespace
}  // namespace quillhaven::ui::inspector::results_details
