#pragma once
// The protocol's messages and records as the peer module names them.

#include "qh_collab_protocol/protocol/codec.hpp"
#include "qh_collab_protocol/protocol/messages.hpp"
#include "qh_collab_protocol/protocol/token.hpp"
#include "qh_collab_protocol/protocol/validation.hpp"

#include <array>
#include <cstdint>

namespace qh_collab_client {

namespace proto {
using namespace qh_collab_protocol::protocol;
using ClientDesktop = ClientType::Desktop;
using ClientWeb = ClientType::Web;
using Join = CollabMessage::Join;
using SessionInfo = CollabMessage::SessionInfo;
using Rejected = CollabMessage::Rejected;
using PeerAnnounce = CollabMessage::PeerAnnounce;
using MeshHello = CollabMessage::MeshHello;
using CursorPosition = CollabMessage::CursorPosition;
using SetAnnotation = CollabMessage::SetAnnotation;
using RemoveAnnotation = CollabMessage::RemoveAnnotation;
using ClearAnnotations = CollabMessage::ClearAnnotations;
using ToggleDisplayOption = CollabMessage::ToggleDisplayOption;
using ShipRangeOverrides = CollabMessage::ShipRangeOverrides;
using ShipTrailOverrides = CollabMessage::ShipTrailOverrides;
using Ping = CollabMessage::Ping;
using Permissions = CollabMessage::Permissions;
using RenderOptions = CollabMessage::RenderOptions;
using AnnotationSync = CollabMessage::AnnotationSync;
using PlaybackState = CollabMessage::PlaybackState;
using UserJoined = CollabMessage::UserJoined;
using UserLeft = CollabMessage::UserLeft;
using PromoteToCoHost = CollabMessage::PromoteToCoHost;
using FrameSourceChanged = CollabMessage::FrameSourceChanged;
using Frame = CollabMessage::Frame;
using ReplayOpened = CollabMessage::ReplayOpened;
using ReplayClosed = CollabMessage::ReplayClosed;
using TacticsMapOpened = CollabMessage::TacticsMapOpened;
using TacticsMapClosed = CollabMessage::TacticsMapClosed;
using SetCapPoint = CollabMessage::SetCapPoint;
using RemoveCapPoint = CollabMessage::RemoveCapPoint;
using CapPointSync = CollabMessage::CapPointSync;
using OpenWindowForEveryone = CollabMessage::OpenWindowForEveryone;
using RequestAssets = CollabMessage::RequestAssets;
using AssetBundle = CollabMessage::AssetBundle;
using SelfSilhouette = CollabMessage::SelfSilhouette;
using Heartbeat = CollabMessage::Heartbeat;
}  // namespace proto

using proto::Annotation;
using proto::CapPoint;
using proto::ClientType;
using proto::CollabMessage;
using proto::DrawCommand;
using proto::ReplayInfo;
using proto::ShipRangeOverride;
using Color3 = proto::Color3;
using DisplayFlags = proto::DisplayOptions;

}  // namespace qh_collab_client
