/*
 * Applies the host's own commands and actions to the session: most change the shared SessionState
 * under its lock and send the matching message to the members. The two entry points at the end
 * pass a variant to a visitor, HostCommand or HostAction, whose overload for the held type does
 * the work. Changes to boards, annotations and cap points are stored before they are broadcast,
 * and the revision counters beside them go up under the same lock. Data that would pass a limit is
 * cut down or refused before members see it. The state lock and the registry lock are taken one
 * after the other, never nested, and broadcasting takes the registry lock itself.
 */
#include "log.hpp"
#include "qh_collab_client/peer/fanout.hpp"
#include "qh_collab_client/peer/session_state.hpp"
#include "tasks.hpp"

#include <algorithm>

namespace qh_collab_client {

namespace {

// The session hands out peer ids from 1 upwards, so 0 never meets a member's id.
constexpr std::uint64_t HOST_ID = 0;

// The board, created when missing while the session has a place for it; the caller holds the state lock.
SharedBoard* board_or_new(SessionState& state, std::uint64_t board_id) {
  // Looked up before the limit is checked, so that a board already shared can still be updated
  // when all places are taken. Null therefore means one thing only: the board is new and there is
  // no place for it.
  if (auto board = state.boards.find(board_id); board != state.boards.end()) return &board->second;
  if (state.boards.size() >= MAX_BOARDS) return nullptr;
  return &state.boards[board_id];
}

// Every joiner keeps at most MAX_BOARDS boards, so the host's own board past them would be dropped by all:
// it stays unshared, and the host is told once per board.
void refuse_board(HostContext& host, std::uint64_t board_id) {
  // insert reports false for a board already in the set, which keeps repeated syncs of the same
  // board from repeating the warning and the event.
  if (!host.unshared_boards.insert(board_id).second) return;
  peer_log().warn("Board {} is not shared: the session already shares {} boards", board_id, MAX_BOARDS);
  host.events.send(event::BoardNotShared{board_id, MAX_BOARDS});
}

// Holds only a reference to the host context, so it must not outlive it. The overloads take their
// command by non-const reference and may move its contents out, which leaves the command spent.
class HostCommand {
 public:
  explicit HostCommand(HostContext& host) : h_(host) {}

  // Only raises a flag. The command pass takes no further commands once it is set, still applies
  // the actions already queued, and then the session loop returns.
  void operator()(command::Leave&) { h_.stop = true; }

  void operator()(command::SetPermissions& c) {
    broadcast(proto::Permissions{.annotations_locked = c.annotations_locked, .settings_locked = c.settings_locked});
    {
      // The locks are kept in two places that must agree: a link reads the registry's copy when it
      // admits a member and when it resyncs one, while the session state holds its own. The block
      // ends before the state lock is taken, so the two are never held together.
      std::lock_guard lock(h_.peers.lock);
      h_.peers.annotations_locked = c.annotations_locked;
      h_.peers.settings_locked = c.settings_locked;
    }
    std::lock_guard lock(h_.state.lock);
    h_.state.annotations_locked = c.annotations_locked;
    h_.state.settings_locked = c.settings_locked;
  }

  void operator()(command::ResetClientOverrides&) { broadcast(proto::RenderOptions{.options = h_.render_options}); }

  void operator()(command::SyncAnnotations& c) {
    // What members and newcomers get must be a set they accept: lists in step and within the limits.
    if (const std::size_t dropped = c.annotations.fit(); dropped > 0) {
      peer_log().warn("Annotation sync leaves out {} annotation(s) past the set's limits", dropped);
    }
    {
      std::lock_guard lock(h_.state.lock);
      if (c.board_id) {
        SharedBoard* board = board_or_new(h_.state, *c.board_id);
        // Leaving here also skips the broadcast, so members never hear of a board that the host's
        // state has no place for.
        if (board == nullptr) return refuse_board(h_, *c.board_id);
        // Copied, not moved: the same lists are moved into the message below.
        board->annotations = c.annotations;
        ++board->annotations_revision;
        ++h_.state.boards_revision;
      } else {
        h_.state.replay_annotations = c.annotations;
        ++h_.state.replay_annotations_revision;
      }
    }
    // Sent after the state has changed. A link registers its member before it reads the state for
    // the catch-up, so a newcomer too late for this broadcast finds the new set in the state.
    broadcast(proto::AnnotationSync{.board_id = c.board_id,
                                    .annotations = std::move(c.annotations.annotations),
                                    .owners = std::move(c.annotations.owners),
                                    .ids = std::move(c.annotations.ids)});
  }

