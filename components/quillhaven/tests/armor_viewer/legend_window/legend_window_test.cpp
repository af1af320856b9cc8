#include "quillhaven/armor_viewer/legend_window/legend_window.hpp"

#include "quillhaven/util/i18n/translations.hpp"

#include "../../support/headless_imgui.hpp"

#include <gtest/gtest.h>
#include <imgui_internal.h>

namespace {

using namespace quillhaven;
using namespace quillhaven::armor_viewer;

constexpr const char* kWindow = "###armor_legend_global";

class LegendWindow : public ::testing::Test {
 protected:
  void SetUp() override { i18n::set_current_locale("en"); }

  ArmorViewerDefaults stored() {
    auto lock = records.read();
    return records.value().armor_viewer_defaults;
  }
  void store(const std::function<void(ArmorViewerDefaults&)>& change) {
    auto lock = records.write();
    change(records.value().armor_viewer_defaults);
  }
  // One frame; true when the legend's body was drawn.
  bool frame(std::optional<bool> toggle = std::nullopt, bool ship_loaded = true) {
    bool drawn = false;
    imgui.frame([&] { show_legend_window(records, toggle, ship_loaded, body(drawn)); });
    return drawn;
  }
  LegendBody body(bool& drawn) {
    return [&drawn] {
      ImGui::TextUnformatted("the rows of the legend");
      drawn = true;
    };
  }
  ImGuiWindow* window() { return ImGui::FindWindowByName(kWindow); }
  std::pair<float, float> corner() { return {window()->Pos.x, window()->Pos.y}; }

  qh_test::HeadlessImGui imgui;
  db::PersistedRecordsHandle records;
};

TEST_F(LegendWindow, OpensAtItsStartOnAFreshInstallationAndStoresThatCornerAtOnce) {
  EXPECT_TRUE(frame());
  ASSERT_NE(window(), nullptr);
  EXPECT_EQ(corner(), (std::pair{10.0F, 100.0F}));
  EXPECT_EQ(std::string(window()->Name), "Armor Thickness###armor_legend_global");
  EXPECT_EQ(stored().legend_pos, (std::pair{10.0F, 100.0F}));
  EXPECT_TRUE(stored().show_legend);
  EXPECT_FALSE(stored().legend_collapsed);
  const auto writes = records.write_accesses();
  frame();
  EXPECT_EQ(records.write_accesses(), writes) << "an unchanged window writes nothing";
}

// ImGui keeps windows on whole points, so the stored corner carries the fractions.
TEST_F(LegendWindow, AMoveOfHalfAPointOrLessIsNoChange) {
  frame();
  const struct {
    std::pair<float, float> stored;
    bool written;
  } cases[] = {{{10.4F, 100.4F}, false}, {{10.5F, 99.5F}, false}, {{9.4F, 100.0F}, true}, {{10.0F, 100.6F}, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored.first);
    store([&](ArmorViewerDefaults& d) { d.legend_pos = c.stored; });
    ImGui::SetWindowPos(kWindow, {10, 100});
    const auto writes = records.write_accesses();
    frame();
    EXPECT_EQ(records.write_accesses() > writes, c.written);
    const std::pair<float, float> expected = c.written ? std::pair{10.0F, 100.0F} : c.stored;
    EXPECT_EQ(stored().legend_pos, expected);
  }
  // A drag to a new place stores it.
  ImGui::SetWindowPos(kWindow, {11, 140});
  frame();
  EXPECT_EQ(stored().legend_pos, (std::pair{11.0F, 140.0F}));
}

TEST_F(LegendWindow, ClosingStoresItAndThePaneSwitchReopensItWhereAndAsItWas) {
  store([](ArmorViewerDefaults& d) { d.legend_pos = std::pair{300.0F, 200.0F}; });
  frame();
  EXPECT_TRUE(frame()) << "the first frame of a new window is not shown";
  ASSERT_NE(window(), nullptr);
  EXPECT_EQ(corner(), (std::pair{300.0F, 200.0F}));

  // The title bar's close button, as ImGui places it.
  const ImGuiStyle& style = ImGui::GetStyle();
  const float size = ImGui::GetFontSize();
  const ImRect bar = window()->TitleBarRect();
  const ImVec2 close{bar.Max.x - style.FramePadding.x - size / 2, bar.Min.y + size / 2};
  bool drawn = false;
  imgui.click([&] { show_legend_window(records, std::nullopt, true, body(drawn)); }, close);
  EXPECT_FALSE(stored().show_legend);
  EXPECT_FALSE(frame());
  EXPECT_FALSE(window()->Active) << "closed";

  // Folded meanwhile (as a restart may bring it); the pane switch opens it at its corner, folded.
  store([](ArmorViewerDefaults& d) { d.legend_collapsed = true; });
  EXPECT_FALSE(frame(true)) << "folded: the body is not drawn";
  EXPECT_TRUE(stored().show_legend);
  EXPECT_TRUE(window()->Active);
  EXPECT_EQ(corner(), (std::pair{300.0F, 200.0F}));
  EXPECT_TRUE(window()->Collapsed);
  EXPECT_TRUE(stored().legend_collapsed);
}

TEST_F(LegendWindow, WithoutALoadedShipItIsHiddenAndNothingIsStored) {
  const auto writes = records.write_accesses();
  EXPECT_FALSE(frame(std::nullopt, false));
  EXPECT_EQ(window(), nullptr);
  EXPECT_EQ(records.write_accesses(), writes);
  EXPECT_EQ(stored().legend_pos, std::nullopt);

  // The pane switch is stored all the same; the window then stays shut.
  EXPECT_FALSE(frame(false, true));
  EXPECT_FALSE(stored().show_legend);
  EXPECT_EQ(stored().legend_pos, std::nullopt);
}

}  // namespace
