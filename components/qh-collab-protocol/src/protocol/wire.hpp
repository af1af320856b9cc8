/*
 * Gives the archive engine a codec for the display option enumeration, for the records that
 * messages carry and for the message alternatives, then names the codec of the whole message
 * variant. The specialisations stand in the engine's namespace, where its Codec template lives.
 * Records come before the records and messages that hold them, such as RangeFilter before
 * AnnotationShipConfig before Ship. The lists are the wire contract: a field added, dropped or
 * moved here changes the bytes, so both ends of a link need the same lists.
 */
#pragma once
// The archived form of every message and record: their fields in declaration order on the project's
// archive engine. docs/formats/collab-wire.md gives the resulting bytes.

#include "krev_core/archive.hpp"
#include "krev_minimap_renderer/draw_command/archive.hpp"
#include "qh_collab_protocol/protocol/messages.hpp"

namespace krev_core::archive {

namespace qp = qh_collab_protocol::protocol;
using QM = qp::CollabMessage;

// The count bounds what a reader accepts: a stored 32 is refused as "enumeration out of range".
// This has to be declared before anything instantiates the codec, as ToggleDisplayOption does
// through its option field.
template <>
struct Codec<qp::DisplayOption> : EnumCodec<qp::DisplayOption, qp::DISPLAY_OPTION_COUNT> {};

// Swapping two fields of the same type would still decode without an error, with each value
// landing in the other's place.
KREV_ARCHIVE_FIELDS(qp::RangeFilter, detection, main_battery, secondary_battery, torpedo, radar, hydro);
KREV_ARCHIVE_FIELDS(qp::AnnotationShipConfig, param_id, ship_name, hull_name, vis_coeff, gm_coeff, gs_coeff,
                    range_filter);
KREV_ARCHIVE_FIELDS(qp::annotation::Ship, pos, yaw, species, friendly, config);
KREV_ARCHIVE_FIELDS(qp::annotation::FreehandStroke, points, color, width);
KREV_ARCHIVE_FIELDS(qp::annotation::Line, start, end, color, width);
KREV_ARCHIVE_FIELDS(qp::annotation::Circle, center, radius, color, width, filled);
KREV_ARCHIVE_FIELDS(qp::annotation::Rectangle, center, half_size, rotation, color, width, filled);
KREV_ARCHIVE_FIELDS(qp::annotation::Triangle, center, radius, rotation, color, width, filled);
KREV_ARCHIVE_FIELDS(qp::annotation::Arrow, points, color, width);
KREV_ARCHIVE_FIELDS(qp::annotation::Measurement, start, end, color, width);

KREV_ARCHIVE_FIELDS(qp::ClientType::Desktop, quillhaven_version);
KREV_ARCHIVE_FIELDS(qp::ClientType::Web, version);
KREV_ARCHIVE_FIELDS(qp::ClientType, value);
KREV_ARCHIVE_FIELDS(qp::PeerIdentity, user_id, name, color);
// Same fields in the same order as PeerAnnounce, but a separate list: a field added to one does
// not reach the other. ReplayInfo and ReplayOpened are paired in the same way.
KREV_ARCHIVE_FIELDS(qp::PeerInfo, user_id, name, color, endpoint_addr_json);
KREV_ARCHIVE_FIELDS(qp::ReplayInfo, replay_id, replay_name, map_image_png, game_version, map_name, display_name);
KREV_ARCHIVE_FIELDS(qp::CapPoint, id, index, world_x, world_z, radius, team_id, frozen);
KREV_ARCHIVE_FIELDS(qp::ShipRangeOverride, entity_id, filter);
KREV_ARCHIVE_FIELDS(qp::IconAsset, key, rgba, width, height);
KREV_ARCHIVE_FIELDS(qp::GameFonts, primary, extra_1, extra_2, extra_3);

KREV_ARCHIVE_FIELDS(QM::Join, name, client_type);
KREV_ARCHIVE_FIELDS(QM::SessionInfo, quillhaven_version, peers, assigned_identity, frame_source_id, open_replays);
// The text starts at offset 4 of the root image, after the tag at 0.
KREV_ARCHIVE_FIELDS(QM::Rejected, reason);
KREV_ARCHIVE_FIELDS(QM::PeerAnnounce, user_id, name, color, endpoint_addr_json);
KREV_ARCHIVE_FIELDS(QM::MeshHello, user_id, name, color);
KREV_ARCHIVE_FIELDS(QM::CursorPosition, user_id, pos);
KREV_ARCHIVE_FIELDS(QM::SetAnnotation, board_id, id, annotation, owner);
KREV_ARCHIVE_FIELDS(QM::RemoveAnnotation, board_id, id);
// The board id is optional, and its presence tag sits at offset 8, where a value other than 0 or 1
// is refused.
KREV_ARCHIVE_FIELDS(QM::ClearAnnotations, board_id);
KREV_ARCHIVE_FIELDS(QM::ToggleDisplayOption, option, value);
KREV_ARCHIVE_FIELDS(QM::ShipRangeOverrides, entries);
// The list is stored as an offset and a count from offset 4 of the root; the strings lie elsewhere
// in the archive.
KREV_ARCHIVE_FIELDS(QM::ShipTrailOverrides, hidden);
KREV_ARCHIVE_FIELDS(QM::Ping, user_id, pos, color);
KREV_ARCHIVE_FIELDS(QM::Permissions, annotations_locked, settings_locked);
KREV_ARCHIVE_FIELDS(QM::RenderOptions, options);
KREV_ARCHIVE_FIELDS(QM::AnnotationSync, board_id, annotations, owners, ids);
KREV_ARCHIVE_FIELDS(QM::PlaybackState, playing, speed);
KREV_ARCHIVE_FIELDS(QM::UserJoined, user_id, name, color);
KREV_ARCHIVE_FIELDS(QM::UserLeft, user_id);
KREV_ARCHIVE_FIELDS(QM::PromoteToCoHost, user_id);
KREV_ARCHIVE_FIELDS(QM::FrameSourceChanged, user_id);
KREV_ARCHIVE_FIELDS(QM::Frame, replay_id, clock, frame_index, total_frames, game_duration, commands);
KREV_ARCHIVE_FIELDS(QM::ReplayOpened, replay_id, replay_name, map_image_png, game_version, map_name, display_name);
KREV_ARCHIVE_FIELDS(QM::ReplayClosed, replay_id);
KREV_ARCHIVE_FIELDS(QM::TacticsMapOpened, board_id, owner_id, map_name, display_name, map_id, map_image_png,
                    space_size);
KREV_ARCHIVE_FIELDS(QM::TacticsMapClosed, board_id);
KREV_ARCHIVE_FIELDS(QM::SetCapPoint, board_id, cap_point);
KREV_ARCHIVE_FIELDS(QM::RemoveCapPoint, board_id, id);
KREV_ARCHIVE_FIELDS(QM::CapPointSync, board_id, cap_points);
KREV_ARCHIVE_FIELDS(QM::OpenWindowForEveryone, window_id);
KREV_ARCHIVE_NO_FIELDS(QM::RequestAssets);
KREV_ARCHIVE_FIELDS(QM::AssetBundle, ship_icons, plane_icons, consumable_icons, ribbon_icons, subribbon_icons,
                    death_cause_icons, powerup_icons, game_fonts);
KREV_ARCHIVE_FIELDS(QM::SelfSilhouette, data, width, height);
// Nothing but the tag tells this message apart. Its index is 33, the last one, so a tag of 34 is
// refused.
KREV_ARCHIVE_NO_FIELDS(QM::Heartbeat);

}  // namespace krev_core::archive

namespace qh_collab_protocol::protocol::wire {

using MessageCodec = krev_core::archive::Codec<CollabMessage::Variant>;

}  // namespace qh_collab_protocol::protocol::wire
