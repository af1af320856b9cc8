/*
 * Checks the row filter and the preview sizing as plain functions, then drives the whole tab with
 * simulated clicks and typing. On each draw the fixture records the rectangles that the widgets
 * report under their ids, and clicks aim at the centres of those rectangles. The results are read
 * back from the shared records and from the queue of mod actions. Links and preview images end in
 * recording ports, so nothing is opened or fetched.
 */
#include "quillhaven/ui/mod_manager/mod_manager.hpp"

#include "../../../src/app/menus/widgets.hpp"
#include "../../app/main_tabs/main_tabs_support.hpp"
#include "../../support/drawn_text.hpp"
#include "quillhaven/app/main_tabs/tab_viewer.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <map>
#include <string>
#include <variant>
#include <vector>

namespace quillhaven::ui::mod_manager {
namespace {

// Returns a shared, locked record, so one mod can be listed in several categories and an edit
// through one listing shows in the others.
SharedMod make_mod(std::string name, std::string author, std::string category = "UI") {
  mods::ModInfo mod;
  mod.meta.name = std::move(name);
  mod.meta.author = std::move(author);
  mod.meta.category = std::move(category);
  mod.meta.repo_url = "https://example.org/mod";
  return util::threads::make_shared_locked(std::move(mod));
}

// Keeps order and duplicates, so comparing the result checks both.
std::vector<std::string> names(const std::vector<ModRow>& rows) {
  std::vector<std::string> out;
  for (const auto& row : rows) out.push_back(row.mod->copy().meta.name);
  return out;
}

TEST(ModRows, EnabledCategoriesInOrderFilteredByNameOrAuthorIgnoringCase) {
  const SharedMod shared = make_mod("Éclair HUD", "Zoë");
  const SharedMod minimap = make_mod("Minimap+", "Ana");
  const SharedMod sounds = make_mod("Sounds", "ÉMILE");
  std::vector<mods::CategoryGroup> groups{
      {"Interface", {{"HUD", true, {shared, minimap}}, {"Hidden", false, {sounds}}}},
      {"Audio", {{"All", true, {sounds, shared}}}},
  };
  struct Case {
    std::string filter;
    std::vector<std::string> rows;
  };
  // Lower-case forms as python3's str.lower() gives them: "ÉCLAIR" -> "éclair", "ÉMILE" -> "émile".
  const Case cases[] = {
      {"", {"Éclair HUD", "Minimap+", "Sounds", "Éclair HUD"}},
      {"ÉCLAIR", {"Éclair HUD", "Éclair HUD"}},
      {"émile", {"Sounds"}},
      {"zoË", {"Éclair HUD", "Éclair HUD"}},
      {"+", {"Minimap+"}},
      {"nothing", {}},
  };
  // With no filter, Sounds appears once because its other listing is in the hidden category, while
  // Éclair HUD appears twice. "zoË" finds the latter through its author, Zoë, so case is ignored
  // beyond ASCII too.
  for (const auto& c : cases) EXPECT_EQ(names(visible_mod_rows(groups, c.filter)), c.rows) << c.filter;

  // With HUD off as well, only the Audio group supplies rows, in its own order.
  groups[0].second[0].enabled = false;
  EXPECT_EQ(names(visible_mod_rows(groups, "")), (std::vector<std::string>{"Sounds", "Éclair HUD"}))
      << "a mod another enabled category lists stays, once per listing category";
  EXPECT_TRUE(visible_mod_rows({}, "").empty());
}

TEST(PreviewImages, FitTheirSpaceAndNeverExceed512Points) {
  struct Case {
    float w, h, avail_w, avail_h, out_w, out_h;
  };
  // The image is scaled to fit while keeping its shape, and small ones are enlarged: 100x50
  // becomes 512x256. For 100x200 in 300x512 the height decides, as 512 / 200 = 2.56 is less than
  // 300 / 100 = 3, giving 256x512. An empty image or negative space gives 0x0.
  for (const auto& c : {Case{1024, 512, 2000, 2000, 512, 256}, Case{100, 50, 2000, 2000, 512, 256},
                        Case{100, 200, 300, 512, 256, 512}, Case{400, 300, 200, 512, 200, 150},
                        Case{0, 10, 500, 500, 0, 0}, Case{10, 10, -5, 500, 0, 0}}) {
    const auto [w, h] = fit_preview(c.w, c.h, c.avail_w, c.avail_h);
    EXPECT_FLOAT_EQ(w, c.out_w) << c.w << "x" << c.h << " in " << c.avail_w;
    EXPECT_FLOAT_EQ(h, c.out_h) << c.w << "x" << c.h << " in " << c.avail_w;
  }
}

struct Rect {
  ImVec2 min, max;
  ImVec2 centre() const { return ImVec2((min.x + max.x) * 0.5F, (min.y + max.y) * 0.5F); }
};

// The base fixture supplies the state, the viewer and the simulated input; this class adds the
// recordings of what the tab drew and asked for.
class ModManagerTab : public testing::Test, public qh_test::MainTabsFixture {
 protected:
  void SetUp() override {
    app::menus::detail::set_item_sink([this](std::string_view id, ImVec2 min, ImVec2 max) {
      items[std::string(id)] = {min, max};
    });
    DetailPorts ports;
    ports.open_url = [this](std::string_view url) { opened.emplace_back(url); };
    ports.preview_image = [this](std::string_view url, float, float) { images.emplace_back(url); };
    install_mod_manager_bodies(tabs.bodies, std::move(ports));
  }
  // The sink captures this fixture, so it must be cleared before the fixture is destroyed; a later
  // draw would otherwise write into a dead map.
  void TearDown() override { app::menus::detail::set_item_sink({}); }

