// Tests of the hydrophone ingest.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "bw_test/digest.hpp"
#include "bw_test/events.hpp"
#include "bw_test/fixtures.hpp"

namespace krev_battle_world {
namespace {

using namespace bw_test;
namespace an = krev_replays::analyzer;

// A report carries only the flag; its time is the clock given to the ingest.
DecodedPayload detection(bool detected) { return DecodedPayload{an::events::DetectionBySurfaceHydrophone{detected}}; }

// The zone is optional, so a report without one can be told from a report of zone 0.
an::SurfaceHydrophoneTarget surface_target(std::uint32_t id, Vector2 position,
                                           std::optional<std::uint8_t> zone = std::nullopt) {
  return an::SurfaceHydrophoneTarget{EntityId(id), position, zone};
}
DecodedPayload surface(std::vector<an::SurfaceHydrophoneTarget> targets, bool broadcast = false) {
  return DecodedPayload{an::events::SurfaceHydrophoneUpdate{std::move(targets), broadcast}};
}

an::SubmarineHydrophoneTarget sub_target(std::uint32_t id, Vector3 position = {1, 2, 3}) {
  // The fixed numbers differ from each other, so a mix-up of fields would show in the stored
  // contact, which holds them in another order.
  return an::SubmarineHydrophoneTarget{55, EntityId(id), position, 0.5F, 0.25F};
}
// `source` is the entity the report comes from. Without a lifetime the contacts have no expiry.
DecodedPayload submarine(std::uint32_t source, std::vector<an::SubmarineHydrophoneTarget> targets,
                         std::optional<an::GameDuration> lifetime = std::nullopt) {
  return DecodedPayload{an::events::SubmarineHydrophoneTargets{std::move(targets), lifetime, EntityId(source)}};
}

DecodedPayload removed(std::uint32_t id) {
  return DecodedPayload{an::events::SurfaceHydrophoneRemoveTarget{EntityId(id)}};
}
DecodedPayload cleared() { return DecodedPayload{an::events::HydrophoneCleared{}}; }

// A surface contact is keyed by its target alone, a submarine contact by source and target. One
// ship can therefore have a surface contact and one more for each source at the same time.
HydrophoneTarget surface_key(std::uint32_t id) { return HydrophoneTarget{HydrophoneTarget::Surface{EntityId(id)}}; }
HydrophoneTarget sub_key(std::uint32_t source, std::uint32_t id) {
  return HydrophoneTarget{HydrophoneTarget::Submarine{EntityId(source), EntityId(id)}};
}

class Hydrophone : public ::testing::Test {
 protected:
  // Refers to the live state, so a reference taken from it shows later ingests too.
  const HydrophoneState& state() { return t.world.res<HydrophoneState>(); }
  TestBattle t;
};

TEST_F(Hydrophone, KeepsTheFirstDetectionReportAndThenOnlyChanges) {
  const bool reports[] = {true, true, false, false, true};
  // The clocks run from 1 to 5. The repeats at 2 and 4 are dropped, which leaves the changes at 1,
  // 3 and 5.
  for (int i = 0; i < 5; ++i) t.ingest(detection(reports[i]), static_cast<float>(i + 1));
  EXPECT_EQ(state().detection_changes, (std::vector<DetectionChange>{{1, true}, {3, false}, {5, true}}));
  EXPECT_EQ(state().detected, true);
}

TEST_F(Hydrophone, SurfaceReportsReplaceTheSurfacePicture) {
  // A submarine contact put in first, to show that surface reports leave it alone.
  t.ingest(submarine(9, {sub_target(4)}), 1.0F);
  t.ingest(surface({surface_target(5, {0, 0})}), 1.0F);
  // Contact 5 is not in this report and goes. The second entry for 7 has no zone and replaces the
  // first completely, so zone 3 is not carried over.
  t.ingest(surface({surface_target(7, {1, 2}, 3), surface_target(8, {5, 6}), surface_target(7, {3, 4})}, true), 2.0F);

  const auto& contacts = state().contacts;
  ASSERT_EQ(contacts.size(), 3U);
  EXPECT_FALSE(contacts.contains(surface_key(5)));
  // The later of two reports of one entity wins.
  EXPECT_EQ(contacts.at(surface_key(7)),
            (HydrophoneContact{std::nullopt, ContactDetail{ContactSurface{true, std::nullopt, {3, 4}}}, 2.0F}));
  EXPECT_TRUE(contacts.contains(surface_key(8)));
  EXPECT_TRUE(contacts.contains(sub_key(9, 4)));

  // An empty report is still a full picture: it removes all surface contacts.
  t.ingest(surface({}), 3.0F);
  ASSERT_EQ(state().contacts.size(), 1U);
  EXPECT_TRUE(state().contacts.contains(sub_key(9, 4)));
}

TEST_F(Hydrophone, SubmarineContactsLapseAtTheNextReportAfterTheirLifetime) {
  // Expires at 100 + 10 = 110.
  t.ingest(submarine(9, {sub_target(4)}, an::GameDuration{10, 0}), 100.0F);
  t.ingest(submarine(9, {sub_target(6)}), 100.0F);  // no lifetime: stays
  // The same target seen from another source is a contact of its own, with its own expiry at 100 +
  // 1.5 = 101.5.
  t.ingest(submarine(8, {sub_target(4, {7, 8, 9})}, an::GameDuration{1, 500'000'000}), 100.0F);
  ASSERT_EQ(state().contacts.size(), 3U);
  EXPECT_EQ(state().contacts.at(sub_key(9, 4)),
            (HydrophoneContact{110.0F, ContactDetail{ContactSubmarine{{1, 2, 3}, 0.5F, 0.25F, 55}}, 100.0F}));
  EXPECT_EQ(state().contacts.at(sub_key(8, 4)).expires_at, 101.5F);
  t.ingest(surface({surface_target(5, {0, 0})}), 100.0F);

  // A report before the expiry keeps the contact; one at the expiry (equal is lapsed) removes it, of either
  // kind of report, without touching the contacts that have no lifetime.
  t.ingest(submarine(9, {}), 101.5F);
  EXPECT_FALSE(state().contacts.contains(sub_key(8, 4)));
  // 109.9 is just short of 110, so the contact is kept.
  t.ingest(submarine(9, {}), 109.9F);
  EXPECT_TRUE(state().contacts.contains(sub_key(9, 4)));
  t.ingest(submarine(9, {}), 110.0F);
  EXPECT_FALSE(state().contacts.contains(sub_key(9, 4)));
  EXPECT_TRUE(state().contacts.contains(sub_key(9, 6)));
  EXPECT_TRUE(state().contacts.contains(surface_key(5)));
  EXPECT_EQ(state().contacts.size(), 2U);
}

TEST_F(Hydrophone, RemovalTakesEveryContactOfTheTargetAndClearingTakesAll) {
  t.ingest(detection(true), 1.0F);
  // Target 7 is held under three keys: from source 9, from source 3 and as a surface contact. One
  // removal has to find them all, although it names only the target.
  t.ingest(submarine(9, {sub_target(7), sub_target(8)}), 1.0F);
  t.ingest(submarine(3, {sub_target(7)}), 1.0F);
  t.ingest(surface({surface_target(7, {0, 0}), surface_target(9, {0, 0})}), 1.0F);

  t.ingest(removed(7), 2.0F);
  ASSERT_EQ(state().contacts.size(), 2U);
  // Only the target counts: the contact from source 9 to target 8 stays, as does the surface
  // contact of entity 9.
  EXPECT_TRUE(state().contacts.contains(sub_key(9, 8)));
  EXPECT_TRUE(state().contacts.contains(surface_key(9)));

  const WorldDigest before = digest(t.world);
  // Removing a target without contacts must leave the world as it was, with no part changed.
  t.ingest(removed(42), 2.0F);
  EXPECT_TRUE(changed_parts(before, digest(t.world)).empty());

  t.ingest(cleared(), 3.0F);
  EXPECT_TRUE(state().contacts.empty());
  // Clearing concerns the contacts only; whether the ship is detected, and the history of that,
  // stay as they were.
  EXPECT_EQ(state().detected, true);
  EXPECT_EQ(state().detection_changes.size(), 1U);
}

}  // namespace
}  // namespace krev_battle_world
