#pragma once
// The collaboration session as the program's windows reach it: the session library's state, commands,
// actions, events and frames under the names the windows use, and the sends into the session's queues.

#include "qh_collab_client/peer/session.hpp"
#include "qh_collab_client/peer/session_state.hpp"
#include "qh_collab_ui/types/annotation_layer.hpp"

#include <cstdint>
#include <utility>
#include <vector>

namespace quillhaven::replay::session_steps {

namespace peer = qh_collab_client;
namespace command = qh_collab_client::command;
namespace action = qh_collab_client::action;
namespace event = qh_collab_client::event;
namespace annotation_op = qh_collab_client::annotation_op;

using peer::Annotation;
using peer::AnnotationSet;
using peer::CapPoint;
using peer::CollabSession;
using peer::FRAME_CHANNEL_CAPACITY;
using peer::FrameItem;
using peer::FrameSink;
using peer::PeerRole;
using peer::PingMark;
using peer::ReplayInfo;
using peer::SessionAction;
using peer::SessionCommand;
using peer::SessionEvent;
using peer::SessionState;
using peer::SessionUser;
using peer::SharedBoard;
// A map view's names for its two channels to the session: its own edits, and whole-state syncs.
using CollabLocalCommand = SessionAction;
using CollabSyncCommand = SessionCommand;
// What a renderer window tells its session of its replay, once.
using SessionReplayHeader = ReplayInfo;
template <class T>
using Sender = peer::Sender<T>;
template <class T>
using Receiver = peer::Receiver<T>;

// A send into one of a session's queues; a queue that is closed or full drops the value, since the session
// may have ended.
template <class T, class V>
void send_or_drop(const Sender<T>& sender, V&& value) {
  if (sender) static_cast<void>(sender.try_send(T{std::forward<V>(value)}));
}

struct MapImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
};

// A map board's annotations with their ids, owners, undo history and tool: one type for every board.
using AnnotationLayer = qh_collab_ui::AnnotationLayer;

}  // namespace quillhaven::replay::session_steps