  // Returns a reference into the stored records and takes no lock itself.
  mods::ModManagerInfo& info() { return state->records->value().mod_manager_info; }
  void draw() {
    // Both recordings start afresh, so they describe the latest frame only and a missing id means
    // the item was not drawn in it. The opened links are not cleared and add up over frames.
    items.clear();
    images.clear();
    frame([&] {
      state::tabs::AppTab tab = state::tabs::AppTab::of(state::tabs::AppTabKind::ModManager);
      viewer.ui(tab);
    });
  }
  // Needs an earlier draw, since the position comes from the last frame. The pointer moves first
  // and gets a frame of its own, so the item is hovered before the press; the draws after it let
  // the click act and show its result. A failed ASSERT leaves only this helper, not the calling
  // test.
  void click(const std::string& id) {
    ASSERT_TRUE(items.contains(id)) << id << " was not drawn";
    const ImVec2 at = items[id].centre();
    gui.move_mouse(at.x, at.y);
    draw();
    gui.click(at.x, at.y);
    draw();
    draw();
  }
  // Draining empties the queue, so each call returns just what was sent since the previous one.
  // Messages other than the variant's first alternative, a ModInfo, are dropped.
  std::vector<mods::ModInfo> sent() {
    std::vector<mods::ModInfo> out;
    for (auto& message : state->mod_actions->drain(nullptr)) {
      if (auto* mod = std::get_if<0>(&message)) out.push_back(std::move(*mod));
    }
    return out;
  }

