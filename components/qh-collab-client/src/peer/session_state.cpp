/*
 * Holds a session's replays, boards, annotations and window frames within fixed limits, and turns
 * that state into the messages that bring a member up to date. SetUsage does the counting behind
 * the limits: AnnotationSet asks it before a change, and again when a copy is cut to size for
 * sending. Frames go to a window's sink, or wait in pending_frames until register_frame_sink
 * claims them. A newcomer gets the state through catch_up_messages. For a member that missed
 * messages, MissedSets records which things changed, take hands that record over, and
 * resync_messages answers it from the present state rather than by replaying the lost messages.
 */
#include "qh_collab_client/peer/session_state.hpp"

#include "log.hpp"

#include <algorithm>
#include <type_traits>
#include <utility>

namespace qh_collab_client {

// Strokes and arrows carry a point list; any other kind counts as 0 points, so it weighs on the
// set's count and bytes but not on its point limit.
std::uint64_t annotation_points(const Annotation& annotation) {
  if (const auto* stroke = std::get_if<proto::annotation::FreehandStroke>(&annotation)) return stroke->points.size();
  if (const auto* arrow = std::get_if<proto::annotation::Arrow>(&annotation)) return arrow->points.size();
  return 0;
}

// An estimate of one annotation's share of a set: a fixed entry, 8 bytes per point, and a ship's
// strings. A stroke of 100 points counts 128 + 8 * 100 = 928 bytes; a ship without a config and
// with a 10-character species counts 138.
std::uint64_t annotation_bytes(const Annotation& annotation) {
  // The 88-byte image with owner and id, and room for the padding before each out-of-line block.
  constexpr std::uint64_t ENTRY = 128;
  constexpr std::uint64_t POINT = 8;
  std::uint64_t bytes = ENTRY + POINT * annotation_points(annotation);
  if (const auto* ship = std::get_if<proto::annotation::Ship>(&annotation)) {
    bytes += ship->species.size();
    if (ship->config) bytes += ship->config->ship_name.size() + ship->config->hull_name.size();
  }
  return bytes;
}

// Only adds up and refuses nothing: callers ask passed_limit afterwards, so the totals may stand
// past a limit for a moment.
void SetUsage::add(const Annotation& annotation) {
  ++count;
  points += annotation_points(annotation);
  bytes += annotation_bytes(annotation);
}

// Names the first limit passed, in the order count, points, bytes; nullopt means the set fits. A
// total equal to its limit still fits.
std::optional<std::string> SetUsage::passed_limit() const {
  if (count > proto::MAX_ANNOTATIONS) {
    return fmt::format("the set would hold {} annotations (max {})", count, proto::MAX_ANNOTATIONS);
  }
  if (points > proto::MAX_SET_POINTS) {
    return fmt::format("the set's strokes would hold {} points (max {})", points, proto::MAX_SET_POINTS);
  }
  if (bytes > MAX_SET_BYTES) return fmt::format("the set would take {} bytes (max {})", bytes, MAX_SET_BYTES);
  return std::nullopt;
}

// Counted afresh from the annotations on each call, so no running total has to be kept in step
// with set, remove and fit.
SetUsage AnnotationSet::usage() const {
  SetUsage usage;
  for (const Annotation& annotation : annotations) usage.add(annotation);
  return usage;
}

// Adds an annotation or replaces the one with the same id. Returns the reason when the result
// would pass a limit, and then the set is unchanged; nullopt means it was stored. A replacement
// keeps its position, and its owner becomes the new one.
std::optional<std::string> AnnotationSet::set(std::uint64_t id, Annotation annotation, std::uint64_t owner) {
  auto it = std::ranges::find(ids, id);
  const bool replaces = it != ids.end() && static_cast<std::size_t>(it - ids.begin()) < annotations.size();
  // The usage is worked out as it would be after the change, leaving out the entry about to be
  // replaced. A set that is already at its maximum count therefore still accepts an edit of one of
  // its annotations, while a new id is refused.
  SetUsage after;
  for (std::size_t i = 0; i < annotations.size(); ++i) {
    if (!replaces || i != static_cast<std::size_t>(it - ids.begin())) after.add(annotations[i]);
  }
  after.add(annotation);
  if (auto passed = after.passed_limit()) return passed;
  if (replaces) {
    const auto i = static_cast<std::size_t>(it - ids.begin());
    annotations[i] = std::move(annotation);
    if (i < owners.size()) owners[i] = owner;
    return std::nullopt;
  }
  // The three vectors are parallel: index i in each describes the same annotation, so they must
  // grow together.
  annotations.push_back(std::move(annotation));
  owners.push_back(owner);
  ids.push_back(id);
  return std::nullopt;
}

// Returns false for an unknown id. The index found in ids is applied to all three vectors, which
// keeps the later entries aligned; the size checks cover a set whose vectors differ in length.
bool AnnotationSet::remove(std::uint64_t id) {
  auto it = std::ranges::find(ids, id);
  if (it == ids.end()) return false;
  const auto i = it - ids.begin();
  if (static_cast<std::size_t>(i) < annotations.size()) annotations.erase(annotations.begin() + i);
  if (static_cast<std::size_t>(i) < owners.size()) owners.erase(owners.begin() + i);
  ids.erase(it);
  return true;
}

// Cuts the set to the longest leading run that has all three parts and stays within the limits,
// and returns how many annotations went. With 5 annotations, 5 owners and 4 ids, all within the
// limits, 4 stay and 1 is returned. Everything after the first entry that passes a limit goes too,
// even if a later, smaller one would have fitted.
std::size_t AnnotationSet::fit() {
  const std::size_t before = annotations.size();
  std::size_t kept = std::min({annotations.size(), owners.size(), ids.size()});
  SetUsage usage;
  for (std::size_t i = 0; i < kept; ++i) {
    usage.add(annotations[i]);
    if (usage.passed_limit()) {
      kept = i;
      break;
    }
  }
  annotations.resize(kept);
  owners.resize(kept);
  ids.resize(kept);
  return before - kept;
}

// A point whose id is already on the board is overwritten even when the board is full; the limit
// refuses new ids only. The returned text is the refusal, nullopt means stored.
std::optional<std::string> SharedBoard::set_cap_point(const CapPoint& point) {
  auto it = std::ranges::find_if(cap_points, [&](const CapPoint& p) { return p.id == point.id; });
  if (it != cap_points.end()) {
    *it = point;
  } else if (cap_points.size() >= proto::MAX_CAP_POINTS) {
    return fmt::format("the board already holds {} cap points (max {})", cap_points.size(), proto::MAX_CAP_POINTS);
  } else {
    cap_points.push_back(point);
  }
  return std::nullopt;
}

// Drops everything tied to one session, including the sinks, so a window has to register again
// before frames reach it directly. The session-wide repaint callback is not touched. Takes no lock
// itself.
void SessionState::reset() {
  status = {};
  token.reset();
  reachability.reset();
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

// Connects a window to its frames. A frame that arrived before the window did is handed over
// first, so the window has something to draw without waiting for the next one. An earlier sink for
// the same id is replaced.
void SessionState::register_frame_sink(std::uint64_t window_id, FrameSink sink) {
  bool had_parked = false;
  if (auto parked = pending_frames.find(window_id); parked != pending_frames.end()) {
    had_parked = true;
    FrameItem frame = std::move(parked->second);
    pending_frames.erase(parked);
    // A full or closed window channel drops the frame; the next one replaces it.
    if (sink.sender) sink.sender->try_send(std::move(frame));
  }
  // `sink` is moved from here, so the repaint goes through the stored copy. It comes after the
  // frame was offered and the sink stored, so a woken window finds both in place.
  FrameSink& stored = frame_sinks.insert_or_assign(window_id, std::move(sink)).first->second;
  if (had_parked && stored.repaint) stored.repaint();
}

// With a sink, the frame is offered to its channel and the window is woken. Without one it is
// parked, one frame per id, where a newer frame replaces the older.
void SessionState::deliver_frame(std::uint64_t replay_id, FrameItem frame) {
  if (auto sink = frame_sinks.find(replay_id); sink != frame_sinks.end()) {
    if (sink->second.sender) sink->second.sender->try_send(std::move(frame));
    if (sink->second.repaint) sink->second.repaint();
    return;
  }
  const auto announced = [&](std::uint64_t id) {
    // Boards and replays share one id space for frames, so an id counts as announced if either
    // list has it.
    return boards.contains(id) ||
           std::ranges::any_of(open_replays, [&](const ReplayInfo& r) { return r.replay_id == id; });
  };
  // A frame may overtake its replay's announcement on the host's link, so a few frames of unannounced ids wait
  // too; past that one of theirs goes, or frames of ids never announced would fill the joiner.
  if (!announced(replay_id) && !pending_frames.contains(replay_id)) {
    // Reached only when an unannounced id would add a new entry. Parked frames of announced ids
    // are not counted, so they are neither evicted here nor use up the allowance. At
    // MAX_OPEN_REPLAYS waiting, the first in the map's order makes room for the new one.
    std::size_t waiting = 0;
    auto first = pending_frames.end();
    for (auto it = pending_frames.begin(); it != pending_frames.end(); ++it) {
      if (announced(it->first)) continue;
      ++waiting;
      if (first == pending_frames.end()) first = it;
    }
    if (waiting >= MAX_OPEN_REPLAYS) pending_frames.erase(first);
  }
  pending_frames.insert_or_assign(replay_id, std::move(frame));
}

void SessionState::keep_announced_replay(ReplayInfo replay) {
  // Announced again, it is the newest, as it is on the host's list.
  std::erase_if(open_replays, [&](const ReplayInfo& r) { return r.replay_id == replay.replay_id; });
  // Added at the back before trimming from the front, so the list runs from oldest to newest and
  // the oldest is the one that goes. Its parked frame goes with it, unless a board has the same id
  // and may still need that frame.
  open_replays.push_back(std::move(replay));
  while (open_replays.size() > MAX_OPEN_REPLAYS) {
    if (!boards.contains(open_replays.front().replay_id)) pending_frames.erase(open_replays.front().replay_id);
    open_replays.erase(open_replays.begin());
  }
}

// A sink that has no repaint callback also falls back to the session's wake-up.
void SessionState::repaint_window(std::uint64_t window_id) const {
  if (auto sink = frame_sinks.find(window_id); sink != frame_sinks.end() && sink->second.repaint) {
    sink->second.repaint();
  } else if (repaint) {
    // The host's own windows take no frames, so they have no sink: the session's wake-up draws them.
    repaint();
  }
}

void SessionState::repaint_replay_windows() const {
  bool woken = false;
  for (const ReplayInfo& replay : open_replays) {
    repaint_window(replay.replay_id);
    woken = true;
  }
  // A cursor or ping before any replay is listed still shows on the windows that draw them.
  if (!woken && repaint) repaint();
}

void SessionState::prune_pings(TimePoint now) {
  // A ping stamped later than `now` is kept, since its age is not computed at all. One aged
  // exactly PING_LIFETIME also stays until the next moment.
  std::erase_if(pings,
                [&](const PingMark& ping) { return now > ping.created_at && now - ping.created_at > PING_LIFETIME; });
}

// Takes the lock itself, which the other SessionState methods here do not.
void SessionState::set_error(std::string text) {
  std::lock_guard guard(lock);
  status = SessionStatus::failed(std::move(text));
}

namespace {

// A set's copy for a newcomer. Every change keeps a set within its limits, so a cut here is a fault worth a line.
AnnotationSet fitted_copy(const AnnotationSet& set, std::optional<std::uint64_t> board_id) {
  AnnotationSet copy = set;
  if (const std::size_t dropped = copy.fit(); dropped > 0) {
    peer_log().warn("Catch-up leaves out {} annotation(s) of board {} past the set's limits", dropped,
                    board_id ? fmt::format("{}", *board_id) : std::string("replay"));
  }
  return copy;
}

}  // namespace

namespace {

// Adds a message even when the set is empty. catch_up_messages skips empty sets before calling
// this, while resync_messages relies on it to tell a member that a set has been emptied.
void add_annotation_sync(std::vector<CollabMessage>& messages, const AnnotationSet& set,
                         std::optional<std::uint64_t> board_id) {
  AnnotationSet copy = fitted_copy(set, board_id);
  messages.emplace_back(proto::AnnotationSync{.board_id = board_id,
                                              .annotations = std::move(copy.annotations),
                                              .owners = std::move(copy.owners),
                                              .ids = std::move(copy.ids)});
}

// Sends at most the first MAX_CAP_POINTS points; like the annotation sync, it goes out for an
// empty list too.
void add_cap_point_sync(std::vector<CollabMessage>& messages, const SharedBoard& board, std::uint64_t board_id) {
  const std::size_t count = std::min<std::size_t>(board.cap_points.size(), proto::MAX_CAP_POINTS);
  messages.emplace_back(proto::CapPointSync{
      .board_id = board_id,
      .cap_points = std::vector<CapPoint>(board.cap_points.begin(),
                                          board.cap_points.begin() + static_cast<std::ptrdiff_t>(count))});
}

// Describes the board itself only; its cap points and annotations travel in messages of their own,
// which callers add after this one.
proto::TacticsMapOpened opened_board(std::uint64_t board_id, const SharedBoard& board) {
  return proto::TacticsMapOpened{.board_id = board_id,
                                 .owner_id = board.owner_id,
                                 .map_name = board.map_name,
                                 .display_name = board.display_name,
                                 .map_id = board.map_id,
                                 .map_image_png = board.map_image_png,
                                 .space_size = board.space_size};
}

}  // namespace

proto::ReplayOpened replay_opened(const ReplayInfo& replay) {
  return proto::ReplayOpened{.replay_id = replay.replay_id,
                             .replay_name = replay.replay_name,
                             .map_image_png = replay.map_image_png,
                             .game_version = replay.game_version,
                             .map_name = replay.map_name,
                             .display_name = replay.display_name};
}

// Builds the full state for a newcomer. Each board is opened before its contents are sent, and
// empty contents are left out. One replay without annotations and one board with cap points but no
// annotations give 5 messages: permissions, render options, the replay, the board, its cap points.
std::vector<CollabMessage> catch_up_messages(const SessionState& state, bool annotations_locked, bool settings_locked,
                                             const DisplayFlags& render_options) {
  std::vector<CollabMessage> messages;
  messages.emplace_back(
      proto::Permissions{.annotations_locked = annotations_locked, .settings_locked = settings_locked});
  messages.emplace_back(proto::RenderOptions{.options = render_options});
  const auto& replay = state.replay_annotations;
  if (replay && !replay->empty()) add_annotation_sync(messages, *replay, std::nullopt);
  for (const ReplayInfo& r : state.open_replays) {
    messages.emplace_back(replay_opened(r));
  }
  for (const auto& [board_id, board] : state.boards) {
    messages.emplace_back(opened_board(board_id, board));
    if (!board.cap_points.empty()) add_cap_point_sync(messages, board, board_id);
    if (!board.annotations.empty()) add_annotation_sync(messages, board.annotations, board_id);
  }
  return messages;
}

// too_many counts as something missed, because ids turned away at the bound appear in none of the
// sets.
bool Missed::empty() const {
  return !permissions && !frame_source && !replay_annotations && users.empty() && replays.empty() &&
         board_maps.empty() && board_cap_points.empty() && board_annotations.empty() && !too_many;
}

// Records what a lost message was about, not what it said. Ten lost edits of one board's
// annotations leave a single id, and the current set is sent once in their place.
void MissedSets::note(const CollabMessage& message) {
  std::lock_guard guard(lock_);
  Missed& m = missed_;
  bool noted = true;
  const auto id_in = [&](std::set<std::uint64_t>& ids, std::uint64_t id) {
    // An id already recorded costs nothing more, so it passes even when the set is full. A new id
    // past the bound is not stored; too_many is what remains of it.
    if (ids.size() >= MAX_MISSED_IDS && !ids.contains(id)) {
      m.too_many = true;
      return;
    }
    ids.insert(id);
  };
  const auto annotations_of = [&](const std::optional<std::uint64_t>& board_id) {
    if (board_id) {
      id_in(m.board_annotations, *board_id);
    } else {
      m.replay_annotations = true;
    }
  };
  std::visit(
      [&](const auto& v) {
        using M = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<M, proto::Permissions>) {
          m.permissions = true;
        } else if constexpr (std::is_same_v<M, proto::FrameSourceChanged>) {
          m.frame_source = true;
        } else if constexpr (std::is_same_v<M, proto::UserJoined> || std::is_same_v<M, proto::UserLeft> ||
                             std::is_same_v<M, proto::PromoteToCoHost>) {
          id_in(m.users, v.user_id);
        } else if constexpr (std::is_same_v<M, proto::ReplayOpened> || std::is_same_v<M, proto::ReplayClosed>) {
          id_in(m.replays, v.replay_id);
        } else if constexpr (std::is_same_v<M, proto::TacticsMapOpened> ||
                             std::is_same_v<M, proto::TacticsMapClosed>) {
          id_in(m.board_maps, v.board_id);
        } else if constexpr (std::is_same_v<M, proto::SetCapPoint> || std::is_same_v<M, proto::RemoveCapPoint> ||
                             std::is_same_v<M, proto::CapPointSync>) {
          id_in(m.board_cap_points, v.board_id);
        } else if constexpr (std::is_same_v<M, proto::SetAnnotation> || std::is_same_v<M, proto::RemoveAnnotation> ||
                             std::is_same_v<M, proto::ClearAnnotations> ||
                             std::is_same_v<M, proto::AnnotationSync>) {
          annotations_of(v.board_id);
        } else {
          // Kinds not listed above leave no trace, and resync_messages has nothing to send for
          // them.
          noted = false;
        }
      },
      message.value);
  if (noted) any_ = true;
}

// The record and its flag are cleared under the lock that note takes, so a message noted at the
// same time is either in the returned value or starts the next record.
Missed MissedSets::take() {
  std::lock_guard guard(lock_);
  any_ = false;
  return std::exchange(missed_, Missed{});
}

// Sends the present state of each thing recorded as missed, so the result is right however many
// changes were lost. too_many is not read here: the caller has to look at it, since the ids it
// stands for are in no set.
std::vector<CollabMessage> resync_messages(const SessionState& state, const Missed& missed,
                                           const RegistryFacts& facts) {
  std::vector<CollabMessage> messages;
  if (missed.permissions) {
    messages.emplace_back(
        proto::Permissions{.annotations_locked = facts.annotations_locked, .settings_locked = facts.settings_locked});
  }
  if (missed.frame_source) messages.emplace_back(proto::FrameSourceChanged{.user_id = facts.frame_source});
  for (const std::uint64_t id : missed.users) {
    // Someone no longer in the registry is reported as left, anyone else as joined, followed by a
    // promotion for a co-host. The receiving member gets no join or leave about itself, but does
    // get its own promotion.
    auto member = facts.members.find(id);
    if (member == facts.members.end()) {
      if (id != facts.member_id) messages.emplace_back(proto::UserLeft{.user_id = id});
      continue;
    }
    if (id != facts.member_id) {
      messages.emplace_back(proto::UserJoined{.user_id = id, .name = member->second.name, .color = member->second.color});
    }
    if (member->second.role == PeerRole::CoHost) messages.emplace_back(proto::PromoteToCoHost{.user_id = id});
  }
  // A closed replay takes the replay's annotations with it on the member's side, so they follow it.
  bool replay_annotations = missed.replay_annotations;
  const auto& open = state.open_replays;
  for (const std::uint64_t id : missed.replays) {
    if (std::ranges::none_of(open, [&](const ReplayInfo& r) { return r.replay_id == id; })) {
      messages.emplace_back(proto::ReplayClosed{.replay_id = id});
      replay_annotations = true;
    }
  }
  // The member keeps the newest MAX_OPEN_REPLAYS in the order they were announced: from the first of those it
  // missed news of, each goes again in the host's order, which puts them in that order on its side too.
  bool again = false;
  // With A, B, C, D open and news of B missed, B, C and D are sent again. A receiver that moves a
  // repeated replay to the back, as keep_announced_replay does, ends with A, B, C, D. Were the
  // maximum 3 with 5 open, the loop would start at index 2.
  for (std::size_t i = open.size() > MAX_OPEN_REPLAYS ? open.size() - MAX_OPEN_REPLAYS : 0; i < open.size(); ++i) {
    again = again || missed.replays.contains(open[i].replay_id);
    if (!again) continue;
    messages.emplace_back(replay_opened(open[i]));
  }
  if (replay_annotations) {
    // With no set held, an empty one is sent, which also covers the case of a replay that was just
    // reported closed.
    add_annotation_sync(messages, state.replay_annotations.value_or(AnnotationSet{}), std::nullopt);
  }
  // Closed ones first: a member holds no more boards than the host allows.
  for (const std::uint64_t id : missed.board_maps) {
    if (!state.boards.contains(id)) messages.emplace_back(proto::TacticsMapClosed{.board_id = id});
  }
  // A board whose opening or closing was missed is sent whole, with its cap points and annotations
  // even if they are empty.
  for (const std::uint64_t id : missed.board_maps) {
    auto board = state.boards.find(id);
    if (board == state.boards.end()) continue;
    messages.emplace_back(opened_board(board->first, board->second));
    add_cap_point_sync(messages, board->second, id);
    add_annotation_sync(messages, board->second.annotations, id);
  }
  // Boards in board_maps were sent whole above, so this loop and the next pass them over. A board
  // that is no longer held has no contents to send.
  for (const std::uint64_t id : missed.board_cap_points) {
    auto board = state.boards.find(id);
    if (board != state.boards.end() && !missed.board_maps.contains(id)) add_cap_point_sync(messages, board->second, id);
  }
  for (const std::uint64_t id : missed.board_annotations) {
    auto board = state.boards.find(id);
    if (board != state.boards.end() && !missed.board_maps.contains(id)) {
      add_annotation_sync(messages, board->second.annotations, id);
    }
  }
  return messages;
}

}  // namespace qh_collab_client
