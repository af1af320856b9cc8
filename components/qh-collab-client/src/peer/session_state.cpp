#include "qh_collab_client/peer/session_state.hpp"

#include <algorithm>

namespace qh_collab_client {

void AnnotationSet::set(std::uint64_t id, Annotation annotation, std::uint64_t owner) {
  auto it = std::ranges::find(ids, id);
  if (it != ids.end()) {
    const auto i = static_cast<std::size_t>(it - ids.begin());
    annotations[i] = std::move(annotation);
    owners[i] = owner;
    return;
  }
  annotations.push_back(std::move(annotation));
  owners.push_back(owner);
  ids.push_back(id);
}

bool AnnotationSet::remove(std::uint64_t id) {
  auto it = std::ranges::find(ids, id);
  if (it == ids.end()) return false;
  const auto i = it - ids.begin();
  annotations.erase(annotations.begin() + i);
  owners.erase(owners.begin() + i);
  ids.erase(it);
  return true;
}

void SharedBoard::set_cap_point(const CapPoint& point) {
  auto it = std::ranges::find_if(cap_points, [&](const CapPoint& p) { return p.id == point.id; });
  if (it != cap_points.end()) {
    *it = point;
  } else {
    cap_points.push_back(point);
  }
}

void SessionState::reset() {
  status = {};
  token.reset();
  users.clear();
  cursors.clear();
  open_replays.clear();
  display_options_revision = 0;
  replay_annotations_revision = 0;
  display_options.reset();
  replay_annotations.reset();
  range_overrides_revision = 0;
  range_overrides.reset();
  trail_overrides_revision = 0;
  trail_overrides.reset();
  pings.clear();
  boards.clear();
  boards_revision = 0;
  windows_to_open.clear();
  frame_sinks.clear();
  pending_frames.clear();
  annotations_locked = false;
  settings_locked = false;
}

void SessionState::register_frame_sink(std::uint64_t window_id, FrameSink sink) {
  bool had_parked = false;
  if (auto parked = pending_frames.find(window_id); parked != pending_frames.end()) {
    had_parked = true;
    FrameItem frame = std::move(parked->second);
    pending_frames.erase(parked);
    // A full or closed window channel drops the frame; the next one replaces it.
    if (sink.sender) sink.sender->try_send(std::move(frame));
  }
  FrameSink& stored = frame_sinks.insert_or_assign(window_id, std::move(sink)).first->second;
  if (had_parked && stored.repaint) stored.repaint();
}

void SessionState::deliver_frame(std::uint64_t replay_id, FrameItem frame) {
  if (auto sink = frame_sinks.find(replay_id); sink != frame_sinks.end()) {
    if (sink->second.sender) sink->second.sender->try_send(std::move(frame));
    if (sink->second.repaint) sink->second.repaint();
    return;
  }
  pending_frames.insert_or_assign(replay_id, std::move(frame));
}

void SessionState::repaint_window(std::uint64_t window_id) const {
  if (auto sink = frame_sinks.find(window_id); sink != frame_sinks.end() && sink->second.repaint) {
    sink->second.repaint();
  }
}

void SessionState::repaint_replay_windows() const {
  for (const ReplayInfo& replay : open_replays) repaint_window(replay.replay_id);
}

void SessionState::prune_pings(TimePoint now) {
  std::erase_if(pings,
                [&](const PingMark& ping) { return now > ping.created_at && now - ping.created_at > PING_LIFETIME; });
}

void SessionState::set_error(std::string text) {
  std::lock_guard guard(lock);
  status = SessionStatus::failed(std::move(text));
}

}  // namespace qh_collab_client
