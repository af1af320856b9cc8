#pragma once
// What a renderer window, its playback thread, a collaboration session and the realtime armor viewers pass
// between them: playback commands, frames, the armor bridge that feeds one armor viewer, and the displayed
// build of one player. Plain values; the shared records are in window.hpp.

#include "dovuzeruro/game_params/types.hpp"
#include "dovuzeruro/rpc/enums.hpp"
#include "krev_core/ids.hpp"
#include "krev_minimap_renderer/draw_command/draw_command.hpp"
#include "qh_collab_client/peer/channel.hpp"
#include "qh_collab_client/peer/session_state.hpp"
#include "quillhaven/util/threads/shared.hpp"

#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace krev_battle_world {
struct ShotKillRecord;
}

namespace quillhaven::replay::window {

using krev_core::EntityId;
using DrawCommand = krev_minimap_renderer::DrawCommand;
using DrawCommands = std::vector<DrawCommand>;
using ParamId = dovuzeruro::game_params::GameParamId;
using Vec3 = std::array<float, 3>;

// ---- Commands from the window to its playback thread

struct PlaybackCommand {
  // The wire tags; no others exist.
  enum class Kind : std::uint32_t { Play = 0, Pause = 1, Seek = 2, SetSpeed = 3, Stop = 4 };
  Kind kind = Kind::Pause;
  float value = 0.0F;  // Seek: game clock in seconds; SetSpeed: game seconds per real second

  static PlaybackCommand play() { return {Kind::Play, 0.0F}; }
  static PlaybackCommand pause() { return {Kind::Pause, 0.0F}; }
  static PlaybackCommand seek(float clock) { return {Kind::Seek, clock}; }
  static PlaybackCommand set_speed(float speed) { return {Kind::SetSpeed, speed}; }
  static PlaybackCommand stop() { return {Kind::Stop, 0.0F}; }
  // A raw tag and payload; none for a tag outside the five.
  static std::optional<PlaybackCommand> from_tag(std::uint32_t tag, float value);

