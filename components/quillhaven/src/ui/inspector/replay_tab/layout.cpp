/*
 * Draws the inside of a replay workspace: toolbar, sliding listing panel, the narrow rail that
 * opens and closes it, and the dock of replay tabs. The collapsed state is a setting common to all
 * workspaces, while widths are kept per workspace in the tab state. Drawing can change or close
 * workspaces, so a workspace is looked up again by id after each call that could do so. Replays
 * are only tried for their lock, never waited for, so a running parse shows as loading and does
 * not stall the GUI.
 */
#include "quillhaven/app/dock/widget_impl.hpp"
#include "quillhaven/app/repeated_widgets/repeated_widgets.hpp"
#include "quillhaven/replay/timeline_view/timeline_view.hpp"
#include "quillhaven/state/workspaces/workspaces.hpp"
#include "quillhaven/ui/inspector/listing/listing_view.hpp"
#include "quillhaven/ui/inspector/replay_tab/replay_tab.hpp"
#include "quillhaven/ui/inspector/report_texts/caption.hpp"
#include "quillhaven_i18n/translations.hpp"

#include "dovuzeruro/game_params/provider.hpp"
#include "dovuzeruro/game_params/text_keys.hpp"
#include "krev_battle_world/read.hpp"

#include <imgui.h>

#include <algorithm>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <utility>

namespace quillhaven::ui::inspector::replay_tab {

namespace {

namespace cfg = quillhaven_config::settings;
using Provider = std::shared_ptr<const dovuzeruro::game_params::GameMetadataProvider>;

constexpr std::string_view kCollapseGlyph = "\xee\x84\xb8";  // U+E138
constexpr std::string_view kExpandGlyph = "\xee\x84\xba";    // U+E13A
// How long the listing panel takes to slide fully open or closed.
constexpr float kSlideSeconds = 0.1F;
// Half the width of the listing panel's resize handle.
constexpr float kResizeGrabRadius = 2.0F;

Provider current_provider(const state::tab_state::TabState& state) {
  if (!state.krev_data) return nullptr;
  auto build = state.krev_data->cached_build(state.current_build);
  if (!build || !*build) return nullptr;
  std::shared_lock lock((*build)->lock);
  return (*build)->data.game_metadata;
}

bool listing_collapsed(const state::tab_state::TabState& state) {
  // The guard must stay alive until the value has been copied out; it is released on return, so
  // the caller may take the write lock later in the same frame.
  auto read = state.settings->read();
  return state.settings->value().settings.replay_settings.listing_collapsed;
}

// Adapts the replay tabs to the generic dock. It holds references only and is made anew for each
// draw.
class WorkspaceTabViewer final : public app::dock::TabViewer<WorkspaceTab> {
 public:
  WorkspaceTabViewer(state::tab_state::TabState& state, const ReplayTabPorts& ports) : state_(state), ports_(ports) {}
  std::string title(WorkspaceTab& tab) override { return replay_tab_title(state_, tab); }
  // The tab number stays the same while the title changes from the loading text to the ship and
  // map names.
  std::uint64_t id(const WorkspaceTab& tab) override { return tab.tab_number; }
  void ui(WorkspaceTab& tab) override { replay_tab_body(state_, ports_, tab); }

