/*
 * Implements the viewer for the main dock's tabs: titles, header colours, the context menu, and
 * the choice of which body to draw. Header rectangles reported through header_drawn collect in the
 * shared tab state, and ui later uses them to paint separators and an accent strip over the tab
 * bar. The context menu does not touch the dock; it leaves a query and a flag in the state, and
 * apply_focus_search_request turns the flag into an open, focused search tab. Bodies come from
 * callbacks or from the nested dock functions, with a line of text where a callback is not set.
 */
#include "quillhaven/app/main_tabs/tab_viewer.hpp"

#include "quillhaven/app/main_tabs/nested_docks.hpp"
#include "quillhaven/app/ui_text/workspace_name.hpp"
#include "quillhaven/state/palette/palette.hpp"
#include "quillhaven/state/tab_state/services.hpp"
#include "quillhaven_config/query/ast.hpp"
#include "quillhaven_config/query/render.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>

namespace quillhaven::app::main_tabs {
namespace {

namespace q = quillhaven_config::query;

struct KindInfo {
  const char* glyph;  // a private-use code point of the icon font, as UTF-8
  // A translation key, not the text itself: tab_title looks it up on every call.
  const char* key;
};

// Indexed by the numeric value of AppTabKind, so the entries must stand in the order of the
// enumerators. The assertion below checks only the length and would not notice two swapped rows.
constexpr KindInfo kKinds[] = {
    {"\uE00C", "ui.tabs.unpacker"},       {"\uE30C", "ui.tabs.replay_parser"}, {"\uE87C", "ui.tabs.settings"},
    {"\uE83E", "ui.tabs.player_tracker"}, {"\uE5D4", "ui.tabs.mod_manager"},   {"\uE40A", "ui.tabs.armor_viewer"},
    {"\uE150", "ui.tabs.stats"},          {"\uE30C", "ui.tabs.search"},
};
static_assert(std::size(kKinds) == static_cast<std::size_t>(state::tabs::AppTabKind::Search) + 1);
constexpr const char* kWorkspaceGlyph = "\uE256";

// Packs red into the lowest byte and full opacity into the highest, which is ImGui's default
// colour layout. For example rgb(38, 37, 31) gives 0xFF1F2526.
constexpr std::uint32_t rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return static_cast<std::uint32_t>(r) | static_cast<std::uint32_t>(g) << 8 | static_cast<std::uint32_t>(b) << 16 |
         0xFFu << 24;
}

constexpr std::uint32_t accent(bool light) { return light ? rgb(38, 37, 31) : rgb(199, 195, 184); }

// Exact float comparison is enough here, because decorate_tab_bar fills the excluded list with
// copies of the rectangles it is compared against.
bool same_rect(const state::dock::Rect& a, const state::dock::Rect& b) {
  return a.min.x == b.min.x && a.min.y == b.min.y && a.max.x == b.max.x && a.max.y == b.max.y;
}

// A header entry names this tab when the kind matches, and for replay tabs the workspace too.
bool names_tab(const state::tabs::AppTab& entry, const state::tabs::AppTab& tab) {
  if (entry.kind != tab.kind) return false;
  return tab.kind != state::tabs::AppTabKind::ReplayParser || entry.workspace == tab.workspace;
}

void text_line(std::string_view text) { ImGui::TextUnformatted(text.data(), text.data() + text.size()); }
void unavailable_line() { text_line(quillhaven_i18n::text("ui.messages.feature_unavailable")); }

// Paints over the tab bar on behalf of the tab whose body is being drawn. Nothing is painted until
// that tab's own header rectangle has been recorded.
void decorate_tab_bar(const state::tab_state::TabState& state, const state::tabs::AppTab& tab, bool light) {
  const auto& headers = state.tab_header_rects;
  const auto own = std::find_if(headers.begin(), headers.end(), [&](const auto& h) { return names_tab(h.first, tab); });
  if (own == headers.end()) return;
  std::vector<state::dock::Rect> rects;
  rects.reserve(headers.size());
  for (const auto& header : headers) rects.push_back(header.second);
  std::vector<state::dock::Rect> excluded{own->second};
  // The settings header has its own warning colours in this state, so no separators are drawn
  // beside it, just as beside the current tab.
  if (state.settings_need_attention) {
    const auto settings = std::find_if(headers.begin(), headers.end(),
                                       [](const auto& h) { return h.first.kind == state::tabs::AppTabKind::Settings; });
    if (settings != headers.end()) excluded.push_back(settings->second);
  }
  paint_tab_separators(rects, excluded, light);

  const state::dock::Rect& r = own->second;
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  // The headers may lie outside the clip rectangle of the current window. Passing false replaces
  // that rectangle by the whole viewport instead of intersecting the two, and the matching pop
  // restores it.
  draw->PushClipRect(viewport->Pos, ImVec2(viewport->Pos.x + viewport->Size.x, viewport->Pos.y + viewport->Size.y),
                     false);
  draw->AddRectFilled(ImVec2(r.min.x + 1, r.min.y), ImVec2(r.max.x - 1, r.min.y + 2), accent(light), 2.0F,
                      ImDrawFlags_RoundCornersTop);
  draw->PopClipRect();
}

// Workspace 0 stands for the live replays, any other number for an entry in the workspace map.
// Without a value there is nothing to search, and the context menu disables its button.
std::optional<state::task::SourceId> index_source_of(state::tab_state::TabState& state, std::uint64_t workspace) {
  if (workspace == 0) return state::tab_state::live_index_source(state);
  const auto found = state.workspaces.find(state::task::WorkspaceId(workspace));
  if (found == state.workspaces.end()) return std::nullopt;
  return found->second.listing_source;
}

}  // namespace