  friend bool operator==(const PlaybackCommand&, const PlaybackCommand&) = default;
};

// Unbounded, many senders, one receiver; a send never waits and fails only once the receiver is gone.
using CommandSender = qh_collab_client::Sender<PlaybackCommand>;
using CommandReceiver = qh_collab_client::Receiver<PlaybackCommand>;
std::pair<CommandSender, CommandReceiver> command_channel();
// Sends and ignores a closed channel (the thread has ended).
void send_command(const CommandSender& sender, PlaybackCommand command);

// ---- Frames

// A number no other frame made in this process has; a copy of a frame keeps it.
std::uint64_t next_frame_generation();

// The newest frame of a window.
struct RendererFrame {
  DrawCommands commands;
  std::uint64_t replay_id = 0;  // 0 in every frame the playback thread publishes
  std::uint64_t frame_index = 0;
  std::uint64_t total_frames = 0;
  float clock = 0.0F;          // game seconds
  float game_duration = 0.0F;  // end clock of the battle, seconds
  // Lets the GUI keep its copy of the commands until they change.
  std::uint64_t generation = next_frame_generation();
};

// One frame for a collaboration session: the session library's frame record.
using SessionFrame = qh_collab_client::FrameItem;

// The session's copy of a frame, the frame index and count cut to their low 32 bits.
SessionFrame session_frame_of(const RendererFrame& frame, std::uint64_t replay_id);

// The frame count shown while the pre-pass runs: floor(1.5 x duration hint) + 1; a negative or NaN
// product counts as 0, a huge one saturates.
std::uint64_t estimated_frame_count(float duration_hint);

// ---- Armor bridges

struct TerminalHit {
  Vec3 position{};
  float impact_angle = 0.0F;  // as the server sent it
  friend bool operator==(const TerminalHit&, const TerminalHit&) = default;
};

struct SalvoShot {
  Vec3 origin{};
  std::uint32_t shot_id = 0;
  friend bool operator==(const SalvoShot&, const SalvoShot&) = default;
};

struct SalvoInfo {
  std::vector<SalvoShot> shots;
  ParamId ammo{};
  std::uint32_t salvo_id = 0;
  friend bool operator==(const SalvoInfo&, const SalvoInfo&) = default;
};

struct TargetPose {
  Vec3 position{};
  float yaw = 0.0F;  // radians
  float pitch = 0.0F;
  float roll = 0.0F;
  friend bool operator==(const TargetPose&, const TargetPose&) = default;
};

// One shell hit on a ship, as the replay recorded it.
struct ArmorEvent {
  dovuzeruro::rpc::ShellHitType hit_type = dovuzeruro::rpc::ShellHitType::other("");
  std::optional<TerminalHit> terminal;
  EntityId attacker{};
  std::uint32_t shot_id = 0;
  Vec3 position{};                 // x and z horizontal
  std::optional<SalvoInfo> salvo;  // none when the hit could not be tied to a recorded salvo
  std::optional<TargetPose> target_pose;
  float time = 0.0F;  // game seconds
  EntityId victim{};
  std::optional<float> fire_clock;
  friend bool operator==(const ArmorEvent&, const ArmorEvent&) = default;
};

// The battle world's record of a hit in the form the armor viewer reads.
ArmorEvent armor_event_from_record(const krev_battle_world::ShotKillRecord& record);

struct ShipHitRecord {
  ArmorEvent event;
  float clock = 0.0F;  // places the record's tick on the hit strip
  friend bool operator==(const ShipHitRecord&, const ShipHitRecord&) = default;
};

struct HealthSample {
  float current = 0.0F;
  float maximum = 0.0F;
  friend bool operator==(const HealthSample&, const HealthSample&) = default;
};

// Every hit on one ship over the whole battle, and its health over game seconds.
struct ShipHitHistory {
  std::vector<ShipHitRecord> hits;
  std::map<float, HealthSample> health;
  friend bool operator==(const ShipHitHistory&, const ShipHitHistory&) = default;
};
using ShipHitIndex = std::unordered_map<EntityId, std::shared_ptr<const ShipHitHistory>>;

// One player of the battle, for an armor viewer's ship choice.
struct BridgePlayer {
  std::optional<ParamId> vehicle_id;  // the first unit of the vehicle's configuration
  std::string player_name;
  std::string ship_name;
  dovuzeruro::game_params::SharedParam vehicle;
  std::uint64_t team_id = 0;
  EntityId entity_id{};
};
// The realtime armor viewer's loader names a roster entry so.
using BridgeVehicle = BridgePlayer;

// Feeds one realtime armor viewer; shared and guarded by its own lock.
struct ArmorBridge {
  std::vector<BridgePlayer> roster;  // filled once, while empty
  std::vector<ArmorEvent> events;    // of the followed ship
  std::uint64_t generation = 0;      // +1 whenever `events` was replaced or grew
  std::shared_ptr<const ShipHitHistory> ship_hits;
  float clock = 0.0F;  // of the frame published with the last delivery
  EntityId ship{};     // set by the viewer
};
using SharedArmorBridge = util::threads::Shared<ArmorBridge>;

// What one advance collected for one bridge.
struct ArmorEventBatch {
  EntityId ship{};
  std::vector<ArmorEvent> events;
  float clock = 0.0F;
};

enum class DeliveryMode : std::uint8_t { Replace, Append };
// Hands a batch to its bridge under the bridge's lock.
void deliver_armor_events(ArmorBridge& bridge, ArmorEventBatch batch, DeliveryMode mode);

// ---- Player builds

struct SkillEntry {
  std::string icon_key;
  std::string title;
  std::string description;  // possibly empty
  std::optional<std::uint8_t> point_cost;
  bool learned = false;
  friend bool operator==(const SkillEntry&, const SkillEntry&) = default;
};

struct SkillGroup {
  std::optional<std::uint8_t> group;
  std::vector<SkillEntry> entries;
  friend bool operator==(const SkillGroup&, const SkillGroup&) = default;
};

// One upgrade or signal flag.
struct BuildItemDisplay {
  std::string name;  // the parameter's name; also its icon's key
  std::string title;
  std::string description;
  friend bool operator==(const BuildItemDisplay&, const BuildItemDisplay&) = default;
};

// The displayed build of one player; immutable once built.
struct PlayerBuildSummary {
  std::vector<SkillGroup> skills;
  std::vector<BuildItemDisplay> upgrades;
  std::vector<BuildItemDisplay> signals;
  std::optional<std::string> captain_name;
  friend bool operator==(const PlayerBuildSummary&, const PlayerBuildSummary&) = default;
};
using PlayerBuilds = std::unordered_map<EntityId, std::shared_ptr<const PlayerBuildSummary>>;

}  // namespace quillhaven::replay::window