  void operator()(command::PromoteToCoHost& c) {
    broadcast(proto::PromoteToCoHost{.user_id = c.user_id});
    {
      // The role is held in the registry entry, which a resync reads, and in the state's user
      // list. A member that has left meanwhile is simply not found in either.
      std::lock_guard lock(h_.peers.lock);
      if (auto it = h_.peers.peers.find(c.user_id); it != h_.peers.peers.end()) it->second.role = PeerRole::CoHost;
    }
    {
      std::lock_guard lock(h_.state.lock);
      auto user = std::ranges::find_if(h_.state.users, [&](const SessionUser& u) { return u.user_id == c.user_id; });
      if (user != h_.state.users.end()) user->role = PeerRole::CoHost;
    }
    h_.events.send(event::CoHostPromoted{c.user_id});
  }

  void operator()(command::TakeFrameSource&) {
    broadcast(proto::FrameSourceChanged{.user_id = HOST_ID});
    {
      // The registry's copy is what a newcomer is told in its SessionInfo.
      std::lock_guard lock(h_.peers.lock);
      h_.peers.frame_source = HOST_ID;
    }
    {
      std::lock_guard lock(h_.state.lock);
      h_.state.frame_source = HOST_ID;
    }
    h_.events.send(event::FrameSourceChanged{HOST_ID});
  }

  // Joiners keep the newest MAX_OPEN_REPLAYS replays announced, an announcement making one the newest; the
  // list here keeps the same order, so that a newcomer's catch-up ends where every member stands.
  void operator()(command::OpenReplay& c) {
    {
      std::lock_guard lock(h_.state.lock);
      std::erase_if(h_.state.open_replays, [&](const ReplayInfo& r) { return r.replay_id == c.replay.replay_id; });
      h_.state.open_replays.push_back(c.replay);
    }
    announce(c.replay);
  }

  void operator()(command::CloseReplay& c) {
    std::optional<ReplayInfo> back_in_view;
    {
      std::lock_guard lock(h_.state.lock);
      auto& open = h_.state.open_replays;
      const auto closed = std::ranges::find_if(open, [&](const ReplayInfo& r) { return r.replay_id == c.replay_id; });
      // Worked out before the erase, which shifts positions. If MAX_OPEN_REPLAYS were 3 and the
      // list A B C D, joiners would hold B C D: C is 2 from the end and in view, A is 4 from the
      // end and not.
      const bool in_view = closed != open.end() && open.end() - closed <= static_cast<std::ptrdiff_t>(MAX_OPEN_REPLAYS);
      std::erase_if(open, [&](const ReplayInfo& r) { return r.replay_id == c.replay_id; });
      // The replay that joiners let go for the closed one comes back among their newest: announced again.
      if (in_view && open.size() >= MAX_OPEN_REPLAYS) {
        // Continuing that example, closing C leaves A B D, and the third from the end is A. It
        // moves to the back, giving B D A, the same order joiners reach by dropping C and then
        // receiving A as the newest.
        const auto returning = open.end() - static_cast<std::ptrdiff_t>(MAX_OPEN_REPLAYS);
        back_in_view = *returning;
        open.erase(returning);
        open.push_back(*back_in_view);
      }
      h_.state.replay_annotations.reset();
      ++h_.state.replay_annotations_revision;
    }
    broadcast(proto::ReplayClosed{.replay_id = c.replay_id});
    // Must follow the ReplayClosed message, so that joiners have a free place when the replay
    // returns.
    if (back_in_view) announce(*back_in_view);
  }

  void announce(const ReplayInfo& r) { broadcast(replay_opened(r)); }

  void operator()(command::SyncCapPoints& c) {
    if (c.cap_points.size() > proto::MAX_CAP_POINTS) {
      peer_log().warn("Cap point sync leaves out {} cap point(s) past {}", c.cap_points.size() - proto::MAX_CAP_POINTS,
                      proto::MAX_CAP_POINTS);
      // Keeps the first points and drops the tail: with a limit of 3, five points would log 2 left
      // out and keep the first three.
      c.cap_points.resize(proto::MAX_CAP_POINTS);
    }
    {
      std::lock_guard lock(h_.state.lock);
      SharedBoard* board = board_or_new(h_.state, c.board_id);
      if (board == nullptr) return refuse_board(h_, c.board_id);
      board->cap_points = c.cap_points;
      ++board->cap_points_revision;
      ++h_.state.boards_revision;
    }
    broadcast(proto::CapPointSync{.board_id = c.board_id, .cap_points = std::move(c.cap_points)});
  }

