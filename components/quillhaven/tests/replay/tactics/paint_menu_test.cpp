// The paint menu and the two edit popups, driven headless: what each shows, what a click changes and what
// reaches the session.
#include "quillhaven/replay/tactics/paint_menu.hpp"

#include "dovuzeruro/game_params/provider.hpp"
#include "dovuzeruro/game_params/types.hpp"
#include "quillhaven/replay/tactics/menu_values.hpp"
#include "quillhaven/state/palette/ship_catalog.hpp"

#include "../../support/cjk_glyphs.hpp"
#include "../../support/drawn_text.hpp"
#include "../../support/headless_imgui.hpp"
#include "../../support/locale_scope.hpp"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace quillhaven::replay;
using namespace quillhaven::replay::tactics;
namespace ann = qh_collab_ui::annotation;
namespace gp = dovuzeruro::game_params;
namespace action = session_steps::action;
namespace annotation_op = session_steps::annotation_op;
namespace cap_point_op = session_steps::peer::cap_point_op;
using session_steps::AnnotationLayer;
using session_steps::SessionAction;
using session_steps::SessionCommand;

// The label of the delete buttons. ImGui hashes a button's label into its id, so the tests need
// these exact bytes to find the buttons by id.
constexpr const char* kTrash = "\xee\x92\xa6";

// ---- Values behind the rows

TEST(MenuValues, TierNumerals) {
  // Numerals exist for tiers 1 to 11; the values just outside, 0 and 12, give "?" instead of
  // reading past either end.
  const std::vector<std::pair<std::uint32_t, std::string>> cases{{1, "I"},  {4, "IV"},  {8, "VIII"}, {9, "IX"},
                                                                 {10, "X"}, {11, "XI"}, {12, "?"},   {0, "?"}};
  for (const auto& [tier, numeral] : cases) EXPECT_EQ(quillhaven::state::palette::tier_numeral(tier), numeral) << tier;
}

TEST(MenuValues, KilometresBothWays) {
  // One unit of capture radius is 0.03 km, so 300 gives 9 km and 3 km gives back 100.
  EXPECT_FLOAT_EQ(cap_radius_km(300.0F), 9.0F);
  EXPECT_FLOAT_EQ(cap_radius_km(100.0F), 3.0F);
  EXPECT_FLOAT_EQ(cap_radius_from_km(3.0F), 100.0F);
  // A circle's radius depends on the map's size as well: with 12000 one unit is 15 / 32 = 0.46875
  // km, so 10 km comes back as 10 / 0.46875 = 21.333 units.
  EXPECT_FLOAT_EQ(circle_radius_km(32.0F, 12000), 15.0F);
  EXPECT_NEAR(circle_radius_from_km(10.0F, 12000), 21.333F, 0.001F);
  EXPECT_EQ(circle_radius_from_km(10.0F, 0), 0.0F) << "a map without a size gives no radius";
}

TEST(MenuValues, SizesOfShapes) {
  ann::Rectangle rectangle;
  rectangle.half_size = {10.0F, 30.0F};
  Annotation shape{rectangle};
  // A rectangle's size is the mean of its half sides, (10 + 30) / 2 = 20. Setting 40 scales both
  // by 40 / 20 = 2, which keeps the proportions and gives 20 and 60.
  EXPECT_EQ(annotation_size(shape), 20.0F);
  EXPECT_TRUE(set_annotation_size(shape, 40.0F));
  EXPECT_EQ(std::get<ann::Rectangle>(shape).half_size, (qh_collab_ui::MapPoint{20.0F, 60.0F}));

  ann::Rectangle flat;  // no size yet: scaled by one
  Annotation flat_shape{flat};
  // Dividing by the old size of zero would give no usable factor. With a factor of one the sides
  // stay at zero, yet the call still returns true.
  EXPECT_TRUE(set_annotation_size(flat_shape, 5.0F));
  EXPECT_EQ(std::get<ann::Rectangle>(flat_shape).half_size, (qh_collab_ui::MapPoint{0.0F, 0.0F}));

  ann::Circle circle;
  circle.radius = 12.0F;
  Annotation round{circle};
  // Zero, a negative size and the size it already has are all refused with false, so true means
  // that the new size was accepted.
  for (const float ignored : {0.0F, -3.0F, 12.0F}) EXPECT_FALSE(set_annotation_size(round, ignored)) << ignored;
  EXPECT_TRUE(set_annotation_size(round, 30.0F));
  EXPECT_EQ(std::get<ann::Circle>(round).radius, 30.0F);

  ann::Triangle triangle;
  triangle.radius = 8.0F;
  Annotation pointed{triangle};
  EXPECT_EQ(annotation_size(pointed), 8.0F);
  // Lines and ships have no single size, and the empty result matches the edit popup, which draws
  // no "Size" row for them.
  EXPECT_EQ(annotation_size(Annotation{ann::Line{}}), std::nullopt);
  EXPECT_EQ(annotation_size(Annotation{ann::Ship{}}), std::nullopt);
}

