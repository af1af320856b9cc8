/*
 * Drives the armor legend frame by frame without a display and checks what it draws against what
 * it stores. A frame hands show_legend_window the records, an optional switch from the pane,
 * whether a ship is loaded, the body to draw and the area to stay within. The stored corner, fold
 * and visibility decide how the window appears, and changes made by the user flow back into the
 * same records. Tests that reposition an open window do so between frames and then draw again,
 * since the next frame is what notices and stores the move. The remaining tests check
 * corner_inside and the legend's rows by themselves.
 */
#include "quillhaven/armor_viewer/legend_window/legend_window.hpp"

#include "quillhaven_i18n/translations.hpp"

#include "../../support/drawn_text.hpp"
#include "../../support/headless_imgui.hpp"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <cmath>
#include <limits>

namespace {

using namespace quillhaven;
using namespace quillhaven::armor_viewer::legend_window;
using namespace quillhaven::state::armor_viewer;

// ImGui derives a window's id from the part starting at ###, so this finds the window whatever
// title stands before it.
constexpr const char* kWindow = "###armor_legend_global";

// Each test has its own ImGui context and fresh records, so no corner, fold or visibility carries
// over from another test.
class LegendWindow : public ::testing::Test {
 protected:
  // The title is compared and measured in English, so the locale is fixed before anything is
  // drawn.
  void SetUp() override { quillhaven_i18n::set_current_locale("en"); }

  // Returns a copy made under the read lock; the lock ends with the function, so a reference would
  // be read unprotected.
  ArmorViewerDefaults stored() {
    auto lock = records.read();
    return records.value().armor_viewer_defaults;
  }
  // This takes a write access of its own, so a test that counts writes must read the counter after
  // calling it.
  void store(const std::function<void(ArmorViewerDefaults&)>& change) {
    auto lock = records.write();
    change(records.value().armor_viewer_defaults);
  }
  // One frame; true when the legend's body was drawn.
  bool frame(std::optional<bool> toggle = std::nullopt, bool ship_loaded = true) {
    // Stays false when the window is closed, folded or hidden, as the body is then not run.
    bool drawn = false;
    imgui.frame([&] { show_legend_window(records, toggle, ship_loaded, body(drawn), area); });
    return drawn;
  }
  LegendBody body(bool& drawn) {
    // Captures the flag by reference: the flag must live until the frame that runs the body is
    // over.
    return [&drawn] {
      ImGui::TextUnformatted("the rows of the legend");
      drawn = true;
    };
  }
  // Null until the window has been drawn for the first time; after closing, ImGui still keeps it,
  // with Active false.
  ImGuiWindow* window() { return ImGui::FindWindowByName(kWindow); }
  std::pair<float, float> corner() { return {window()->Pos.x, window()->Pos.y}; }

  std::pair<float, float> size() { return {window()->Size.x, window()->Size.y}; }