  void operator()(command::OpenWindowForEveryone& c) {
    broadcast(proto::OpenWindowForEveryone{.window_id = c.window_id});
    std::lock_guard lock(h_.state.lock);
    h_.state.windows_to_open.insert(c.window_id);
  }

 private:
  template <class M>
  void broadcast(M message) {
    // A message that cannot be encoded is logged and reaches nobody, while a state change already
    // made stays. Call this with the registry lock released.
    broadcast_to_peers(h_.peers, CollabMessage{std::move(message)});
  }
  HostContext& h_;
};

class HostAction {
 public:
  explicit HostAction(HostContext& host) : h_(host) {}

  void operator()(action::CursorMoved& a) {
    {
      std::lock_guard lock(h_.state.lock);
      auto cursor = std::ranges::find_if(h_.state.cursors, [](const PeerCursor& c) { return c.user_id == HOST_ID; });
      if (cursor != h_.state.cursors.end()) {
        cursor->pos = a.pos;
        cursor->last_update = h_.clock.now();
      }
    }
    broadcast(proto::CursorPosition{.user_id = HOST_ID, .pos = a.pos});
  }

  // The operation is visited by this same object, so the annotation_op overloads below serve as
  // its second step.
  void operator()(action::Annotation& a) { std::visit(*this, a.op); }

  void operator()(annotation_op::Set& op) {
    {
      std::lock_guard lock(h_.state.lock);
      AnnotationSet* target = nullptr;
      if (op.board_id) {
        auto board = h_.state.boards.find(*op.board_id);
        // An annotation for a board that is not shared is neither stored nor sent.
        if (board == h_.state.boards.end()) return;
        target = &board->second.annotations;
      } else {
        if (!h_.state.replay_annotations) h_.state.replay_annotations.emplace();
        target = &*h_.state.replay_annotations;
      }
      // Returns before the revision goes up and before the broadcast, so a refused annotation
      // leaves the members' sets as they are.
      if (auto refused = target->set(op.id, op.annotation, op.owner)) {
        peer_log().warn("Refusing the annotation: {}", *refused);
        return;
      }
      mark_annotations(op.board_id);
    }
    broadcast(proto::SetAnnotation{
        .board_id = op.board_id, .id = op.id, .annotation = std::move(op.annotation), .owner = op.owner});
  }

  void operator()(annotation_op::Remove& op) {
    {
      std::lock_guard lock(h_.state.lock);
      AnnotationSet* target = nullptr;
      if (op.board_id) {
        auto board = h_.state.boards.find(*op.board_id);
        if (board == h_.state.boards.end()) return;
        target = &board->second.annotations;
      } else {
        if (!h_.state.replay_annotations) return;
        target = &*h_.state.replay_annotations;
      }
      target->remove(op.id);
      mark_annotations(op.board_id);
    }
    broadcast(proto::RemoveAnnotation{.board_id = op.board_id, .id = op.id});
  }

  void operator()(annotation_op::Clear& op) {
    {
      std::lock_guard lock(h_.state.lock);
      if (op.board_id) {
        if (auto board = h_.state.boards.find(*op.board_id); board != h_.state.boards.end()) {
          board->second.annotations.clear();
          ++board->second.annotations_revision;
        }
        ++h_.state.boards_revision;
      } else if (h_.state.replay_annotations) {
        h_.state.replay_annotations->clear();
        ++h_.state.replay_annotations_revision;
      }
    }
    broadcast(proto::ClearAnnotations{.board_id = op.board_id});
  }

  void operator()(action::ToggleDisplayOption& a) {
    // The cast carries the number across, so both enums must give the same option the same value.
    broadcast(proto::ToggleDisplayOption{.option = static_cast<proto::DisplayOption>(a.option), .value = a.value});
  }
  void operator()(action::ShipRangeOverrides& a) {
    broadcast(proto::ShipRangeOverrides{.entries = std::move(a.entries)});
  }
  void operator()(action::ShipTrailOverrides& a) {
    broadcast(proto::ShipTrailOverrides{.hidden = std::move(a.hidden)});
  }