TEST(MenuValues, HullNamesOfShipParameters) {
  gp::Vehicle vehicle;
  vehicle.config_data.emplace();
  vehicle.config_data->hull_upgrades["A_Hull"] = {};
  vehicle.config_data->hull_upgrades["B_Hull"] = {};
  gp::Param param{gp::GameParamId{1}, "PASB001", "A", gp::ParamSpecies{gp::Species::Battleship}, "usa", vehicle};
  std::vector<std::string> names = collect_hull_names(param);
  // Sorting first keeps the comparison free of the order in which the hull names are collected.
  std::ranges::sort(names);
  EXPECT_EQ(names, (std::vector<std::string>{"A_Hull", "B_Hull"}));
  param.data = gp::Vehicle{};
  EXPECT_TRUE(collect_hull_names(param).empty()) << "no hull data";
  param.data = gp::Projectile{};
  EXPECT_TRUE(collect_hull_names(param).empty()) << "no ship";
}

// ---- The widgets

std::shared_ptr<gp::GameMetadataProvider> twelve_destroyers() {
  // Ids run from 100 to 111, names from "Ship 10" to "Ship 21" and levels from 1 to 12. The search
  // tests count on these pairs: "Ship 20" is entry 10, with id 110 and level 11, so it is listed
  // as "XI Ship 20".
  std::vector<gp::Param> params;
  for (std::uint64_t i = 0; i < 12; ++i) {
    gp::Vehicle vehicle;
    vehicle.level = static_cast<std::uint32_t>(i + 1);
    vehicle.group = "upgradeable";
    vehicle.config_data.emplace();
    vehicle.config_data->hull_upgrades["A_Hull"] = {};
    // Only "Ship 20" gets a second hull, which gives one ship whose hull combo has a choice to
    // offer.
    if (i == 10) vehicle.config_data->hull_upgrades["B_Hull"] = {};
    params.push_back(gp::Param{gp::GameParamId{100 + i}, "PXSD" + std::to_string(10 + i),
                               "Ship " + std::to_string(10 + i), gp::ParamSpecies{gp::Species::Destroyer}, "x",
                               vehicle});
  }
  return gp::GameMetadataProvider::from_parts(std::move(params), {});
}

// The fixture owns a headless ImGui, a board and the receiving ends of the board's two channels.
// Tests change the board through layer() and state(), then look or click through helpers that each
// draw new frames by way of `body`, and finally read what was sent. A derived fixture puts another
// drawing function in `body` and reuses the rest.
class BoardMenus : public ::testing::Test {
 protected:
  template <class F>
  decltype(auto) layer(F&& fn) {
    return board.annotations->with(std::forward<F>(fn));
  }
  template <class F>
  decltype(auto) state(F&& fn) {
    return board.state->with(std::forward<F>(fn));
  }

  void SetUp() override {
    // The sending end goes to the board and the receiving end stays here, so everything the menus
    // send can be read back by sent().
    std::tie(board.collab_local_tx, actions) = qh_collab_client::make_channel<SessionAction>();
    std::tie(board.session_command_tx, commands) = qh_collab_client::make_channel<SessionCommand>();
    board.board_id = 77;
    // The menu starts out marked as open, so that a test can see a delete or "Add Cap" close it.
    layer([](AnnotationLayer& l) { l.context_menu_open = true; });
  }

  void with_game_data() {
    // The build carries nothing but the metadata of the twelve ships. Tests that skip this call
    // run with no game data on the board at all.
    quillhaven::data::game_data::BuildData data(1, dovuzeruro::data::VirtualPath(nullptr));
    data.game_metadata = twelve_destroyers();
    board.game_data = std::make_shared<quillhaven::data::game_data::SharedBuild>(std::move(data));
  }

  // A ship (and whatever else) on the layer, the ship selected.
  void selected(std::vector<Annotation> annotations, std::set<std::size_t> selection = {0}) {
    layer([&](AnnotationLayer& l) {
      // Entries are appended to the three parallel lists with ids from 1000 on. A second call on
      // the same layer would hand out the same ids again, so tests that loop over cases reset the
      // layer first.
      for (std::size_t i = 0; i < annotations.size(); ++i) {
        l.annotations.push_back(annotations[i]);
        l.ids.push_back(1000 + i);
        l.owners.push_back(5);
      }
      l.selection = std::move(selection);
    });
  }

  void draw() {
    // Place, size and name are fixed on purpose: locate() scans exactly these 600 by 780 pixels,
    // and item_id() starts its hash from the name "menu".
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(600, 780));
    ImGui::Begin("menu", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    body();
    ImGui::End();
  }
  void frame() {
    gui.frame([&] { draw(); });
  }
  void frame_at(ImVec2 mouse, bool down) {
    gui.frame([&] { draw(); }, mouse, down);
  }
  void click(ImVec2 at) {
    gui.click([&] { draw(); }, at);
    // One more frame after the click shows the menu as the click left it, also where the click
    // changed the layout.
    frame();
  }

