/*
 * Draws a dock in one call to show_dock and reports whether the layout changed. lay_out first
 * writes a rectangle into every reachable area and split, and the splitters, headers, drop zones
 * and bodies then read those rectangles. The header pass fills a list of tab positions that the
 * context menus and the drag step look up afterwards, so tabs have to keep their places until both
 * are through. A held header outlives the frame only as flags and indices in the ImGui window's
 * storage, and it is checked against the layout on each pass. A requested close or drop is just
 * noted on the way and carried out at the very end.
 */
#pragma once
// The dock widget's drawing, with ImGui. Only the files that show a dock include this.
//
// Each frame: the main surface's tree is laid out over the region, splitters are drawn and dragged, every
// area's headers are drawn (and reported to the viewer), context menus are drawn, a held header is
// re-ordered or dragged over the drop zones of an area, and last each area's active body is drawn in a
// child region. Changes that move tabs between areas wait until the bodies are drawn, so a body never
// sees indices shift under it within one frame.

#include "quillhaven/app/dock/widget.hpp"
#include "quillhaven/state/dock/ops.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillhaven::app::dock {
namespace widget_detail {

inline ImVec2 to_im(state::dock::Pos2 p) { return {p.x, p.y}; }
inline state::dock::Pos2 to_pos(ImVec2 p) { return {p.x, p.y}; }
// Half open like the rectangles it tests: a point on the right or bottom edge is outside, so two
// touching areas do not both claim it. A rectangle whose min lies past its max contains nothing.
inline bool contains(const state::dock::Rect& r, ImVec2 p) {
  return p.x >= r.min.x && p.x < r.max.x && p.y >= r.min.y && p.y < r.max.y;
}

// lay_out leaves this gap, the splitter loop fills it and the drag formula subtracts it again; all
// three have to use the same value or the bar drifts away from the pointer.
inline constexpr float kSplitterThickness = 4.0f;
inline constexpr float kEdgeShare = 0.25f;  // how deep into an area its edges accept a dropped tab
inline constexpr float kMinHeaderLines = 3.0f;  // a shortened header is at least this many header heights wide

// The widest a header may be so that `widths` fit into `room` when the widest give way first; 0 when they
// fit as they are. Never below `floor`.
inline float shared_width_cap(const std::vector<float>& widths, float room, float floor) {
  float sum = 0;
  for (float w : widths) sum += w;
  // 0 doubles as "no cap", which the caller tests as false. That works as long as the floor is
  // positive, because a real cap is at least the floor.
  if (sum <= room || widths.empty()) return 0.0f;
  std::vector<float> sorted = widths;
  std::sort(sorted.begin(), sorted.end());
  // With the k narrowest whole, the others share what is left equally.
  float whole = 0;
  // Widths 40, 100 and 200 in a room of 260: the first cap is 260 / 3 = 86.7, above 40, so 40
  // stays whole; the next is 220 / 2 = 110, above 100, so 100 stays whole; the last is 120, not
  // above 200, and is returned. 40 + 100 + 120 fills the 260 exactly.
  for (std::size_t k = 0; k < sorted.size(); ++k) {
    const float cap = (room - whole) / static_cast<float>(sorted.size() - k);
    if (cap <= sorted[k]) return std::max(cap, floor);
    whole += sorted[k];
  }
  // In exact arithmetic the last round returns, since the sum exceeds the room. The sum was taken
  // in another order than `whole`, so rounding can let the loop run out.
  return std::max(sorted.back(), floor);
}

// Pushes a 64-bit tab id or body key as two ImGui ids: folded into one, the two halves of a key cancel
// out (the key 0 and the key of all ones would name the same body), and two bodies would draw into one child.
inline void push_id64(std::uint64_t value) {
  // The low half goes first, then the high half. Each call leaves two entries on the id stack, so
  // it needs exactly one pop_id64.
  ImGui::PushID(static_cast<int>(static_cast<std::uint32_t>(value)));
  ImGui::PushID(static_cast<int>(static_cast<std::uint32_t>(value >> 32)));
}
inline void pop_id64() {
  ImGui::PopID();
  ImGui::PopID();
}

// A header drawn this frame.
struct Header {
  // The position at the time of drawing. Once a tab is moved or removed, the same path can name
  // another tab.
  state::dock::TabPath path;
  state::dock::Rect rect;
};

// Where a dragged header would land.
struct Drop {
  state::dock::LeafPath leaf;
  std::optional<state::dock::SplitSide> side;  // none: into the area itself
  // For the highlight only: half of the whole area for an edge, else all of it. The split itself
  // is told the side, not this rectangle.
  state::dock::Rect preview;
};

// The held header, kept in the window's state storage between frames.
struct DragKeys {
  ImGuiID held, dragging, surface, node, tab;
};

// The ids are hashed with the current id stack, so this has to be called at the same depth each
// frame, right under the dock's own id. That also keeps two docks in one window from sharing a
// drag.
inline DragKeys drag_keys() {
  return {ImGui::GetID("##held"), ImGui::GetID("##dragging"), ImGui::GetID("##src_surface"), ImGui::GetID("##src_node"),
          ImGui::GetID("##src_tab")};
}

// The tree is stored as a heap: the children of node i are at 2i + 1 and 2i + 2, and the recursion
// ends at a leaf, an empty node or the end of the array. Vertical puts its children side by side
// with an upright bar between them; the other split stacks them.
template <class Tab>
void lay_out(state::dock::Tree<Tab>& tree, std::size_t i, state::dock::Rect r) {
  if (i >= tree.nodes.size()) return;
  auto& node = tree.nodes[i];
  using Kind = typename state::dock::Node<Tab>::Kind;
  if (node.kind == Kind::Leaf) {
    node.leaf.rect = r;
    return;
  }
  if (node.kind == Kind::Empty) return;
  node.split.rect = r;
  float f = node.split.fraction;
  // Only NaN differs from itself. std::clamp would hand a NaN straight through, and it would
  // spread to every rectangle below this split.
  if (!(f == f)) f = 0.5f;
  f = std::clamp(f, state::dock::kMinSplitFraction, state::dock::kMaxSplitFraction);
  state::dock::Rect first = r;
  state::dock::Rect second = r;
  if (node.kind == Kind::Vertical) {
    const float w = std::max(0.0f, r.max.x - r.min.x - kSplitterThickness);
    // A width of 204 with a fraction of 0.5 leaves 200 for the children: the first gets 0 to 100,
    // the bar 100 to 104, the second 104 to 204. Rounding down gives the first child a whole
    // number of pixels. Below 4 pixels the second child starts past its own end; contains then
    // matches nothing in it and the body loop skips it by size.
    first.max.x = r.min.x + std::floor(w * f);
    second.min.x = first.max.x + kSplitterThickness;
  } else {
    const float h = std::max(0.0f, r.max.y - r.min.y - kSplitterThickness);
    first.max.y = r.min.y + std::floor(h * f);
    second.min.y = first.max.y + kSplitterThickness;
  }
  lay_out(tree, 2 * i + 1, first);
  lay_out(tree, 2 * i + 2, second);
}

inline state::dock::Rect body_rect(const state::dock::Rect& leaf, float header_height) {
  state::dock::Rect body = leaf;
  // An area shorter than a header row gets a body of height 0, not a negative one.
  body.min.y = std::min(leaf.max.y, leaf.min.y + header_height);
  return body;
}

// The drop zone under `mouse`: an area's header row or middle takes the tab in; its edges split it.
template <class Tab>
std::optional<Drop> drop_at(const state::dock::Tree<Tab>& tree, ImVec2 mouse, float header_height, bool allow_splits) {
  // Areas do not overlap, so the first hit is the answer. A pointer on a splitter is in no area
  // and gives no drop.
  for (std::size_t i = 0; i < tree.nodes.size(); ++i) {
    const auto& node = tree.nodes[i];
    if (node.kind != state::dock::Node<Tab>::Kind::Leaf || !contains(node.leaf.rect, mouse)) continue;
    const state::dock::Rect& whole = node.leaf.rect;
    Drop drop{state::dock::LeafPath{state::dock::SurfaceIndex{0}, state::dock::NodeIndex{i}}, std::nullopt, whole};
    const state::dock::Rect body = body_rect(whole, header_height);
    if (!allow_splits || mouse.y < body.min.y) return drop;
    // At least 1, so the divisions below are defined for a body without extent.
    const float w = std::max(1.0f, body.max.x - body.min.x);
    const float h = std::max(1.0f, body.max.y - body.min.y);
    const float u = (mouse.x - body.min.x) / w;
    const float v = (mouse.y - body.min.y) / h;
    // Distances to the left, right, top and bottom edge as shares of the body; the switch relies
    // on this order. In a body of 400 by 200 with the pointer 60 right and 90 down they are 0.15,
    // 0.85, 0.45 and 0.55, so the tab would split off to the left. On a tie the earlier entry
    // wins.
    const float distances[] = {u, 1 - u, v, 1 - v};
    const auto nearest = std::min_element(std::begin(distances), std::end(distances)) - std::begin(distances);
    if (distances[nearest] >= kEdgeShare) return drop;
    // The middle of the whole area, header row included, because a split divides the header row
    // too.
    const float mid_x = (whole.min.x + whole.max.x) / 2;
    const float mid_y = (whole.min.y + whole.max.y) / 2;
    switch (nearest) {
      case 0:
        drop.side = state::dock::SplitSide::Left;
        drop.preview.max.x = mid_x;
        break;
      case 1:
        drop.side = state::dock::SplitSide::Right;
        drop.preview.min.x = mid_x;
        break;
      case 2:
        drop.side = state::dock::SplitSide::Top;
        drop.preview.max.y = mid_y;
        break;
      default:
        drop.side = state::dock::SplitSide::Bottom;
        drop.preview.min.y = mid_y;
        break;
    }
    return drop;
  }
  return std::nullopt;
}

// Whether dropping `source` there changes anything.
template <class Tab>
bool drop_applies(const state::dock::DockLayout<Tab>& layout, const state::dock::TabPath& source, const Drop& drop) {
  // A tab put back into its own area stays where it is, and splitting off an area's only tab would
  // give the same picture again. The source is indexed unchecked, so it must have been found with
  // tab_at before.
  const bool same_leaf = drop.leaf.surface == source.surface && drop.leaf.node == source.node;
  if (!same_leaf) return true;
  if (!drop.side) return false;
  return layout.surfaces[source.surface.value].tree.nodes[source.node.value].leaf.tabs.size() > 1;
}

inline void draw_close_cross(ImDrawList& draw, const state::dock::Rect& r, ImU32 colour) {
  const float cx = (r.min.x + r.max.x) / 2;
  const float cy = (r.min.y + r.max.y) / 2;
  const float half = std::max(2.0f, std::min(r.max.x - r.min.x, r.max.y - r.min.y) * 0.22f);
  draw.AddLine({cx - half, cy - half}, {cx + half, cy + half}, colour, 1.5f);
  draw.AddLine({cx + half, cy - half}, {cx - half, cy + half}, colour, 1.5f);
}

}  // namespace widget_detail