 private:
  state::tab_state::TabState& state_;
  const ReplayTabPorts& ports_;
};

}  // namespace

// Adds a fixed 44 for what surrounds the row text and never goes below 200: a widest row of 300
// gives 344, one of 100 gives 200.
float fitted_listing_width(float widest_row) { return std::max(widest_row + 44.0F, 200.0F); }

// Measures every listed row, so it is meant to run once per workspace and not in each frame. It
// returns 0 without a workspace, a listing or game data, which the fitting turns into the minimum
// of 200.
float widest_listing_row(state::tab_state::TabState& state, WorkspaceId id) {
  const auto* workspace = state::workspaces::find_workspace(state, id);
  const Provider provider = current_provider(state);
  if (workspace == nullptr || !workspace->listing || !provider) return 0.0F;
  cfg::ReplayGrouping grouping = cfg::ReplayGrouping::Date;
  std::optional<std::string> locale;
  {
    // Grouping and locale are copied under the read lock, so the settings are free again during
    // the measuring.
    auto read = state.settings->read();
    grouping = state.settings->value().settings.replay_settings.grouping;
    locale = state.settings->value().settings.locale;
  }
  // Stays empty for any grouping other than date or ship, and the rows are then measured as
  // ungrouped.
  state::listing::RowGrouping row_grouping;
  if (grouping == cfg::ReplayGrouping::Date) row_grouping = quillhaven_viewmodel::listing_row::ReplayGrouping::Date;
  if (grouping == cfg::ReplayGrouping::Ship) row_grouping = quillhaven_viewmodel::listing_row::ReplayGrouping::Ship;
  const listing::ListingViewPorts ports;
  float widest = 0.0F;
  for (const auto& [path, entry] : *workspace->listing) {
    if (!entry) continue;
    const state::listing::ListingEntry row{path, entry->origin, entry};
    // The widest value so far goes in and the new one comes out, so the loop carries a running
    // maximum.
    widest = listing::listing_row_width(*workspace, *provider, ports, row_grouping, locale, widest, row);
  }
  // Grouped, the group headers are often wider than the rows under them (by ship the rows name only maps).
  return listing::grouped_listing_width(*workspace, *provider, row_grouping, widest);
}

// Gives the loading text until the replay, its lock and the game data are all available, so a tab
// always has a title.
std::string replay_tab_title(const state::tab_state::TabState& state, const WorkspaceTab& tab) {
  const std::string loading(quillhaven_i18n::text("ui.replay.loading"));
  if (!tab.replay) return loading;
  // A parse or a reload holds the replay; the title waits for the next frame rather than the GUI.
  std::shared_lock replay_lock(tab.replay->lock, std::try_to_lock);
  if (!replay_lock.owns_lock()) return loading;
  const Provider provider = current_provider(state);
  if (!provider) return loading;
  const auto ui_text = [](std::string_view key) -> std::optional<std::string> {
    return std::string(quillhaven_i18n::text(key));
  };
  const auto& meta = tab.replay->file.meta;
  return krev_battle_world::roster_display_names(meta, *provider, ui_text) + " - " +
         dovuzeruro::game_params::translate_ids(meta.mapName, *provider);
}

void replay_tab_body(const state::tab_state::TabState& state, const ReplayTabPorts& ports, WorkspaceTab& tab) {
  const Provider provider = current_provider(state);
  if (!provider || !tab.replay) return;
  // A second owner of the replay is taken for the length of this call, so the replay survives if
  // drawing replaces or closes the tab. The lock is declared after it and therefore released
  // first, while the mutex still exists.
  std::weak_ptr<task::replay_parser::Replay> weak = tab.replay;
  const auto replay = weak.lock();
  if (!replay) return;
  // An exclusive lock, because the details view gets the replay as a changeable object; the title
  // needs only a shared one.
  std::unique_lock lock(replay->lock, std::try_to_lock);
  if (!lock.owns_lock()) {
    replay::timeline_view::busy_row(quillhaven_i18n::text("ui.replay.loading"));
    return;
  }
  if (!ports.details_view) {
    const std::string_view text = quillhaven_i18n::text("ui.messages.feature_unavailable");
    ImGui::TextDisabled("%s", std::string(text).c_str());
    return;
  }
  ports.details_view(tab, *replay, *provider);
}

// Flips the caller's flag on a click but does not store it; saving the setting is left to
// show_workspace_layout.
void draw_listing_rail(bool& expanded, unsigned int rail_id) {
  ImGui::PushID(static_cast<int>(rail_id));
  const ImVec2 top = ImGui::GetCursorScreenPos();
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  // Clear of the listing panel's resize handle on the left.
  const float grab = kResizeGrabRadius;
  const ImVec2 min(top.x + grab, top.y);
  // ImGui does not accept an invisible button of zero size, so each side is at least 1. A rail 20
  // wide leaves a button of 18 after the resize handle's 2.
  const ImVec2 size(std::max(1.0F, avail.x - grab), std::max(1.0F, avail.y));
  ImGui::SetCursorScreenPos(min);
  const bool clicked = ImGui::InvisibleButton("listing_rail_toggle", size);
  const bool hovered = ImGui::IsItemHovered();
  const std::string_view tip =
      quillhaven_i18n::text(expanded ? "ui.replay.collapse_listing" : "ui.replay.expand_listing");
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const ImVec2 max(min.x + size.x, min.y + size.y);
  if (hovered) {
    painter.AddRectFilled(min, max, ImGui::GetColorU32(ImGuiCol_ButtonHovered));
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    ImGui::BeginTooltip();
    ImGui::TextUnformatted(tip.data(), tip.data() + tip.size());
    ImGui::EndTooltip();
  }
  const ImU32 glyph_colour = ImGui::GetColorU32(hovered ? ImGuiCol_Text : ImGuiCol_TextDisabled);
  const std::string_view glyph = expanded ? kCollapseGlyph : kExpandGlyph;
  const ImVec2 glyph_size = ImGui::CalcTextSize(glyph.data(), glyph.data() + glyph.size());
  // The glyph is centred across the button, with its middle 14 below the top edge.
  painter.AddText(ImVec2(min.x + (size.x - glyph_size.x) / 2, top.y + 14.0F - glyph_size.y / 2), glyph_colour,
                  glyph.data(), glyph.data() + glyph.size());
  if (!expanded) {
    const std::string_view caption = quillhaven_i18n::text("ui.replay.listing_caption");
    // The red part of the window background stands in for its brightness: below one half the theme
    // counts as dark.
    const bool dark = ImGui::GetStyle().Colors[ImGuiCol_WindowBg].x < 0.5F;
    report_texts::paint_vertical_caption(painter, top, ImVec2(top.x + avail.x, top.y + avail.y), 28.0F, caption,
                                         report_texts::visuals_from_style(ImGui::GetStyle(), dark));
  }
  // Flipped after all drawing, so glyph, tooltip and caption agree within this frame.
  if (clicked) expanded = !expanded;
  ImGui::PopID();
}

void show_workspace_dock(state::tab_state::TabState& state, const ReplayTabPorts& ports, WorkspaceId id) {
  auto* workspace = state::workspaces::find_workspace(state, id);
  if (workspace == nullptr || workspace->tab_count() == 0) {
    app::repeated_widgets::centred_text(quillhaven_i18n::text("ui.replay.no_selection"));
    return;
  }
  // Drawing a tab may change the workspaces, even close this one: the dock is drawn detached.
  state::listing::WorkspaceDock layout = std::exchange(workspace->dock, {});
  WorkspaceTabViewer viewer(state, ports);
  const std::string dock_id = "replay_parser_dock_" + std::to_string(id.value());
  app::dock::DockOptions options;
  options.id = dock_id.c_str();
  // A damaged layout is repaired before drawing, with an empty layout as the fallback.
  if (!state::dock::is_consistent(layout) || !state::dock::is_connected(layout)) {
    auto fallback = state::dock::new_layout<WorkspaceTab>({});
    state::dock::repair(layout, fallback);
  }
  app::dock::show_dock(layout, viewer, options);
  // The earlier pointer may no longer be valid here. If the workspace was closed during drawing,
  // the layout is simply dropped with its tabs.
  if (auto* again = state::workspaces::find_workspace(state, id)) again->dock = std::move(layout);
}

void show_workspace_layout(state::tab_state::TabState& state, ReplayTabState& tabs, const ReplayTabPorts& ports,
                           WorkspaceId id) {
  auto* workspace = state::workspaces::find_workspace(state, id);
  if (workspace == nullptr) return;
  // Sets this workspace's widgets apart from those of another one, since the child windows below
  // have fixed names.
  ImGui::PushID(static_cast<int>(id.value()));

  // 1. The toolbar row.
  replay_tab_toolbar(state, ports);

  // 2. The listing's collapsed state, one setting for every workspace.
  const state::ui_memory::GuiId panel_id = state::ui_memory::gui_id(id.value(), "replay_listing_panel");
  const bool was_expanded = !listing_collapsed(state);
  bool expanded = was_expanded;

  // 3. The width, fitted once per workspace when its rows and game data are there.
  float default_width = kDefaultListingWidth;
  // Looked up again because the toolbar has just run and may have changed the workspaces.
  workspace = state::workspaces::find_workspace(state, id);
  // Waits until rows, summaries and game data are all there and the panel is open; measured
  // earlier, the width would be fitted to incomplete rows and then kept.
  if (workspace != nullptr && workspace->listing && !workspace->listing->empty() && expanded &&
      !workspace->listing_width_computed && workspace->summaries_loaded && current_provider(state) &&
      ports.widest_listing_row) {
    default_width = fitted_listing_width(ports.widest_listing_row(state, id));
    if (auto* again = state::workspaces::find_workspace(state, id)) again->listing_width_computed = true;
    // A width stored by earlier frames would win in the lookup below, so it is removed once to let
    // the fitted one through. From then on the stored width, with any dragging by the user, is
    // used.
    tabs.listing_widths.erase(panel_id);
  }
  float width = std::max(default_width, kMinListingWidth);
  if (const auto it = tabs.listing_widths.find(panel_id); it != tabs.listing_widths.end()) width = it->second;

  // 4. The listing panel, sliding open or closed.
  const float height = std::max(1.0F, ImGui::GetContentRegionAvail().y);
  // The first draw starts at the final width, so a workspace does not open with a slide.
  float& shown = tabs.shown_widths.try_emplace(panel_id, expanded ? width : 0.0F).first->second;
  const float target = expanded ? width : 0.0F;
  // The step follows the frame time: at a width of 300 and 0.016 seconds per frame it is 48, so a
  // full slide takes about seven frames. The clamping on the next line ends it exactly on the
  // target.
  const float step = std::max(width, kMinListingWidth) * ImGui::GetIO().DeltaTime / kSlideSeconds;
  shown = shown < target ? std::min(target, shown + step) : std::max(target, shown - step);
  ImGui::BeginGroup();
  // ImGui reads a child width of 0 as "use all the space left", so a closed panel must not be
  // drawn at all.
  if (shown >= 1.0F) {
    ImGui::BeginChild("replay_listing_panel", ImVec2(shown, height), false);
    // While the panel is narrower than its minimum only an empty strip slides, so the rows are not
    // laid out in a space too small for them.
    if (shown >= kMinListingWidth && ports.listing_view) ports.listing_view(state, id);
    ImGui::EndChild();
    ImGui::SameLine(0.0F, 0.0F);
    // The separator line doubles as the resize handle while the panel is fully open.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::InvisibleButton("listing_resize", ImVec2(4.0F, height));
    // The exact comparison works because the slide is clamped to the target. During a slide the
    // handle does nothing, so dragging cannot disturb it.
    const bool resizing = ImGui::IsItemActive() && expanded && shown == width;
    if (ImGui::IsItemHovered() || resizing) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
    if (resizing) {
      width = std::max(kMinListingWidth, width + ImGui::GetIO().MouseDelta.x);
      // The shown width follows at once; otherwise each drag would start a new slide.
      shown = width;
    }
    ImGui::GetWindowDrawList()->AddLine(ImVec2(at.x + 2.0F, at.y), ImVec2(at.x + 2.0F, at.y + height),
                                        ImGui::GetColorU32(ImGuiCol_Separator));
    ImGui::SameLine(0.0F, 0.0F);
  }
  // The full width is stored, not the shown one, so a closed panel opens again at the size it had.
  tabs.listing_widths[panel_id] = width;

  // 5. The rail, always shown.
  ImGui::BeginChild("replay_listing_rail", ImVec2(kRailWidth, height), false,
                    ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
  draw_listing_rail(expanded, ImGui::GetID("replay_listing_rail"));
  ImGui::EndChild();

  // 6. A flip is stored; the panel slides from the next frame on.
  if (expanded != was_expanded) {
    // The write lock is taken only in a frame with a flip and ends with this block, before the
    // dock draws tabs that may read the settings.
    auto write = state.settings->write();
    state.settings->value().settings.replay_settings.listing_collapsed = !expanded;
  }

  // 7. The dock in the rest of the area.
  ImGui::SameLine(0.0F, 0.0F);
  ImGui::BeginChild("replay_workspace_dock", ImVec2(0.0F, height), false);
  show_workspace_dock(state, ports, id);
  ImGui::EndChild();
  ImGui::EndGroup();
  ImGui::PopID();
}

}  // namespace quillhaven::ui::inspector::replay_tab