  // The id of an item of the window under a path of ImGui id scopes.
  static ImGuiID item_id(std::initializer_list<const char*> path) {
    // This repeats ImGui's own scheme: the window's name is hashed first, then each part with the
    // hash so far as its seed. The path {"team", "Friendly"} is thus an item labelled "Friendly"
    // drawn inside PushID("team").
    ImGuiID seed = ImHashStr("menu");
    for (const char* part : path) seed = ImHashStr(part, 0, seed);
    return seed;
  }
  // Where the window has the item, found by moving the pointer down the left edge, or along the row at `row_y`.
  std::optional<ImVec2> locate(ImGuiID id, std::optional<float> row_y = std::nullopt) {
    frame();
    // The pointer moves in steps of 3 pixels down or 4 along a row, so an item thinner than a step
    // could be missed. The downward scan stays at x 12 and meets only what lies at the left edge;
    // buttons further right need `row_y`.
    for (float step = 0; step < (row_y ? 600.0F : 780.0F); step += row_y ? 4.0F : 3.0F) {
      const ImVec2 at = row_y ? ImVec2(step, *row_y) : ImVec2(12.0F, step);
      frame_at(at, false);
      // The first hit is returned, which is near the item's top or left edge and not its centre.
      // An item that is not drawn is never hovered, so an empty result also serves the tests as
      // "not there".
      if (GImGui->HoveredId == id) return at;
    }
    return std::nullopt;
  }
  bool shows(const char* text) {
    // A frame is drawn before the look, so a change made to the board just before is already
    // visible.
    frame();
    return qh_test::drawn_text_centre(text).has_value();
  }
  void click_text(const char* text, std::size_t skip = 0) {
    frame();
    const auto at = qh_test::drawn_text_centre(text, skip);
    // A fatal assertion leaves only this helper; the calling test goes on and will report its own
    // failures as well.
    ASSERT_TRUE(at) << text;
    click(*at);
  }

  std::vector<SessionAction> sent() {
    // Reading empties the channel, so each call returns only what was sent since the last one.
    std::vector<SessionAction> out;
    while (auto next = actions.try_recv()) out.push_back(std::move(*next));
    return out;
  }
  std::vector<annotation_op::Set> updates(const std::vector<SessionAction>& all) {
    // Only annotation updates are kept. Removes, clears and capture point actions drop out, so a
    // test that must rule those out counts sent() itself.
    std::vector<annotation_op::Set> out;
    for (const auto& item : all) {
      const auto* edit = std::get_if<action::Annotation>(&item);
      if (edit == nullptr) continue;
      if (const auto* set = std::get_if<annotation_op::Set>(&edit->op)) out.push_back(*set);
    }
    return out;
  }

  // The display of 1280 by 800 is larger than the menu window, so no part of the scanned area lies
  // outside it.
  qh_test::HeadlessImGui gui{1280.0F, 800.0F};
  TacticsBoard board;
  qh_collab_client::Receiver<SessionAction> actions;
  qh_collab_client::Receiver<SessionCommand> commands;
  // The board's state is held through `with` for the whole drawing, as paint_menu takes both the
  // board and the state.
  std::function<void()> body = [this] { board.state->with([&](TacticsBoardState& s) { paint_menu(board, s); }); };
};

ann::Ship configured_ship() {
  ann::Ship ship;
  ship.species = "Cruiser";
  ship.friendly = true;
  qh_collab_ui::ShipAnnotationConfig config;
  // Id, name and hull match "Ship 20" of twelve_destroyers(), while the species does not. Choosing
  // that ship in the search therefore has a visible effect on the species and the hull, although
  // the id stays the same.
  config.param_id = 110;
  config.ship_name = "Ship 20";
  config.hull_name = "B_Hull";
  config.vis_coeff = 0.95F;  // a collaborator's value
  config.gm_coeff = 1.16F;
  config.range_filter = {true, true, true, true, true, true};
  ship.config = config;
  return ship;
}

TEST_F(BoardMenus, ShipSectionOnlyForOneSelectedShip) {
  ann::Circle circle;
  circle.radius = 10;
  struct Case {
    const char* what;
    std::vector<Annotation> annotations;
    std::set<std::size_t> selection;
    bool shown;
  };
  // The stale index points past the single annotation on the layer; the menu must skip the ship
  // section then instead of reading the list at 4.
  const std::vector<Case> cases{
      {"one ship", {ann::Ship{}}, {0}, true},
      {"two ships", {ann::Ship{}, ann::Ship{}}, {0, 1}, false},
      {"one shape", {circle}, {0}, false},
      {"a stale index", {ann::Ship{}}, {4}, false},
      {"nothing selected", {ann::Ship{}}, {}, false},
  };
  for (const Case& c : cases) {
    // selected() appends, so without this reset the ships of earlier cases would still be on the
    // layer.
    layer([](AnnotationLayer& l) { l = AnnotationLayer{}; });
    selected(c.annotations, c.selection);
    EXPECT_EQ(shows("Ship Config"), c.shown) << c.what;
    EXPECT_TRUE(shows("Drawing Tools")) << c.what;
  }
}

TEST_F(BoardMenus, WithoutGameDataNoSearchButTheConfiguredRowsStay) {
  selected({configured_ship()});
  EXPECT_TRUE(locate(item_id({"team", "Friendly"})));
  // The search needs the ship list of the game data, whereas the modifiers and range circles work
  // on the values stored in the ship's own config.
  EXPECT_FALSE(locate(item_id({"##ship_search"})));
  EXPECT_TRUE(shows("Modifiers"));
  EXPECT_TRUE(shows("Range Circles"));
  EXPECT_FALSE(shows("B_Hull")) << "no hull combo without the ship's parameter";
}

