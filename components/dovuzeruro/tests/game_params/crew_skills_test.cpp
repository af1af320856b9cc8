/*
 * Checks how crew skills are turned into the text and the tiered tree shown for a commander. A
 * skill name leads to catalogue keys, the keys to a title or description, and the game version
 * picks the layout that decides which skills appear and in what order. Small helpers build skills
 * and a commander in memory, and the fixture gives each of its tests a fresh provider with a
 * handful of translations, so no game files are read.
 */
#include "dovuzeruro/game_params/crew_skills.hpp"

#include <gtest/gtest.h>

namespace dovuzeruro::game_params {
namespace {

using krev_core::GameVersion;

CrewSkill skill(std::string name, std::uint32_t type, SkillTier tier = {}) {
  CrewSkill s;
  s.internal_name = std::move(name);
  s.skill_type = type;
  s.tier = tier;
  return s;
}

Param commander(std::vector<CrewSkill> skills) {
  Crew crew;
  // The list is shared and immutable, so copies of the Crew made on the way into Param refer to
  // one vector.
  crew.skills = std::make_shared<const std::vector<CrewSkill>>(std::move(skills));
  return Param{GameParamId{7}, "PCW001", "PCW001_Commander", std::nullopt, "", crew};
}

std::vector<std::string> names_of(const SkillTree& tree) {
  std::vector<std::string> out;
  for (const auto& group : tree) {
    for (const auto& entry : group.entries) out.push_back(entry.internal_name);
  }
  return out;
}

TEST(CrewSkillKind, FromName) {
  EXPECT_EQ(CrewSkillKind::from_name("DetectionAlert", 5).known(), KnownCrewSkill::DetectionAlert);
  // Pinning the numbers 0 and 82 makes an enumerator added or removed between them show up here.
  EXPECT_EQ(static_cast<int>(*CrewSkillKind::from_name("DetectionAlert", 5).known()), 0);
  EXPECT_EQ(static_cast<int>(*CrewSkillKind::from_name("PlanesConsumablesActiveManeuveringUpgrade", 5).known()), 82);
  // Names match exactly: another case or a trailing space makes the kind fall back to the numeric
  // skill type.
  EXPECT_EQ(CrewSkillKind::from_name("detectionalert", 5), CrewSkillKind{std::uint32_t{5}});
  EXPECT_EQ(CrewSkillKind::from_name("DetectionAlert ", 9), CrewSkillKind{std::uint32_t{9}});
}

TEST(SkillTexts, KeySpellingsByVersion) {
  using Keys = std::pair<std::string, std::string>;
  // The pair is ordered by which key to try first; 0.9.12 puts the joined spelling first, 0.10.0
  // the one with underscores.
  const Keys snake_first{"IDS_SKILL_DETECTION_ALERT", "IDS_SKILL_DETECTIONALERT"};
  EXPECT_EQ(skill_text_keys("DetectionAlert", "IDS_SKILL", GameVersion{0, 9, 12, 0}),
            (Keys{snake_first.second, snake_first.first}));
  EXPECT_EQ(skill_text_keys("DetectionAlert", "IDS_SKILL", GameVersion{0, 10, 0, 0}), snake_first);
  // Asked again: the cached spellings give the same keys.
  EXPECT_EQ(skill_text_keys("DetectionAlert", "IDS_SKILL", GameVersion{12, 3, 0, 0}), snake_first);
  EXPECT_EQ(skill_text_keys("AIGunsRangeModifier", "IDS_SKILL_DESC", GameVersion{12, 3, 0, 0}).first,
            "IDS_SKILL_DESC_AI_GUNS_RANGE_MODIFIER");
}

class SkillDescriptionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    provider_ = GameMetadataProvider::from_parts({}, {});
    provider_->set_translations(gettext::MessageCatalog::from_map({
        {"IDS_SKILL_DETECTIONALERT", "Incoming Fire Alert"},
        {"IDS_SKILL_DESC_GM_TURN", " "},
        {"IDS_SKILL_DESC_TRIGGER_SPREADING", "Dodgy"},
        {"IDS_SKILL_TRIGGER_ONFIRE", "When on fire:"},
        {"IDS_PERCENT", "%"},
    }));
  }
  std::shared_ptr<GameMetadataProvider> provider_;
  GameVersion version_{12, 3, 0, 0};
};

TEST_F(SkillDescriptionTest, CatalogueOrAssembledText) {
  // For 12.3 the underscore key is tried first and isn't in the catalogue, so this title comes
  // from the second spelling.
  EXPECT_EQ(skill_title_key(skill("DetectionAlert", 1), *provider_, version_), "Incoming Fire Alert");
  EXPECT_EQ(skill_title_key(skill("GmTurn", 1), *provider_, version_), std::nullopt);
  EXPECT_EQ(skill_description_key(skill("TriggerSpreading", 1), Species::Cruiser, *provider_, version_), "Dodgy");

  // A single blank counts as missing; no modifiers and no trigger then means no description.
  auto turn = skill("GmTurn", 2);
  EXPECT_EQ(skill_description_key(turn, Species::Cruiser, *provider_, version_), std::nullopt);

  // A factor is shown as its change from 1: 1.1 becomes +10% and 0.9 becomes -10%.
  turn.modifiers = std::vector<CrewSkillModifier>{CrewSkillModifier::uniform("GMRotationSpeed", 1.1F, {})};
  CrewSkillLogicTrigger trigger;
  trigger.modifiers = std::vector<CrewSkillModifier>{CrewSkillModifier::uniform("GMShotDelay", 0.9F, {})};
  turn.logic_trigger = trigger;
  EXPECT_EQ(skill_description_key(turn, Species::Cruiser, *provider_, version_),
            "+10% GMRotationSpeed\n-10% GMShotDelay (when triggered)");
  // Once a trigger text line is there, the trigger's lines are not marked.
  turn.logic_trigger->trigger_type = "OnFire";
  EXPECT_EQ(skill_description_key(turn, Species::Cruiser, *provider_, version_),
            "+10% GMRotationSpeed\nWhen on fire:\n-10% GMShotDelay");
}

