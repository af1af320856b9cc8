// The asset bundle for web peers: the icon sets and fonts of the current build in wire order, the read
// lock held throughout, and an encoding that fails.
#include "quillhaven/collab/asset_bundle/asset_bundle.hpp"

#include "qh_collab_protocol/protocol/codec.hpp"
#include "qh_test_log/capture.hpp"

#include <gtest/gtest.h>

#include <random>
#include <span>

namespace {

using namespace quillhaven::collab::asset_bundle;

// The tag is in the pixels of both icons and in the name of one. The name "another" is the same in
// every set, so a mix-up there shows in the pixels alone. The first icon is 2 by 2 with four bytes
// a pixel, hence 16 bytes.
IconSet one_icon_set(std::uint8_t tag) {
  IconSet set;
  set["icon_" + std::to_string(tag)] = {2, 2, std::vector<std::uint8_t>(16, tag)};
  set["another"] = {1, 1, {tag, tag, tag, 255}};
  return set;
}

// The font is just the tag repeated, enough to tell which font ended up in which place.
FontBytes font(std::uint8_t tag, std::size_t size = 8) {
  return std::make_shared<const std::vector<std::uint8_t>>(size, tag);
}

// A cache whose every set is told apart by a tag; it checks that the build's read lock is held.
class FakeCache final : public RendererAssetCache {
 public:
  // Keeps a reference to the fixture's flag and not its value, so each fetch sees whether the lock
  // is held at that moment. The flag has to outlive the cache.
  explicit FakeCache(const bool& build_locked) : build_locked_(build_locked) {}
  std::vector<std::string> calls;
  // Public so that a test can swap fonts between calls. The tag 100 keeps the main font apart from
  // the icon sets and the fallbacks.
  GameFontBytes fonts{font(100), {}};

  // The tags 1 to 7 follow the wire order of the sets, and the test of that order computes the
  // expected tag from the position. A new or moved set needs its tag changed to match.
  std::shared_ptr<const IconSet> ship_icons(const BuildAssetsKey& key) override { return get("ship", 1, key); }
  std::shared_ptr<const IconSet> plane_icons(const BuildAssetsKey& key) override { return get("plane", 2, key); }
  std::shared_ptr<const IconSet> consumable_icons(const BuildAssetsKey& key) override {
    return get("consumable", 3, key);
  }
  std::shared_ptr<const IconSet> ribbon_icons(const BuildAssetsKey& key) override { return get("ribbon", 4, key); }
  std::shared_ptr<const IconSet> subribbon_icons(const BuildAssetsKey& key) override {
    return get("subribbon", 5, key);
  }
  std::shared_ptr<const IconSet> death_cause_icons(const BuildAssetsKey& key) override {
    return get("death_cause", 6, key);
  }
  std::shared_ptr<const IconSet> powerup_icons(const BuildAssetsKey& key) override { return get("powerup", 7, key); }
  GameFontBytes game_fonts(const BuildAssetsKey& key) override {
    record("fonts", key);
    return fonts;
  }

 private:
  // Every fetch passes through here, so calls ends up holding the order in which the bundle asked
  // for its parts.
  void record(const std::string& name, const BuildAssetsKey& key) {
    EXPECT_TRUE(build_locked_) << name << " fetched without the build's read lock";
    EXPECT_EQ(key.version_text, "13.4.0") << name;
    calls.push_back(name);
  }
  std::shared_ptr<const IconSet> get(const std::string& name, std::uint8_t tag, const BuildAssetsKey& key) {
    record(name, key);
    return std::make_shared<const IconSet>(one_icon_set(tag));
  }
  const bool& build_locked_;
};

// Serialises the bytes of the message and deflates them; too much once compressed is refused.
class ShareAssetBundle : public ::testing::Test {
 protected:
  void SetUp() override {
    ports.read_current_build = [this]() -> std::optional<CurrentBuildRead> {
      // Without game data no lock is taken, so the flag stays false.
      if (!game_data) return std::nullopt;
      build_locked = true;
      // The lock is a shared pointer to nothing with a deleter of its own. The deleter runs when
      // the last owner lets go even though the pointer is null, and that is what clears the flag.
      return CurrentBuildRead{std::shared_ptr<void>(nullptr, [this](void*) { build_locked = false; }),
                              BuildAssetsKey{nullptr, std::array<std::uint32_t, 3>{13, 4, 0}, "13.4.0", 9000}};
    };
    ports.renderer_assets = std::make_shared<SharedAssetCache>();
    ports.renderer_assets->cache = cache;
    // Wraps the real encoder, so the tests see the message as well as the bytes that are sent.
    ports.encode_message = [this](const AssetBundleMessage& message) {
      EXPECT_TRUE(build_locked) << "encoded after the build's read lock was released";
      EXPECT_FALSE(ports.renderer_assets->lock.try_lock()) << "encoded without the cache's mutex";
      // Copied before the encoding, so the message is recorded even when the encoder then refuses
      // it.
      encoded.push_back(message);
      return encode_asset_bundle(message);
    };
  }