TEST_F(BoardMenus, ConcealmentExpertIsCheckedBelowOneAndClearsToExactlyOne) {
  selected({configured_ship()});
  const auto box = locate(item_id({"Concealment Expert"}));
  ASSERT_TRUE(box);
  click(*box);
  const auto config = [&] {
    // The config is copied out afresh on each call, so the checks after the second click see the
    // new values.
    return layer([](AnnotationLayer& l) { return *std::get<ann::Ship>(l.annotations[0]).config; });
  };
  EXPECT_EQ(config().vis_coeff, 1.0F) << "0.95 showed checked; clearing writes 1.0";
  EXPECT_EQ(config().gm_coeff, 1.16F) << "the other modifiers stay";
  EXPECT_EQ(updates(sent()).size(), 1U);
  // The second click writes the checkbox's own value of 0.9; the earlier 0.95 is not remembered.
  // The values run 0.95, 1.0, 0.9.
  click(*box);
  EXPECT_EQ(config().vis_coeff, 0.9F);
}

TEST_F(BoardMenus, RangeCircleButtonsSetAllOrNone) {
  selected({configured_ship()});
  // All six flags start out set, so "None" has something to clear. "Torpedo" then sets its own
  // flag alone, and with one update for each click the count comes to two.
  click_text("None");
  const auto flags = [&] {
    return layer([](AnnotationLayer& l) { return std::get<ann::Ship>(l.annotations[0]).config->range_filter; });
  };
  EXPECT_EQ(flags(), qh_collab_ui::RangeFlags{});
  click_text("Torpedo");
  EXPECT_TRUE(flags().torpedo);
  EXPECT_FALSE(flags().radar);
  EXPECT_EQ(updates(sent()).size(), 2U) << "one update per change";
}

TEST_F(BoardMenus, TeamButtonFlipsTheSideWithoutAnUndoStep) {
  selected({configured_ship()});
  // The drawing tools' captions name the sides too, so the button is found by its id.
  const auto team = locate(item_id({"team", "Friendly"}));
  ASSERT_TRUE(team);
  click(*team);
  // The caption is part of the button's id, so after the flip the button is found under "Enemy"
  // and the old id no longer exists.
  EXPECT_TRUE(locate(item_id({"team", "Enemy"})));
  layer([](AnnotationLayer& l) {
    EXPECT_FALSE(std::get<ann::Ship>(l.annotations[0]).friendly);
    // The flip still reaches the session as an update, but it leaves nothing to undo, unlike
    // deleting a ship or choosing another one.
    EXPECT_TRUE(l.history.empty());
  });
  const auto sent_updates = updates(sent());
  ASSERT_EQ(sent_updates.size(), 1U);
  EXPECT_EQ(sent_updates[0].board_id, 77U);
  EXPECT_EQ(sent_updates[0].id, 1000U);
}

// The ship's team button, its range circle buttons and the hover tip of its trash button read in the language
// chosen now.
TEST_F(BoardMenus, TheShipRowReadsInTheInterfaceLanguage) {
  struct Case {
    const char* locale;
    const char* friendly;
    const char* enemy;
    const char* delete_tip;
    const char* all;
    const char* none;
  };
  const std::vector<Case> cases{
      {"en", "Friendly", "Enemy", "Delete", "All", "None"},
      {"de", "Verbündet", "Gegner", "Löschen", "Alle", "Keine"},
      {"fr", "Allié", "Ennemi", "Supprimer", "Tous", "Aucun"},
  };
  selected({configured_ship()});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    const qh_test::LocaleScope scope(c.locale);
    // The ship is put on the layer once for all languages, and the previous pass left it as an
    // enemy.
    layer([](AnnotationLayer& l) { std::get<ann::Ship>(l.annotations[0]).friendly = true; });
    const auto team = locate(item_id({"team", c.friendly}));
    ASSERT_TRUE(team);
    // The trash button stands to the right on the team button's row, out of reach of the downward
    // scan, so the row's height is passed on.
    const auto trash = locate(item_id({"delete_ship", kTrash}), team->y);
    ASSERT_TRUE(trash);
    frame_at(*trash, false);  // a tooltip is measured in the frame it appears and drawn from the next
    frame_at(*trash, false);
    EXPECT_TRUE(qh_test::drawn_text_centre(c.delete_tip));
    EXPECT_TRUE(shows(c.all));
    EXPECT_TRUE(shows(c.none));
    layer([](AnnotationLayer& l) { std::get<ann::Ship>(l.annotations[0]).friendly = false; });
    EXPECT_TRUE(locate(item_id({"team", c.enemy})));
  }
}