template <class Tab>
DockResult show_dock(state::dock::DockLayout<Tab>& layout, TabViewer<Tab>& viewer, const DockOptions& options) {
  namespace wd = widget_detail;
  using Kind = typename state::dock::Node<Tab>::Kind;
  DockResult result;
  // Everything below indexes the first surface, the children of splits and the active tab of each
  // area without checks of its own, so a broken layout has to be turned away here.
  if (!state::dock::is_consistent(layout) || !state::dock::is_connected(layout)) return result;

  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  const ImVec2 size{std::max(avail.x, 1.0f), std::max(avail.y, 1.0f)};
  auto& tree = layout.surfaces.front().tree;
  if (tree.nodes.empty()) {
    // Takes up the region even without areas, so what the caller draws next lands in the same
    // place as under a full dock.
    ImGui::Dummy(size);
    return result;
  }

  ImGui::PushID(options.id);
  const ImGuiIO& io = ImGui::GetIO();
  const ImGuiStyle& style = ImGui::GetStyle();
  const float header_height = ImGui::GetFrameHeight();
  ImDrawList& draw = *ImGui::GetWindowDrawList();
  // Uses the fractions as they stand now. A splitter dragged further down changes its fraction
  // after this, so the areas follow in the next frame.
  wd::lay_out(tree, 0, state::dock::Rect{wd::to_pos(origin), {origin.x + size.x, origin.y + size.y}});

  // Splitters.
  for (std::size_t i = 0; i < tree.nodes.size(); ++i) {
    auto& node = tree.nodes[i];
    if (node.kind != Kind::Vertical && node.kind != Kind::Horizontal) continue;
    const bool vertical = node.kind == Kind::Vertical;
    const std::size_t first = 2 * i + 1;
    // The bar starts where the first child really ended, which includes the rounding and clamping
    // in lay_out.
    const state::dock::Rect& first_rect =
        tree.nodes[first].kind == Kind::Leaf ? tree.nodes[first].leaf.rect : tree.nodes[first].split.rect;
    const state::dock::Rect& r = node.split.rect;
    state::dock::Rect bar = r;
    if (vertical) {
      bar.min.x = first_rect.max.x;
      bar.max.x = bar.min.x + wd::kSplitterThickness;
    } else {
      bar.min.y = first_rect.max.y;
      bar.max.y = bar.min.y + wd::kSplitterThickness;
    }
    ImGui::PushID(static_cast<int>(i));
    ImGui::SetCursorScreenPos(wd::to_im(bar.min));
    // ImGui asserts on an invisible button with a zero side, hence the minimum of 1 here and at
    // the headers.
    ImGui::InvisibleButton("##splitter",
                           {std::max(1.0f, bar.max.x - bar.min.x), std::max(1.0f, bar.max.y - bar.min.y)});
    const bool active = ImGui::IsItemActive();
    if (active || ImGui::IsItemHovered()) {
      ImGui::SetMouseCursor(vertical ? ImGuiMouseCursor_ResizeEW : ImGuiMouseCursor_ResizeNS);
    }
    // With a threshold of 0 the bar follows from the press on, without the few pixels of play that
    // ImGui otherwise grants a click.
    if (active && ImGui::IsMouseDragging(ImGuiMouseButton_Left, 0.0f)) {
      const float extent = vertical ? r.max.x - r.min.x : r.max.y - r.min.y;
      const float along = vertical ? io.MousePos.x - r.min.x : io.MousePos.y - r.min.y;
      const float before = node.split.fraction;
      // The inverse of lay_out, with the pointer on the middle of the bar: in an extent of 404 a
      // pointer at 102 gives (102 - 2) / 400 = 0.25, which places the bar at 100 to 104. The
      // extent test keeps the divisor positive, and comparing with the old fraction keeps a bar
      // held still from reporting a change.
      if (extent > wd::kSplitterThickness &&
          state::dock::set_split_fraction(layout, state::dock::SurfaceIndex{0}, state::dock::NodeIndex{i},
                                          (along - wd::kSplitterThickness / 2) / (extent - wd::kSplitterThickness)) &&
          node.split.fraction != before) {
        result.layout_changed = true;
      }
    }
    const ImGuiCol slot =
        active ? ImGuiCol_SeparatorActive : (ImGui::IsItemHovered() ? ImGuiCol_SeparatorHovered : ImGuiCol_Separator);
    draw.AddRectFilled(wd::to_im(bar.min), wd::to_im(bar.max), ImGui::GetColorU32(slot));
    ImGui::PopID();
  }

  // Headers.
  const wd::DragKeys keys = wd::drag_keys();
  ImGuiStorage& storage = *ImGui::GetStateStorage();
  std::vector<wd::Header> headers;
  // Closing at once would shift the tabs while the loops still walk them by index, so the wish is
  // kept until the bodies are drawn. The last one noted in a pass counts.
  std::optional<state::dock::TabPath> to_close;
  const std::optional<state::dock::LeafPath> focus = state::dock::focused_leaf(layout);
  for (std::size_t n = 0; n < tree.nodes.size(); ++n) {
    if (tree.nodes[n].kind != Kind::Leaf) continue;
    const state::dock::Rect leaf_rect = tree.nodes[n].leaf.rect;
    const bool leaf_focused =
        focus && focus->surface == state::dock::SurfaceIndex{0} && focus->node == state::dock::NodeIndex{n};
    const ImVec2 row_min = wd::to_im(leaf_rect.min);
    const ImVec2 row_max{leaf_rect.max.x, std::min(leaf_rect.max.y, leaf_rect.min.y + header_height)};
    draw.AddRectFilled(row_min, row_max, ImGui::GetColorU32(ImGuiCol_MenuBarBg));
    // ImGui also tests the mouse against the clip rectangle, so headers scrolled out of the row
    // can be neither seen nor clicked.
    ImGui::PushClipRect(row_min, row_max, true);
    ImGui::PushID(static_cast<int>(n));

    // A reference into the layout that is held across calls to the viewer. A viewer that adds or
    // removes tabs from inside these calls could leave it, and the `tab` below, dangling.
    auto& leaf = tree.nodes[n].leaf;
    struct Measured {
      std::string title;
      bool closeable = false;
      float main_width = 0;
      float close_width = 0;
    };
    std::vector<Measured> measured;
    measured.reserve(leaf.tabs.size());
    const float row_width = row_max.x - row_min.x;
    float room = row_width - (options.show_add_buttons ? header_height : 0.0f);
    std::vector<float> natural;
    for (std::size_t t = 0; t < leaf.tabs.size(); ++t) {
      Measured m;
      m.title = viewer.title(leaf.tabs[t]);
      m.closeable = options.show_close_buttons && viewer.closeable(leaf.tabs[t]);
      m.main_width = ImGui::CalcTextSize(m.title.c_str()).x + style.FramePadding.x * 2;
      m.close_width = m.closeable ? header_height * 0.8f : 0.0f;
      // Close buttons and the 1 pixel gaps do not shrink, so they come off first. With a row of
      // 300, a header height of 20 and three closeable tabs, 300 - 3 * (16 + 1) = 249 is left for
      // the titles.
      room -= m.close_width + 1;
      natural.push_back(m.main_width);
      measured.push_back(std::move(m));
    }
    // Headers that do not fit share the row: the widest give way first, each keeping the start of its
    // title, so no tab of a narrow area is pushed out of sight. Below the floor they scroll instead.
    if (const float cap = wd::shared_width_cap(natural, room, header_height * wd::kMinHeaderLines)) {
      for (auto& m : measured) m.main_width = std::min(m.main_width, cap);
    }
    float total = 0;
    float active_start = 0;
    float active_end = 0;
    for (std::size_t t = 0; t < measured.size(); ++t) {
      // Start and end of the active header measured from the row's unscrolled beginning, for
      // scrolling it into view below.
      if (t == leaf.active.value) active_start = total;
      total += measured[t].main_width + measured[t].close_width + 1;
      if (t == leaf.active.value) active_end = total;
    }
    if (options.show_add_buttons) total += header_height;
    // Headers that still do not fit scroll with the wheel over their row, and a button at the row's end lists
    // every tab, so that each is in reach of a click; a tab that just became active is scrolled into view.
    const bool overflow = total > row_width;
    // The list button covers the last header height of the row, so only the part before it counts
    // as visible.
    const float shown_width = overflow ? std::max(0.0f, row_width - header_height) : row_width;
    if (io.MouseWheel + io.MouseWheelH != 0 && ImGui::IsMouseHoveringRect(row_min, row_max) &&
        ImGui::IsWindowHovered()) {
      // One wheel step moves the row by two header heights; turning the wheel up goes back towards
      // the first tab. The range is enforced further down.
      leaf.scroll -= (io.MouseWheel + io.MouseWheelH) * header_height * 2;
    }
    const ImGuiID last_active_key = ImGui::GetID("##last_active");
    // Scrolls only when the active index differs from the one stored for this area; doing it each
    // frame would undo the user's own scrolling. The default of -1 makes an area's first frame
    // count as a change.
    if (storage.GetInt(last_active_key, -1) != static_cast<int>(leaf.active.value)) {
      storage.SetInt(last_active_key, static_cast<int>(leaf.active.value));
      if (active_start < leaf.scroll) leaf.scroll = active_start;
      // With 280 visible and the active header at 300 to 360, a scroll of 0 becomes 80. This comes
      // second, so for a header wider than the row its end, with the close button, is what shows.
      if (active_end - leaf.scroll > shown_width) leaf.scroll = active_end - shown_width;
    }
    // NaN again, which the clamp below would let through.
    if (!(leaf.scroll == leaf.scroll)) leaf.scroll = 0;
    leaf.scroll = std::clamp(leaf.scroll, 0.0f, std::max(0.0f, total - shown_width));
    // Keeps the headers and the add button out from under the list button. It has to be popped
    // before that button is drawn, or the button would be clipped away.
    ImGui::PushClipRect(row_min, {row_min.x + shown_width, row_max.y}, true);

    float x = row_min.x - leaf.scroll;
    for (std::size_t t = 0; t < leaf.tabs.size(); ++t) {
      Tab& tab = leaf.tabs[t];
      const state::dock::TabPath path{state::dock::SurfaceIndex{0}, state::dock::NodeIndex{n},
                                      state::dock::TabIndex{t}};
      const std::string& title = measured[t].title;
      const bool closeable = measured[t].closeable;
      const float close_width = measured[t].close_width;
      const float main_width = measured[t].main_width;
      const state::dock::Rect rect{{x, row_min.y}, {x + main_width + close_width, row_max.y}};

      const auto header_style = viewer.header_style(tab);
      // The viewer supplies the count, and the array holds 8. The same clamped number is popped
      // after the header, so the colour stack stays balanced.
      const int pushed = std::clamp(header_style.count, 0, 8);
      for (int c = 0; c < pushed; ++c) {
        ImGui::PushStyleColor(header_style.colours[c].slot, ImU32{header_style.colours[c].rgba});
      }
      const std::uint64_t id = viewer.id(tab);
      ImGui::PushID(static_cast<int>(t));
      // The context menu loop further down must rebuild exactly this stack of area, position and
      // id, or "##menu" would hash to another popup and the menu would not open.
      wd::push_id64(id);
      ImGui::SetCursorScreenPos(wd::to_im(rect.min));
      ImGui::InvisibleButton("##tab", {std::max(1.0f, main_width), header_height});
      bool hovered = ImGui::IsItemHovered();
      // Fires on the press, not the release, so the tab comes to the front at once and the same
      // press can grow into a drag.
      if (ImGui::IsItemActivated()) {
        const bool was_active = tree.nodes[n].leaf.active.value == t;
        state::dock::focus_tab(layout, path);
        if (!was_active) result.layout_changed = true;
        if (options.draggable_tabs) {
          storage.SetBool(keys.held, true);
          // A press is only a hold so far; it becomes a drag when the pointer has moved past
          // ImGui's threshold.
          storage.SetBool(keys.dragging, false);
          storage.SetInt(keys.surface, 0);
          storage.SetInt(keys.node, static_cast<int>(n));
          storage.SetInt(keys.tab, static_cast<int>(t));
        }
      }
      // `hovered` covers just the title part here; the close button joins it a few lines down.
      if (closeable && hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Middle)) to_close = path;
      ImGui::OpenPopupOnItemClick("##menu", ImGuiPopupFlags_MouseButtonRight);
      state::dock::Rect close_rect{{x + main_width, rect.min.y}, rect.max};
      bool close_hovered = false;
      if (closeable) {
        ImGui::SetCursorScreenPos(wd::to_im(close_rect.min));
        if (ImGui::InvisibleButton("##close", {close_width, header_height})) to_close = path;
        close_hovered = ImGui::IsItemHovered();
        hovered = hovered || close_hovered;
      }

      // Read again after the press was handled, so the pressed header is already drawn as active
      // in this frame.
      const bool active = tree.nodes[n].leaf.active.value == t;
      const ImGuiCol fill = active ? (leaf_focused ? ImGuiCol_TabActive : ImGuiCol_TabUnfocusedActive)
                                   : (hovered ? ImGuiCol_TabHovered : ImGuiCol_Tab);
      draw.AddRectFilled(wd::to_im(rect.min), {rect.max.x - 1, rect.max.y}, ImGui::GetColorU32(fill), style.TabRounding,
                         ImDrawFlags_RoundCornersTop);
      const ImU32 text_colour = ImGui::GetColorU32(ImGuiCol_Text);
      const ImVec2 text_at{rect.min.x + style.FramePadding.x, rect.min.y + style.FramePadding.y};
      if (main_width < natural[t]) {
        // Shortened: the start of the title and an ellipsis, the whole title on hover.
        const float text_end = rect.min.x + main_width - style.FramePadding.x;
        ImGui::PushStyleColor(ImGuiCol_Text, text_colour);
        ImGui::RenderTextEllipsis(&draw, text_at, {text_end, rect.max.y}, text_end, text_end, title.c_str(), nullptr,
                                  nullptr);
        ImGui::PopStyleColor();
        if (hovered && !storage.GetBool(keys.dragging)) ImGui::SetTooltip("%s", title.c_str());
      } else {
        draw.AddText(text_at, text_colour, title.c_str());
      }
      if (closeable) {
        if (close_hovered) {
          draw.AddRectFilled({close_rect.min.x, close_rect.min.y + 2}, {close_rect.max.x - 2, close_rect.max.y - 2},
                             ImGui::GetColorU32(ImGuiCol_ButtonHovered), style.FrameRounding);
        }
        wd::draw_close_cross(draw, close_rect, text_colour);
      }
      wd::pop_id64();
      ImGui::PopID();
      if (pushed > 0) ImGui::PopStyleColor(pushed);
      // Reported after the header's ids and colours are popped, so nothing the viewer does here is
      // affected by them.
      viewer.header_drawn(tab, rect);
      headers.push_back({path, rect});
      x = rect.max.x + 1;
    }
    if (options.show_add_buttons) {
      ImGui::SetCursorScreenPos({x, row_min.y});
      const bool pressed = ImGui::InvisibleButton("##add", {header_height, header_height});
      const ImVec2 c{x + header_height / 2, row_min.y + header_height / 2};
      const float half = header_height * 0.25f;
      if (ImGui::IsItemHovered()) {
        draw.AddRectFilled({x, row_min.y}, {x + header_height, row_max.y}, ImGui::GetColorU32(ImGuiCol_TabHovered),
                           style.TabRounding, ImDrawFlags_RoundCornersTop);
      }
      const ImU32 colour = ImGui::GetColorU32(ImGuiCol_Text);
      draw.AddLine({c.x - half, c.y}, {c.x + half, c.y}, colour, 1.5f);
      draw.AddLine({c.x, c.y - half}, {c.x, c.y + half}, colour, 1.5f);
      // Headers of this area are already drawn, but later areas and all bodies are not, which is
      // why the viewer has to put off the actual adding.
      if (pressed) viewer.on_add(state::dock::SurfaceIndex{0}, state::dock::NodeIndex{n});
    }
    ImGui::PopClipRect();
    if (overflow) {
      const ImVec2 at{row_max.x - header_height, row_min.y};
      ImGui::SetCursorScreenPos(at);
      if (ImGui::InvisibleButton("##overflow", {header_height, header_height})) ImGui::OpenPopup("##tab_list");
      draw.AddRectFilled(at, row_max, ImGui::GetColorU32(ImGui::IsItemHovered() ? ImGuiCol_TabHovered : ImGuiCol_Tab),
                         style.TabRounding, ImDrawFlags_RoundCornersTop);
      ImGui::RenderArrow(&draw, {at.x + (header_height - ImGui::GetFontSize()) / 2, at.y + style.FramePadding.y},
                         ImGui::GetColorU32(ImGuiCol_Text), ImGuiDir_Down);
      // The pivot puts the popup's top right corner at the row's bottom right, so the list opens
      // to the left instead of past the area's edge.
      ImGui::SetNextWindowPos({row_max.x, row_max.y}, ImGuiCond_Always, {1.0f, 0.0f});
      if (ImGui::BeginPopup("##tab_list")) {
        for (std::size_t t = 0; t < measured.size(); ++t) {
          ImGui::PushID(static_cast<int>(t));
          const bool was_active = tree.nodes[n].leaf.active.value == t;
          // The title drawn as it is: a "##" in it is text, not an id.
          const std::string& title = measured[t].title;
          const float start = ImGui::GetCursorPosX();
          // The label shows nothing, so the width has to be given; it is measured with the text
          // after a "##" included. The title is then written over the entry.
          const bool picked =
              ImGui::Selectable("##tab", was_active, 0, {ImGui::CalcTextSize(title.c_str(), nullptr, false).x, 0});
          ImGui::SameLine(start);
          ImGui::TextUnformatted(title.c_str());
          if (picked && !was_active) {
            // The row was scrolled before this point; the next pass sees the new active index and
            // brings the header into view.
            state::dock::focus_tab(layout, state::dock::TabPath{state::dock::SurfaceIndex{0}, state::dock::NodeIndex{n},
                                                                state::dock::TabIndex{t}});
            result.layout_changed = true;
          }
          ImGui::PopID();
        }
        ImGui::EndPopup();
      }
    }
    ImGui::PopID();
    ImGui::PopClipRect();
  }

  // Context menus, after every header was reported. A viewer that draws nothing in its menu closes it.
  for (const auto& header : headers) {
    auto& tab = tree.nodes[header.path.node.value].leaf.tabs[header.path.tab.value];
    const std::uint64_t id = viewer.id(tab);
    ImGui::PushID(static_cast<int>(header.path.node.value));
    ImGui::PushID(static_cast<int>(header.path.tab.value));
    wd::push_id64(id);
    if (ImGui::BeginPopup("##menu")) {
      const ImVec2 before = ImGui::GetCursorPos();
      viewer.context_menu(tab);
      const ImVec2 after = ImGui::GetCursorPos();
      // Any item drawn in the menu moves the cursor, so an unmoved cursor stands for an empty
      // menu.
      if (before.x == after.x && before.y == after.y) ImGui::CloseCurrentPopup();
      ImGui::EndPopup();
    }
    wd::pop_id64();
    ImGui::PopID();
    ImGui::PopID();
  }

  // The held header: re-ordered within its bar, or dragged onto an area.
  std::optional<std::pair<state::dock::TabPath, wd::Drop>> to_drop;
  if (storage.GetBool(keys.held)) {
    // Negative values are raised to 0, because cast to unsigned they would become huge indices.
    state::dock::TabPath source{
        state::dock::SurfaceIndex{static_cast<std::uint64_t>(std::max(0, storage.GetInt(keys.surface)))},
        state::dock::NodeIndex{static_cast<std::uint64_t>(std::max(0, storage.GetInt(keys.node)))},
        state::dock::TabIndex{static_cast<std::uint64_t>(std::max(0, storage.GetInt(keys.tab)))}};
    // The layout may have changed since the press, for example by a close. If the remembered place
    // holds no tab any more, the hold ends and nothing below indexes with it.
    if (!state::dock::tab_at(layout, source)) {
      storage.SetBool(keys.held, false);
    } else if (io.MouseDown[ImGuiMouseButton_Left]) {
      if (ImGui::IsMouseDragging(ImGuiMouseButton_Left)) storage.SetBool(keys.dragging, true);
      if (storage.GetBool(keys.dragging)) {
        const state::dock::Rect& leaf_rect = tree.nodes[source.node.value].leaf.rect;
        const state::dock::Rect row{leaf_rect.min, {leaf_rect.max.x, leaf_rect.min.y + header_height}};
        if (wd::contains(row, io.MousePos)) {
          std::size_t to = 0;
          for (const auto& header : headers) {
            if (header.path.node != source.node) continue;
            // The target is the last header whose middle the pointer has passed. With headers at 0
            // to 100, 101 to 201 and 202 to 302 the middles are 50, 151 and 252, so a pointer at
            // 160 gives index 1. Left of the first middle it stays 0.
            if (io.MousePos.x >= (header.rect.min.x + header.rect.max.x) / 2) to = header.path.tab.value;
          }
          if (to != source.tab.value && state::dock::move_tab_in_leaf(layout, source, to)) {
            // The hold has to move along with the tab; with the old index the next frame would
            // drag its neighbour.
            storage.SetInt(keys.tab, static_cast<int>(to));
            source.tab = state::dock::TabIndex{to};
            result.layout_changed = true;
          }
        } else if (auto drop = wd::drop_at(tree, io.MousePos, header_height, options.allow_splits)) {
          if (wd::drop_applies(layout, source, *drop)) {
            // The foreground list is drawn over all windows, so the bodies drawn later in this
            // pass do not cover the highlight.
            ImDrawList& top = *ImGui::GetForegroundDrawList();
            top.AddRectFilled(wd::to_im(drop->preview.min), wd::to_im(drop->preview.max),
                              ImGui::GetColorU32(ImGuiCol_DragDropTarget, 0.25f));
            top.AddRect(wd::to_im(drop->preview.min), wd::to_im(drop->preview.max),
                        ImGui::GetColorU32(ImGuiCol_DragDropTarget), 0.0f, 0, 2.0f);
          }
        }
        // The held header's title follows the pointer.
        if (Tab* held = state::dock::tab_at(layout, source)) {
          const std::string title = viewer.title(*held);
          const ImVec2 at{io.MousePos.x + 14, io.MousePos.y + 10};
          const float text_width = ImGui::CalcTextSize(title.c_str()).x;
          ImDrawList& top = *ImGui::GetForegroundDrawList();
          top.AddRectFilled(at, {at.x + text_width + style.FramePadding.x * 2, at.y + header_height},
                            ImGui::GetColorU32(ImGuiCol_TabActive), style.TabRounding);
          top.AddText({at.x + style.FramePadding.x, at.y + style.FramePadding.y}, ImGui::GetColorU32(ImGuiCol_Text),
                      title.c_str());
        }
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
      }
    } else {
      // Only a release seen in this pass drops; a dock not drawn when the button went up just lets go.
      if (storage.GetBool(keys.dragging) && ImGui::IsMouseReleased(ImGuiMouseButton_Left)) {
        // The target is worked out afresh from the release position. Over the source's own header
        // row there is no side, so drop_applies turns it down and the order reached by dragging
        // stays.
        if (auto drop = wd::drop_at(tree, io.MousePos, header_height, options.allow_splits);
            drop && wd::drop_applies(layout, source, *drop)) {
          to_drop = std::pair{source, *drop};
        }
      }
      storage.SetBool(keys.held, false);
      storage.SetBool(keys.dragging, false);
    }
  }

  // Bodies, each in a child region named after its tab rather than its area, so a split or move keeps it.
  std::vector<std::uint64_t> body_keys;
  for (std::size_t n = 0; n < tree.nodes.size(); ++n) {
    auto& leaf = tree.nodes[n].leaf;
    if (tree.nodes[n].kind != Kind::Leaf) continue;
    const state::dock::Rect body = wd::body_rect(leaf.rect, header_height);
    leaf.viewport = body;
    const ImVec2 body_size{body.max.x - body.min.x, body.max.y - body.min.y};
    // ImGui reads a child size of 0 as all the room left and a negative one as a margin from the
    // far edge, so a collapsed area would otherwise get a large body.
    if (body_size.x < 1 || body_size.y < 1) continue;
    const std::uint64_t key = viewer.body_key(leaf.tabs[leaf.active.value]);
    // Counts the equal keys already used in this pass: areas with the keys 7, 9 and 7 get 0, 0 and
    // 1, so the two bodies with key 7 remain separate children.
    const auto nth = static_cast<int>(std::count(body_keys.begin(), body_keys.end(), key));
    body_keys.push_back(key);
    ImGui::PushID("##bodies");
    wd::push_id64(key);
    ImGui::PushID(nth);
    ImGui::SetCursorScreenPos(wd::to_im(body.min));
    if (ImGui::BeginChild("##body", body_size, false)) {
      if (ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows) && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
        // A click anywhere in the body, nested children included, moves the focus here. This is
        // not reported as a layout change.
        layout.focused_surface = state::dock::SurfaceIndex{0};
        tree.focused_node = state::dock::NodeIndex{n};
      }
      viewer.ui(leaf.tabs[leaf.active.value]);
    }
    // ImGui wants EndChild even when BeginChild returned false, so it stands outside the if.
    ImGui::EndChild();
    ImGui::PopID();
    wd::pop_id64();
    ImGui::PopID();
  }

  // A close goes before a drop, and only one of them runs per pass: removing a tab shifts the
  // indices that the noted drop still refers to. The viewer can still refuse through on_close, and
  // then nothing changes.
  if (to_close) {
    if (Tab* tab = state::dock::tab_at(layout, *to_close); tab && viewer.on_close(*tab)) {
      state::dock::remove_tab(layout, *to_close);
      result.tab_closed = true;
      result.layout_changed = true;
    }
  } else if (to_drop) {
    const auto& [source, drop] = *to_drop;
    const bool moved = drop.side ? state::dock::split_leaf(layout, drop.leaf, *drop.side, source)
                                 : state::dock::move_tab_to_leaf(layout, source, drop.leaf);
    result.layout_changed = result.layout_changed || moved;
  }

  // The widgets above left the cursor wherever they were drawn. Going back to the start and
  // claiming the full size makes the dock one item to the caller, with what follows placed below
  // it.
  ImGui::SetCursorScreenPos(origin);
  ImGui::Dummy(size);
  ImGui::PopID();
  return result;
}

}  // namespace quillhaven::app::dock
