// The player build menu: its entries by relation, debug mode and build, what each click does, and the
// statistics page address that replay text cannot turn to another host or path.
#include "fixtures.hpp"

#include "quillhaven/task/replay_parser/registry_session.hpp"
#include "quillhaven/ui/inspector/results_details/planner_links.hpp"

#include "../../../support/headless_imgui.hpp"
#include "../../../task/replay_parser/sample_build.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace quillhaven::ui::inspector::results_details {
namespace {

using namespace testing;
using Actions = std::vector<std::optional<MenuAction>>;

// Reduces the menu to its actions in order; an entry without an action stays as std::nullopt, so
// its place is compared too.
Actions actions(const std::vector<MenuEntry>& entries) {
  Actions out;
  for (const auto& entry : entries) out.push_back(entry.action);
  return out;
}

// Records what the menu asks of the desktop.
struct Recorder {
  std::vector<std::string> urls, copies, notices;
  std::vector<std::array<std::string, 3>> viewers;
  std::optional<std::string> link;

  // The callbacks capture this, so the recorder must outlive the ports. They read link when
  // called, not when the ports are made.
  DetailPorts ports(bool with_notices = true) {
    DetailPorts out;
    out.open_url = [this](std::string_view url) { urls.emplace_back(url); };
    out.copy_text = [this](std::string_view text) { copies.emplace_back(text); };
    // Without notices both notify and open_viewer stay empty, which lets a test check that an
    // action copes with a port that is not set.
    if (with_notices) {
      out.notify = [this](std::string text) { notices.push_back(std::move(text)); };
      out.open_viewer = [this](std::string title, std::string ext, std::string text) {
        viewers.push_back({std::move(title), std::move(ext), std::move(text)});
      };
    }
    out.full_build_link = [this](const krev_replays::analyzer::ReplayPlayer&) { return link; };
    out.short_build_link = [this](const krev_replays::analyzer::ReplayPlayer&) {
      // The added "&short" tells the two links apart in the recorded lists.
      return link ? std::optional<std::string>(*link + "&short") : std::nullopt;
    };
    return out;
  }
};

class BuildMenu : public ::testing::Test {
 protected:
  void SetUp() override { quillhaven_i18n::set_current_locale("en"); }
};

TEST_F(BuildMenu, EntriesByRelationDebugAndBuild) {
  // The build group ends with an entry without an action, so that entry disappears together with
  // the group.
  const Actions build{MenuAction::OpenBuild, MenuAction::CopyBuildLink, MenuAction::CopyShortBuildLink, std::nullopt};
  const auto with = [](Actions head, Actions tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  };
  const Actions page{MenuAction::OpenStatsPage};
  const Actions debug{MenuAction::OpenStatsPage, std::nullopt, MenuAction::ViewRawMetadata};
  struct Case {
    std::uint8_t relation;
    bool has_build;
    bool debug;
    Actions expected;
  };
  // The build group needs build info and either a relation other than 2 or debug mode. Relation 2
  // with a build gives only the page entry, and with debug all three parts. Relation 0 without a
  // build in debug mode gives the page and the raw metadata. The page entry is there in every
  // case.
  const Case cases[] = {
      {2, true, false, page},
      {2, true, true, with(build, debug)},
      {0, true, false, with(build, page)},
      {1, true, false, with(build, page)},
      {3, true, false, with(build, page)},
      {0, false, true, debug},
      {2, false, false, page},
  };
  for (const Case& c : cases) {
    PlayerRow r = row(1, "a", c.relation);
    r.has_build_info = c.has_build;
    // The relation, build and debug values are printed to identify the failing case, as the loop
    // gives no names.
    EXPECT_EQ(actions(player_build_menu_entries(r, c.debug)), c.expected) << int(c.relation) << c.has_build << c.debug;
  }
  const auto entries = player_build_menu_entries(row(1, "a", 2), false);
  // Only the end is compared, so the test leaves open what stands before the translated label.
  EXPECT_TRUE(entries[0].text.ends_with(t("ui.replay.build.open_krev_numbers")));
}

TEST_F(BuildMenu, StatsPageAddressStaysOnTheSite) {
  struct Case {
    std::optional<std::string> realm;
    std::string name;
    std::optional<std::string> expected;
  };
  // The realm becomes the host's first label in lower case, so "NA" gives na. A realm that is
  // absent, empty or holds other characters gives no address. In the name, separators are
  // percent-encoded: "../x" becomes "..%2Fx" and remains one path segment, and the comma in "Two
  // Words,comma" becomes %2C, unlike the one that follows the id.
  const Case cases[] = {
      {"eu", "Rook", "https://eu.krevnumbers.net/player/42,Rook"},
      {"NA", "Rook", "https://na.krevnumbers.net/player/42,Rook"},
      {"asia", "Two Words,comma", "https://asia.krevnumbers.net/player/42,Two%20Words%2Ccomma"},
      {"eu", "../x?y#z@w/\\%", "https://eu.krevnumbers.net/player/42,..%2Fx%3Fy%23z%40w%2F%5C%25"},
      {std::nullopt, "Rook", std::nullopt},
      {"evil.example/", "Rook", std::nullopt},
      {"x@evil", "Rook", std::nullopt},
      {"", "Rook", std::nullopt},
  };
  for (const Case& c : cases) {
    // The view points into c.realm, which lives as long as the loop's case.
    const auto realm = c.realm ? std::optional<std::string_view>(*c.realm) : std::nullopt;
    EXPECT_EQ(stats_page_url(realm, 42, c.name, "krevnumbers.net"), c.expected) << c.realm.value_or("-") << c.name;
  }
  // The host comes from a setting: one that would carry a scheme, path, query or user along gives no page.
  EXPECT_EQ(stats_page_url("na", -7, "Rook", "stats.test:8443"), "https://na.stats.test:8443/player/-7,Rook");
  // An empty host and one with a space give no page either, while the port in the address above is
  // kept.
  for (const char* host : {"", "https://stats.test", "stats.test/x", "stats.test?a=1", "me@stats.test", "a b"}) {
    EXPECT_EQ(stats_page_url("eu", 42, "Rook", host), std::nullopt) << host;
  }
}

TEST_F(BuildMenu, ActionsUseTheirPorts) {
  Recorder rec;
  PlayerRow r = row(77, "Rook", 0);
  r.has_build_info = true;

  // No link can be built: nothing opens, nothing is copied, nobody is told.
  for (const auto action : {MenuAction::OpenBuild, MenuAction::CopyBuildLink, MenuAction::CopyShortBuildLink}) {
    apply_menu_action(action, r, rec.ports());
  }
  EXPECT_TRUE(rec.urls.empty());
  EXPECT_TRUE(rec.copies.empty());
  EXPECT_TRUE(rec.notices.empty());

  // The earlier calls ran with no link; from here on the same actions have something to open and
  // copy.
  rec.link = "https://planner/ship?shipIndexes=PASB001&build=x";
  apply_menu_action(MenuAction::OpenBuild, r, rec.ports());
  apply_menu_action(MenuAction::CopyBuildLink, r, rec.ports());
  apply_menu_action(MenuAction::CopyShortBuildLink, r, rec.ports(false));  // no sender: copied, not told
  EXPECT_EQ(rec.urls, std::vector<std::string>{*rec.link});
  EXPECT_EQ(rec.copies, (std::vector<std::string>{*rec.link, *rec.link + "&short"}));
  // There is one notice for two copies, because the short link was copied through ports without a
  // sender.
  EXPECT_EQ(rec.notices, std::vector<std::string>{t("ui.replay.build.link_copied")});

  apply_menu_action(MenuAction::OpenStatsPage, r, rec.ports());
  // The realm comes from the fixture's default "eu".
  EXPECT_EQ(rec.urls.back(), "https://eu.krevnumbers.net/player/77,Rook");
  PlayerRow no_realm = r;
  no_realm.player = player(78, "Skua", std::nullopt);
  apply_menu_action(MenuAction::OpenStatsPage, no_realm, rec.ports());
  // The player without a realm adds nothing: the count still covers the planner link and the first
  // statistics page.
  EXPECT_EQ(rec.urls.size(), 2u);

  apply_menu_action(MenuAction::ViewRawMetadata, r, rec.ports(false));
  // With no viewer port set, the action does nothing.
  EXPECT_TRUE(rec.viewers.empty());
  apply_menu_action(MenuAction::ViewRawMetadata, r, rec.ports());
  ASSERT_EQ(rec.viewers.size(), 1u);
  EXPECT_EQ(rec.viewers[0][0], "metadata.json");
  EXPECT_EQ(rec.viewers[0][1], ".json");
  // The parse throws on malformed text, which fails the test before the checks below.
  const auto json = nlohmann::json::parse(rec.viewers[0][2]);
  EXPECT_TRUE(json.contains("initial_state"));
  EXPECT_NE(rec.viewers[0][2].find("\n  \""), std::string::npos) << "two-space indentation";
}

// A click on an entry acts and closes the popup, also when the action found nothing to do.
TEST_F(BuildMenu, ClickActsAndClosesTheMenu) {
  qh_test::HeadlessImGui gui;
  Recorder rec;
  const DetailPorts ports = rec.ports();
  BattleDisplayReport report;
  // Relation 2, no build and no debug mode leave the statistics page as the only entry, so the
  // click below can only hit that one.
  const PlayerRow r = row(5, "Tern", 2);
  bool open_now = false;
  const auto draw = [&] {
    qh_test::in_plain_window([&] {
      // Opened once only. Opening it on each frame would bring the popup back after the click had
      // closed it, and the last check would fail.
      if (!open_now) {
        ImGui::OpenPopup("menu");
        open_now = true;
      }
      // A fixed position on each frame keeps the entry under the click coordinates used below.
      ImGui::SetNextWindowPos(ImVec2(10, 10));
      if (ImGui::BeginPopup("menu")) {
        player_build_menu(r, report, ports);
        ImGui::EndPopup();
      }
    });
  };
  // Two frames let the popup open and take its size before it is clicked.
  gui.frame(draw);
  gui.frame(draw);
  // With AnyPopupId ImGui ignores the name. A popup's id depends on the window in which it was
  // opened, and this check runs outside that window.
  EXPECT_TRUE(ImGui::IsPopupOpen("menu", ImGuiPopupFlags_AnyPopupId));
  gui.click(draw, ImVec2(30, 10 + 8 + 6));
  EXPECT_EQ(rec.urls, std::vector<std::string>{"https://eu.krevnumbers.net/player/5,Tern"});
  // One more drawing shows that the popup stays closed.
  gui.frame(draw);
  EXPECT_FALSE(ImGui::IsPopupOpen("menu", ImGuiPopupFlags_AnyPopupId));
}

// The planner links of the sample battle's recording player, made from its game data.
TEST_F(BuildMenu, PlannerLinksOfASamplePlayer) {
  const task::replay_parser::RegistryReportSession session(task::replay_parser::testing::sample_registry(), nullptr,
                                                           false);
  auto replay = task::replay_parser::testing::open_sample(0);
  // The report exists only after parsing succeeds, and it is dereferenced right below.
  ASSERT_TRUE(
      task::replay_parser::parse_and_build_report(*replay, task::replay_parser::testing::sample_build_text(), session));
  const auto& report = *replay->display_report;
  const auto links = planner_links(report, "https://planner.test/ship");
  const auto& self = report.player_rows.front();
  // The first row must be the recording player, since the links are made for that one.
  ASSERT_EQ(self.relation, 0);
  const auto full = links.full(*self.player);
  const auto short_link = links.short_link(*self.player);
  ASSERT_TRUE(full);
  ASSERT_TRUE(short_link);
  EXPECT_TRUE(full->starts_with("https://planner.test/ship?shipIndexes=")) << *full;
  EXPECT_NE(full->find("&build="), std::string::npos);
  // Both forms must exist and differ, so one cannot silently stand in for the other.
  EXPECT_NE(*full, *short_link);
  // A player the game data cannot place gets no link.
  EXPECT_FALSE(links.full(*player(1, "nobody")));
}

}  // namespace
}  // namespace quillhaven::ui::inspector::results_details
