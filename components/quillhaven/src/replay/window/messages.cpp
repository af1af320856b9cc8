/*
 * Small conversions and hand-overs between a replay renderer window and the code that feeds it.
 * Commands travel one way, through the channel from command_channel and the fire-and-forget
 * send_command. Frames and armor events travel the other way, copied into the shapes that sessions
 * and armor bridges hold. A generation number on the armor bridge tells its readers that the event
 * list has changed.
 */
#include "quillhaven/replay/window/messages.hpp"

#include "krev_battle_world/resources/projectiles.hpp"

#include <atomic>
#include <cmath>
#include <limits>

namespace quillhaven::replay::window {

// Kind::Stop is the highest tag accepted; a larger one gives nullopt instead of an enum value
// outside the list. A value that comes with a tag other than Seek or SetSpeed is dropped and
// stored as 0.
std::optional<PlaybackCommand> PlaybackCommand::from_tag(std::uint32_t tag, float value) {
  if (tag > static_cast<std::uint32_t>(Kind::Stop)) return std::nullopt;
  const auto kind = static_cast<Kind>(tag);
  const bool carries_value = kind == Kind::Seek || kind == Kind::SetSpeed;
  return PlaybackCommand{kind, carries_value ? value : 0.0F};
}

std::pair<CommandSender, CommandReceiver> command_channel() {
  // Unbounded: the command channel never refuses a send while its receiver lives.
  return qh_collab_client::make_channel<PlaybackCommand>();
}

// The result is ignored, so a command sent after the receiver is gone simply vanishes.
void send_command(const CommandSender& sender, PlaybackCommand command) { static_cast<void>(sender.try_send(command)); }

// Numbers start at 1. Relaxed ordering is enough: only uniqueness matters, and the atomic add
// gives that by itself.
std::uint64_t next_frame_generation() {
  static std::atomic<std::uint64_t> last{0};
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

SessionFrame session_frame_of(const RendererFrame& frame, std::uint64_t replay_id) {
  return SessionFrame{.replay_id = replay_id,
                      .commands = frame.commands,
                      .clock = frame.clock,
                      .frame_index = static_cast<std::uint32_t>(frame.frame_index),
                      .total_frames = static_cast<std::uint32_t>(frame.total_frames),
                      .game_duration = frame.game_duration};
}

// A hint of 10 gives 15.0 and so 16 frames; a hint of 0.5 gives 0.75 and so 1. The result is never
// 0, not even for NaN or a negative hint.
std::uint64_t estimated_frame_count(float duration_hint) {
  const double product = 1.5 * static_cast<double>(duration_hint);
  if (std::isnan(product) || product <= 0.0) return 1;
  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  // 2^64 as a double; anything at or above it saturates.
  if (product >= 18446744073709551616.0) return kMax;
  const auto whole = static_cast<std::uint64_t>(std::floor(product));
  return whole == kMax ? kMax : whole + 1;
}

namespace {
Vec3 vec(const dovuzeruro::rpc::Vector3& v) { return {v.x, v.y, v.z}; }
}  // namespace

ArmorEvent armor_event_from_record(const krev_battle_world::ShotKillRecord& record) {
  ArmorEvent event;
  event.hit_type = record.kill.shell_hit_type;
  event.terminal = TerminalHit{vec(record.kill.terminal.position), record.kill.terminal.material_angle};
  event.attacker = EntityId(record.kill.owner_id);
  event.shot_id = record.kill.shot_id;
  event.position = vec(record.kill.pos);
  if (record.salvo) {
    SalvoInfo salvo;
    salvo.ammo = ParamId{record.salvo->params_id};
    salvo.salvo_id = record.salvo->salvo_id;
    salvo.shots.reserve(record.salvo->shots.size());
    for (const auto& shot : record.salvo->shots) salvo.shots.push_back({vec(shot.pos), shot.shot_id});
    event.salvo = std::move(salvo);
    event.fire_clock = record.salvo->spawn_clock;
  }
  if (record.victim_pose) {
    const auto& pose = *record.victim_pose;
    event.target_pose = TargetPose{vec(pose.position), pose.yaw, pose.pitch_roll.x, pose.pitch_roll.y};
  }
  event.time = record.clock;
  event.victim = record.victim_id;
  return event;
}

// Replace raises the generation even for an empty batch, because the old events are gone; an empty
// append leaves it alone. The clock is stored in either case.
void deliver_armor_events(ArmorBridge& bridge, ArmorEventBatch batch, DeliveryMode mode) {
  if (mode == DeliveryMode::Replace) {
    bridge.events = std::move(batch.events);
    ++bridge.generation;
  } else if (!batch.events.empty()) {
    bridge.events.insert(bridge.events.end(), std::make_move_iterator(batch.events.begin()),
                         std::make_move_iterator(batch.events.end()));
    ++bridge.generation;
  }
  bridge.clock = batch.clock;
}

}  // namespace quillhaven::replay::window