  void operator()(action::Ping& a) {
    Color3 color{};
    {
      std::lock_guard lock(h_.peers.lock);
      // Copied out in a block of its own, because the broadcast below takes this lock again.
      color = h_.peers.color;
    }
    broadcast(proto::Ping{.user_id = HOST_ID, .pos = a.pos, .color = color});
  }

  void operator()(action::CapPoint& a) {
    // Cap point operations carry no board id, so it is left here for the overload that the visit
    // calls next.
    board_id_ = a.board_id;
    std::visit(*this, a.op);
  }

  void operator()(cap_point_op::Set& op) {
    peer_log().debug("Host peer task: SetCapPoint board={} id={} radius={}", board_id_, op.cap_point.id,
                     op.cap_point.radius);
    {
      std::lock_guard lock(h_.state.lock);
      if (auto board = h_.state.boards.find(board_id_); board != h_.state.boards.end()) {
        if (auto refused = board->second.set_cap_point(op.cap_point)) {
          peer_log().warn("Refusing the cap point: {}", *refused);
          return;
        }
        ++board->second.cap_points_revision;
        ++h_.state.boards_revision;
      }
    }
    broadcast(proto::SetCapPoint{.board_id = board_id_, .cap_point = std::move(op.cap_point)});
  }

  void operator()(cap_point_op::Remove& op) {
    peer_log().debug("Host peer task: RemoveCapPoint board={} id={}", board_id_, op.id);
    {
      std::lock_guard lock(h_.state.lock);
      if (auto board = h_.state.boards.find(board_id_); board != h_.state.boards.end()) {
        std::erase_if(board->second.cap_points, [&](const CapPoint& p) { return p.id == op.id; });
        ++board->second.cap_points_revision;
        ++h_.state.boards_revision;
      }
    }
    broadcast(proto::RemoveCapPoint{.board_id = board_id_, .id = op.id});
  }

  void operator()(action::TacticsMapOpened& a) {
    std::uint64_t me = 0;
    {
      std::lock_guard lock(h_.state.lock);
      // Opening a board that is already shared overwrites only the fields below; its annotations
      // and cap points stay.
      SharedBoard* board = board_or_new(h_.state, a.board_id);
      if (board == nullptr) return refuse_board(h_, a.board_id);
      board->map_name = a.map_name;
      board->display_name = a.display_name;
      board->map_image_png = a.map_image_png;
      board->map_id = a.map_id;
      board->space_size = a.space_size;
      // An owner id of 0 stands for the host itself, while an id such as 7 is kept as given.
      board->owner_id = a.owner_id != 0 ? a.owner_id : h_.state.my_user_id;
      ++h_.state.boards_revision;
      me = h_.state.my_user_id;
    }
    // Comes last because it moves the action's contents away; the id was copied out while the lock
    // was held.
    broadcast(opened_board_message(std::move(a), me));
  }

  void operator()(action::TacticsMapClosed& a) {
    {
      std::lock_guard lock(h_.state.lock);
      h_.state.boards.erase(a.board_id);
      ++h_.state.boards_revision;
    }
    // Forgets that the host was told, so a board opened again under this id without a place is
    // reported anew.
    h_.unshared_boards.erase(a.board_id);
    broadcast(proto::TacticsMapClosed{.board_id = a.board_id});
  }

  void operator()(action::SelfSilhouette& a) {
    broadcast(proto::SelfSilhouette{.data = std::move(a.data), .width = a.width, .height = a.height});
  }

 private:
  // The caller holds the state lock and has already found the board: at() throws for an unknown
  // id. A board change raises both the board's own counter and the one for all boards.
  void mark_annotations(const std::optional<std::uint64_t>& board_id) {
    if (board_id) {
      ++h_.state.boards.at(*board_id).annotations_revision;
      ++h_.state.boards_revision;
    } else {
      ++h_.state.replay_annotations_revision;
    }
  }
  template <class M>
  void broadcast(M message) {
    broadcast_to_peers(h_.peers, CollabMessage{std::move(message)});
  }
  HostContext& h_;
  std::uint64_t board_id_ = 0;
};

}  // namespace

void apply_host_command(HostContext& host, SessionCommand command) { std::visit(HostCommand(host), command); }

void apply_host_action(HostContext& host, SessionAction action) {
  // A new visitor for each action, so a board id left by one cap point action cannot reach the
  // next.
  HostAction apply(host);
  std::visit(apply, action);
}

}  // namespace qh_collab_client