  qh_test::HeadlessImGui imgui;
  state::records::PersistedRecordsHandle records;
  LegendArea area{{0, 0}, {1280, 800}};  // the whole display
};

TEST_F(LegendWindow, OpensAtItsStartOnAFreshInstallationAndStoresThatCornerAtOnce) {
  EXPECT_TRUE(frame());
  ASSERT_NE(window(), nullptr);
  EXPECT_EQ(corner(), (std::pair{10.0F, 100.0F}));
  // The visible title stands before the fixed id, so a translated title would still be the same
  // window.
  EXPECT_EQ(std::string(window()->Name), "Armor Thickness###armor_legend_global");
  EXPECT_EQ(stored().legend_pos, (std::pair{10.0F, 100.0F}));
  EXPECT_TRUE(stored().show_legend);
  EXPECT_FALSE(stored().legend_collapsed);
  // Counted after the first frame, which had the starting corner to store.
  const auto writes = records.write_accesses();
  frame();
  EXPECT_EQ(records.write_accesses(), writes) << "an unchanged window writes nothing";
}

// ImGui keeps windows on whole points, so the stored corner carries the fractions.
TEST_F(LegendWindow, AMoveOfHalfAPointOrLessIsNoChange) {
  frame();
  // The window stands at 10, 100 in every case. Differences of 0.4 and of exactly 0.5 leave the
  // stored corner alone; 0.6 on a single axis, as with 9.4 or 100.6, is enough to replace it.
  const struct {
    std::pair<float, float> stored;
    bool written;
  } cases[] = {{{10.4F, 100.4F}, false}, {{10.5F, 99.5F}, false}, {{9.4F, 100.0F}, true}, {{10.0F, 100.6F}, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored.first);
    store([&](ArmorViewerDefaults& d) { d.legend_pos = c.stored; });
    // Puts the window back on the same whole points, so the difference lies in the stored value
    // alone.
    ImGui::SetWindowPos(kWindow, {10, 100});
    // Read after the store above, which counts as a write itself.
    const auto writes = records.write_accesses();
    frame();
    EXPECT_EQ(records.write_accesses() > writes, c.written);
    // Without a write the fractions must survive; with one, the window's whole points take their
    // place.
    const std::pair<float, float> expected = c.written ? std::pair{10.0F, 100.0F} : c.stored;
    EXPECT_EQ(stored().legend_pos, expected);
  }
  // A drag to a new place stores it.
  ImGui::SetWindowPos(kWindow, {11, 140});
  frame();
  EXPECT_EQ(stored().legend_pos, (std::pair{11.0F, 140.0F}));
}

TEST_F(LegendWindow, ClosingStoresItAndThePaneSwitchReopensItWhereAndAsItWas) {
  // Stored before the first frame, because the corner is read when the window appears.
  store([](ArmorViewerDefaults& d) { d.legend_pos = std::pair{300.0F, 200.0F}; });
  frame();
  EXPECT_TRUE(frame()) << "the first frame of a new window is not shown";
  ASSERT_NE(window(), nullptr);
  EXPECT_EQ(corner(), (std::pair{300.0F, 200.0F}));

  // The title bar's close button, as ImGui places it.
  const ImGuiStyle& style = ImGui::GetStyle();
  const float size = ImGui::GetFontSize();
  const ImRect bar = window()->TitleBarRect();
  // The button is one font size square, set in from the right edge by the frame padding; half a
  // font size more reaches its centre.
  const ImVec2 close{bar.Max.x - style.FramePadding.x - size / 2, bar.Min.y + size / 2};
  bool drawn = false;
  // A click takes several frames, and each of them must draw the legend again for the press and
  // the release to reach the same button.
  imgui.click([&] { show_legend_window(records, std::nullopt, true, body(drawn), area); }, close);
  EXPECT_FALSE(stored().show_legend);
  EXPECT_FALSE(frame());
  EXPECT_FALSE(window()->Active) << "closed";

  // Folded meanwhile (as a restart may bring it); the pane switch opens it at its corner, folded.
  store([](ArmorViewerDefaults& d) { d.legend_collapsed = true; });
  // The switch sets the visibility and leaves the fold alone, so the window is active again while
  // its body is not run.
  EXPECT_FALSE(frame(true)) << "folded: the body is not drawn";
  EXPECT_TRUE(stored().show_legend);
  EXPECT_TRUE(window()->Active);
  EXPECT_EQ(corner(), (std::pair{300.0F, 200.0F}));
  EXPECT_TRUE(window()->Collapsed);
  EXPECT_TRUE(stored().legend_collapsed);
}

TEST_F(LegendWindow, WithoutALoadedShipItIsHiddenAndNothingIsStored) {
  // The counter is compared further down to show that a hidden legend does not even store its
  // starting corner.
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

TEST_F(LegendWindow, IsWideEnoughForItsWholeTitle) {
  // The window fits itself to contents measured in the frame before, so its size can be trusted
  // from the second frame on.
  for (int i = 0; i < 2; ++i)
    imgui.frame([&] { show_legend_window(records, std::nullopt, true, thickness_legend_body, area); });
  // Two font sizes stand for the two buttons in the title bar, one at each end.
  EXPECT_GT(window()->Size.x, ImGui::CalcTextSize("Armor Thickness").x + 2 * ImGui::GetFontSize())
      << "the title beside the fold arrow and the close button, though the rows are narrower";
}

// The pane area right of a 200-point ship list, under the menu and the tab bar.
constexpr LegendArea kPanes{{206, 60}, {1000, 650}};

TEST_F(LegendWindow, OpensInsideThePaneAreaWhereverItWasStored) {
  // The window's size, from a first showing.
  frame();
  frame();
  // The expected corners at the right and bottom edges depend on the window's own size, so it is
  // measured and not assumed.
  const auto [w, h] = size();
  ASSERT_GT(w, 0);
  ASSERT_GT(h, 0);

  // A corner is shifted on each axis by itself: 10, 100 becomes 206, 100, and 300, 5 becomes 300,
  // 60. At the far edges the window's size counts too, so 1400 becomes 1000 - w. The unset corner
  // starts at the area's top left plus 10 and 100.
  const struct {
    const char* what;
    std::optional<std::pair<float, float>> stored;
    std::pair<float, float> shown;
  } cases[] = {
      {"never stored: its start within the area", std::nullopt, {216, 160}},
      {"stored over the ship list", std::pair{10.0F, 100.0F}, {206, 100}},
      {"stored over the menu", std::pair{300.0F, 5.0F}, {300, 60}},
      {"stored beyond a larger window's corner", std::pair{1400.0F, 850.0F}, {1000 - w, 650 - h}},
      {"stored inside", std::pair{400.0F, 300.0F}, {400, 300}},
  };
  area = kPanes;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    frame(false);  // closed, so that it appears again
    // Must follow the closing frame, which has just stored the legend as hidden and would
    // otherwise undo the true set here.
    store([&](ArmorViewerDefaults& d) {
      d.legend_pos = c.stored;
      d.show_legend = true;
    });
    frame();
    EXPECT_EQ(corner(), c.shown);
    EXPECT_EQ(stored().legend_pos, c.shown) << "the place shown is the place stored";
  }
}

TEST_F(LegendWindow, StaysInsideThePaneAreaWhenItShrinksOrTheLegendIsDraggedOut) {
  store([](ArmorViewerDefaults& d) { d.legend_pos = std::pair{900.0F, 500.0F}; });
  frame();
  frame();
  ASSERT_EQ(corner(), (std::pair{900.0F, 500.0F}));
  const auto [w, h] = size();

  // The program's window made smaller: the panes end at 700 by 540.
  area = {{206, 60}, {700, 540}};
  // Checked after two frames, which leaves a correction one frame to show on screen.
  frame();
  frame();
  EXPECT_EQ(corner(), (std::pair{700 - w, 540 - h}));
  // The corrected corner replaces the stored one, so the next start does not bring the old place
  // back.
  EXPECT_EQ(stored().legend_pos, (std::pair{700 - w, 540 - h}));

  // Dragged over the ship list and below the window.
  ImGui::SetWindowPos(kWindow, {20, 900});
  frame();
  frame();
  // Both axes are out at once: 20 moves right to the area's left edge at 206, and 900 moves up
  // until the window ends at 540.
  EXPECT_EQ(corner(), (std::pair{206.0F, 540 - h}));

  // A drag inside stays where it is put.
  ImGui::SetWindowPos(kWindow, {300, 200});
  frame();
  frame();
  EXPECT_EQ(corner(), (std::pair{300.0F, 200.0F}));
  EXPECT_EQ(stored().legend_pos, (std::pair{300.0F, 200.0F}));
}

// The area is given by its two corners, not by a corner and a size. For the third case 600 - 120 =
// 480 and 400 - 150 = 250. A window too large to fit keeps its top left visible, and with it the
// title bar. NaN fails every comparison, so it needs a result of its own: the left edge.
TEST(LegendArea, TheCornerKeepsTheWholeWindowInside) {
  const LegendArea area{{100, 50}, {600, 400}};
  const struct {
    std::pair<float, float> corner;
    std::pair<float, float> size;
    std::pair<float, float> inside;
  } cases[] = {
      {{200, 100}, {120, 150}, {200, 100}},  // inside
      {{10, 10}, {120, 150}, {100, 50}},     // above and left
      {{590, 390}, {120, 150}, {480, 250}},  // right and below
      {{300, 60}, {700, 500}, {100, 50}},    // larger than the area: its top left
      {{std::numeric_limits<float>::quiet_NaN(), 80}, {120, 150}, {100, 80}},
  };
  for (const auto& c : cases) EXPECT_EQ(corner_inside(c.corner, c.size, area), c.inside) << c.corner.first;
}

// Folding is neither closing nor moving: the legend must stay marked as shown, or it would be gone
// at the next start.
TEST_F(LegendWindow, CollapsingItStoresThatItIsCollapsed) {
  frame();
  ImGui::SetWindowCollapsed(kWindow, true);
  frame();
  EXPECT_TRUE(stored().legend_collapsed);
  EXPECT_TRUE(stored().show_legend);
}

// Upper bounds are inclusive and the next band begins one millimetre later; the last band has no
// upper bound and is written with a plus.
TEST(LegendRows, TheTenBandsReadAsRangesInTheirColours) {
  const std::pair<const char*, std::array<std::uint8_t, 4>> expected[] = {
      {"0-14 mm", {110, 209, 176, 204}}, {"15-16 mm", {149, 210, 127, 204}}, {"17-24 mm", {170, 201, 102, 204}},
      {"25-26 mm", {192, 193, 80, 204}}, {"27-28 mm", {226, 195, 62, 204}},  {"29-33 mm", {225, 171, 54, 204}},
      {"34-75 mm", {227, 144, 49, 204}}, {"76-160 mm", {230, 115, 49, 204}}, {"161-399 mm", {220, 78, 48, 204}},
      {"400+ mm", {185, 47, 48, 204}},
  };
  const auto bands = dovuzeruro::game_params::ttx::armor_color_legend();
  // A different number of bands must stop the test here, as the loop indexes the expected list by
  // the bands' count.
  ASSERT_EQ(bands.size(), std::size(expected));
  for (std::size_t i = 0; i < bands.size(); ++i) {
    const LegendRow row = legend_row(bands[i]);
    EXPECT_EQ(row.range, expected[i].first);
    EXPECT_EQ(row.rgba, expected[i].second) << expected[i].first;
  }
}

TEST(LegendRows, BoundsAndColoursSaturateWithNanAsZero) {
  constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  // Channels are clamped to 0 and 1 before they are scaled to bytes: NaN gives 0, 1.5 gives 255,
  // -0.2 gives 0 and 0.8 gives 204.
  const ArmorLegendEntry nan_band{"x", {kNan, 1.5F, -0.2F, 0.8F}, kNan, kNan};
  const LegendRow row = legend_row(nan_band);
  EXPECT_EQ(row.range, "0-0 mm");
  EXPECT_EQ(row.rgba, (std::array<std::uint8_t, 4>{0, 255, 0, 204}));
  // Bounds are cut to whole millimetres, not rounded, so 14.9 reads 14; minus infinity stops at
  // the smallest 64-bit integer.
  EXPECT_EQ(legend_row({"x", {}, -kInf, 14.9F}).range, "-9223372036854775808-14 mm");
  // An infinite upper bound marks the open band, and 400.7 is cut to 400.
  EXPECT_EQ(legend_row({"x", {}, 400.7F, kInf}).range, "400+ mm");
}

TEST(LegendRows, TheBodyListsTheBandsTopDownBesideTheirSwatches) {
  qh_test::HeadlessImGui imgui;
  imgui.frame([] { qh_test::in_plain_window(thickness_legend_body); });
  const auto first = qh_test::drawn_text_centre("0-14 mm");
  const auto second = qh_test::drawn_text_centre("15-16 mm");
  const auto last = qh_test::drawn_text_centre("400+ mm");
  ASSERT_TRUE(first && second && last);
  const float line = ImGui::GetTextLineHeight();
  // Centres of neighbouring rows are compared, so the distance is one row's height plus the gap.
  EXPECT_NEAR(second->y - first->y, line + 2, 0.01) << "rows a text line high, 2 points apart";
  EXPECT_LT(second->y, last->y);
  // The labels are in the window's font at its size, as high as any other text of the window.
  const auto label = qh_test::drawn_text_start("0-14 mm");
  const ImFontGlyph* zero = ImGui::GetFont()->FindGlyph('0');
  ASSERT_TRUE(label && zero);
  // A glyph is a quad of four vertices; the first is its top left and the third its bottom right,
  // so their distance in y is the height drawn. Against the font's own glyph this shows whether
  // the text was scaled.
  const auto& vertices = label->first->VtxBuffer;
  EXPECT_NEAR(vertices[label->second + 2].pos.y - vertices[label->second].pos.y, zero->Y1 - zero->Y0, 0.01);
  // The first swatch: teal at alpha 204, left of its text, 1.2 by 0.8 text lines.
  float left = 1e9F, right = -1e9F, top = 1e9F, bottom = -1e9F;
  // The swatch is found by its colour among all vertices drawn, as it has no text to search for.
  // Its soft outer edge has the same colour at alpha 0, so the comparison passes over it and the
  // box spans the solid part.
  for (int l = 0; l < ImGui::GetDrawData()->CmdListsCount; ++l) {
    for (const auto& v : ImGui::GetDrawData()->CmdLists[l]->VtxBuffer) {
      if (v.col != IM_COL32(110, 209, 176, 204)) continue;
      left = std::min(left, v.pos.x);
      right = std::max(right, v.pos.x);
      top = std::min(top, v.pos.y);
      bottom = std::max(bottom, v.pos.y);
    }
  }
  // The anti-aliased fill stops half a point inside each edge.
  EXPECT_NEAR(right - left, std::round(line * 1.2F) - 1, 0.01);
  EXPECT_NEAR(bottom - top, std::round(line * 0.8F) - 1, 0.01);
  EXPECT_LT(right, first->x);
}

}  // namespace
