/*
 * Applies one incoming session message to the shared session state and hands on the kinds that
 * other peers need. The entry function snapshots the sender's rights and the session flags, drops
 * the message if the sender is no longer registered, and otherwise visits its variant with a
 * short-lived visitor. Handlers check rights against that snapshot, change state under the state
 * lock, and send events or relay after releasing it. An early return skips the relay too, so
 * refused or redundant messages stop here. Host and joining side run the same code, told apart by
 * comparing the local id with the host's.
 */
#include "qh_collab_client/peer/dispatch.hpp"

#include "log.hpp"
#include "qh_collab_client/peer/fanout.hpp"

#include <algorithm>
#include <type_traits>

namespace qh_collab_client {

namespace {

constexpr Color3 UNKNOWN_PEER_COLOR{200, 200, 200};

// The sender's rights and the session's flags, read once when the message arrives.
struct Snapshot {
  // An id found nowhere keeps these defaults, the lowest rights and not registered, and the entry
  // function then drops its message.
  PeerRole sender_role = PeerRole::Peer;
  // The local user or a member still in `peers`: what a link queued before it ended may arrive after.
  bool sender_registered = false;
  std::uint64_t my_user_id = 0;
  std::uint64_t host_user_id = 0;
  std::uint64_t frame_source = 0;
  bool annotations_locked = false;
  bool settings_locked = false;
};

// Copies everything under one hold of the registry lock, so the values agree with each other, and
// lets go before a handler runs. A rights change made while a message is being handled therefore
// counts from the next message on.
Snapshot take_snapshot(std::uint64_t from, PeerRegistry& peers) {
  std::lock_guard lock(peers.lock);
  Snapshot s;
  if (from == peers.my_user_id) {
    // The local user's own role is kept in the registry itself, so the local id is tested first
    // and not looked up among `peers`.
    s.sender_role = peers.role;
    s.sender_registered = true;
  } else if (auto it = peers.peers.find(from); it != peers.peers.end()) {
    s.sender_role = it->second.role;
    s.sender_registered = true;
  }
  s.my_user_id = peers.my_user_id;
  s.host_user_id = peers.host_user_id;
  s.frame_source = peers.frame_source;
  s.annotations_locked = peers.annotations_locked;
  s.settings_locked = peers.settings_locked;
  return s;
}

// Visitor built for a single message. std::visit needs an overload for each alternative, which is
// why kinds that are merely ignored have one here as well. The overloads take non-const references
// because they rewrite sender fields and move from the message. It holds references to the
// registry, state and event sender, so it must not outlive the call that made it.
class Dispatch {
 public:
  Dispatch(std::uint64_t from, PeerRegistry& peers, SessionState& state, const EventSender& events, TimePoint now)
      : from_(from), peers_(peers), state_(state), events_(events), now_(now), s_(take_snapshot(from, peers)) {}

  [[nodiscard]] bool sender_registered() const { return s_.sender_registered; }

  void operator()(proto::Join&) { handshake(); }
  void operator()(proto::SessionInfo&) { handshake(); }
  void operator()(proto::Rejected&) { handshake(); }
  void operator()(proto::PeerAnnounce&) { handshake(); }
  void operator()(proto::MeshHello& m) { peer_log().debug("MeshHello from {} ({})", m.user_id, m.name); }

  void operator()(proto::CursorPosition& m) {
    // Example: host 1, member 7. On the host `from_` is 7, so the cursor is 7's whatever the
    // message says, and the relayed copy names 7. A joiner then gets it from 1 with user_id 7 and
    // moves 7's cursor.
    const std::uint64_t owner = attributed(m.user_id);
    {
      std::lock_guard lock(state_.lock);
      auto cursor = std::ranges::find_if(state_.cursors, [&](const PeerCursor& c) { return c.user_id == owner; });
      if (cursor != state_.cursors.end()) {
        cursor->pos = m.pos;
        cursor->last_update = now_;
      } else if (joining_side()) {
        // Only a joiner makes a cursor for a move: the host made each member's when it joined, so none there
        // means that the member has left since its move was queued (its link departs on a thread of its own).
        auto [name, color] = member_identity(owner);
        state_.cursors.push_back(PeerCursor{std::move(name), now_, owner, m.pos, color});
      }
      state_.repaint_replay_windows();
      for (const auto& [board_id, board] : state_.boards) state_.repaint_window(board_id);
    }
    // Overwrites whatever id the sender wrote, so receivers that trust the host's naming cannot be
    // shown a move under another member's id.
    m.user_id = from_;
    relay(m);
  }