TEST(SkillTree, GroupsAdjacentEqualTiers) {
  auto entry = [](std::string name, std::optional<std::uint8_t> tier) {
    return CrewSkillEntry{std::move(name), std::nullopt, std::nullopt, 0, tier, false};
  };
  // Only neighbours are merged: tiers 1, 1, 2, 1, none, none give four groups, and the later 1 is
  // not joined to the first two. Callers that want one group per tier must therefore pass sorted
  // entries.
  const auto tree = group_skills_by_tier({entry("a", 1), entry("b", 1), entry("c", 2), entry("d", 1),
                                          entry("e", std::nullopt), entry("f", std::nullopt)});
  ASSERT_EQ(tree.size(), 4U);
  EXPECT_EQ(tree[0].entries.size(), 2U);
  EXPECT_EQ(tree[2].tier, 1);
  EXPECT_EQ(tree[3].tier, std::nullopt);
  EXPECT_EQ(tree[3].entries.size(), 2U);
}

TEST_F(SkillDescriptionTest, TreeFollowsTheLayoutOfTheBuild) {
  // Two skills are called GmTurn, types 20 and 21, to show which one wins. The list isn't in
  // layout order, so the order of the tree cannot come from the input.
  const auto crew = commander({skill("TriggerSpreading", 30), skill("DetectionAlert", 10), skill("GmTurn", 20),
                               skill("NotInAnyLayout", 40), skill("GmTurn", 21),
                               skill("PriorityTargetModifier", 50)});
  EXPECT_TRUE(describe_crew_skill(nullptr, {}, Species::Destroyer, *provider_, version_).empty());
  const auto no_skills = commander({});
  EXPECT_TRUE(describe_crew_skill(&no_skills, {1}, Species::Destroyer, *provider_, GameVersion{0, 5, 0, 296000}).empty());
  EXPECT_TRUE(describe_crew_skill(&no_skills, {1}, Species::Destroyer, *provider_, version_).empty());

  // Build 0 is the newest layout: destroyers show layout 6.
  const auto tree = describe_crew_skill(&crew, {10}, Species::Destroyer, *provider_, GameVersion{12, 3, 0, 0});
  // NotInAnyLayout and PriorityTargetModifier are absent from this layout and drop out of the tree
  // without an error.
  EXPECT_EQ(names_of(tree), (std::vector<std::string>{"GmTurn", "DetectionAlert", "TriggerSpreading"}));
  ASSERT_EQ(tree.size(), 2U);
  EXPECT_EQ(tree[0].tier, 1);
  EXPECT_EQ(tree[1].tier, 4);
  EXPECT_EQ(tree[0].entries[0].skill_type, 21U);  // the last skill of that name
  EXPECT_FALSE(tree[0].entries[0].learned);
  EXPECT_TRUE(tree[0].entries[1].learned);
  EXPECT_EQ(tree[0].entries[1].title, "Incoming Fire Alert");

  // A species outside the six ship classes in build 5000000 shows layout 2.
  const auto old = describe_crew_skill(&crew, {}, Species::Airship, *provider_, GameVersion{0, 8, 0, 5000000});
  EXPECT_EQ(names_of(old), (std::vector<std::string>{"PriorityTargetModifier"}));

  // The oldest builds list the learned skills, by tier and then by skill type.
  SkillTier tier;
  tier.battleship = 2;
  // A and B have battleship tier 2 and C tier 0, so the order is C, then A (type 20) before B
  // (type 30). Type 99 belongs to no skill and is passed over.
  const auto early = commander({skill("B", 30, tier), skill("A", 20, tier), skill("C", 10)});
  const auto learned = describe_crew_skill(&early, {30, 20, 10, 99}, Species::Battleship, *provider_,
                                           GameVersion{0, 5, 0, 296000});
  EXPECT_EQ(names_of(learned), (std::vector<std::string>{"C", "A", "B"}));
  ASSERT_EQ(learned.size(), 2U);
  EXPECT_EQ(learned[0].tier, 0);
  const auto other = describe_crew_skill(&early, {30, 20, 10}, Species::Airship, *provider_,
                                         GameVersion{0, 5, 0, 296000});
  ASSERT_EQ(other.size(), 1U);
  // An airship gets no tier from SkillTier, so the three skills share one group without a tier and
  // the skill type alone orders them.
  EXPECT_EQ(other[0].tier, std::nullopt);
  EXPECT_EQ(names_of(other), (std::vector<std::string>{"C", "A", "B"}));
}

}  // namespace
}  // namespace dovuzeruro::game_params
