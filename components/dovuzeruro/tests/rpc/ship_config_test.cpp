/*
 * Builds ship config dumps as lists of words and checks what ShipConfig::from_bytes makes of them.
 * One test decodes a full dump and one that stops after its lists; the other runs a table of
 * damaged dumps and expects each error to name the field at which reading failed. Both get their
 * bytes from words(), so the literals show the layout directly.
 */
#include "dovuzeruro/rpc/ship_config.hpp"

#include <gtest/gtest.h>

namespace {

using namespace dovuzeruro::rpc;

// Little-endian u32 words, written out by hand.
std::vector<std::uint8_t> words(std::initializer_list<std::uint32_t> values) {
  std::vector<std::uint8_t> bytes;
  for (std::uint32_t v : values) {
    // Lowest byte first whatever the host's byte order: 77 becomes 4D 00 00 00.
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<std::uint8_t>(v >> shift));
  }
  return bytes;
}

TEST(ShipConfig, DecodesHeadListsAndTrailingIds) {
  auto bytes = words({1, 4181604336u, 0, 0,         // head: version, ship id, two reserved words
                      2, 3340582864u, 3340582865u,  // units
                      1, 4269759408u,               // modernization
                      0,                            // exteriors
                      3, 10, 11, 12,                // abilities
                      1, 4290703280u,               // ensigns
                      0,                            // ecoboosts
                      4293016496u, 0});             // naval flag, no crew
  auto config = ShipConfig::from_bytes(bytes);
  ASSERT_TRUE(config) << config.error().to_string();
  EXPECT_EQ(config->ship_params_id.value(), 4181604336u);
  EXPECT_EQ(config->units, (std::vector<std::uint64_t>{3340582864u, 3340582865u}));
  EXPECT_EQ(config->modernization, (std::vector<std::uint64_t>{4269759408u}));
  EXPECT_TRUE(config->exteriors.empty());
  EXPECT_EQ(config->abilities, (std::vector<std::uint64_t>{10, 11, 12}));
  EXPECT_EQ(config->ensigns.size(), 1u);
  EXPECT_EQ(config->naval_flag, 4293016496u);
  // The dump does hold a crew word, but its 0 decodes to no value.
  EXPECT_EQ(config->last_boarded_crew, std::nullopt);

  // Four head words and six zero counts, with neither trailing id, still make a valid dump.
  auto older = ShipConfig::from_bytes(words({1, 77, 0, 0, 0, 0, 0, 0, 0, 0}));
  ASSERT_TRUE(older);
  EXPECT_EQ(older->ship_params_id.value(), 77u);
  EXPECT_EQ(older->naval_flag, std::nullopt);
}

TEST(ShipConfig, BadBytesNameTheField) {
  // A list that announces more words than follow is blamed on its count: abilities promises 2 and
  // only the 5 is there.
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    std::string field;
  } cases[] = {
      {"short head", std::vector<std::uint8_t>(15, 0), "head"},
      {"count beyond the bytes", words({1, 77, 0, 0, 0xFFFFFFFFu, 1}), "units.count"},
      {"list cut short", words({1, 77, 0, 0, 0, 0, 0, 2, 5}), "abilities.count"},
      {"missing list", words({1, 77, 0, 0, 0, 0}), "exteriors.count"},
      {"trailing id cut",
       [] {
         // Naval flag 5 is complete; the one byte pushed after it starts a crew id that needs
         // four.
         auto b = words({1, 77, 0, 0, 0, 0, 0, 0, 0, 0, 5});
         b.push_back(1);
         return b;
       }(),
       "last_boarded_crew"},
      {"bytes left over", words({1, 77, 0, 0, 0, 0, 0, 0, 0, 0, 5, 6, 7}), "end"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto config = ShipConfig::from_bytes(c.bytes);
    ASSERT_FALSE(config);
    EXPECT_EQ(config.error().file, "shipConfigDump");
    EXPECT_EQ(config.error().field, c.field) << config.error().to_string();
  }
}

}  // namespace
