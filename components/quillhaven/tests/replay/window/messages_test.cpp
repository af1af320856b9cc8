/*
 * Checks the plain data and small functions that pass between a replay window and its playback
 * thread: numbered commands, the command channel, the frame estimate and the delivery of armor
 * events. Commands go from window to thread, while armor events travel through a bridge whose
 * generation and clock are checked after each delivery. The armor deliveries build on one another,
 * so their order matters to the expected generation.
 */
#include "quillhaven/replay/window/messages.hpp"

#include "krev_battle_world/resources/projectiles.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quillhaven::replay::window {
namespace {

TEST(PlaybackCommandTag, KnownTagsKeepTheirPayloadAndOthersAreRefused) {
  // Tags 0, 1 and 4 come with a number their commands have no use for; the result must still equal
  // the plain command.
  EXPECT_EQ(PlaybackCommand::from_tag(0, 9.0F), PlaybackCommand::play());
  EXPECT_EQ(PlaybackCommand::from_tag(1, 9.0F), PlaybackCommand::pause());
  EXPECT_EQ(PlaybackCommand::from_tag(2, 12.5F), PlaybackCommand::seek(12.5F));
  EXPECT_EQ(PlaybackCommand::from_tag(3, 40.0F), PlaybackCommand::set_speed(40.0F));
  EXPECT_EQ(PlaybackCommand::from_tag(4, 1.0F), PlaybackCommand::stop());
  EXPECT_FALSE(PlaybackCommand::from_tag(5, 0.0F).has_value());
  EXPECT_FALSE(PlaybackCommand::from_tag(0xFFFFFFFFU, 0.0F).has_value());
}

TEST(CommandChannel, NeverRefusesWhileTheReceiverLivesAndDropsSilentlyAfter) {
  auto [sender, receiver] = command_channel();
  // Nothing is received until all 10000 sends are done, so a bounded queue would block or lose
  // commands here. The loop below also proves the order: the nth command out must carry n.
  for (int i = 0; i < 10000; ++i) send_command(sender, PlaybackCommand::seek(static_cast<float>(i)));
  int count = 0;
  while (auto command = receiver.try_recv()) {
    EXPECT_EQ(command->value, static_cast<float>(count));
    ++count;
  }
  EXPECT_EQ(count, 10000);
  { auto gone = std::move(receiver); }
  send_command(sender, PlaybackCommand::stop());  // the thread has ended: nothing happens
}

TEST(EstimatedFrameCount, FloorOfOneAndAHalfTimesTheHintPlusOne) {
  struct Case {
    float hint;
    std::uint64_t expected;
  };
  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  // A hint of 1200 gives floor(1800) + 1 = 1801, and 0.5 gives floor(0.75) + 1 = 1. Negative and
  // NaN hints land on 1, and results too large for 64 bits stop at the maximum, since converting
  // such a float to an integer is undefined.
  for (const Case& c :
       {Case{0.0F, 1}, Case{1.0F, 2}, Case{1200.0F, 1801}, Case{0.5F, 1}, Case{-20.0F, 1}, Case{std::nanf(""), 1},
        Case{std::numeric_limits<float>::infinity(), kMax}, Case{3.0e38F, kMax}}) {
    EXPECT_EQ(estimated_frame_count(c.hint), c.expected) << c.hint;
  }
}

ArmorEvent event_at(float time) {
  ArmorEvent event;
  event.time = time;
  return event;
}

TEST(ArmorDelivery, ReplaceAlwaysCountsAndAppendCountsOnlyNewEvents) {
  ArmorBridge bridge;
  bridge.events = {event_at(1), event_at(2), event_at(3)};
  deliver_armor_events(bridge, {EntityId(7), {}, 4.0F}, DeliveryMode::Replace);
  EXPECT_TRUE(bridge.events.empty());  // a replaced list may be shorter
  EXPECT_EQ(bridge.generation, 1U);
  EXPECT_EQ(bridge.clock, 4.0F);

  // An empty append leaves the generation at 1 yet still moves the clock on.
  deliver_armor_events(bridge, {EntityId(7), {}, 5.0F}, DeliveryMode::Append);
  EXPECT_EQ(bridge.generation, 1U);
  EXPECT_EQ(bridge.clock, 5.0F);

  // The generation rises once per delivery, not per event: two events take it to 2, the next
  // single one to 3.
  deliver_armor_events(bridge, {EntityId(7), {event_at(6), event_at(7)}, 8.0F}, DeliveryMode::Append);
  deliver_armor_events(bridge, {EntityId(7), {event_at(9)}, 9.5F}, DeliveryMode::Append);
  ASSERT_EQ(bridge.events.size(), 3U);
  EXPECT_EQ(bridge.events[2].time, 9.0F);
  EXPECT_EQ(bridge.generation, 3U);
  EXPECT_EQ(bridge.clock, 9.5F);
}

TEST(ArmorEventFromRecord, CarriesSalvoPoseAndFireClock) {
  krev_battle_world::ShotKillRecord record;
  record.kill.owner_id = 41;
  record.kill.shot_id = 9;
  record.kill.pos = {1, 2, 3};
  record.kill.terminal.position = {4, 5, 6};
  record.kill.terminal.material_angle = 0.25F;
  record.clock = 130.5F;
  record.victim_id = EntityId(77);
  // Without a salvo match or victim pose, the dependent fields must stay empty, not zero-filled.
  ArmorEvent bare = armor_event_from_record(record);
  EXPECT_FALSE(bare.salvo.has_value());
  EXPECT_FALSE(bare.fire_clock.has_value());
  EXPECT_FALSE(bare.target_pose.has_value());
  EXPECT_EQ(bare.attacker, EntityId(41));
  EXPECT_EQ(bare.victim, EntityId(77));
  EXPECT_EQ(bare.position, (Vec3{1, 2, 3}));
  EXPECT_EQ(bare.terminal, (TerminalHit{{4, 5, 6}, 0.25F}));
  EXPECT_EQ(bare.time, 130.5F);

  krev_battle_world::SalvoMatch salvo;
  salvo.params_id = 4001;
  salvo.salvo_id = 3;
  salvo.spawn_clock = 127.0F;
  salvo.shots.push_back({});
  salvo.shots.back().pos = {10, 11, 12};
  salvo.shots.back().shot_id = 9;
  record.salvo = salvo;
  record.victim_pose = krev_battle_world::VictimPose{{7, 8, 9}, 1.5F, {0.1F, 0.2F}};
  ArmorEvent full = armor_event_from_record(record);
  ASSERT_TRUE(full.salvo.has_value());
  EXPECT_EQ(full.salvo->ammo.value, 4001U);
  EXPECT_EQ(full.salvo->salvo_id, 3U);
  EXPECT_EQ(full.salvo->shots, (std::vector<SalvoShot>{{{10, 11, 12}, 9}}));
  EXPECT_EQ(full.fire_clock, 127.0F);
  // The pose's last pair is flattened into two separate numbers.
  EXPECT_EQ(full.target_pose, (TargetPose{{7, 8, 9}, 1.5F, 0.1F, 0.2F}));
}

}  // namespace
}  // namespace quillhaven::replay::window
