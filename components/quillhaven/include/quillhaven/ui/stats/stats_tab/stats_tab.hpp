#pragma once
// The Stats tab: the filter bar above its inner dock, the dock's sub-tabs (the overview and any number of
// charts) with their titles, a chart's toolbar, and the copy of a drawn chart to the clipboard as an image.

#include "quillhaven/app/dock/widget.hpp"
#include "quillhaven/app/main_tabs/tab_viewer.hpp"
#include "quillhaven/state/tabs/stats_types.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillhaven::state::tab_state {
class TabState;
}
namespace quillhaven::state::workspaces {
class SessionStatsRecords;
}
namespace quillhaven::app::clipboard {
class ScreenshotMailbox;
class ImageClipboard;
}  // namespace quillhaven::app::clipboard

namespace quillhaven::ui::stats::overview {
struct OverviewPorts;
}

namespace quillhaven::ui::stats {

using state::tabs::stats::StatsSubTab;

inline constexpr const char* kSubTabId = "stats_sub_tab";
// Icon font glyphs.
inline constexpr const char* kOverviewGlyph = "\uE2F0";
inline constexpr const char* kLineChartGlyph = "\uE154";
inline constexpr const char* kBarChartGlyph = "\uE150";
inline constexpr const char* kClearGlyph = "\uE21E";
inline constexpr const char* kSettingsGlyph = "\uE87C";
inline constexpr const char* kCopyImageGlyph = "\uE10E";

// A ship of the session as the chart controls list it: id and display name.
using ShipEntry = std::pair<std::uint64_t, std::string>;

// What the tab needs of the rest of the program. Each may be empty: without screenshots or an image
// clipboard Copy as Image takes the request and copies nothing; without records a closed chart's
// configuration is removed from the records directly.
struct StatsTabPorts {
  std::shared_ptr<app::clipboard::ScreenshotMailbox> screenshots;
  std::shared_ptr<app::clipboard::ImageClipboard> image_clipboard;
  state::workspaces::SessionStatsRecords* records = nullptr;
  // The overview's achievement icons; none: the overview's own defaults.
  std::shared_ptr<const overview::OverviewPorts> overview;
};

// The name on a game-mode button in the interface language: "pvp" is "Random", "clan" "Clan Battle" and so on;
// any other text as it is.
[[nodiscard]] std::string game_mode_display_name(std::string_view match_group);

// The sub-tab's header: a glyph, a blank and the overview's name or the chart's description. A chart
// without a configuration is "Chart <id>"; the configuration is never created here.
[[nodiscard]] std::string stats_tab_title(state::tab_state::TabState& state, const StatsSubTab& tab);

// The filter row: limit, division, game modes (whenever there are two or more, or a mode filter is set)
// and Clear, which asks for confirmation first.
void stats_filter_bar(state::tab_state::TabState& state);

// A chart's Settings menu and, once the chart has been drawn, its Copy as Image button.
void chart_toolbar(state::tab_state::TabState& state, std::uint64_t chart_id, std::span<const ShipEntry> ships,
                   std::span<const std::uint64_t> ship_ids, const StatsTabPorts& ports);

// The viewer of the statistics dock, made afresh each frame.
class StatsTabViewer final : public app::dock::TabViewer<StatsSubTab> {
 public:
  StatsTabViewer(state::tab_state::TabState& state, std::vector<app::main_tabs::AddChartRequest>& add_requests,
                 StatsTabPorts ports)
      : state_(state), add_requests_(add_requests), ports_(std::move(ports)) {}

  std::string title(StatsSubTab& tab) override { return stats_tab_title(state_, tab); }
  std::uint64_t id(const StatsSubTab& tab) override;
  void ui(StatsSubTab& tab) override;
  // The overview stays; every chart closes (closing the last brings the default layout back).
  bool closeable(const StatsSubTab& tab) override;
  bool on_close(StatsSubTab& tab) override;
  void on_add(state::dock::SurfaceIndex surface, state::dock::NodeIndex node) override {
    add_requests_.push_back({surface, node});
  }

 private:
  void chart_body(std::uint64_t chart_id);

  state::tab_state::TabState& state_;
  std::vector<app::main_tabs::AddChartRequest>& add_requests_;
  StatsTabPorts ports_;
};

// Makes the Stats tab draw its filter bar and these sub-tabs.
void install_stats_tab(app::main_tabs::TabBodies& bodies, StatsTabPorts ports = {});

}  // namespace quillhaven::ui::stats
