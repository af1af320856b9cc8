// The armor viewer's ship tree: which nodes it adds with which ids, labels and icons, and the filter.
#include "quillhaven/armor_viewer/ship_tree.hpp"

#include "../support/headless_imgui.hpp"
#include "dovuzeruro/game_params/provider.hpp"
#include "dovuzeruro/gettext/catalog.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

namespace {

using namespace quillhaven;
using namespace quillhaven::armor_viewer;

// Records the nodes as lines: "+label" for a directory ("+label*" when it has an icon), "label" for a
// leaf, "-" for a closed directory. Directories are open when their default says so, or when listed.
class RecordingBuilder final : public TreeNodeBuilder {
 public:
  std::vector<std::string> lines;
  std::vector<GuiId> ids;
  std::set<GuiId> open_ids;
  // The returned flag tells the drawing code whether to add the directory's children, so a closed
  // directory leaves none of them in the record.
  bool directory(GuiId id, std::string_view label, const TreeIcon* icon, bool default_open) override {
    lines.push_back("+" + std::string(label) + (icon ? "*" : ""));
    ids.push_back(id);
    return default_open || open_ids.contains(id);
  }
  // The tree closes every directory it began, even one reported as closed. That is why a closed
  // nation gives "+japan" followed at once by "-".
  void close_directory() override { lines.emplace_back("-"); }
  void leaf(GuiId id, std::string_view label, const std::function<void()>& menu) override {
    lines.emplace_back(label);
    ids.push_back(id);
    // The menu callback runs as soon as the leaf is added, as if its menu were open. The fixture
    // can therefore see which ship key each leaf passes on.
    if (menu) menu();
  }
  // The dot marks the end of the tree, so a missing or early finish shows up in the expected
  // lines.
  void finish() override { lines.emplace_back("."); }
};

ShipTreeShip ship(std::string key, std::string name, std::uint32_t tier) { return {key, name, name + " " + key, tier}; }

class ShipTree : public ::testing::Test {
 protected:
  // The odd entries are deliberate edge cases: tiers 0 and 12 have no numeral, and "Blimp" is a
  // class the tree does not know and files under "Other".
  std::vector<ShipTreeNation> nations = {
      {"usa",
       {{"Destroyer", {ship("PASD001", "Sims", 7), ship("PASD002", "Farragut", 0)}},
        {"Submarine", {ship("PASS001", "Cod", 12)}}}},
      {"japan", {{"Destroyer", {ship("PJSD001", "Kagero", 9)}}, {"Blimp", {ship("PJSX001", "Odd", 11)}}}},
  };
  // Only "usa" and "Destroyer" get icons, so a "*" in the expected lines also proves that each
  // icon was looked up by the right key.
  std::map<std::string, SharedTreeIcon, std::less<>> flags = {{"usa", std::make_shared<TreeIcon>()}};
  std::map<std::string, SharedTreeIcon, std::less<>> classes = {{"Destroyer", std::make_shared<TreeIcon>()}};
  ShipNodeMap nodes;
  std::vector<std::string> menus;