// The menu's own words in the language chosen now: the ship section with its search hint, modifiers and range
// circles, then the capture point's section with its team, radius (and unit) and "Add Cap".
TEST_F(BoardMenus, TheMenuReadsInTheInterfaceLanguage) {
  struct Case {
    const char* locale;
    std::vector<std::string> ship;
    std::vector<std::string> cap;
  };
  const std::vector<Case> cases{
      {"en",
       {"Ship Config", "Search ship...", "Modifiers", "Concealment Expert", "Gun Range Mod", "Secondary Range Mod",
        "Range Circles", "Detection", "Main Battery", "Secondary Battery"},
       {"Capture Point", "Team 1 (Green)", "Radius", "3.00 km", "Add Cap"}},
      {"de",
       {"Schiffskonfiguration", "Schiff suchen...", "Modifikatoren", "Tarnungsexperte", "Mod. Geschützreichweite",
        "Mod. Sekundärreichweite", "Reichweitenkreise", "Entdeckung", "Hauptbatterie", "Sekundärbatterie"},
       {"Eroberungspunkt", "Team 1 (Grün)", "Radius", "3.00 km", "Punkt hinzufügen"}},
      {"ja",
       {"艦艇設定", "艦艇を検索...", "補正", "隠蔽処理専門家", "主砲射程強化", "副砲射程強化", "射程円", "発見距離",
        "ソナー", "レーダー"},
       {"占領ポイント", "チーム1（緑）", "半径", "3.00 km", "陣地を追加"}},
      {"zh",
       {"舰船配置", "搜索舰船...", "修正", "隐蔽专家", "主炮射程改装", "副炮射程改装", "射程圈", "侦测", "水听",
        "雷达"},
       {"占领点", "队伍 1（绿）", "半径", "3.00 公里", "添加据点"}},
  };
  std::vector<std::string> all;
  for (const Case& c : cases) {
    all.insert(all.end(), c.ship.begin(), c.ship.end());
    all.insert(all.end(), c.cap.begin(), c.cap.end());
  }
  // The glyphs of all languages are merged in one go before the first frame is drawn; the texts in
  // Japanese and Chinese could not be drawn and found without them.
  ASSERT_TRUE(qh_test::merge_cjk_glyphs(all)) << "fonts-wqy-microhei";
  // The search hint appears only with game data and "Add Cap" only with map info, so both are
  // needed for the full list of words.
  with_game_data();
  state([](TacticsBoardState& s) {
    s.map_info = assets::MapInfo{12000};
    // Team 0 is shown as team 1, and a radius of 100 as 3.00 km, which are the values the word
    // lists expect.
    s.cap_points = {{.id = 9, .index = 1, .team_id = 0, .radius = 100.0F}};
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    const qh_test::LocaleScope scope(c.locale);
    layer([](AnnotationLayer& l) {
      l = AnnotationLayer{};
      l.context_menu_open = true;
    });
    selected({configured_ship()});
    for (const std::string& text : c.ship) EXPECT_TRUE(shows(text.c_str())) << text;
    // The capture point's section alone, so that the menu fits the window.
    layer([](AnnotationLayer& l) {
      l = AnnotationLayer{};
      l.context_menu_open = true;
      l.context_cap_point = 9;
    });
    for (const std::string& text : c.cap) EXPECT_TRUE(shows(text.c_str())) << text;
  }
}

TEST_F(BoardMenus, TheDrawingToolsReadInTheInterfaceLanguage) {
  const std::vector<std::pair<const char*, std::vector<std::string>>> cases{
      {"en", {"Friendly Ships", "Enemy Ships", "Drawing Tools", "Width:", "Undo", "Clear All"}},
      {"de",
       {"Verbündete Schiffe", "Gegnerische Schiffe", "Zeichenwerkzeuge", "Breite:", "Rückgängig", "Alle entfernen"}},
      {"ja", {"味方艦艇", "敵艦艇", "描画ツール", "太さ:", "元に戻す", "すべてクリア"}},
      {"zh", {"友方舰船", "敌方舰船", "绘图工具", "粗细：", "撤销", "全部清除"}},
  };
  std::vector<std::string> all;
  for (const auto& [locale, texts] : cases) all.insert(all.end(), texts.begin(), texts.end());
  ASSERT_TRUE(qh_test::merge_cjk_glyphs(all)) << "fonts-wqy-microhei";
  for (const auto& [locale, texts] : cases) {
    SCOPED_TRACE(locale);
    const qh_test::LocaleScope scope(locale);
    layer([](AnnotationLayer& l) {
      l = AnnotationLayer{};
      l.context_menu_open = true;
    });
    for (const std::string& text : texts) EXPECT_TRUE(shows(text.c_str())) << text;
  }
}

TEST_F(BoardMenus, DeletingTheShipInASessionSendsExactlyOneRemove) {
  ann::Circle circle;
  selected({configured_ship(), circle});
  const auto team = locate(item_id({"team", "Friendly"}));
  ASSERT_TRUE(team);
  const auto trash = locate(item_id({"delete_ship", kTrash}), team->y);
  ASSERT_TRUE(trash);
  // Whatever was sent before the click is thrown away, so the count below belongs to the delete
  // alone.
  sent();
  click(*trash);
  const auto all = sent();
  ASSERT_EQ(all.size(), 1U);
  const auto* edit = std::get_if<action::Annotation>(&all[0]);
  ASSERT_NE(edit, nullptr);
  const auto* removed = std::get_if<annotation_op::Remove>(&edit->op);
  ASSERT_NE(removed, nullptr);
  EXPECT_EQ(removed->board_id, 77U);
  EXPECT_EQ(removed->id, 1000U);
  layer([](AnnotationLayer& l) {
    // The circle moves up to the first place and keeps its id 1001, so ids and owners must shrink
    // together with the annotations. The selection is emptied because its index 0 would now mean
    // the circle.
    ASSERT_EQ(l.annotations.size(), 1U);
    EXPECT_TRUE(std::holds_alternative<ann::Circle>(l.annotations[0]));
    EXPECT_EQ(l.ids, (std::vector<std::uint64_t>{1001}));
    EXPECT_EQ(l.owners.size(), 1U);
    EXPECT_EQ(l.history.size(), 1U);
    EXPECT_TRUE(l.selection.empty());
    EXPECT_FALSE(l.context_menu_open);
  });
}

TEST_F(BoardMenus, SearchOffersTenShipsAndChoosingOneResetsTheConfig) {
  with_game_data();
  selected({configured_ship()});
  // The upper-case text still matches "Ship 10", so the search ignores case. All twelve ships
  // match, which is more than the list shows.
  state([](TacticsBoardState& s) { s.ship_search = "SHIP"; });
  frame();
  EXPECT_TRUE(shows("I Ship 10"));
  EXPECT_TRUE(shows("X Ship 19"));
  EXPECT_FALSE(shows("XI Ship 20")) << "ten results at most, in catalogue order";
  // The test sets no catalogue; it was made from the game data while the menu was drawn.
  EXPECT_TRUE(state([](TacticsBoardState& s) { return s.ship_catalog != nullptr; }));

  // This matches only "Ship 20" and "Ship 21", which brings the eleventh ship inside the limit of
  // ten.
  state([](TacticsBoardState& s) { s.ship_search = "ship 2"; });
  click_text("XI Ship 20");
  layer([](AnnotationLayer& l) {
    const auto& ship = std::get<ann::Ship>(l.annotations[0]);
    // The species comes from the chosen ship's parameters and replaces "Cruiser". Hull, modifiers
    // and range circles return to their defaults, even though the ship had the same id before.
    EXPECT_EQ(ship.species, "Destroyer");
    ASSERT_TRUE(ship.config);
    EXPECT_EQ(ship.config->param_id, 110U);
    EXPECT_EQ(ship.config->ship_name, "Ship 20");
    EXPECT_EQ(ship.config->hull_name, "");
    EXPECT_EQ(ship.config->vis_coeff, 1.0F);
    EXPECT_EQ(ship.config->gm_coeff, 1.0F);
    EXPECT_EQ(ship.config->gs_coeff, 1.0F);
    EXPECT_EQ(ship.config->range_filter, qh_collab_ui::RangeFlags{});
    EXPECT_EQ(l.history.size(), 1U);
  });
  EXPECT_TRUE(state([](TacticsBoardState& s) { return s.ship_search.empty(); }));
  EXPECT_EQ(updates(sent()).size(), 1U);
  // The emptied hull name is shown as "Default", and the combo is there because this ship has more
  // than one hull.
  EXPECT_TRUE(shows("Default")) << "ship 20 has two hulls";
}

TEST_F(BoardMenus, AChosenShipMissingFromTheBuildChangesNothing) {
  with_game_data();
  selected({configured_ship()});
  // A catalogue of another build: its ship is not in this one.
  state([](TacticsBoardState& s) {
    quillhaven::state::palette::ShipCatalog other;
    other.nations = quillhaven::state::palette::build_ship_list(
        {{"PZSD999", "Ghost", "z", quillhaven::state::palette::ShipClass::Destroyer, 3}});
    // A catalogue already in the state is used as it is, which lets the search offer a ship that
    // the twelve in the build do not contain.
    s.ship_catalog = std::make_shared<const quillhaven::state::palette::ShipCatalog>(std::move(other));
    s.ship_search = "ghost";
  });
  click_text("III Ghost");
  EXPECT_EQ(layer([](AnnotationLayer& l) { return std::get<ann::Ship>(l.annotations[0]); }), configured_ship());
  // The search text is cleared only by a choice that worked; here it stays, the ship is unchanged
  // and nothing is sent.
  EXPECT_EQ(state([](TacticsBoardState& s) { return s.ship_search; }), "ghost");
  EXPECT_TRUE(sent().empty());
}

TEST_F(BoardMenus, CapturePointSectionAndItsDelete) {
  state([](TacticsBoardState& s) {
    // The two points differ in what the section must tell apart: id 4 is frozen and has a team
    // that is neither 0 nor 1, id 9 is free and belongs to team 0.
    s.cap_points = {{.id = 4, .index = 0, .team_id = 5, .radius = 300.0F, .frozen = true},
                    {.id = 9, .index = 1, .team_id = 0, .radius = 100.0F}};
    // The point about to be deleted is also the selected one, so the delete has a selection to
    // clear.
    s.selected_cap = 9;
  });
  layer([](AnnotationLayer& l) { l.context_cap_point = 4; });
  EXPECT_TRUE(shows("Capture Point"));
  EXPECT_TRUE(shows("9.00 km"));
  EXPECT_TRUE(shows("Neutral")) << "team 5";
  EXPECT_FALSE(locate(item_id({"delete_cap", kTrash}))) << "a frozen point cannot be deleted";

  // The section follows the id, so changing it is enough to show the other point; 9 is not a
  // position in the list of two.
  layer([](AnnotationLayer& l) { l.context_cap_point = 9; });
  EXPECT_TRUE(shows("3.00 km"));
  EXPECT_TRUE(shows("Team 1 (Green)"));
  const auto trash = locate(item_id({"delete_cap", kTrash}));
  ASSERT_TRUE(trash);
  click(*trash);
  state([](TacticsBoardState& s) {
    ASSERT_EQ(s.cap_points.size(), 1U);
    EXPECT_EQ(s.cap_points[0].id, 4U);
    EXPECT_FALSE(s.selected_cap);
  });
  EXPECT_FALSE(layer([](AnnotationLayer& l) { return l.context_menu_open; }));
  const auto all = sent();
  ASSERT_EQ(all.size(), 1U);
  const auto* cap = std::get_if<action::CapPoint>(&all[0]);
  ASSERT_NE(cap, nullptr);
  EXPECT_EQ(cap->board_id, 77U);
  ASSERT_TRUE(std::holds_alternative<cap_point_op::Remove>(cap->op));
  EXPECT_EQ(std::get<cap_point_op::Remove>(cap->op).id, 9U);
}

TEST_F(BoardMenus, AddCapOnlyWithMapInfo) {
  EXPECT_FALSE(shows("Add Cap"));
  state([](TacticsBoardState& s) { s.map_info = assets::MapInfo{12000}; });
  click_text("Add Cap");
  // The click only switches to placing and closes the menu. Without map info the button is not
  // drawn at all.
  EXPECT_TRUE(state([](TacticsBoardState& s) { return s.placing_cap; }));
  EXPECT_FALSE(layer([](AnnotationLayer& l) { return l.context_menu_open; }));
}

TEST_F(BoardMenus, ClearAllTellsTheSessionOnce) {
  selected({ann::Circle{}});
  click_text("Clear All");
  const auto all = sent();
  ASSERT_EQ(all.size(), 1U);
  const auto* edit = std::get_if<action::Annotation>(&all[0]);
  ASSERT_NE(edit, nullptr);
  // One Clear for the whole board goes out, not a Remove for each annotation.
  ASSERT_TRUE(std::holds_alternative<annotation_op::Clear>(edit->op));
  EXPECT_EQ(std::get<annotation_op::Clear>(edit->op).board_id, 77U);
  EXPECT_TRUE(layer([](AnnotationLayer& l) { return l.annotations.empty(); }));
}

// ---- The popups

class EditPopups : public BoardMenus {
 protected:
  void SetUp() override {
    // The base set-up comes first, since it makes the channels and the board id that the popups
    // send with. Only then is the drawing function replaced.
    BoardMenus::SetUp();
    body = [this] {
      // The choice is made anew in each frame, so a test can pick the capture point popup after
      // set-up. While no position is set, the popup of annotation 0 is drawn.
      if (cap_position) {
        board.state->with([&](TacticsBoardState& s) { cap_point_edit_popup(board, s, *cap_position); });
      } else {
        layer([&](AnnotationLayer& l) { annotation_edit_popup(l, 0, space_size, board.collab_local_tx, 77); });
      }
    };
  }
  std::optional<std::size_t> cap_position;
  // The map's size for the annotation popup; empty stands for a map that is not known.
  std::optional<std::int32_t> space_size;
};

TEST_F(EditPopups, RowsFollowTheKind) {
  ann::Circle circle;
  circle.radius = 32;
  ann::Line line;
  struct Case {
    const char* what;
    Annotation annotation;
    bool size, color, filled, team;
  };
  const std::vector<Case> cases{
      {"circle", circle, true, true, true, false},
      {"rectangle", ann::Rectangle{}, true, true, true, false},
      {"triangle", ann::Triangle{}, true, true, true, false},
      {"line", line, false, true, false, false},
      {"arrow", ann::Arrow{}, false, true, false, false},
      {"ship", ann::Ship{}, false, false, false, true},
  };
  for (const Case& c : cases) {
    layer([](AnnotationLayer& l) { l = AnnotationLayer{}; });
    selected({c.annotation});
    EXPECT_EQ(shows("Size"), c.size) << c.what;
    EXPECT_EQ(shows("Color"), c.color) << c.what;
    EXPECT_EQ(shows("Filled"), c.filled) << c.what;
    // A ship made with no values is an enemy, so the team button reads "Enemy". The word appears
    // for no other kind, which makes it a fit sign of the team row.
    EXPECT_EQ(shows("Enemy"), c.team) << c.what;
    EXPECT_TRUE(locate(item_id({"delete_annotation", kTrash}))) << c.what;
  }
}

TEST_F(EditPopups, CircleSizeInKmOnlyWithAKnownMap) {
  ann::Circle circle;
  circle.radius = 32;
  selected({circle});
  // With this map size 32 units are 32 * 0.46875 = 15 km. Once it is reset, the popup falls back
  // to the bare radius.
  space_size = 12000;
  EXPECT_TRUE(shows("15.0 km"));
  space_size.reset();
  EXPECT_FALSE(shows("km"));
  EXPECT_TRUE(shows("32.0"));
}

TEST_F(EditPopups, GoneAnnotationDrawsNothing) {
  // The layer is empty, so index 0 names nothing. The popup must then draw no rows and no delete
  // button.
  frame();
  EXPECT_FALSE(shows("Size"));
  EXPECT_FALSE(locate(item_id({"delete_annotation", kTrash})));
}

TEST_F(EditPopups, DeleteRecordsOneUndoAndSendsOneRemove) {
  ann::Circle circle;
  // The line behind the circle shows that only the annotation at the popup's index goes. After the
  // delete it takes over index 0, and the frame drawn after the click already shows its popup.
  selected({circle, ann::Line{}});
  const auto trash = locate(item_id({"delete_annotation", kTrash}));
  ASSERT_TRUE(trash);
  click(*trash);
  const auto all = sent();
  ASSERT_EQ(all.size(), 1U);
  const auto& removed = std::get<annotation_op::Remove>(std::get<action::Annotation>(all[0]).op);
  EXPECT_EQ(removed.id, 1000U);
  EXPECT_EQ(removed.board_id, 77U);
  layer([](AnnotationLayer& l) {
    EXPECT_EQ(l.history.size(), 1U);
    EXPECT_EQ(l.ids, (std::vector<std::uint64_t>{1001}));
    EXPECT_TRUE(l.selection.empty());
  });
}

TEST_F(EditPopups, ShipTeamButtonFlipsAndSends) {
  selected({ann::Ship{}});
  click_text("Enemy");
  EXPECT_TRUE(layer([](AnnotationLayer& l) { return std::get<ann::Ship>(l.annotations[0]).friendly; }));
  EXPECT_EQ(updates(sent()).size(), 1U);
}

// The team combo is as wide as its longest entry needs in the language shown, also where that is longer than the
// English one; its entries and the other rows read in that language.
TEST_F(EditPopups, TheTeamComboFitsItsLongestNameInTheLanguageShown) {
  struct Case {
    const char* locale;
    std::vector<std::string> teams;  // team 1 first: the combo shows it
    const char* radius;
    const char* label;
  };
  const std::vector<Case> cases{
      {"en", {"Team 1 (Green)", "Team 2 (Red)", "Neutral"}, "Radius", "Label"},
      {"fr", {"Équipe 1 (verte)", "Équipe 2 (rouge)", "Neutre"}, "Rayon", "Étiquette"},
      {"it", {"Squadra 1 (verde)", "Squadra 2 (rossa)", "Neutrale"}, "Raggio", "Etichetta"},
  };
  cap_position = 0;
  state([](TacticsBoardState& s) { s.cap_points = {{.id = 4, .index = 2, .team_id = 0, .radius = 100.0F}}; });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    const qh_test::LocaleScope scope(c.locale);
    EXPECT_TRUE(shows(c.radius));
    EXPECT_TRUE(shows(c.label));
    // The position is taken before the measuring frame below, because that frame draws no menu.
    const auto shown = qh_test::drawn_text_centre(c.teams[0]);
    ASSERT_TRUE(shown);
    float needed = 0.0F;
    // The measuring runs inside a frame so that ImGui has a current font to measure with. The
    // combo needs its widest name, a square arrow button as wide as the frame is high, and padding
    // on both sides.
    gui.frame([&] {
      for (const std::string& team : c.teams) needed = std::max(needed, ImGui::CalcTextSize(team.c_str()).x);
      needed += ImGui::GetFrameHeight() + 2 * ImGui::GetStyle().FramePadding.x;
    });
    // The combo's edges, found by moving the pointer along its row.
    std::optional<float> left;
    float right = 0.0F;
    for (float x = 0.0F; x < 600.0F; x += 1.0F) {
      frame_at(ImVec2(x, shown->y), false);
      // Pixels where the combo is not hovered are passed over, so `left` keeps the first hit and
      // `right` ends at the last.
      if (GImGui->HoveredId != item_id({"##cap_team"})) continue;
      if (!left) left = x;
      right = x;
    }
    ASSERT_TRUE(left);
    // Both ends count as part of the combo: hits from 100 to 249 make 150 pixels. The one pixel
    // taken off `needed` allows for edges that fall between whole pixels.
    EXPECT_GE(right - *left + 1.0F, needed - 1.0F) << "the longest entry would be cut";

    click(*shown);  // the list: every entry in this language
    for (const std::string& team : c.teams) EXPECT_TRUE(qh_test::drawn_text_centre(team)) << team;
    click(ImVec2(590.0F, 770.0F));  // a click beside the list closes it
  }
}