std::string workspace_display_name(const std::filesystem::path& folder) {
  return ui_text::workspace_display_name(folder);
}

std::string tab_title(const state::tab_state::TabState& state, const state::tabs::AppTab& tab) {
  const auto index = static_cast<std::size_t>(tab.kind);
  // Guards the table lookup below against a kind outside the enum, which gets an empty title.
  if (index >= std::size(kKinds)) return {};
  if (tab.kind == state::tabs::AppTabKind::ReplayParser && tab.workspace != 0) {
    std::string name;
    const auto found = state.workspaces.find(state::task::WorkspaceId(tab.workspace));
    if (found != state.workspaces.end() && found->second.directory)
      name = workspace_display_name(*found->second.directory);
    // Covers an unknown workspace, one with no directory and a folder that yields an empty name,
    // so the glyph never stands alone because of them.
    if (name.empty()) name = std::string(quillhaven_i18n::text("ui.tabs.replay_directory"));
    return std::string(kWorkspaceGlyph) + " " + name;
  }
  return std::string(kKinds[index].glyph) + " " + std::string(quillhaven_i18n::text(kKinds[index].key));
}

// The live replay tab, workspace 0, cannot be closed, while replay tabs of other workspaces can.
bool tab_closeable(const state::tabs::AppTab& tab) {
  return (tab.kind == state::tabs::AppTabKind::ReplayParser && tab.workspace != 0) ||
         tab.kind == state::tabs::AppTabKind::Search;
}

