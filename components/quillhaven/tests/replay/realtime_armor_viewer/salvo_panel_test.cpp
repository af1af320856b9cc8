// The incoming fire panel driven headless as a user clicks it: the log, a shell picked and its details,
// the strip seeking, and the attacker filter.
#include "quillhaven/replay/realtime_armor_viewer/salvo_log.hpp"

#include "../../support/drawn_text.hpp"
#include "../../support/headless_imgui.hpp"
#include "quillhaven_i18n/translations.hpp"
#include "salvo_fixture.hpp"

#include <gtest/gtest.h>
#include <imgui_internal.h>

namespace quillhaven::replay::realtime_armor_viewer {
namespace {

using namespace qh_test::realtime;

class SalvoPanel : public SalvoFixture {
 protected:
  void SetUp() override {
    SalvoFixture::SetUp();
    quillhaven_i18n::set_current_locale("en");
    viewer.bridge = util::threads::make_shared_locked(win::ArmorBridge{});
    viewer.bridge->with([](win::ArmorBridge& b) { b.clock = 10.5F; });
    auto history = std::make_shared<win::ShipHitHistory>(*viewer.ship_hits);
    history->health[0] = {1000, 1000};
    history->health[600] = {400, 1000};
    viewer.ship_hits = history;
    for (const char* name : {"Alice", "Bob"}) {
      BridgePlayer player;
      player.player_name = name;
      player.ship_name = "Iowa";
      player.entity_id = EntityId{static_cast<std::uint32_t>(viewer.attackers.size() + 1)};
      viewer.attackers.push_back(player);
    }
  }
  void draw() {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(500, 780));
    ImGui::Begin("viewer", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
    incoming_fire_panel(viewer);
    ImGui::End();
  }
  std::function<void()> drawer() {
    return [this] { draw(); };
  }
  void click_text(std::string_view text) {
    const auto at = qh_test::drawn_text_centre(text);
    ASSERT_TRUE(at) << text;
    gui.click(drawer(), *at);
  }
  qh_test::HeadlessImGui gui{1000, 800};
};

TEST_F(SalvoPanel, ShowsTheLogAndSelectsWhatIsClicked) {
  gui.frame(drawer());
  gui.frame(drawer());
  for (const char* text :
       {"Incoming Fire", "Attacker Filter", "All Enemies", "Show secondary armament", "Continue past ricochet",
        "Auto-scroll", "2 salvos, 3 shells tracked", "Select All", "2x 406mm AP Mk8", "9.0km", "Ricochet"}) {
    EXPECT_TRUE(qh_test::drawn_text_start(text)) << text;
  }

  // The test font has no dash nor bullet: rows are found by their plain parts.
  // Open the two-shell salvo by its arrow, then pick its second shell: analysed on demand and selected.
  const auto row = qh_test::drawn_text_centre("2x 406mm");
  ASSERT_TRUE(row);
  gui.click(drawer(), ImVec2(GImGui->Style.WindowPadding.x + 6, row->y));
  click_text("Shell #2");
  const auto* picked = std::get_if<SelectedShell>(&viewer.selection);
  ASSERT_NE(picked, nullptr);
  EXPECT_EQ(picked->hit_id, viewer.salvos[0].shells[1].trajectory);
  EXPECT_FALSE(viewer.auto_scroll);
  gui.frame(drawer());
  for (const char* text : {"Server: Overpenetration", "Sim agrees", "#1", "Deselect"}) {
    EXPECT_TRUE(qh_test::drawn_text_start(text)) << text;
  }

  // The same shell again clears the selection.
  click_text("Shell #2");
  EXPECT_EQ(viewer.selection, SalvoSelection(std::monostate{}));
}

TEST_F(SalvoPanel, StripClickSeeksAndTheFilterPicksAnAttacker) {
  auto [sender, receiver] = window::command_channel();
  viewer.playback_commands = sender;
  gui.frame(drawer());
  // The strip lies right under the heading, across the window's content.
  const auto heading = qh_test::drawn_text_centre("Incoming Fire");
  ASSERT_TRUE(heading);
  gui.click(drawer(), ImVec2(GImGui->Style.WindowPadding.x, heading->y + 40));
  const auto sent = receiver.try_recv();
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->kind, window::PlaybackCommand::Kind::Seek);
  EXPECT_NEAR(sent->value, 0, 0.5F) << "the left edge is the series' first time";

  click_text("All Enemies");  // opens the drop-down
  gui.frame(drawer());
  click_text("Bob (Iowa)");
  EXPECT_EQ(viewer.attacker_filter, AttackerFilter(OnlyAttacker{EntityId{2}}));
  gui.frame(drawer());
  EXPECT_TRUE(qh_test::drawn_text_start("Bob (Iowa)")) << "shown as the filter";

  viewer.attacker_filter = OnlyAttacker{EntityId{77}};
  gui.frame(drawer());
  EXPECT_TRUE(qh_test::drawn_text_start("Unknown")) << "a filter whose ship is not listed";
}

TEST(AttackerFilterOptions, PickingTheSelectedEntryChangesNothing) {
  qh_test::HeadlessImGui gui;
  std::vector<BridgePlayer> attackers(1);
  attackers[0].player_name = "Carl";
  attackers[0].ship_name = "Yamato";
  attackers[0].entity_id = EntityId{3};
  AttackerFilter filter = OnlyAttacker{EntityId{3}};
  bool changed = false;
  const auto draw = [&] {
    qh_test::in_plain_window([&] { changed |= attacker_filter_options(filter, "All Enemies", attackers); });
  };
  gui.frame(draw);
  const auto carl = qh_test::drawn_text_centre("Carl (Yamato)");
  ASSERT_TRUE(carl);
  gui.click(draw, *carl);
  EXPECT_FALSE(changed);
  const auto all = qh_test::drawn_text_centre("All Enemies");
  ASSERT_TRUE(all);
  gui.click(draw, *all);
  EXPECT_TRUE(changed);
  EXPECT_EQ(filter, AttackerFilter(AllEnemies{}));
}

}  // namespace
}  // namespace quillhaven::replay::realtime_armor_viewer