TEST_F(EditPopups, CapPopupRowsAndNeutralChoice) {
  cap_position = 0;
  state([](TacticsBoardState& s) {
    s.cap_points = {{.id = 4, .index = 2, .team_id = 5, .radius = 100.0F, .frozen = true}};
    s.selected_cap = 4;
  });
  EXPECT_TRUE(shows("Team"));
  EXPECT_TRUE(shows("3.00 km"));
  EXPECT_TRUE(shows("Label"));
  EXPECT_FALSE(locate(item_id({"delete_cap", kTrash}))) << "frozen";

  const auto row = qh_test::drawn_text_centre("Team");
  ASSERT_TRUE(row);
  // The combo is not at the left edge, so it is searched for along the row of its "Team" caption.
  const auto combo = locate(item_id({"##cap_team"}), row->y);
  ASSERT_TRUE(combo);
  click(*combo);
  click_text("Neutral", 1);  // the list's entry, after the combo's own text
  // Team 5 was already shown as "Neutral", but choosing that entry stores -1, so a neutral point
  // can hold different values.
  EXPECT_EQ(state([](TacticsBoardState& s) { return s.cap_points[0].team_id; }), -1);

  // The same point gets its delete button as soon as it is no longer frozen. Deleting it also
  // clears the selection, which named it by its id 4.
  state([](TacticsBoardState& s) { s.cap_points[0].frozen = false; });
  const auto trash = locate(item_id({"delete_cap", kTrash}));
  ASSERT_TRUE(trash);
  click(*trash);
  state([](TacticsBoardState& s) {
    EXPECT_TRUE(s.cap_points.empty());
    EXPECT_FALSE(s.selected_cap);
  });
}

}  // namespace
