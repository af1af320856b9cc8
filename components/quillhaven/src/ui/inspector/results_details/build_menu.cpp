/*
 * Builds a player's menu, carries out the picked action and creates functions that make planner
 * links. player_build_menu asks player_build_menu_entries for the items on each draw, and a click
 * goes through apply_menu_action, which reaches the outside through the callbacks in DetailPorts.
 * Each callback is tested before use, so an unset port turns its action into a no-op; copying
 * falls back to the ImGui clipboard instead.
 */
#include "krev_core/logging.hpp"
#include "krev_replay_insights/player_build/krevsb.hpp"
#include "krev_replays/analyzer/replay_player.hpp"
#include "quillhaven/ui/inspector/results_details/details.hpp"
#include "quillhaven/ui/inspector/results_details/planner_links.hpp"
#include "quillhaven/ui/inspector/results_rows/lookups.hpp"
#include "quillhaven_i18n/translations.hpp"
#include "quillhaven_viewmodel/match_stats/match_stats.hpp"
#include "quillhaven_viewmodel/match_stats/player_pages.hpp"

#include "widgets.hpp"

#include <spdlog/spdlog.h>

#include <imgui.h>

namespace quillhaven::ui::inspector::results_details {
namespace {

MenuEntry entry(MenuAction action, char32_t glyph, std::string_view key) {
  return {action, detail::with_glyph(glyph, quillhaven_i18n::text(key))};
}

// No link means no copy and no notification, so the user is told of a copy only after one was
// made.
void copy_link(const std::optional<std::string>& link, const DetailPorts& ports) {
  if (!link) return;
  if (ports.copy_text) {
    ports.copy_text(*link);
  } else {
    ImGui::SetClipboardText(link->c_str());
  }
  if (ports.notify) ports.notify(std::string(quillhaven_i18n::text("ui.replay.build.link_copied")));
}

}  // namespace

std::vector<MenuEntry> player_build_menu_entries(const PlayerRow& row, bool show_hidden_values) {
  std::vector<MenuEntry> out;
  // The build items need build info, and for rows with a side relation above 1 also
  // show_hidden_values. For example, relation 2 with build info gets just the stats page entry
  // while hidden values are off.
  if ((row.side_relation() <= 1 || show_hidden_values) && row.has_build_info) {
    out.push_back(entry(MenuAction::OpenBuild, ICON_OPEN_LINK, "ui.replay.build.open_in_browser"));
    out.push_back(entry(MenuAction::CopyBuildLink, ICON_COPY_LINK, "ui.replay.build.copy_link"));
    out.push_back(entry(MenuAction::CopyShortBuildLink, ICON_COPY_LINK, "ui.replay.build.copy_short_link"));
    // An entry without an action stands for a separator line in player_build_menu.
    out.push_back({});
  }
  out.push_back(entry(MenuAction::OpenStatsPage, ICON_OPEN_LINK, "ui.replay.build.open_krev_numbers"));
  if (show_hidden_values) {
    out.push_back({});
    out.push_back(entry(MenuAction::ViewRawMetadata, ICON_RAW_METADATA, "ui.replay.debug.view_raw_metadata"));
  }
  return out;
}

std::optional<std::string> stats_page_url(std::optional<std::string_view> realm, std::int64_t account_id,
                                          std::string_view name, std::string_view domain) {
  // Without a realm, or with one that parse_realm does not know, there is no address and the
  // OpenStatsPage action does nothing.
  if (!realm) return std::nullopt;
  // Replay text picks the host label only from the realms the site serves, never verbatim.
  const auto known = quillhaven_viewmodel::match_stats::parse_realm(*realm);
  if (!known) return std::nullopt;
  return quillhaven_viewmodel::match_stats::stats_site_player_url(*known, account_id, name, domain);
}

void apply_menu_action(MenuAction action, const PlayerRow& row, const DetailPorts& ports) {
  if (!row.player) return;
  const auto& player = *row.player;
  switch (action) {
    case MenuAction::OpenBuild:
      if (ports.full_build_link) {
        if (auto link = ports.full_build_link(player); link && ports.open_url) ports.open_url(*link);
      }
      break;
    case MenuAction::CopyBuildLink:
      if (ports.full_build_link) copy_link(ports.full_build_link(player), ports);
      break;
    case MenuAction::CopyShortBuildLink:
      if (ports.short_build_link) copy_link(ports.short_build_link(player), ports);
      break;
    case MenuAction::OpenStatsPage: {
      const auto& state = player.initial_state();
      const auto url = stats_page_url(state.realm ? std::optional<std::string_view>(*state.realm) : std::nullopt,
                                      state.db_id, state.username, ports.stats_site_domain);
      if (url && ports.open_url) ports.open_url(*url);
      break;
    }
    case MenuAction::ViewRawMetadata: {
      if (!ports.open_viewer) break;
      auto json = player.serialize(2);
      if (!json) break;  // nothing to show
      ports.open_viewer("metadata.json", ".json", std::move(*json));
      break;
    }
  }
}

void player_build_menu(const PlayerRow& row, const BattleDisplayReport& report, const DetailPorts& ports) {
  // The report's debug mode is what unlocks the hidden values for the menu.
  const auto entries = player_build_menu_entries(row, report.debug_mode);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const MenuEntry& item = entries[i];
    if (!item.action) {
      ImGui::Separator();
      continue;
    }
    // The index as id keeps entries with equal text apart.
    ImGui::PushID(static_cast<int>(i));
    const bool clicked = ImGui::Selectable(item.text.c_str());
    ImGui::PopID();
    if (clicked) {
      apply_menu_action(*item.action, row, ports);
      ImGui::CloseCurrentPopup();
    }
  }
}

PlannerLinks planner_links(const BattleDisplayReport& report, std::string page_address) {
  // Looked up once here and copied into both functions, which therefore hold no reference to
  // report.
  auto provider = results_rows::report_metadata_provider(report);
  const auto make = [provider, page_address](bool full) {
    return [provider, page_address,
            full](const krev_replays::analyzer::ReplayPlayer& player) -> std::optional<std::string> {
      if (!provider) return std::nullopt;
      auto inventory = krev_replay_insights::player_build::build_inventory_for_vehicle(player, *provider);
      // No provider, no inventory or no ship in it gives an empty result, on which copy_link and
      // OpenBuild do nothing.
      if (!inventory || !inventory->ship) return std::nullopt;
      const std::string name = player.initial_state().username;
      // The short form is returned directly; for the full form a failure is logged below and
      // turned into an empty result.
      if (!full) return krev_replay_insights::player_build::krevsb_build_code(*inventory, name, std::nullopt, page_address);
      auto link = krev_replay_insights::player_build::krevsb_build_blob(*inventory, name, std::nullopt, page_address);
      if (!link) {
        krev_core::logging::get("quillhaven::replay::details")
            ->warn("failed to build the planner link: {}", link.error().to_string());
        return std::nullopt;
      }
      return std::move(*link);
    };
  };
  // Order matters: the full link comes first, the short one second.
  return {make(true), make(false)};
}

}  // namespace quillhaven::ui::inspector::results_details