  std::map<std::string, Rect> items;
  std::vector<std::string> opened;
  std::vector<std::string> images;
};

TEST_F(ModManagerTab, DefaultRecordShowsHeadingsOnlyAndAnEmptyDetailsPane) {
  draw();
  EXPECT_FALSE(items.contains("row:0"));
  EXPECT_FALSE(items.contains("details_enabled"));
  EXPECT_TRUE(sent().empty());
}

// Only a catalogue without any category says where mods come from; hidden categories are the user's choice.
TEST_F(ModManagerTab, AnEmptyCatalogueSaysThatNoneIsDownloaded) {
  struct Case {
    const char* name;
    std::vector<mods::CategoryGroup> categories;
    bool note;
  };
  mods::ModManagerCategory hidden;
  hidden.name = "Sights";
  hidden.mods.push_back(make_mod("Crosshair", "Ada"));
  // The note depends on whether any category exists, not on whether rows are visible: the last
  // case shows no rows either, yet gets no note.
  const Case cases[] = {
      {"default record", {}, true},
      {"groups without categories", {{"Interface", {}}, {"Sound", {}}}, true},
      {"a hidden category", {{"Interface", {hidden}}}, false},
  };
  for (const Case& c : cases) {
    info().categories = c.categories;
    draw();
    draw();
    EXPECT_EQ(items.contains("no_catalogue"), c.note) << c.name;
    EXPECT_EQ(qh_test::drawn_text_start("does not download a mod catalogue").has_value(), c.note) << c.name;
    if (!c.note) continue;
    // The filter box's right edge serves as the pane's; the check below allows one point beyond
    // it.
    const float pane_right = items.at("mod_filter").max.x;
    EXPECT_LE(items.at("no_catalogue").max.x, pane_right + 1.0F) << c.name << ": the note wraps within its pane";
    EXPECT_GT(items.at("no_catalogue").min.y, items.at("mod_filter").min.y) << c.name << ": below the top row";
  }
}

TEST_F(ModManagerTab, TickingASharedModInOneRowSendsOneCopyAndSelectingShowsItsDetails) {
  const SharedMod shared = make_mod("Shared", "A");
  shared->with([](mods::ModInfo& m) {
    m.mod_paths->with([](auto& paths) { paths.push_back("/mods/shared"); });
    m.meta.preview_images = {"https://example.org/a.png", "https://example.org/b.png"};
  });
  const SharedMod other = make_mod("Other", "B");
  other->with([](mods::ModInfo& m) {
    m.meta.repo_url = "file:///etc/passwd";
    m.meta.discord_approval_url = "javascript:alert(1)";
  });
  {
    auto lock = state->records->write();
    // The rows become 0: shared under One, 1: shared under Two, 2: other under Two.
    info().categories = {{"G", {{"One", true, {shared}}, {"Two", true, {shared, other}}}}};
  }
  draw();
  ASSERT_TRUE(items.contains("row:2"));
  EXPECT_FALSE(items.contains("row:3"));

  click("row_enabled:0");
  EXPECT_TRUE(shared->copy().enabled) << "both rows show the same record";
  const auto copies = sent();
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_TRUE(copies[0].enabled);
  EXPECT_EQ(copies[0].mod_paths, shared->copy().mod_paths) << "the copy shares the path list";
  EXPECT_FALSE(info().selected_mod) << "the checkbox takes its own click";

  click("row:1");
  EXPECT_EQ(info().selected_mod, shared);
  EXPECT_EQ(images, (std::vector<std::string>{"https://example.org/a.png", "https://example.org/b.png"}));
  EXPECT_FALSE(items.contains("discord_thread")) << "no approval thread, no link";
  click("mod_home");
  EXPECT_EQ(opened, (std::vector<std::string>{"https://example.org/mod"}));
  click("details_enabled");
  EXPECT_FALSE(shared->copy().enabled);
  // The first copy was already drained, so this one comes from the details checkbox alone.
  ASSERT_EQ(sent().size(), 1u);

  // Hiding every category empties the table; the details pane keeps its mod.
  {
    auto lock = state->records->write();
    for (auto& c : info().categories[0].second) c.enabled = false;
  }
  draw();
  EXPECT_FALSE(items.contains("row:0"));
  EXPECT_TRUE(items.contains("details_enabled"));

  // Catalogue links that are not web addresses never reach the browser.
  {
    auto lock = state->records->write();
    // Selected directly, because with every category hidden there is no row left to click.
    info().selected_mod = other;
  }
  draw();
  // Drops the web address opened earlier, so the final check covers just the next two clicks. Both
  // links must be drawn for click to pass; they merely open nothing.
  opened.clear();
  click("mod_home");
  click("discord_thread");
  EXPECT_TRUE(opened.empty());
}

TEST_F(ModManagerTab, CategoryCheckboxAndFilterBoxEditTheStoredRecord) {
  {
    auto lock = state->records->write();
    info().categories = {{"G", {{"One", true, {make_mod("Alpha", "x")}}, {"Two", false, {make_mod("Beta", "y")}}}}};
  }
  draw();
  // The id holds the group index and then the category index, so this is Two, which starts
  // unticked.
  click("category:0:1");
  EXPECT_TRUE(info().categories[0].second[1].enabled);
  EXPECT_TRUE(items.contains("row:1")) << "shown in the same frame";

  click("mod_filter");
  // Matches Beta regardless of case. Beta moves up from row 1 to row 0, and Alpha disappears.
  gui.type("BET");
  draw();
  draw();
  EXPECT_EQ(info().filter_text, "BET") << "the next save stores it";
  EXPECT_TRUE(items.contains("row:0"));
  EXPECT_FALSE(items.contains("row:1"));
}

}  // namespace
}  // namespace quillhaven::ui::mod_manager