// Yields one line for each pair of neighbours in input order that share a row and stand 0 to 12
// pixels apart. For tabs spanning x 10 to 110 and 114 to 200, both y 0 to 30, the gap is 4, the
// line is at x 112 and the inset is round(8.4) = 8, so it runs from y 8 to 22.
std::vector<TabSeparator> tab_separators(std::span<const state::dock::Rect> rects,
                                         std::span<const state::dock::Rect> excluded, bool light) {
  std::vector<TabSeparator> out;
  // A line needs two neighbours, so no tabs or a single one gives an empty result.
  if (rects.size() < 2) return out;
  const auto is_excluded = [&](const state::dock::Rect& r) {
    return std::any_of(excluded.begin(), excluded.end(), [&](const state::dock::Rect& e) { return same_rect(e, r); });
  };
  for (std::size_t i = 0; i + 1 < rects.size(); ++i) {
    const state::dock::Rect& a = rects[i];
    const state::dock::Rect& b = rects[i + 1];
    if (std::fabs(a.min.y - b.min.y) > 0.5F) continue;
    const float gap = b.min.x - a.max.x;
    // Written as a negated range so that a NaN gap is rejected too. Overlapping tabs have a
    // negative gap and get no line.
    if (!(gap >= 0.0F && gap <= 12.0F)) continue;
    if (is_excluded(a) || is_excluded(b)) continue;
    const float inset = std::round(0.28F * (a.max.y - a.min.y));
    out.push_back({(a.max.x + b.min.x) / 2, a.min.y + inset, a.max.y - inset, 1.0F,
                   light ? rgb(154, 151, 141) : rgb(82, 79, 74)});
  }
  return out;
}

void paint_tab_separators(std::span<const state::dock::Rect> rects, std::span<const state::dock::Rect> excluded,
                          bool light) {
  const auto lines = tab_separators(rects, excluded, light);
  if (lines.empty()) return;
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  draw->PushClipRect(viewport->Pos, ImVec2(viewport->Pos.x + viewport->Size.x, viewport->Pos.y + viewport->Size.y),
                     false);
  for (const TabSeparator& line : lines) {
    draw->AddLine(ImVec2(line.x, line.top), ImVec2(line.x, line.bottom), line.rgba, line.width);
  }
  draw->PopClipRect();
}

dock::TabViewer<state::tabs::AppTab>::HeaderStyle settings_attention_style(bool light) {
  const std::uint32_t red = light ? rgb(168, 31, 42) : rgb(242, 114, 124);
  const std::uint32_t pale = light ? rgb(224, 209, 206) : rgb(39, 26, 27);
  const std::uint32_t muted = light ? rgb(199, 130, 133) : rgb(129, 65, 70);
  dock::TabViewer<state::tabs::AppTab>::HeaderStyle style;
  const std::pair<int, std::uint32_t> colours[] = {
      {ImGuiCol_Text, red},
      {ImGuiCol_Tab, pale},
      {ImGuiCol_TabUnfocused, pale},
      {ImGuiCol_TabHovered, muted},
      {ImGuiCol_TabActive, pale},
      {ImGuiCol_TabUnfocusedActive, pale},
      {ImGuiCol_Border, accent(light)},
  };
  // Appends through count, so the array in HeaderStyle needs room for all seven entries listed
  // above.
  for (const auto& [slot, colour] : colours) style.colours[style.count++] = {slot, colour};
  return style;
}