  void operator()(proto::Ping& m) {
    const std::uint64_t owner = attributed(m.user_id);
    {
      std::lock_guard lock(state_.lock);
      // The message's colour is the fallback. A joining side prefers the colour in its own member
      // list, so a ping matches that member's listed colour when the member is known.
      Color3 color = m.color;
      if (joining_side()) {
        auto user = std::ranges::find_if(state_.users, [&](const SessionUser& u) { return u.user_id == owner; });
        if (user != state_.users.end()) color = user->color;
      }
      // A ping has faded after a second; dropping the faded ones keeps the list short.
      state_.prune_pings(now_);
      state_.pings.push_back(PingMark{now_, owner, m.pos, color});
      state_.repaint_replay_windows();
    }
    m.user_id = from_;
    relay(m);
  }

  void operator()(proto::SetAnnotation& m) {
    if (!annotation_lock_passes("SetAnnotation")) return;
    // Checked before the lock is taken and before anything is stored, so an invalid drawing
    // neither touches the state nor reaches the others.
    if (auto valid = proto::validate_annotation(m.annotation); !valid) {
      peer_log().warn("Invalid annotation from {}: {}", from_, error_text(valid.error()));
      return;
    }
    // A drawing belongs to the member who sent it, whatever the message names.
    if (!joining_side()) m.owner = from_;
    {
      std::lock_guard lock(state_.lock);
      AnnotationSet* target = nullptr;
      // With a board id the drawing goes to that board, and is dropped if the board is not open.
      // Without one it goes to the single replay set, which is created on first use.
      if (m.board_id) {
        auto board = state_.boards.find(*m.board_id);
        if (board == state_.boards.end()) return;
        target = &board->second.annotations;
      } else {
        if (!state_.replay_annotations) state_.replay_annotations.emplace();
        target = &*state_.replay_annotations;
      }
      // The same drawing again changes nothing, so the others are not sent it again.
      if (auto at = std::ranges::find(target->ids, m.id); at != target->ids.end()) {
        const auto i = static_cast<std::size_t>(at - target->ids.begin());
        // The three lists run in parallel by index, and the size checks come first so that an id
        // without a matching drawing or owner is not read out of range but falls through to set().
        // Owner counts as well: the same drawing under another owner is treated as a change.
        if (i < target->annotations.size() && i < target->owners.size() && target->annotations[i] == m.annotation &&
            target->owners[i] == m.owner) {
          return;
        }
      }
      // set() can refuse, and the reason is only logged. Returning here keeps the revision
      // unchanged and the drawing off the relay.
      if (auto refused = target->set(m.id, m.annotation, m.owner)) {
        peer_log().warn("Refusing SetAnnotation from {}: {}", from_, *refused);
        return;
      }
      mark_annotation_change(m.board_id);
    }
    relay(m);
  }

  void operator()(proto::RemoveAnnotation& m) {
    if (!annotation_lock_passes("RemoveAnnotation")) return;
    {
      std::lock_guard lock(state_.lock);
      // The pointer leads into the locked state, so it may be used only inside this block.
      AnnotationSet* target = annotation_target(m.board_id);
      // Removing what is not there changes nothing: neither marked nor relayed.
      if (target == nullptr || !target->remove(m.id)) return;
      mark_annotation_change(m.board_id);
    }
    relay(m);
  }

  void operator()(proto::ClearAnnotations& m) {
    if (!annotation_lock_passes("ClearAnnotations")) return;
    {
      std::lock_guard lock(state_.lock);
      // Clearing a set that is empty or not there changes nothing: neither marked nor relayed.
      AnnotationSet* target = annotation_target(m.board_id);
      if (target == nullptr || target->empty()) return;
      // A board's set is replaced by a fresh one, while the replay set is emptied in place, so the
      // optional keeps holding a set.
      if (m.board_id) {
        *target = AnnotationSet{};
      } else {
        target->clear();
      }
      mark_annotation_change(m.board_id);
    }
    relay(m);
  }

