/*
 * Checks how names from game data are turned into catalogue keys and then into text. Each test
 * fills a provider with just the messages it needs and no parameters, so what is found depends on
 * the keys alone. The functions differ in how they form a key and in what they give when it is
 * missing: nothing, the name itself, or a built-in label. Near-miss entries in the catalogues show
 * which key wins.
 */
#include "dovuzeruro/game_params/text_keys.hpp"

#include <gtest/gtest.h>

namespace dovuzeruro::game_params {
namespace {

// The messages are moved into the catalogue, and the caller shares ownership of the provider.
std::shared_ptr<GameMetadataProvider> provider_with(std::unordered_map<std::string, std::string> messages) {
  auto provider = GameMetadataProvider::from_parts({}, {});
  provider->set_translations(gettext::MessageCatalog::from_map(std::move(messages)));
  return provider;
}

// Most names are put in capitals behind a prefix: pcy001 becomes IDS_PCY001, and Megabase becomes
// IDS_SCENARIO_MEGABASE. Achievement names keep their case, which is why the catalogue holds two
// spellings of Warrior.
TEST(TextKeys, KeyFamiliesAndTheirFallbacks) {
  const auto p = provider_with({{"IDS_PCY001", "Repair"},
                                {"IDS_SCENARIO_MEGABASE", "Domination"},
                                {"IDS_DOCK_CONSUME_TITLE_PCY009_CRASHCREW", "Damage Control"},
                                {"IDS_ACHIEVEMENT_Warrior", "Kraken"},
                                {"IDS_ACHIEVEMENT_WARRIOR", "wrong case"},
                                {"IDS_SELF", "IDS_SELF"}});
  EXPECT_EQ(lookup_ids_text("pcy001", *p), "Repair");
  EXPECT_EQ(translate_ids("Pcy001", *p), "Repair");
  // A text equal to its key is no text.
  EXPECT_EQ(lookup_ids_text("self", *p), std::nullopt);
  // The fallback is the name as it was passed, not its form in capitals.
  EXPECT_EQ(translate_ids("MixedCase", *p), "MixedCase");
  EXPECT_EQ(translate_scenario("Megabase", *p), "Domination");
  EXPECT_EQ(translate_scenario("Other", *p), "Other");
  EXPECT_EQ(lookup_consumable_title("PCY009_CrashCrew", *p), "Damage Control");
  // Only the title key is present; a missing description does not fall back to the title or the
  // name.
  EXPECT_EQ(lookup_consumable_description("PCY009_CrashCrew", *p), std::nullopt);
  EXPECT_EQ(translate_achievement("Warrior", *p), "Kraken");
  EXPECT_EQ(translate_achievement_description("Warrior", *p), std::nullopt);
  // No catalogue at all: nothing, and the name for the two that always answer.
  const auto bare = GameMetadataProvider::from_parts({}, {});
  EXPECT_EQ(lookup_ids_text("pcy001", *bare), std::nullopt);
  EXPECT_EQ(translate_ids("pcy001", *bare), "pcy001");
}

// Two schemes are covered. The first reads only the TITLE and DESC keys, the second also tries the
// plain key and the one ending in DESCRIPTION.
TEST(TextKeys, TitleAndDescriptionFallbacks) {
  const auto p = provider_with({{"IDS_TITLE_PCM001", "Main Armaments Mod 1"},
                                {"IDS_DESC_PCM001", " "},
                                {"IDS_PCM001_DESCRIPTION", "Better guns"},
                                {"IDS_TITLE_EMPTY", ""},
                                {"IDS_CAMO_X", "Camo X"},
                                {"IDS_CAMO_X_DESCRIPTION", "Hides"},
                                {"ALT_KEY", "Alternative"}});
  // The description is a single blank and counts as missing, and the text under the other scheme's
  // key is not used.
  EXPECT_EQ(translate_title_desc("pcm001", *p), (TitleAndDescription{"Main Armaments Mod 1", std::nullopt}));
  // An empty title, unlike a blank description, is kept as a title.
  EXPECT_EQ(translate_title_desc("empty", *p), (TitleAndDescription{"", std::nullopt}));
  EXPECT_EQ(translate_with_description("PCM001", std::nullopt, *p),
            (TitleAndDescription{"Main Armaments Mod 1", "Better guns"}));
  // The item's own title goes before the alternative key.
  EXPECT_EQ(translate_with_description("camo_x", "ALT_KEY", *p), (TitleAndDescription{"Camo X", "Hides"}));
  // The alternative key gives a title only.
  EXPECT_EQ(translate_with_description("unknown", "ALT_KEY", *p), (TitleAndDescription{"Alternative", std::nullopt}));
  EXPECT_EQ(translate_with_description("unknown", std::nullopt, *p), TitleAndDescription{});
}

// RIBBON_CITADEL has a title only under its SUBRIBBON key, which sets the flag at the end. It has
// both descriptions, and the plain one is taken.
TEST(TextKeys, Ribbons) {
  const auto p = provider_with({{"IDS_RIBBON_RIBBON_FRAG", "Destroyed!"},
                                {"IDS_RIBBON_SUBRIBBON_CITADEL", "Citadel hit"},
                                {"IDS_RIBBON_DESCRIPTION_RIBBON_CITADEL", "Plain description"},
                                {"IDS_RIBBON_DESCRIPTION_SUBRIBBON_CITADEL", "Sub description"}});
  // A missing description is an empty string here, and the third member is the ribbon's name in
  // small letters.
  EXPECT_EQ(translate_ribbon("RIBBON_FRAG", *p), (RibbonText{"Destroyed!", "", "ribbon_frag", false}));
  EXPECT_EQ(translate_ribbon("RIBBON_CITADEL", *p),
            (RibbonText{"Citadel hit", "Plain description", "ribbon_citadel", true}));
  // Without a title under either key there is no ribbon text at all.
  EXPECT_EQ(translate_ribbon("RIBBON_BURN", *p), std::nullopt);

  EXPECT_EQ(ribbon_label(rpc::RibbonKind::Frag, *p), (RibbonLabel{"Destroyed!", "ribbon_frag", false}));
  // Where the catalogue has no title, the label falls back to the built-in short one and carries
  // no ribbon name.
  EXPECT_EQ(ribbon_label(rpc::RibbonKind::Burn, *p), (RibbonLabel{"Fire", std::nullopt, false}));
  // No game key: always the short label, whatever the catalogue holds.
  EXPECT_EQ(ribbon_label(rpc::RibbonKind::Buff, *p).title, "Buff");
  // A ribbon value that is not known still gets a label, so callers need no special case.
  EXPECT_EQ(ribbon_label(rpc::Ribbon::unknown(99), *p).title, "???");
  EXPECT_EQ(ribbon_short_label(rpc::RibbonKind::ShotDownMissile), "Missile Kill");
  EXPECT_EQ(ribbon_short_label(rpc::RibbonKind::Shield), "Shield");
}

}  // namespace
}  // namespace dovuzeruro::game_params