// Makes the given tab the active one of its leaf, and first adds it if it is not in the dock. Only
// replay, search and mod manager tabs are added; a missing tab of another kind leaves the dock
// unchanged. It may grow the dock's vectors, so nothing else should hold references into them
// during the call.
void focus_or_open_tab(MainDock& dock, const state::tabs::AppTab& tab) {
  using Node = state::dock::Node<state::tabs::AppTab>;
  // Returns a pointer into the node vector together with the tab's index, or null. It is run a
  // second time after an insertion, since the first result was null.
  const auto find = [&]() -> std::pair<Node*, std::size_t> {
    for (auto& surface : dock.surfaces) {
      if (surface.kind == state::dock::Surface<state::tabs::AppTab>::Kind::Empty) continue;
      for (auto& node : surface.tree.nodes) {
        if (node.kind != Node::Kind::Leaf) continue;
        for (std::size_t i = 0; i < node.leaf.tabs.size(); ++i) {
          if (node.leaf.tabs[i] == tab) return {&node, i};
        }
      }
    }
    return {nullptr, 0};
  };
  auto [node, index] = find();
  if (node == nullptr) {
    // The mod manager is re-created as well: it is not open by default, and nothing else opens it.
    if (tab.kind != state::tabs::AppTabKind::ReplayParser && tab.kind != state::tabs::AppTabKind::Search &&
        tab.kind != state::tabs::AppTabKind::ModManager)
      return;
    // The code below takes the first surface as the main area, so there has to be one.
    if (dock.surfaces.empty()) dock = state::dock::new_layout(std::vector<state::tabs::AppTab>{});
    Node* target = nullptr;
    // The focused indices are optional and may be out of date, so each is checked against its
    // vector, and the node must be a leaf to receive a tab.
    if (dock.focused_surface && dock.focused_surface->value < dock.surfaces.size()) {
      auto& tree = dock.surfaces[dock.focused_surface->value].tree;
      if (tree.focused_node && tree.focused_node->value < tree.nodes.size() &&
          tree.nodes[tree.focused_node->value].kind == Node::Kind::Leaf) {
        target = &tree.nodes[tree.focused_node->value];
      }
    }
    // Without a focused tab area the main area's first one takes it; an empty main area gets one.
    auto& main_nodes = dock.surfaces.front().tree.nodes;
    if (target == nullptr) {
      const auto leaf =
          std::find_if(main_nodes.begin(), main_nodes.end(), [](const Node& n) { return n.kind == Node::Kind::Leaf; });
      if (leaf != main_nodes.end()) target = &*leaf;
    }
    if (target == nullptr && (main_nodes.empty() || main_nodes.front().kind == Node::Kind::Empty)) {
      if (main_nodes.empty()) main_nodes.emplace_back();
      main_nodes.front().kind = Node::Kind::Leaf;
      target = &main_nodes.front();
    }
    // Reached when the main tree has nodes but no leaf and its root is not empty. There is no
    // place for the tab, so the dock stays as it is.
    if (target == nullptr) return;
    target->leaf.tabs.push_back(tab);
    std::tie(node, index) = find();
  }
  if (node != nullptr && index < node->leaf.tabs.size()) node->leaf.active = state::dock::TabIndex{index};
}

void apply_focus_search_request(state::tab_state::TabState& state, MainDock& dock) {
  // Reads and clears the flag in one step, so one request opens or focuses the search tab once and
  // later calls do nothing until it is set again.
  if (!std::exchange(state.focus_search_tab, false)) return;
  focus_or_open_tab(dock, state::tabs::AppTab::of(state::tabs::AppTabKind::Search));
}

state::tabs::AppTab main_tab_for(state::palette::AppTab tab) {
  switch (tab) {
    case state::palette::AppTab::ReplayParser: return state::tabs::AppTab::replay_parser(0);
    case state::palette::AppTab::PlayerTracker: return state::tabs::AppTab::of(state::tabs::AppTabKind::PlayerTracker);
    case state::palette::AppTab::ArmorViewer: return state::tabs::AppTab::of(state::tabs::AppTabKind::ArmorViewer);
    case state::palette::AppTab::Stats: return state::tabs::AppTab::of(state::tabs::AppTabKind::Stats);
    case state::palette::AppTab::Settings: return state::tabs::AppTab::of(state::tabs::AppTabKind::Settings);
    case state::palette::AppTab::ModManager: return state::tabs::AppTab::of(state::tabs::AppTabKind::ModManager);
  }
  // A value outside the enum falls back to the live replay tab.
  return state::tabs::AppTab::replay_parser(0);
}

bool light_theme_in_effect() {
  const ImVec4 bg = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
  return 0.2126F * bg.x + 0.7152F * bg.y + 0.0722F * bg.z > 0.5F;
}

std::string AppTabViewer::title(state::tabs::AppTab& tab) { return tab_title(state, tab); }

bool AppTabViewer::closeable(const state::tabs::AppTab& tab) { return tab_closeable(tab); }

// Only records the rectangle. It has to run before ui draws a body in order for decorate_tab_bar
// to find that tab's header.
void AppTabViewer::header_drawn(const state::tabs::AppTab& tab, const state::dock::Rect& rect) {
  state.tab_header_rects.emplace_back(tab, rect);
}