  void operator()(proto::ToggleDisplayOption& m) {
    if (!settings_lock_passes("ToggleDisplayOption")) return;
    {
      std::lock_guard lock(state_.lock);
      if (!state_.display_options) state_.display_options.emplace();
      // The first toggle starts from a newly created set of flags, then changes just the one
      // named.
      set_display_flag(*state_.display_options, static_cast<std::uint8_t>(m.option), m.value);
      ++state_.display_options_revision;
      state_.repaint_replay_windows();
    }
    relay(m);
  }

  void operator()(proto::ShipRangeOverrides& m) {
    if (!settings_lock_passes("ShipRangeOverrides")) return;
    {
      std::lock_guard lock(state_.lock);
      // The new entries replace the old ones as a whole and are not merged. They are copied, not
      // moved, because the message is still to be relayed.
      state_.range_overrides = m.entries;
      ++state_.range_overrides_revision;
      state_.repaint_replay_windows();
    }
    relay(m);
  }

  void operator()(proto::ShipTrailOverrides& m) {
    if (!settings_lock_passes("ShipTrailOverrides")) return;
    {
      std::lock_guard lock(state_.lock);
      state_.trail_overrides = m.hidden;
      ++state_.trail_overrides_revision;
      state_.repaint_replay_windows();
    }
    relay(m);
  }

  void operator()(proto::Permissions& m) {
    if (!authority_passes("Permissions")) return;
    {
      std::lock_guard lock(peers_.lock);
      // Both flags are stored twice. This copy in the registry is the one the snapshot reads, so
      // it decides whether later messages pass; the copy in the session state is written
      // separately below. The two locks are taken one after the other, never nested here.
      peers_.annotations_locked = m.annotations_locked;
      peers_.settings_locked = m.settings_locked;
    }
    {
      std::lock_guard lock(state_.lock);
      state_.annotations_locked = m.annotations_locked;
      state_.settings_locked = m.settings_locked;
    }
    relay(m);
  }

  void operator()(proto::RenderOptions& m) {
    if (!authority_passes("RenderOptions")) return;
    {
      std::lock_guard lock(state_.lock);
      ++state_.display_options_revision;
      // Replaces the whole set of flags, unlike ToggleDisplayOption, which changes one.
      state_.display_options = to_flags(m.options);
      state_.repaint_replay_windows();
    }
    relay(m);
  }

  void operator()(proto::AnnotationSync& m) {
    if (!authority_passes("AnnotationSync")) return;
    // Adds up the whole incoming set before judging it, so it is taken or refused as a unit and a
    // refusal leaves the present drawings untouched. This needs no lock, as it reads only the
    // message.
    SetUsage usage;
    for (const Annotation& a : m.annotations) usage.add(a);
    if (auto passed = usage.passed_limit()) {
      peer_log().warn("Refusing AnnotationSync from {}: {}", from_, *passed);
      return;
    }
    {
      std::lock_guard lock(state_.lock);
      // Built as a copy because the message must still hold its lists when it is relayed.
      AnnotationSet copy{m.annotations, m.owners, m.ids};
      if (m.board_id) {
        auto board = state_.boards.find(*m.board_id);
        // A board nobody has opened takes no set: nothing changes, nothing goes out.
        if (board == state_.boards.end()) return;
        board->second.annotations = std::move(copy);
      } else {
        state_.replay_annotations = std::move(copy);
      }
      mark_annotation_change(m.board_id);
    }
    relay(m);
  }

  void operator()(proto::PlaybackState& m) {
    if (!authority_passes("PlaybackState")) return;
    relay(m);
  }

  void operator()(proto::UserJoined& m) {
    if (!host_passes("UserJoined")) return;
    SessionUser user{ClientType{proto::ClientDesktop{}}, m.name, m.user_id, PeerRole::Peer, m.color};
    {
      std::lock_guard lock(state_.lock);
      // A member announced twice keeps one row.
      auto known = std::ranges::find_if(state_.users, [&](const SessionUser& u) { return u.user_id == m.user_id; });
      if (known != state_.users.end()) {
        // Only name and colour are refreshed. The row's role stays, so a co-host announced again
        // is not demoted in the list.
        known->name = user.name;
        known->color = user.color;
      } else {
        // Copied here because the event below takes the original by move.
        state_.users.push_back(user);
      }
    }
    events_.send(event::UserJoined{std::move(user)});
  }

