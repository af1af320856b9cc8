#pragma once
// The battle timeline in the replay inspector: the "Match Timeline" window of a replay (its extraction
// job, body, filter bar and exports) and the event panel of a renderer window, whose rows seek the playback.

#include "krev_replay_insights/timeline/timeline.hpp"
#include "quillhaven/replay/timeline_view/file_port.hpp"
#include "quillhaven/state/ui_memory/ui_memory.hpp"
#include "quillhaven/task/replay_parser/replay.hpp"
#include "quillhaven/task/timeline/timeline_extraction.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dovuzeruro::game_params {
class GameDataLookup;
}

namespace quillhaven::replay::timeline_view {

using krev_replay_insights::timeline::Timeline;
using krev_replay_insights::timeline::TimelineEvent;
using TimelineFilter = state::ui_memory::TimelineFilter;

// Whether `event` shows under `filter`: its kind is ticked and, with a search text, the text occurs in one
// of its names ignoring case.
bool filter_matches(const TimelineFilter& filter, const TimelineEvent& event);
// The same filter as the timeline extraction's own.
krev_replay_insights::timeline::TimelineFilter insights_filter(const TimelineFilter& filter);
std::vector<const TimelineEvent*> visible_events(const std::vector<TimelineEvent>& events,
                                                 const TimelineFilter& filter);

// "mm:ss" of a time in seconds, whole seconds saturated to 0..2^32-1 (negative and NaN give 00:00).
std::string event_time_text(float seconds);
// The describe lines of `events`: joined by "\n" for the clipboard, each ended by "\n" for a file.
std::string timeline_copy_text(const std::vector<const TimelineEvent*>& events);
std::string timeline_file_text(const std::vector<const TimelineEvent*>& events);
// "<map display name> - Match Timeline.txt"; the display name is the game text of "IDS_<MAP>" or the map
// name itself. Reduced to one file-name component by the save request.
std::string timeline_file_name(std::string_view map_name, const dovuzeruro::game_params::GameDataLookup* lookup);

// A spinner the height of an interactive row, then `text`.
void busy_row(std::string_view text);
// The "Filter" menu's content: All, None, then a check box per event kind.
void timeline_filter_menu(std::array<bool, TimelineFilter::EVENT_KINDS>& kinds);
// The "Filter" menu button and the search field, in one row.
void timeline_filter_bar(TimelineFilter& filter);
// One event row: its time, headline and detail, coloured by the event's team against `self_team`.
// True when clicked.
bool timeline_event_row(std::string_view time_text, const TimelineEvent& event, std::optional<std::uint64_t> self_team);

struct TimelineBodyInputs {
  const task::timeline::TimelineState& state;
  std::string_view map_name;  // the replay's mapName
  const dovuzeruro::game_params::GameDataLookup* lookup = nullptr;  // for the map's display name
  Toasts& toasts;
  const AskFile& ask_file;
};

// The window body for one frame: busy row, failure with Retry (sets `retry`), or the filtered list.
void timeline_window_body(const TimelineBodyInputs& inputs, bool& retry, TimelineFilter& filter);

// The "Match Timeline" window of `replay`, drawn while the GUI memory flag "show_timeline" is set: starts
// the extraction the first time it is open for the replay, keeps the filter under "timeline_window_filter",
// and stores the window's open state back. Never waits for a replay that a parse holds.
void timeline_window(state::ui_memory::UiMemory& memory, const task::replay_parser::SharedReplay& replay,
                     Toasts& toasts, const AskFile& ask_file);

// What the renderer panel reads of a renderer window's shared state. `lock` guards the other members.
class RendererTimelineState {
 public:
  virtual ~RendererTimelineState() = default;
  virtual std::unique_lock<std::mutex> lock() = 0;
  // None until the playback thread has built the timeline; called with the lock held.
  virtual const std::optional<std::vector<TimelineEvent>>& timeline_events() const = 0;
  virtual std::optional<std::uint64_t> self_team() const = 0;
  virtual void set_armor_sync_flag() = 0;
};

struct RendererTimelinePorts {
  // Sends PlaybackCommand::Seek with the clock.
  std::function<void(float clock)> seek;
  // The timeline's export control beside the heading (owned by the display settings); may be empty.
  std::function<void(const TimelineFilter&)> export_control;
};

// The panel's bold "Event Timeline" title and, in a child area beside it, the timeline's export control for
// the current filter (nothing when the control is empty).
void event_timeline_heading(const TimelineFilter& filter,
                            const std::function<void(const TimelineFilter&)>& export_control);

// The renderer's "Event Timeline" panel, 340 points wide; the filter is kept under
// "renderer_timeline_filter" for every renderer window. A clicked row seeks to the battle start plus its
// time after setting the armor sync flag.
void renderer_timeline_panel(state::ui_memory::UiMemory& memory, RendererTimelineState& state, float battle_start,
                             const RendererTimelinePorts& ports);

// The renderer's rows; sets `seek` to the battle start plus the clicked event's time.
void renderer_event_list(const std::vector<TimelineEvent>& events, const TimelineFilter& filter,
                         std::optional<std::uint64_t> self_team, float battle_start, std::optional<float>& seek);

}  // namespace quillhaven::replay::timeline_view
