/*
 * Exercises what the tracker offers for a player or clan: page addresses, queries for the search
 * tab, the context menu and the cells of the clans table. Addresses are compared as text and
 * queries as parsed trees. The widgets are drawn in a headless ImGui, found by the text or
 * position of the last frame, and clicked. Their answers come back through variables passed in,
 * such as find_matches, toggle and clan_request, or through the open_url callback in PlayerPages.
 * The last step to a browser goes to a launcher that records the call and starts nothing.
 */
#include "quillhaven/ui/player_tracker/player_menu.hpp"

#include "../../support/drawn_text.hpp"
#include "../../support/headless_imgui.hpp"
#include "quillhaven/app/frame_windows/process_launcher.hpp"
#include "quillhaven/app/menus/menus.hpp"
#include "quillhaven/state/tab_state/tab_state.hpp"
#include "quillhaven_config/query/parse.hpp"
#include "quillhaven_config/query/render.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <climits>
#include <string>
#include <vector>

namespace quillhaven::ui::player_tracker {
namespace {

namespace q = quillhaven_config::query;

// Looks up the text in the current locale, so the tests find menu items by the same words the menu
// draws.
std::string t(std::string_view key) { return std::string(quillhaven_i18n::text(key)); }

// Names percent-encoded as Python's urllib.parse.quote(name, safe='') writes them.
TEST(PlayerPageUrls, PathsFollowTheRealmAndKeepTheNameInOneSegment) {
  // The two sites place the realm differently: in lower case as a subdomain with "id,name" as the
  // last segment, and in upper case as a path segment with id and name apart.
  struct Case {
    Realm realm;
    AccountId account;
    std::string name;
    std::string stats;
    std::string build;
  };
  // Encoding works byte by byte on UTF-8, so one accented letter becomes two escapes. A name that
  // already holds "%2F" becomes "%252F", so decoding once gives the name back. The literal is
  // split before c and d because both are hex digits and would otherwise be read as part of the
  // escape before them.
  const Case cases[] = {
      {Realm::Na, 42, "Abc", "https://na.stats.test/player/42,Abc", "https://build.test/player/NA/42/Abc"},
      {Realm::Eu, -7, "a b/c?d", "https://eu.stats.test/player/-7,a%20b%2Fc%3Fd",
       "https://build.test/player/EU/-7/a%20b%2Fc%3Fd"},
      {Realm::Asia, INT64_MAX, "\xC3\x9Cn\xC3\xAF" "c\xC3\xB8" "d\xC3\xA9_~.-",
       "https://asia.stats.test/player/9223372036854775807,%C3%9Cn%C3%AFc%C3%B8d%C3%A9_~.-",
       "https://build.test/player/ASIA/9223372036854775807/%C3%9Cn%C3%AFc%C3%B8d%C3%A9_~.-"},
      {Realm::Na, 1, "%2F#&+=", "https://na.stats.test/player/1,%252F%23%26%2B%3D",
       "https://build.test/player/NA/1/%252F%23%26%2B%3D"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(stats_site_player_url(c.realm, c.account, c.name, "stats.test"), c.stats);
    EXPECT_EQ(build_site_player_url(c.realm, c.account, c.name, "https://build.test"), c.build);
  }
  // A trailing slash in the setting must not double the one before "player".
  EXPECT_EQ(build_site_player_url(Realm::Na, 42, "Abc", "https://build.test/"), "https://build.test/player/NA/42/Abc");

  // An unknown realm (kept as 255) or a site that could change what the address asks for gives no page.
  const auto unknown = static_cast<Realm>(255);
  EXPECT_EQ(stats_site_player_url(unknown, 42, "Abc", "stats.test"), std::nullopt);
  EXPECT_EQ(build_site_player_url(unknown, 42, "Abc", "https://build.test"), std::nullopt);
  // The realm is put in front of this setting to make a subdomain, so it has to be a bare host
  // name: a path, a query, a leading dot or a space is refused.
  for (const char* host : {"", "stats.test/x", "stats.test?a", ".stats.test", "a b"}) {
    EXPECT_EQ(stats_site_player_url(Realm::Eu, 42, "Abc", host), std::nullopt) << host;
  }
  // This setting is a whole address: it needs https and a host, and may not bring a query of its
  // own.
  for (const char* site : {"", "http://build.test", "build.test", "https://", "https:///", "https://build.test/x?y"}) {
    EXPECT_EQ(build_site_player_url(Realm::Eu, 42, "Abc", site), std::nullopt) << site;
  }
}

TEST(SearchHandOver, QueriesReadBackAsTheSameTreeAndBringTheSearchTabForward) {
  // Tags that hold quotes, brackets, a space, a dash or the word "and" must come back as one free
  // text, not as query syntax. Comparing trees checks the quoting without fixing how it is
  // written.
  for (const std::string tag : {"ABC", "A-B", "[x]", "two words", "quo\"te", "and"}) {
    const auto parsed = q::parse_query(q::to_text(free_text_query(tag)), krev_core::Instant{});
    ASSERT_TRUE(parsed) << tag;
    EXPECT_EQ(*parsed, free_text_query(tag)) << tag;
  }
  const auto account = q::parse_query(q::to_text(player_matches_query(-42)), krev_core::Instant{});
  ASSERT_TRUE(account);
  EXPECT_EQ(*account, player_matches_query(-42));

  auto state = state::tab_state::TabState::create([] { return std::make_shared<state::tab_state::HullforgeClient>(); });
  request_search(*state, free_text_query("ABC"));
  EXPECT_EQ(state->pending_search_request, q::to_text(free_text_query("ABC")));
  EXPECT_TRUE(state->focus_search_tab);
}

// A context menu opened on the first frame, drawn every frame until it closes.
struct Menu {
  qh_test::HeadlessImGui gui;
  PlayerMenuTarget target;
  PlayerPages pages;
  std::optional<AccountId> find_matches;
  std::vector<std::string> opened;
  bool open = false;
  int frames = 0;

  Menu() {
    pages.stats_site_host = "stats.test";
    pages.build_site_url = "https://build.test";
    // The callback holds this, so a Menu must not be copied or moved once built.
    pages.open_url = [this](std::string_view url) { opened.emplace_back(url); };
  }
  std::function<void()> draw() {
    return [this] {
      qh_test::in_plain_window([&] {
        // Opened on the first draw alone. Opening it again on later frames would bring back a menu
        // that a click has just closed.
        if (frames++ == 0) ImGui::OpenPopup("player");
        open = ImGui::BeginPopup("player");
        // EndPopup may be called only when BeginPopup returned true.
        if (open) {
          player_context_menu(target, find_matches, pages);
          ImGui::EndPopup();
        }
      });
    };
  }
  // A popup measures itself in its first frame and shows from the second.
  void frame() {
    gui.frame(draw());
    if (frames == 1) gui.frame(draw());
  }
  void click(std::string_view text) {
    // The item is looked up in what the last frame drew, so frame() has to run before the first
    // click.
    const auto at = qh_test::drawn_text_centre(text);
    ASSERT_TRUE(at) << text;
    gui.click(draw(), *at);
    // One more frame after the click, so that open tells whether the menu has closed.
    frame();
  }
};

TEST(PlayerContextMenu, ItemsFollowWhatIsKnownOfThePlayer) {
  struct Case {
    std::optional<AccountId> find;
    std::optional<AccountId> link;
    std::optional<Realm> realm;
    bool find_item;
    bool link_items;
  };
  // Finding matches needs its own account id alone. The two page items need the link account and a
  // known realm together, so a missing realm, a missing link account or the unknown realm 255
  // removes both.
  const Case cases[] = {
      {42, 42, Realm::Na, true, true},
      {42, 42, std::nullopt, true, false},
      {42, std::nullopt, Realm::Na, true, false},
      {42, 42, static_cast<Realm>(255), true, false},
      {std::nullopt, 42, Realm::Eu, false, true},
  };
  for (const auto& c : cases) {
    Menu menu;
    menu.target = {c.find, c.link, "Abc", c.realm};
    menu.frame();
    ASSERT_TRUE(menu.open);
    EXPECT_EQ(qh_test::drawn_text_centre(t("ui.player_tracker.find_matches")).has_value(), c.find_item);
    EXPECT_EQ(qh_test::drawn_text_centre(t("ui.player_tracker.open_krev_numbers")).has_value(), c.link_items);
    EXPECT_EQ(qh_test::drawn_text_centre(t("ui.player_tracker.open_hullforge")).has_value(), c.link_items);
  }
}

TEST(PlayerContextMenu, ItemsAskForMatchesOrOpenThePagesAndCloseTheMenu) {
  {
    Menu menu;
    menu.target = {42, 42, "Abc", Realm::Na};
    menu.frame();
    menu.click(t("ui.player_tracker.find_matches"));
    EXPECT_EQ(menu.find_matches, 42);
    EXPECT_FALSE(menu.open);
    // Asking for matches is answered through find_matches and must not open a page as well.
    EXPECT_TRUE(menu.opened.empty());
  }
  {
    Menu menu;
    menu.target = {42, 42, "Abc", Realm::Na};
    menu.frame();
    menu.click(t("ui.player_tracker.open_krev_numbers"));
    EXPECT_EQ(menu.opened, std::vector<std::string>{"https://na.stats.test/player/42,Abc"});
    EXPECT_FALSE(menu.open);
    EXPECT_EQ(menu.find_matches, std::nullopt);
  }
  {
    Menu menu;
    menu.target = {std::nullopt, 42, "Abc", Realm::Na};
    menu.frame();
    menu.click(t("ui.player_tracker.open_hullforge"));
    EXPECT_EQ(menu.opened, std::vector<std::string>{"https://build.test/player/NA/42/Abc"});
    EXPECT_FALSE(menu.open);
  }
  {
    // Without a build site its item is shown greyed and opens nothing.
    Menu menu;
    // Cleared after the constructor has set it. The item is still drawn, so click() finds its
    // text, but nothing opens and the menu stays.
    menu.pages.build_site_url.clear();
    menu.target = {std::nullopt, 42, "Abc", Realm::Na};
    menu.frame();
    menu.click(t("ui.player_tracker.open_hullforge"));
    EXPECT_TRUE(menu.opened.empty());
    EXPECT_TRUE(menu.open);
  }
}

// Records what the browser opener was started with.
class RecordingLauncher final : public app::frame_windows::ProcessLauncher {
 public:
  std::vector<std::pair<std::filesystem::path, std::vector<std::string>>> launches;
  std::expected<void, std::string> launch(const std::filesystem::path& program, std::span<const std::string> arguments,
                                          std::span<const std::string>) override {
    // The arguments are copied because a span only borrows the caller's storage. The empty return
    // value means success, so the caller goes on as if the program had started.
    launches.emplace_back(program, std::vector<std::string>(arguments.begin(), arguments.end()));
    return {};
  }
};

TEST(PlayerPages, HostsComeFromTheSettingsAndPagesOpenThroughTheInstalledOpener) {
  auto state = state::tab_state::TabState::create([] { return std::make_shared<state::tab_state::HullforgeClient>(); });
  // Checked before the settings are written: an untouched state gives the default host.
  EXPECT_EQ(player_pages(*state).stats_site_host, kDefaultStatsSiteHost);
  {
    // The write guard is held while the values change and released at the end of the block, before
    // player_pages reads them.
    auto write = state->settings->write();
    state->settings->value().settings.krev_numbers_host = "stats.test";
    state->settings->value().settings.hullforge_url = "https://build.test";
  }
  auto launcher = std::make_shared<RecordingLauncher>();
  // Any existing regular file stands in for xdg-open: it is only named, never run.
  const std::filesystem::path opener = "/proc/self/exe";
  auto commands = std::make_shared<app::menus::DesktopGuiCommands>(launcher, [] {},
                                                                     std::vector<std::filesystem::path>{opener});
  // The opener is shared by the whole process. The lambda holds its own reference to commands, so
  // they live as long as it stays installed.
  install_player_page_opener([commands](std::string_view url) { commands->open_url(url); });

  Menu menu;
  // Taken after the opener is installed, so that open_url is set in these pages.
  menu.pages = player_pages(*state);
  menu.target = {42, 42, "A b", Realm::Eu};
  menu.frame();
  menu.click(t("ui.player_tracker.open_krev_numbers"));
  // Removed before the ASSERT below, which can leave the test early and would otherwise leave the
  // opener in place for later tests.
  install_player_page_opener({});
  ASSERT_EQ(launcher->launches.size(), 1U);
  EXPECT_EQ(launcher->launches[0].second, std::vector<std::string>{"https://eu.stats.test/player/42,A%20b"});
  EXPECT_FALSE(player_pages(*state).open_url);
}

// One clans table row drawn cell by cell, with where each cell started.
struct ClanRowCells {
  qh_test::HeadlessImGui gui;
  // The numbers all differ, so a drawn text tells which value it came from. The 5 has no cell of
  // its own and shows up in a hover text.
  ClanCellInputs inputs{0, 0.0F, "ABC", 2, 9, 7, 11, 5, "3d", "2024-01-01 00:00:00", true};
  bool toggle = false;
  std::optional<std::string> clan_request;
  ImVec2 starts[7];

  std::function<void()> draw() {
    return [this] {
      qh_test::in_plain_window([&] {
        for (int column = 0; column < 7; ++column) {
          // An id scope per column keeps equal labels in different cells from sharing one ImGui
          // id.
          ImGui::PushID(column);
          // The cursor position before a cell is its top left corner, from which the clicks below
          // are measured.
          starts[column] = ImGui::GetCursorScreenPos();
          ClanCellInputs cell = inputs;
          cell.column = column;
          clan_row_cell(cell, toggle, clan_request);
          ImGui::PopID();
        }
      });
    };
  }
};

ImU32 colour(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return IM_COL32(r, g, b, 255); }

TEST(ClanRowCell, ColumnsShowTheirNumbersAndOnlyTheInRangeOnesAreColoured) {
  ClanRowCells row;
  row.gui.frame(row.draw());
  const ImU32 normal = ImGui::GetColorU32(ImGuiCol_Text);
  const ImU32 red = colour(234, 112, 120);
  EXPECT_EQ(qh_test::drawn_text_colour("ABC"), red) << "7 in range is the red shade";
  EXPECT_EQ(qh_test::drawn_text_colour("7"), red);
  // The value 7 alone decides the shade, which the tag shares; the other numbers and the age keep
  // the normal text colour.
  for (const char* text : {"2", "9", "11", "3d"}) EXPECT_EQ(qh_test::drawn_text_colour(text), normal) << text;
  EXPECT_FALSE(qh_test::drawn_text_centre("2024-01-01 00:00:00"));

  // Hover texts: the sightings in range, the exact time.
  const ImVec2 sightings = *qh_test::drawn_text_centre("11");
  // Two frames with the mouse at rest: like a popup, a tooltip measures itself in its first frame
  // and is drawn from the second.
  row.gui.frame(row.draw(), sightings);
  row.gui.frame(row.draw(), sightings);
  EXPECT_TRUE(qh_test::drawn_text_centre("5 of these fall in the selected time range."));
  const ImVec2 age = *qh_test::drawn_text_centre("3d");
  row.gui.frame(row.draw(), age);
  row.gui.frame(row.draw(), age);
  EXPECT_TRUE(qh_test::drawn_text_centre("2024-01-01 00:00:00"));
}

TEST(ClanRowCell, TheArrowTogglesAndTheFindButtonKeepsTheLatestTag) {
  ClanRowCells row;
  row.gui.frame(row.draw());
  const float middle = ImGui::GetFrameHeight() / 2.0F;
  row.gui.click(row.draw(), ImVec2(row.starts[0].x + 5.0F, row.starts[0].y + middle));
  EXPECT_TRUE(row.toggle);
  EXPECT_EQ(row.clan_request, std::nullopt);

  row.toggle = false;
  // Preset to show that a click replaces an earlier request instead of keeping it. toggle is reset
  // for the opposite check, that the find button leaves it alone.
  row.clan_request = "EARLIER";
  row.inputs.tag = "B";
  row.gui.frame(row.draw());
  row.gui.click(row.draw(), ImVec2(row.starts[6].x + 6.0F, row.starts[6].y + 6.0F));
  EXPECT_EQ(row.clan_request, "B");
  EXPECT_FALSE(row.toggle);
}

TEST(ClanMemberList, MembersShowTheirTrackedNameOrTheirAccountAndAskForTheirMatches) {
  qh_test::HeadlessImGui gui;
  TrackedPlayers tracked;
  // Account 1 alone is tracked and has a name; -99 has none, so its number is drawn instead.
  tracked[1].last_name = "Alice";
  const std::vector<ClanMember> members{{1, 3}, {-99, 1}};
  std::optional<AccountId> request;
  ImVec2 start;
  const auto draw = [&] {
    qh_test::in_plain_window([&] {
      start = ImGui::GetCursorScreenPos();
      clan_member_list(members, tracked, request);
    });
  };
  gui.frame(draw);
  EXPECT_TRUE(qh_test::drawn_text_centre("Alice"));
  EXPECT_TRUE(qh_test::drawn_text_centre("seen in 3 matches"));
  const auto untracked = qh_test::drawn_text_centre("-99");
  ASSERT_TRUE(untracked);
  EXPECT_TRUE(qh_test::drawn_text_centre("seen in 1 matches"));
  // The height comes from the second member's own text and the x from the list's left edge, where
  // the member's button sits, so the answer must be -99 and not 1.
  gui.click(draw, ImVec2(start.x + 6.0F, untracked->y));
  EXPECT_EQ(request, -99);
}

}  // namespace
}  // namespace quillhaven::ui::player_tracker