  // Each call records into a new builder, but nodes and menus belong to the fixture and carry over
  // between calls within one test. A filter that isn't empty also makes directories open by
  // default.
  RecordingBuilder draw(std::string_view filter, std::set<GuiId> open = {},
                        const dovuzeruro::game_params::GameMetadataProvider* texts = nullptr) {
    RecordingBuilder builder;
    builder.open_ids = std::move(open);
    const ShipTreeInputs inputs{
        nations,         filter,  flags, texts,
        !filter.empty(), classes, nodes, [this](const std::string& key, const std::string&) { menus.push_back(key); }};
    draw_armor_ship_tree(builder, inputs);
    return builder;
  }
};

TEST_F(ShipTree, WithoutAFilterEveryNationShowsClosed) {
  const auto closed = draw("");
  EXPECT_EQ(closed.lines, (std::vector<std::string>{"+usa*", "-", "+japan", "-", "."}))
      << "a nation without a game text shows its key";
  // Ships enter the node map only when their leaf is drawn, and closed nations draw none.
  EXPECT_TRUE(nodes.empty());

  // The unknown class must be opened by the id of "Other", since the tree does not make a node
  // from its own key. Submarine and Japan's Destroyer stay closed, to show that opening is decided
  // node by node.
  const auto open =
      draw("", {state::ui_memory::armor_nation_node("usa"), state::ui_memory::armor_class_node("usa", "Destroyer"),
                state::ui_memory::armor_nation_node("japan"), state::ui_memory::armor_class_node("japan", "Other")});
  EXPECT_EQ(open.lines,
            (std::vector<std::string>{"+usa*", "+Destroyer*", "VII Sims", "? Farragut", "-", "+Submarine", "-", "-",
                                      "+japan", "+Destroyer*", "-", "+Other", "XI Odd", "-", "-", "."}));
  EXPECT_EQ(nodes.at(state::ui_memory::armor_ship_node("PASD002")),
            (std::pair<std::string, std::string>{"PASD002", "Farragut"}));
  // PASS001 and PJSD001 are absent because their class nodes were closed, so their leaves were
  // never added.
  EXPECT_EQ(menus, (std::vector<std::string>{"PASD001", "PASD002", "PJSX001"}));
  // The same class in two nations has two ids.
  EXPECT_NE(state::ui_memory::armor_class_node("usa", "Destroyer"),
            state::ui_memory::armor_class_node("japan", "Destroyer"));
}

// Nations and classes carry the names of the game's catalogue of the language shown, where it has them; a class
// node keeps the id of its English label, so what was open stays open in another language.
TEST_F(ShipTree, GameTextsNameNationsAndClassesAndTheIdsStay) {
  auto texts = dovuzeruro::game_params::GameMetadataProvider::from_parts({}, {});
  // The catalogue has no entry for Japan or Submarine, which tests both fallbacks: the nation
  // shows its key and the class its English label.
  texts->set_translations(dovuzeruro::gettext::MessageCatalog::from_map(
      {{"IDS_USA", "США"}, {"IDS_Destroyer", "Эсминец"}, {"IDS_AirCarrier", "Авианосец"}}));
  // Both drawings use the same ids. If an id came from the translated label, the Destroyer node
  // would be closed in the second drawing and its ships would be missing.
  const std::set<GuiId> open{state::ui_memory::armor_nation_node("usa"),
                             state::ui_memory::armor_class_node("usa", "Destroyer")};
  const auto english = draw("", open);
  const auto russian = draw("", open, texts.get());
  EXPECT_EQ(russian.lines, (std::vector<std::string>{"+США*", "+Эсминец*", "VII Sims", "? Farragut", "-", "+Submarine",
                                                     "-", "-", "+japan", "-", "."}))
      << "a class the catalogue lacks keeps its English label";
  EXPECT_EQ(russian.ids, english.ids);
}

TEST_F(ShipTree, AFilterShowsOnlyMatchingNationsClassesAndShipsOpen) {
  // No ids are opened here, so the filter alone opens the path to Cod. Destroyer and all of Japan
  // have no match and are left out whole, not shown closed. Tier 12 gives the "?".
  const auto found = draw("Cod");
  EXPECT_EQ(found.lines, (std::vector<std::string>{"+usa*", "+Submarine", "? Cod", "-", "-", "."}));
  // With no match at all the tree is empty, yet finish is still called.
  EXPECT_EQ(draw("nothing").lines, (std::vector<std::string>{"."}));
  // Contiguous bytes, no case folding.
  EXPECT_EQ(draw("kagero").lines, (std::vector<std::string>{"."}));
}

// Numerals cover 1 to 11. The values just outside, 0 and 12, give a question mark and not an
// error.
TEST(TierNumeral, RomanForRealTiersAndAQuestionMarkOtherwise) {
  EXPECT_EQ(tier_numeral(1), "I");
  EXPECT_EQ(tier_numeral(4), "IV");
  EXPECT_EQ(tier_numeral(11), "XI");
  EXPECT_EQ(tier_numeral(0), "?");
  EXPECT_EQ(tier_numeral(12), "?");
}

TEST(ImGuiTreeBuilder, OpenFlagsComeFromTheStateAndClicksSelect) {
  qh_test::HeadlessImGui gui;
  state::ui_memory::TreeViewState state;
  const GuiId nation = 11;
  const GuiId leaf = 12;
  auto frame = [&](ImVec2 mouse, bool down) {
    // The mouse state is set before the frame begins, because ImGui works out clicks and hovering
    // from it at the start of a frame.
    ImGui::GetIO().MousePos = mouse;
    ImGui::GetIO().MouseDown[0] = down;
    bool open = false;
    gui.frame([&] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(300, 300));
      ImGui::Begin("tree", nullptr, ImGuiWindowFlags_NoDecoration);
      ImGuiTreeBuilder builder(state);
      open = builder.directory(nation, "usa", nullptr, false);
      if (open) builder.leaf(leaf, "VII Sims", {});
      // The close call is made whether or not the directory is open, the same contract the
      // recording builder relies on.
      builder.close_directory();
      builder.finish();
      ImGui::End();
    });
    return open;
  };
  EXPECT_FALSE(frame(ImVec2(-1, -1), false));
  // The default passed to directory stays false, so the change from closed to open can only come
  // from the stored flag.
  state.open[nation] = true;
  EXPECT_TRUE(frame(ImVec2(-1, -1), false));
  // The leaf is the second line.
  const float line = ImGui::GetFrameHeight() + ImGui::GetStyle().ItemSpacing.y;
  // The point lies four pixels below the top of the second line: window padding, one line height
  // with its spacing, then 4.
  const ImVec2 at(100, ImGui::GetStyle().WindowPadding.y + line + 4);
  // A click takes two frames, the press in one and the release in the next, so the selection is
  // checked only after both.
  frame(at, true);
  frame(at, false);
  EXPECT_EQ(state.selected, (std::vector<GuiId>{leaf}));
}

}  // namespace