  void operator()(proto::UserLeft& m) {
    if (!host_passes("UserLeft")) return;
    std::string name;
    {
      std::lock_guard lock(state_.lock);
      auto user = std::ranges::find_if(state_.users, [&](const SessionUser& u) { return u.user_id == m.user_id; });
      // The name must be read before the row is erased, since the event carries it. For an unknown
      // id it stays empty and the event is still sent.
      if (user != state_.users.end()) name = user->name;
      std::erase_if(state_.users, [&](const SessionUser& u) { return u.user_id == m.user_id; });
      std::erase_if(state_.cursors, [&](const PeerCursor& c) { return c.user_id == m.user_id; });
    }
    {
      std::lock_guard lock(peers_.lock);
      // From here on a message still queued from this member finds no registry entry and is
      // dropped by the entry function.
      peers_.peers.erase(m.user_id);
    }
    events_.send(event::UserLeft{std::move(name), m.user_id, false});
  }

  void operator()(proto::PromoteToCoHost& m) {
    if (!host_passes("PromoteToCoHost")) return;
    std::uint64_t me = 0;
    {
      std::lock_guard lock(peers_.lock);
      // This role is what the next snapshot reads, so the promoted member passes authority checks
      // from its next message on.
      if (auto it = peers_.peers.find(m.user_id); it != peers_.peers.end()) it->second.role = PeerRole::CoHost;
      if (m.user_id == peers_.my_user_id) peers_.role = PeerRole::CoHost;
      // Carried out of the block so that the state can be updated below without holding both locks
      // at once.
      me = peers_.my_user_id;
    }
    {
      std::lock_guard lock(state_.lock);
      if (m.user_id == me) state_.role = PeerRole::CoHost;
      auto user = std::ranges::find_if(state_.users, [&](const SessionUser& u) { return u.user_id == m.user_id; });
      if (user != state_.users.end()) user->role = PeerRole::CoHost;
    }
    events_.send(event::CoHostPromoted{m.user_id});
  }

  void operator()(proto::FrameSourceChanged& m) {
    if (!authority_passes("FrameSourceChanged")) return;
    {
      std::lock_guard lock(peers_.lock);
      // This copy feeds the snapshot and so decides whose frames pass from the next message on;
      // the session state gets its own copy below.
      peers_.frame_source = m.user_id;
    }
    {
      std::lock_guard lock(state_.lock);
      state_.frame_source = m.user_id;
    }
    events_.send(event::FrameSourceChanged{m.user_id});
    relay(m);
  }

  void operator()(proto::Frame& m) {
    if (!frame_source_passes("Frame")) return;
    // Checked before the commands are copied into an item, so an oversized frame costs no copy and
    // is not relayed.
    if (auto count = proto::check_draw_command_count(m.commands.size()); !count) {
      peer_log().warn("{}", error_text(count.error()));
      return;
    }
    // Takes a copy of the commands: the item is moved into the state, while the message goes on to
    // the relay with its own.
    FrameItem item{m.replay_id, m.commands, m.clock, m.frame_index, m.total_frames, m.game_duration};
    peer_log().trace("Received frame: replay_id={} frame={}/{} clock={:.1f}", m.replay_id, m.frame_index,
                     m.total_frames, m.clock);
    {
      std::lock_guard lock(state_.lock);
      state_.deliver_frame(m.replay_id, std::move(item));
    }
    relay(m);
  }

  void operator()(proto::ReplayOpened& m) {
    if (!host_passes("ReplayOpened")) return;
    // The picture may be megabytes: taken from the message, which is done with here, rather than copied.
    ReplayInfo info{m.replay_id, m.replay_name, std::move(m.map_image_png), m.game_version, m.map_name, m.display_name};
    {
      std::lock_guard lock(state_.lock);
      state_.keep_announced_replay(info);
    }
    // Moved only after the state has been given the same info above, as the move may leave it
    // empty.
    events_.send(event::ReplayOpened{std::move(info)});
  }

  void operator()(proto::ReplayClosed& m) {
    if (!host_passes("ReplayClosed")) return;
    {
      std::lock_guard lock(state_.lock);
      std::erase_if(state_.open_replays, [&](const ReplayInfo& r) { return r.replay_id == m.replay_id; });
      // There is one drawing set for replays, not one for each, so it goes whichever replay id the
      // message names. The revision counter still rises to show the change.
      state_.replay_annotations.reset();
      ++state_.replay_annotations_revision;
    }
    events_.send(event::ReplayClosed{m.replay_id});
  }