  bool game_data = true;
  // Stands before the cache because members are initialised in order of declaration and the cache
  // takes a reference to this one.
  bool build_locked = false;
  // The ports share this same object, so a change a test makes here is seen by the next call.
  std::shared_ptr<FakeCache> cache = std::make_shared<FakeCache>(build_locked);
  std::vector<AssetBundleMessage> encoded;
  AssetBundlePorts ports;
  qh_test::LogCapture log{{"quillhaven::app"}};
};

TEST(AssetBundleIcons, CopiesEveryIconInSetOrder) {
  EXPECT_TRUE(asset_bundle_icons({}).empty());
  IconSet icons;
  icons["b"] = {1, 1, {1, 2, 3, 4}};
  icons["a"] = {2, 1, {5, 6, 7, 8, 9, 10, 11, 12}};
  const auto entries = asset_bundle_icons(icons);
  // "b" was put in first but comes out second. Each entry is written as key, bytes, width, height.
  EXPECT_EQ(entries, (std::vector<BundleIcon>{{"a", {5, 6, 7, 8, 9, 10, 11, 12}, 2, 1}, {"b", {1, 2, 3, 4}, 1, 1}}));
  icons["a"].data[0] = 0;
  EXPECT_EQ(entries[0].rgba[0], 5) << "a copy, not a view";
}

TEST_F(ShareAssetBundle, WithoutGameDataGivesNothingAndLogsNothing) {
  game_data = false;
  EXPECT_FALSE(share_asset_bundle(ports));
  // The missing build is noticed before the cache is asked for anything.
  EXPECT_TRUE(cache->calls.empty());
  EXPECT_TRUE(log.events().empty());
  // Default ports have an encoder but neither a build to read nor a cache, and the call has to
  // cope with both gaps.
  EXPECT_FALSE(share_asset_bundle(AssetBundlePorts{})) << "a build without the renderer's cache has no bundle";
}

TEST_F(ShareAssetBundle, SendsTheSevenIconSetsAndTheFontsInWireOrder) {
  auto bundle = share_asset_bundle(ports);
  ASSERT_TRUE(bundle);
  EXPECT_FALSE(build_locked) << "the read lock is released once the bundle is made";
  EXPECT_EQ(cache->calls, (std::vector<std::string>{"ship", "plane", "consumable", "ribbon", "subribbon", "death_cause",
                                                    "powerup", "fonts"}));
  ASSERT_EQ(encoded.size(), 1U);
  const AssetBundleMessage& message = encoded[0];
  // In the order of the tags, so that position i must hold the set tagged i + 1. Two swapped
  // fields would fail even though each holds a valid set.
  const std::vector<const std::vector<BundleIcon>*> sets{
      &message.ship_icons,      &message.plane_icons,       &message.consumable_icons, &message.ribbon_icons,
      &message.subribbon_icons, &message.death_cause_icons, &message.powerup_icons};
  for (std::size_t i = 0; i < sets.size(); ++i) {
    EXPECT_EQ(*sets[i], asset_bundle_icons(one_icon_set(static_cast<std::uint8_t>(i + 1)))) << "set " << i;
  }
  EXPECT_EQ(message.font, *font(100));
  // The cache gave no fallback fonts, so the first place is left empty and not filled with an
  // empty font.
  EXPECT_FALSE(message.fallback_font_1);

  // What came back is the encoder's output, untouched.
  EXPECT_EQ(*bundle, encode_asset_bundle(message).value());
  EXPECT_TRUE(log.events().empty());
}

TEST_F(ShareAssetBundle, SendsAtMostThreeFallbackFonts) {
  struct Case {
    std::size_t fallbacks;
    int sent;
  };
  // With five fallbacks the first three are sent in their order and the last two are dropped
  // without failing the call.
  for (const Case c : {Case{0, 0}, Case{1, 1}, Case{3, 3}, Case{5, 3}}) {
    cache->fonts.fallbacks.clear();
    for (std::size_t i = 0; i < c.fallbacks; ++i) cache->fonts.fallbacks.push_back(font(static_cast<std::uint8_t>(i)));
    // Makes at(0) below this round's message and not that of an earlier case.
    encoded.clear();
    ASSERT_TRUE(share_asset_bundle(ports));
    const AssetBundleMessage& m = encoded.at(0);
    const std::vector<const std::optional<std::vector<std::uint8_t>>*> sent{&m.fallback_font_1, &m.fallback_font_2,
                                                                            &m.fallback_font_3};
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(testing::Message() << c.fallbacks << " fallbacks, font " << i);
      ASSERT_EQ(sent[i]->has_value(), i < c.sent);
      if (i < c.sent) {
        // Fallback i is filled with the value i, so this checks the order too. The first star
        // follows the pointer, the second opens the optional.
        EXPECT_EQ(**sent[i], *font(static_cast<std::uint8_t>(i)));
      }
    }
  }
}

