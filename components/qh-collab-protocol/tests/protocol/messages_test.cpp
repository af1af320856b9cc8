/*
 * Pins fixed results of the protocol's small helpers: colours derived from names, option
 * differences, the ALPN bytes and the variant names.
 */
#include "qh_collab_protocol/protocol/messages.hpp"

#include <gtest/gtest.h>

namespace qh_collab_protocol::protocol {
namespace {

TEST(ColorForName, GivesTheColourOfTheNamesHue) {
  struct Case {
    const char* name;
    Color3 color;
  };
  // The highest channel is 229 and the lowest 57, so the hue decides the rest. At hue 61 green
  // leads and red is 57 + 172 * 59/60, about 226.
  const Case cases[] = {
      {"", {226, 229, 57}},      // hue 61
      {"abc", {88, 57, 229}},    // hue 251
      {"Host", {169, 57, 229}},  // hue 279
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(color_for_name(c.name), c.color);
  }
}

TEST(ColorForName, HashesUtf8BytesNotCharacters) {
  // "é" as two bytes hashes differently from the single Latin-1 byte 0xE9.
  EXPECT_NE(color_for_name("\xC3\xA9"), color_for_name("\xE9"));
  EXPECT_EQ(color_for_name("Alice"), color_for_name(std::string("Alice")));
}

TEST(DisplayOptionChanges, ListsDifferencesLowestIndexFirst) {
  DisplayOptions a{};
  DisplayOptions b{};
  EXPECT_TRUE(display_option_changes(a, b).empty());
  // Index 31 is set before 0, so the expected order comes from the index. The flag reported is
  // b's: a[0] is true and b[0] false, giving {0, false}.
  b[31] = true;
  a[0] = true;
  const std::vector<std::pair<std::uint8_t, bool>> expected{{0, false}, {31, true}};
  EXPECT_EQ(display_option_changes(a, b), expected);
}

TEST(CollabAlpn, IsTheTwentyByteProtocolName) {
  const auto alpn = collab_alpn();
  EXPECT_EQ(alpn.size(), 20U);
  EXPECT_EQ(std::string(alpn.begin(), alpn.end()), "/quillhaven-collab/2");
}

TEST(MessageName, NamesEveryVariantInWireOrder) {
  EXPECT_EQ(message_name(CollabMessage{CollabMessage::Join{}}), "Join");
  EXPECT_EQ(message_name(CollabMessage{CollabMessage::TacticsMapClosed{}}), "TacticsMapClosed");
  EXPECT_EQ(message_name(CollabMessage{CollabMessage::Heartbeat{}}), "Heartbeat");
  // A variant inserted before Heartbeat would move it off 33; 34 is the first index without a
  // name.
  EXPECT_EQ(CollabMessage{CollabMessage::Heartbeat{}}.index(), 33U);
  EXPECT_EQ(message_name(34), "Unknown");
}

}  // namespace
}  // namespace qh_collab_protocol::protocol