  void operator()(proto::TacticsMapOpened& m) {
    {
      std::lock_guard lock(state_.lock);
      auto existing = state_.boards.find(m.board_id);
      if (existing == state_.boards.end()) {
        // The limit applies to new boards only. Replacing an open one adds nothing to the count,
        // so it works even when all places are taken.
        if (state_.boards.size() >= board_places()) {
          peer_log().debug("Dropping TacticsMapOpened from {}: max boards reached", from_);
          return;
        }
      } else if (!may_change_board(existing->second, "TacticsMapOpened")) {
        return;
      }
      // The host names the owner: the sender of a new board; an open board keeps the one it has.
      if (!joining_side()) m.owner_id = existing == state_.boards.end() ? from_ : existing->second.owner_id;
      // Must follow the owner assignment above: on the host the comparison then uses the owner
      // that would be stored, not the one the sender wrote. Sending an identical map again ends
      // here without a repaint or relay.
      if (existing != state_.boards.end() && same_map(existing->second, m)) return;
      // Creates the board or reuses the open one. The fields are set one by one so that an open
      // board keeps its drawings, cap points and their revisions when its map is replaced.
      SharedBoard& board = state_.boards[m.board_id];
      board.owner_id = m.owner_id;
      board.map_name = m.map_name;
      board.display_name = m.display_name;
      board.map_image_png = m.map_image_png;
      board.map_id = m.map_id;
      board.space_size = m.space_size;
      ++state_.boards_revision;
      state_.repaint_window(m.board_id);
    }
    relay(m);
  }

  void operator()(proto::TacticsMapClosed& m) {
    {
      std::lock_guard lock(state_.lock);
      auto board = state_.boards.find(m.board_id);
      if (board != state_.boards.end()) {
        if (!may_change_board(board->second, "TacticsMapClosed")) return;
        // The iterator is dead after this, which is why the repaint below uses the id from the
        // message.
        state_.boards.erase(board);
      } else {
        // Closing a board that is not open changes nothing.
        return;
      }
      ++state_.boards_revision;
      state_.repaint_window(m.board_id);
    }
    relay(m);
  }

  void operator()(proto::SetCapPoint& m) {
    peer_log().debug("Received SetCapPoint from {}: board={} id={} radius={}", from_, m.board_id, m.cap_point.id,
                     m.cap_point.radius);
    if (!annotation_lock_passes("SetCapPoint")) return;
    {
      std::lock_guard lock(state_.lock);
      // A cap point of a board that is not open, or one set as it is, changes nothing and is not relayed.
      auto board = state_.boards.find(m.board_id);
      if (board == state_.boards.end() || std::ranges::find(board->second.cap_points, m.cap_point) !=
                                              board->second.cap_points.end()) {
        return;
      }
      // Reached for a new point and for a known id with other values. If id 3 is stored with
      // radius 50, sending it again unchanged stops above, while radius 60 gets here.
      if (auto refused = board->second.set_cap_point(m.cap_point)) {
        peer_log().warn("Refusing SetCapPoint from {}: {}", from_, *refused);
        return;
      }
      mark_cap_change(board->first, board->second);
    }
    relay(m);
  }

  void operator()(proto::RemoveCapPoint& m) {
    peer_log().debug("Received RemoveCapPoint from {}: board={} id={}", from_, m.board_id, m.id);
    if (!annotation_lock_passes("RemoveCapPoint")) return;
    {
      std::lock_guard lock(state_.lock);
      auto board = state_.boards.find(m.board_id);
      // The test for a missing board comes first, so the erase never follows an end iterator. An
      // erase count of 0 means no point had that id, and nothing is marked or relayed.
      if (board == state_.boards.end() ||
          std::erase_if(board->second.cap_points, [&](const CapPoint& p) { return p.id == m.id; }) == 0) {
        return;
      }
      mark_cap_change(board->first, board->second);
    }
    relay(m);
  }