dock::TabViewer<state::tabs::AppTab>::HeaderStyle AppTabViewer::header_style(const state::tabs::AppTab& tab) {
  if (tab.kind == state::tabs::AppTabKind::Settings && state.settings_need_attention) {
    return settings_attention_style(light_theme_in_effect());
  }
  return {};
}

void AppTabViewer::context_menu(state::tabs::AppTab& tab) {
  if (tab.kind != state::tabs::AppTabKind::ReplayParser) return;
  const auto source = index_source_of(state, tab.workspace);
  // ImGui takes the widget id from the part after the three hashes, so the id stays the same when
  // the translated label changes.
  const std::string label =
      std::string(quillhaven_i18n::text("ui.tabs.search_these_replays")) + "###search_these_replays";
  ImGui::BeginDisabled(!source);
  const bool clicked = ImGui::Button(label.c_str());
  ImGui::EndDisabled();
  // A disabled item does not report hovering by default; the flag is needed to show why the button
  // cannot be used.
  if (!source && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
    const std::string hint(quillhaven_i18n::text("ui.tabs.search_these_replays_unavailable"));
    // The text goes through "%s" so that a percent sign in a translation is not read as a format
    // specifier.
    ImGui::SetTooltip("%s", hint.c_str());
  }
  if (clicked && source) {
    // The request is kept as query text: the group field must equal the source's id. It is
    // rendered from an expression, which leaves the query syntax to the renderer.
    state.pending_search_request = q::to_text(
        q::QueryExpr(q::QueryExpr::Compare{q::MatchField::Group, q::QueryOp::Is, q::GroupValue{source->value}}));
    state.focus_search_tab = true;
    // A plain button does not close the popup it sits in, so this is done by hand.
    ImGui::CloseCurrentPopup();
  }
}

void AppTabViewer::ui(state::tabs::AppTab& tab) {
  auto& bodies = tabs.bodies;
  decorate_tab_bar(state, tab, light_theme_in_effect());
  // Settings is handled first and returns early, so it gets a scrolling child and leaves
  // cache_usage alone. All other tabs start their body with that value reset.
  if (tab.kind == state::tabs::AppTabKind::Settings) {
    if (ImGui::BeginChild("settings_scroll", ImVec2(0, 0), false)) {
      if (bodies.settings_root) {
        bodies.settings_root(*this);
      } else {
        unavailable_line();
      }
    }
    // Must be called even when BeginChild returned false and the body was skipped.
    ImGui::EndChild();
    return;
  }
  state.cache_usage.reset();
  // Shared by callbacks that need only the viewer. The test matters because calling an empty
  // std::function throws.
  const auto body = [&](const std::function<void(AppTabViewer&)>& draw) {
    if (draw) {
      draw(*this);
    } else {
      unavailable_line();
    }
  };
  switch (tab.kind) {
    case state::tabs::AppTabKind::ReplayParser:
      if (bodies.replay_workspace) {
        bodies.replay_workspace(*this, state::task::WorkspaceId(tab.workspace));
      } else {
        unavailable_line();
      }
      break;
    case state::tabs::AppTabKind::ArmorViewer:
      if (bodies.armor_viewer) {
        bodies.armor_viewer(*this, tab);
      } else {
        unavailable_line();
      }
      break;
    case state::tabs::AppTabKind::Search: body(bodies.search_results); break;
    case state::tabs::AppTabKind::PlayerTracker: player_tracker_body(*this); break;
    case state::tabs::AppTabKind::Stats: stats_body(*this); break;
    case state::tabs::AppTabKind::ModManager: show_mod_manager_tab(*this); break;
    case state::tabs::AppTabKind::Unpacker: unpacker_body(*this); break;
    // Already handled above; the case is listed so that the switch names every kind.
    case state::tabs::AppTabKind::Settings: break;
  }
}

}  // namespace quillhaven::app::main_tabs
