/*
 * Shows tooltips over the roster's consumables and player rows, and a build popup that a click on
 * a row opens or closes. The first roster_hovers collects what it needs from the shared state in
 * one callback and hands it to the second, which draws and holds the popup logic. Regions are cut
 * to the frame's region before the pointer test, so parts outside it do not react.
 */
#include "quillhaven/replay/view/roster_hovers.hpp"

#include <imgui.h>

#include <algorithm>
#include <variant>

namespace quillhaven::replay::view {
namespace {

namespace mr = krev_minimap_renderer;
using window::DrawCommand;

std::optional<ScreenRect> clipped(const ScreenRect& rect, const ScreenRect& clip) {
  const ScreenRect r{{std::max(rect.min.x, clip.min.x), std::max(rect.min.y, clip.min.y)},
                     {std::min(rect.max.x, clip.max.x), std::min(rect.max.y, clip.max.y)}};
  // An overlap without area counts as none: a rect ending at x 100 against a clip starting at 100
  // gives nullopt.
  if (!(r.max.x > r.min.x) || !(r.max.y > r.min.y)) return std::nullopt;
  return r;
}

bool pointer_in(const MapFrame& frame, const ScreenRect& rect) {
  return frame.hovered && frame.pointer && rect.contains(*frame.pointer);
}

// visit returns true to end the whole walk, across all rosters, and false to go on. Without a
// frame it is not called.
template <class Visit>
void for_each_roster_row(const window::RendererSharedState& shared, Visit&& visit) {
  if (!shared.frame) return;
  for (const DrawCommand& command : shared.frame->commands) {
    if (const auto* roster = std::get_if<DrawCommand::TeamRoster>(&command.value)) {
      for (const mr::RosterRow& row : roster->rows) {
        if (visit(row)) return;
      }
    }
  }
}

}  // namespace

// The result has one entry per region at the same index, which the drawing loop relies on. Regions
// without a match keep empty fields.
std::vector<RosterRowData> roster_row_data(const window::RendererSharedState& shared,
                                           const std::vector<RosterRowRegion>& rows) {
  std::vector<RosterRowData> data(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto build = shared.player_builds.find(window::EntityId{rows[i].entity_id});
    if (build != shared.player_builds.end()) data[i].build = build->second;
    data[i].build_hover = shared.debug_mode || shared.self_player_ids.contains(rows[i].player_key);
  }
  for_each_roster_row(shared, [&](const mr::RosterRow& row) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
      // The first roster row with a matching id wins. The walk still goes on to the end, because
      // the other regions need their own matches.
      if (rows[i].entity_id == row.entity_id && !data[i].entry) {
        data[i].entry = RosterEntry{row.player_name, row.ship_name, row.clan_tag};
      }
    }
    return false;
  });
  return data;
}

std::optional<ConsumableTooltipLines> consumable_lines_at(const window::RendererSharedState& shared,
                                                          const ConsumableRegion& region) {
  std::optional<ConsumableTooltipLines> lines;
  for_each_roster_row(shared, [&](const mr::RosterRow& row) {
    if (row.entity_id != region.entity_id) return false;
    for (const mr::RosterConsumable& consumable : row.consumables) {
      if (consumable.icon_key == region.key) {
        lines = consumable_tooltip_lines(consumable);
        return true;
      }
    }
    return false;
  });
  return lines;
}

void roster_hovers(MapFrame& frame, const app::textures::RendererIconTextures* icons) {
  if (frame.consumables.empty() && frame.roster_rows.empty()) return;
  std::vector<RosterRowData> rows;
  std::optional<ConsumableTooltipLines> hovered_lines;
  const ConsumableRegion* hovered = nullptr;
  for (const ConsumableRegion& region : frame.consumables) {
    const auto area = clipped(region.rect, frame.region);
    // With overlapping regions the last one stays. Its address is enough to know it again, since
    // the second function loops over the same vector.
    if (area && pointer_in(frame, *area)) hovered = &region;
  }
  frame.window.shared->with([&](const window::RendererSharedState& s) {
    rows = roster_row_data(s, frame.roster_rows);
    if (hovered != nullptr) hovered_lines = consumable_lines_at(s, *hovered);
  });
  roster_hovers(
      frame, rows,
      [&](const ConsumableRegion& region) {
        return &region == hovered ? hovered_lines : std::optional<ConsumableTooltipLines>();
      },
      icons);
}