TEST_F(ShareAssetBundle, TooLargeOnceCompressedGivesNothingAndOneWarningEachCall) {
  // Random bytes do not compress, so 17 MiB stay above the 16 MiB limit.
  std::vector<std::uint8_t> noise(17U * 1024U * 1024U);
  // The fixed seed gives the same bytes on each run.
  std::mt19937 random(7);
  for (auto& byte : noise) byte = static_cast<std::uint8_t>(random());
  cache->fonts.primary = std::make_shared<const std::vector<std::uint8_t>>(std::move(noise));
  for (int call = 1; call <= 2; ++call) {
    EXPECT_FALSE(share_asset_bundle(ports));
    const auto events = log.events();
    // The second call adds a second warning: a failure is not remembered, and the bundle is tried
    // afresh.
    ASSERT_EQ(events.size(), static_cast<std::size_t>(call));
    EXPECT_EQ(events.back().level, spdlog::level::warn);
    EXPECT_TRUE(
        events.back().message.starts_with("Failed to serialize AssetBundle: outgoing message too large (compressed): "))
        << events.back().message;
  }
  // The lock is given back on the failing path as well.
  EXPECT_FALSE(build_locked);
}

// The bytes are a whole protocol frame: its four-byte length (low byte first), then the payload that the protocol's reader
// takes back to the same icons and fonts.
TEST(EncodeAssetBundle, WritesTheProtocolsAssetBundleFrame) {
  namespace proto = qh_collab_protocol::protocol;
  AssetBundleMessage message;
  message.ship_icons = asset_bundle_icons(one_icon_set(1));
  message.powerup_icons = asset_bundle_icons(one_icon_set(7));
  message.font = {1, 2, 3};
  // Only the second fallback is set. The gap in front of it must survive the trip, so it may not
  // move up into the first place.
  message.fallback_font_2 = std::vector<std::uint8_t>{9};
  const auto encoded = encode_asset_bundle(message);
  ASSERT_TRUE(encoded) << encoded.error();
  // Guards the four reads of the length below.
  ASSERT_GT(encoded->size(), 4U);
  // Byte 0 counts ones, byte 1 counts 256s and so on: 5, 1, 0, 0 would be 5 + 256 = 261.
  const std::uint32_t length = std::uint32_t{(*encoded)[0]} | (std::uint32_t{(*encoded)[1]} << 8) |
                               (std::uint32_t{(*encoded)[2]} << 16) | (std::uint32_t{(*encoded)[3]} << 24);
  // The length does not count its own four bytes.
  EXPECT_EQ(length, encoded->size() - 4);
  const auto decoded = proto::decode_payload(std::span<const std::uint8_t>(*encoded).subspan(4));
  ASSERT_TRUE(decoded) << decoded.error().message;
  // Gives null if the payload was read back as another kind of message, which the next check
  // catches.
  const auto* bundle = std::get_if<proto::CollabMessage::AssetBundle>(&decoded->value);
  ASSERT_NE(bundle, nullptr);
  ASSERT_EQ(bundle->ship_icons.size(), 2U);
  EXPECT_EQ(bundle->ship_icons[0].key, "another");
  // "another" sorts before "icon_1", so the tagged 2 by 2 icon comes second.
  EXPECT_EQ(bundle->ship_icons[1].rgba, std::vector<std::uint8_t>(16, 1));
  EXPECT_EQ(bundle->ship_icons[1].width, 2U);
  EXPECT_TRUE(bundle->plane_icons.empty());
  EXPECT_EQ(bundle->powerup_icons.size(), 2U);
  ASSERT_TRUE(bundle->game_fonts);
  EXPECT_EQ(bundle->game_fonts->primary, (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_FALSE(bundle->game_fonts->extra_1);
  EXPECT_EQ(bundle->game_fonts->extra_2, std::vector<std::uint8_t>{9});

  // Without a main font the frame carries no fonts at all, even though the second fallback is
  // still set in the message.
  message.font.clear();
  const auto again = encode_asset_bundle(message);
  ASSERT_TRUE(again);
  const auto without_font = proto::decode_payload(std::span<const std::uint8_t>(*again).subspan(4));
  ASSERT_TRUE(without_font);
  EXPECT_FALSE(std::get<proto::CollabMessage::AssetBundle>(without_font->value).game_fonts);

  // The limit counts the compressed payload.
  const auto refused = encode_asset_bundle(message, 8);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("outgoing message too large (compressed): ")) << refused.error();
}

TEST(AssetBundlePorts, EncodeWithTheProtocolUnlessToldOtherwise) {
  const AssetBundlePorts ports;
  ASSERT_TRUE(ports.encode_message);
  AssetBundleMessage message;
  message.font = {5};
  // Compares the whole results, so an encoder that merely returned something would not pass.
  EXPECT_EQ(ports.encode_message(message), encode_asset_bundle(message));
}

}  // namespace
