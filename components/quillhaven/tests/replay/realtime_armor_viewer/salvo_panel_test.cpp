// The incoming fire panel driven headless as a user clicks it: the log, a shell picked and its details,
// the strip seeking, and the attacker filter.
#include "quillhaven/replay/realtime_armor_viewer/salvo_log.hpp"

#include "../../support/cjk_glyphs.hpp"
#include "../../support/drawn_text.hpp"
#include "../../support/headless_imgui.hpp"
#include "../../support/locale_scope.hpp"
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
    ImGui::SetNextWindowSize(ImVec2(width, 780));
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
  float width = 500;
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

// In the panel's narrowest width, in languages whose buttons are longer, every row reads to its end inside the
// panel: the text breaks onto further lines and its box grows with it.
TEST_F(SalvoPanel, ANarrowPanelShowsEveryRowWhole) {
  width = 200;
  const char* const locales[] = {"en", "de", "ru", "ja"};
  std::vector<std::string> texts;
  for (const char* locale : locales) {
    const qh_test::LocaleScope scope(locale);
    for (const char* key : {"ui.armor.realtime.select_all", "ui.armor.realtime.deselect",
                            "ui.armor.realtime.incoming_fire", "ui.armor.realtime.auto_scroll",
                            "ui.armor.realtime.shell_number", "ui.armor.outcome.ricochet",
                            "ui.armor.outcome.overpenetration"}) {
      texts.emplace_back(quillhaven_i18n::text(key));
    }
  }
  ASSERT_TRUE(qh_test::merge_cjk_glyphs(texts)) << "fonts-wqy-microhei";
  const float right = width - GImGui->Style.WindowPadding.x;
  const auto whole_inside = [&](std::string_view text) {
    const auto box = qh_test::drawn_text_bounds(text);
    ASSERT_TRUE(box) << text << " is drawn";
    EXPECT_LE(box->max.x, right + 0.5F) << text << " stays inside the panel";
  };
  for (const char* locale : locales) {
    SCOPED_TRACE(locale);
    const qh_test::LocaleScope scope(locale);
    gui.frame(drawer());
    gui.frame(drawer());
    // The two-shell salvo's row ends in its range, the one-shell salvo's in its outcome.
    whole_inside("9.0km");
    whole_inside(quillhaven_i18n::text("ui.armor.outcome.ricochet"));
    whole_inside(quillhaven_i18n::text("ui.armor.realtime.select_all"));
  }
  // Its shells, once the salvo is open by the arrow on its buttons' line, read whole too, named and judged in
  // the language shown.
  gui.frame(drawer());
  const auto row = qh_test::drawn_text_centre("Select All");
  ASSERT_TRUE(row);
  gui.click(drawer(), ImVec2(GImGui->Style.WindowPadding.x + 6, row->y));
  for (const char* locale : locales) {
    SCOPED_TRACE(locale);
    const qh_test::LocaleScope scope(locale);
    gui.frame(drawer());
    gui.frame(drawer());
    whole_inside(
        quillhaven_i18n::fill_placeholders(quillhaven_i18n::text("ui.armor.realtime.shell_number"), {{"number", "2"}}));
    whole_inside(quillhaven_i18n::text("ui.armor.outcome.overpenetration"));
    if (std::string_view(locale) != "en") {
      EXPECT_FALSE(qh_test::drawn_text_start("Shell #2")) << "no English shell name";
      EXPECT_FALSE(qh_test::drawn_text_start("Overpenetration")) << "no English outcome";
    }
  }
}

// Whatever the panel's width, a row breaks only at its blanks: each range keeps its point and unit on one line
// ("9." above "0km" would read as two figures), in the salvos' rows and, once a salvo is open, its shells' rows.
TEST_F(SalvoPanel, ARowNeverBreaksInsideARange) {
  const float line = ImGui::GetIO().Fonts->Fonts[0]->FontSize;
  // Every place the range is drawn; at least `places` of them.
  const auto each_on_one_line = [&](std::size_t places) {
    std::size_t found = 0;
    while (const auto box = qh_test::drawn_text_bounds("9.0km", found)) {
      EXPECT_LT(box->max.y - box->min.y, 1.5F * line) << "place " << found << " is split over lines";
      ++found;
    }
    EXPECT_GE(found, places);
  };
  for (width = 120; width <= 360 && !HasFailure(); width += 4) {
    SCOPED_TRACE(width);
    gui.frame(drawer());
    gui.frame(drawer());
    each_on_one_line(2);
  }
  width = 300;
  gui.frame(drawer());
  const auto row = qh_test::drawn_text_centre("Select All");
  ASSERT_TRUE(row);
  gui.click(drawer(), ImVec2(GImGui->Style.WindowPadding.x + 6, row->y));
  for (width = 120; width <= 360 && !HasFailure(); width += 4) {
    SCOPED_TRACE(width);
    gui.frame(drawer());
    gui.frame(drawer());
    each_on_one_line(3);  // the open salvo and its two shells; the next salvo may lie below the log's end
  }
}

// A health series of one point at the start and a hit later: the axis runs to the hit, which gets its tick.
TEST_F(SalvoPanel, TheStripSpansEveryHit) {
  auto history = std::make_shared<win::ShipHitHistory>();
  history->health[0] = {1000, 1000};
  history->hits.push_back({hit_from(0, 0, 1), 15});
  viewer.ship_hits = history;
  const auto span = strip_span(*history);
  ASSERT_TRUE(span);
  EXPECT_FLOAT_EQ(span->first, 0);
  EXPECT_FLOAT_EQ(span->last, 15);
  EXPECT_FLOAT_EQ(span->span, 15);
  gui.frame(drawer());
  EXPECT_TRUE(qh_test::drawn_text_start("0:15")) << "the axis ends at the hit";
  history->hits.push_back({hit_from(0, 0, 2), -4});
  EXPECT_FLOAT_EQ(strip_span(*history)->first, -4) << "a hit before the series widens it to the left";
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