  void operator()(proto::CapPointSync& m) {
    peer_log().debug("Received CapPointSync from {}: board={} {} caps, authority={}", from_, m.board_id,
                     m.cap_points.size(), is_authority(s_.sender_role));
    if (!authority_passes("CapPointSync")) return;
    {
      std::lock_guard lock(state_.lock);
      auto board = state_.boards.find(m.board_id);
      // Compares the whole list, so a repeated sync that matches what is stored causes no repaint
      // and no relay.
      if (board == state_.boards.end() || board->second.cap_points == m.cap_points) return;
      board->second.cap_points = m.cap_points;
      mark_cap_change(board->first, board->second);
    }
    relay(m);
  }

  void operator()(proto::OpenWindowForEveryone& m) {
    if (!authority_passes("OpenWindowForEveryone")) return;
    {
      std::lock_guard lock(state_.lock);
      state_.windows_to_open.insert(m.window_id);
    }
    relay(m);
  }

  void operator()(proto::RequestAssets&) {
    peer_log().debug("Ignoring RequestAssets from {} in handle_incoming_message", from_);
  }
  void operator()(proto::AssetBundle&) { peer_log().debug("Ignoring AssetBundle from {} (desktop client)", from_); }

  void operator()(proto::SelfSilhouette& m) {
    if (!frame_source_passes("SelfSilhouette")) return;
    relay(m);
  }

  void operator()(proto::Heartbeat&) {
    peer_log().error("Heartbeat reached handle_incoming_message from {} — should be intercepted earlier", from_);
  }

 private:
  void handshake() const { peer_log().debug("Ignoring handshake message from {} post-handshake", from_); }

  // On a joining side every message comes from the host, which has already checked the original sender.
  [[nodiscard]] bool joining_side() const { return s_.my_user_id != s_.host_user_id; }
  // The member a relayed cursor or ping belongs to: the host names it in the message it relays.
  [[nodiscard]] std::uint64_t attributed(std::uint64_t message_user_id) const {
    // Both conditions matter. On the host the named id is ignored, and on a joining side it is
    // believed only when the host sent the message; the local user's own messages keep `from_`.
    return joining_side() && from_ == s_.host_user_id ? message_user_id : from_;
  }

  // Name and colour of a member for a new cursor; the state lock is held.
  std::pair<std::string, Color3> member_identity(std::uint64_t user_id) {
    if (joining_side()) {
      // The session's member list is tried first, then the registry, then a placeholder: an
      // unknown member 42 becomes "Peer 42" in grey.
      auto user = std::ranges::find_if(state_.users, [&](const SessionUser& u) { return u.user_id == user_id; });
      if (user != state_.users.end()) return {user->name, user->color};
    }
    // Takes the registry lock while the caller holds the state lock. This fixes the order as state
    // first, registry second: code that holds the registry lock must not then take the state lock,
    // or two threads could deadlock.
    std::lock_guard lock(peers_.lock);
    if (auto it = peers_.peers.find(user_id); it != peers_.peers.end()) return {it->second.name, it->second.color};
    return {fmt::format("Peer {}", user_id), UNKNOWN_PEER_COLOR};
  }

  // Without the lock everyone passes; with it only an authority does. The flag comes from the
  // snapshot, not from the live registry.
  bool annotation_lock_passes(const char* name) const {
    if (!s_.annotations_locked || is_authority(s_.sender_role)) return true;
    peer_log().debug("Dropping {} from {} (locked)", name, from_);
    return false;
  }
  bool settings_lock_passes(const char* name) const {
    if (!s_.settings_locked || is_authority(s_.sender_role)) return true;
    peer_log().debug("Dropping {} from {} (locked)", name, from_);
    return false;
  }
  bool authority_passes(const char* name) const {
    if (is_authority(s_.sender_role)) return true;
    peer_log().debug("Dropping {} from non-authority {}", name, from_);
    return false;
  }
  // Compares ids instead of roles, so a co-host is refused here although it passes
  // authority_passes.
  bool host_passes(const char* name) const {
    if (from_ == s_.host_user_id) return true;
    peer_log().debug("Dropping {} from non-host {}", name, from_);
    return false;
  }
  bool frame_source_passes(const char* name) const {
    // A joining side shows the frames that the host relays from whichever member is the frame source.
    if (from_ == s_.frame_source || (joining_side() && from_ == s_.host_user_id)) return true;
    peer_log().debug("Dropping {} from {} (frame source is {})", name, from_, s_.frame_source);
    return false;
  }
  // An existing board is replaced or closed only by its owner or an authority, and not under the lock.
  bool may_change_board(const SharedBoard& board, const char* name) const {
    // An authority passes before ownership or the lock is looked at. For a board owned by 7,
    // member 9 is always refused, and 7 itself is refused only while annotations are locked.
    if (is_authority(s_.sender_role)) return true;
    if (board.owner_id != from_) {
      peer_log().debug("Dropping {} from {} (not the board's owner)", name, from_);
      return false;
    }
    return annotation_lock_passes(name);
  }

