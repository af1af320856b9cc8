#pragma once
// GUI pieces other views hand their data to: one battle timeline line, the playback speed choices, a
// replay tree group's replays for its menu, and the body of a statistics chart's options popup.

#include "quillhaven/state/tabs/stats_types.hpp"
#include "quillhaven/ui/inspector/report_texts/neighbours.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <span>
#include <string_view>
#include <vector>

namespace quillhaven::ui::inspector::report_texts {

// The line as a clickable label in its colour; true when clicked this frame.
bool timeline_event_line(std::string_view text, Rgba color);

// What the speed choices reach of the playback: the speed shared with the playback thread (changed only
// under its mutex) and the command channel's set-speed sender.
struct PlaybackSpeedPorts {
  std::mutex& state_lock;
  float& current_speed;
  std::function<void(float)> send_set_speed;
};
// Six selectable choices, 1x to 60x; a click sends the factor and stores it as the current speed.
void playback_speed_buttons(PlaybackSpeedPorts& ports);

// A group's leaf ids turned into its replays, in id order; ids the map does not hold are left out.
std::vector<ListedReplay> group_replays(std::span<const state::ui_memory::GuiId> leaf_ids,
                                        const std::map<state::ui_memory::GuiId, ListedReplay>& leaf_replays);

// The statistics tab's chart configurations with their lock and change counter.
struct ChartOptionsState {
  std::atomic<std::uint64_t>& change_counter;
  std::shared_mutex& lock;
  std::map<std::uint64_t, state::tabs::stats::SessionStatsChartConfig>& configs;
};
inline constexpr float CHART_OPTIONS_MAX_HEIGHT = 400;
// Counts a change, then under the write lock finds (or creates with the defaults) the chart's
// configuration and lets `chart_options` edit it inside a scroll area at most 400 points high.
void chart_options_body(std::uint64_t chart_id, ChartOptionsState state,
                        const std::function<void(state::tabs::stats::SessionStatsChartConfig&)>& chart_options);

}  // namespace quillhaven::ui::inspector::report_texts