void roster_hovers(MapFrame& frame, const std::vector<RosterRowData>& rows,
                   const std::function<std::optional<ConsumableTooltipLines>(const ConsumableRegion&)>& lines_at,
                   const app::textures::RendererIconTextures* icons) {
  ImGui::PushID("roster_consumable_hover");
  for (std::size_t i = 0; i < frame.consumables.size(); ++i) {
    const ConsumableRegion& region = frame.consumables[i];
    const auto area = clipped(region.rect, frame.region);
    if (!area || !pointer_in(frame, *area)) continue;
    ImGui::PushID(static_cast<int>(i));
    ImGui::BeginTooltip();
    const auto lines = lines_at(region);
    consumable_tooltip_body(region, lines ? &*lines : nullptr, icons);
    ImGui::EndTooltip();
    ImGui::PopID();
  }
  ImGui::PopID();

  ImGuiStorage* storage = ImGui::GetStateStorage();
  const bool clicked = ImGui::IsMouseClicked(ImGuiMouseButton_Left);
  ImGui::PushID("roster_player_build");
  for (std::size_t i = 0; i < frame.roster_rows.size() && i < rows.size(); ++i) {
    const RosterRowRegion& row = frame.roster_rows[i];
    const RosterRowData& data = rows[i];
    if (!data.build_hover) continue;
    const auto area = clipped(row.rect, frame.region);
    if (!area) continue;
    ImGui::PushID(static_cast<int>(row.entity_id));
    // Made under the pushed row id, so each row has its own slot in the window's storage. A popup
    // drawn in frame 100 stores 100 there; a click in frame 101 then finds 100 >= 100 and counts
    // it as open. The default -2 fails that test even in frame 0, where the limit is -1.
    const ImGuiID shown_on = ImGui::GetID("build_popup_frame");
    // The popup's last frame on screen: a click that finds it open, or just closed by that click, closes it.
    const bool was_open =
        ImGui::IsPopupOpen("build_popup") || storage->GetInt(shown_on, -2) >= ImGui::GetFrameCount() - 1;
    bool close = false;
    const bool hovered = pointer_in(frame, *area);
    if (hovered && clicked) {
      if (was_open) {
        close = true;
      } else {
        ImGui::OpenPopup("build_popup");
      }
    }
    // The tooltip gives way while the popup is open or was a frame ago, and on the click itself,
    // so the same body is not shown twice.
    if (hovered && !was_open && !clicked) {
      ImGui::BeginTooltip();
      player_build_tooltip_body(data.entry ? &*data.entry : nullptr, data.build.get(), icons);
      ImGui::EndTooltip();
    }
    ImGui::SetNextWindowPos(ImVec2(area->min.x, area->max.y), ImGuiCond_Appearing);
    if (ImGui::BeginPopup("build_popup")) {
      if (close) {
        ImGui::CloseCurrentPopup();
        // -2 wipes the stored frame, so the next click opens the popup instead of being taken for
        // a closing one.
        storage->SetInt(shown_on, -2);
      } else {
        player_build_tooltip_body(data.entry ? &*data.entry : nullptr, data.build.get(), icons);
        storage->SetInt(shown_on, ImGui::GetFrameCount());
      }
      ImGui::EndPopup();
    } else if (close) {
      storage->SetInt(shown_on, -2);
    }
    ImGui::PopID();
  }
  ImGui::PopID();
}

}  // namespace quillhaven::replay::view
