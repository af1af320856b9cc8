#include "quillhaven/replay/view/timeline_panel.hpp"

#include "quillhaven/replay/view/map_view.hpp"
#include "quillhaven/state/ui_memory/ui_memory.hpp"

#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace quillhaven::replay::view {

namespace {

using window::RendererSharedState;

using Events = std::vector<timeline_view::TimelineEvent>;

// The events of one window as the panel last copied them. Rows are told apart by their events' addresses,
// so a copy lives as long as the window's timeline does not change.
struct EventsCopy {
  std::weak_ptr<const Events> source;
  std::optional<Events> events;
};
using EventsCopies = std::map<const window::ReplayRendererWindow*, EventsCopy>;

// The panel draws from a copy taken under the shared lock, so drawing never keeps the playback waiting.
class SharedTimelineState final : public timeline_view::RendererTimelineState {
 public:
  SharedTimelineState(window::SharedState shared, EventsCopy& copy) : shared_(std::move(shared)), copy_(copy) {
    const auto [source, team] = shared_->with(
        [](const RendererSharedState& state) { return std::pair(state.timeline_events, state.self_team); });
    self_team_ = team;
    if (source != copy_.source.lock() || source == nullptr) {
      copy_.source = source;
      copy_.events.reset();
      if (source) copy_.events = *source;
    }
  }
  std::unique_lock<std::mutex> lock() override { return std::unique_lock(mutex_); }
  const std::optional<Events>& timeline_events() const override { return copy_.events; }
  // None until the playback's timeline pass: rows keep the neutral colour.
  std::optional<std::uint64_t> self_team() const override { return self_team_; }
  void set_armor_sync_flag() override {
    shared_->with([](RendererSharedState& state) {
      if (state.armor_sync_flag) state.armor_sync_flag->store(true);
    });
  }

 private:
  window::SharedState shared_;
  EventsCopy& copy_;
  std::optional<std::uint64_t> self_team_;
  std::mutex mutex_;
};

}  // namespace

std::function<void(MapFrame& frame)> event_timeline_panel(
    state::ui_memory::UiMemory& memory, std::function<void(const timeline_view::TimelineFilter&)> export_control) {
  auto copies = std::make_shared<EventsCopies>();
  return [&memory, export_control = std::move(export_control), copies](MapFrame& frame) {
    // Copies of closed windows go with their timelines.
    std::erase_if(*copies, [](const auto& entry) { return entry.second.source.expired(); });
    SharedTimelineState state(frame.window.shared, (*copies)[&frame.window]);
    timeline_view::RendererTimelinePorts ports;
    ports.seek = [&frame](float clock) {
      window::send_command(frame.window.command_tx, window::PlaybackCommand::seek(clock));
    };
    ports.export_control = export_control;
    timeline_view::renderer_timeline_panel(memory, state, frame.inputs.timeline_origin, ports);
  };
}

}  // namespace quillhaven::replay::view