  // Boards a new one may join: on the host a member's leaves the last places to the host and its co-hosts.
  [[nodiscard]] std::size_t board_places() const {
    // Compared with the number of all open boards, not with the sender's own. A joining side uses
    // the full limit because the host has already applied the narrower one.
    return joining_side() || is_authority(s_.sender_role) ? MAX_BOARDS : MAX_MEMBER_BOARDS;
  }
  static bool same_map(const SharedBoard& board, const proto::TacticsMapOpened& m) {
    // The picture is compared last, so a difference in a cheaper field settles the matter first.
    return board.owner_id == m.owner_id && board.map_name == m.map_name && board.display_name == m.display_name &&
           board.map_id == m.map_id && board.space_size == m.space_size && board.map_image_png == m.map_image_png;
  }

  // Finds a set without creating one; null means the board is not open or no replay set exists
  // yet. The state lock must be held for as long as the result is used.
  AnnotationSet* annotation_target(const std::optional<std::uint64_t>& board_id) {
    if (board_id) {
      auto board = state_.boards.find(*board_id);
      return board == state_.boards.end() ? nullptr : &board->second.annotations;
    }
    return state_.replay_annotations ? &*state_.replay_annotations : nullptr;
  }
  // Call with the state lock held, after the change. A board change raises both the board's own
  // counter and the one for all boards, and repaints that board's window; a replay change raises
  // the replay counter and repaints the replay windows.
  void mark_annotation_change(const std::optional<std::uint64_t>& board_id) {
    if (board_id) {
      if (auto board = state_.boards.find(*board_id); board != state_.boards.end()) {
        ++board->second.annotations_revision;
      }
      ++state_.boards_revision;
      state_.repaint_window(*board_id);
    } else {
      ++state_.replay_annotations_revision;
      state_.repaint_replay_windows();
    }
  }
  void mark_cap_change(std::uint64_t board_id, SharedBoard& board) {
    ++board.cap_points_revision;
    ++state_.boards_revision;
    state_.repaint_window(board_id);
  }

  static void set_display_flag(DisplayFlags& flags, std::uint8_t option, bool value) {
    // An option number beyond the known flags is ignored, which keeps the write inside the array.
    if (option < flags.size()) flags[option] = value;
  }
  template <class Options>
  static DisplayFlags to_flags(const Options& options) {
    DisplayFlags flags{};
    // Copies no more than the shorter of the two holds. With 10 options and 12 flags, the last two
    // stay off; surplus options are left out.
    std::copy_n(std::begin(options), std::min<std::size_t>(flags.size(), std::size(options)), flags.begin());
    return flags;
  }

  // Moves the message out, so it must be the handler's last use of it. Callers have left their
  // locked blocks by then, so neither lock is held by them while the message is passed on.
  template <class M>
  void relay(M& message) {
    relay_to_peers(from_, CollabMessage{std::move(message)}, peers_);
  }

  std::uint64_t from_;
  PeerRegistry& peers_;
  SessionState& state_;
  const EventSender& events_;
  TimePoint now_;
  Snapshot s_;
};

}  // namespace

// Takes the message by value: handlers rewrite its fields and move parts out of it, which must not
// touch the caller's copy. `now` is handed in and stamps cursors and pings, so one message uses
// one time throughout.
void handle_incoming_message(std::uint64_t from, CollabMessage message, PeerRegistry& peers, SessionState& state,
                             const EventSender& events, TimePoint now) {
  Dispatch dispatch(from, peers, state, events, now);
  // What a member sent before it left is applied by no one: the others were told it left, and nothing of it
  // reaches them.
  if (!dispatch.sender_registered()) {
    // This test has to come before the visit, because some handlers, such as those for cursors and
    // pings, check no rights of their own.
    peer_log().debug("Dropping {} from {} (no longer a member)", proto::message_name(message), from);
    return;
  }
  std::visit(dispatch, message.value);
}

}  // namespace qh_collab_client
