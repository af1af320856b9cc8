// Icon textures: the gold outline, the upload names and checks, the per-build cache of the previews and
// their recently used list.
#include "quillhaven/app/textures/textures.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

using namespace quillhaven::app::textures;
using krev_core::GameVersion;

// Records every upload; hands out textures whose id counts the uploads.
class FakeUploader final : public TextureUploader {
 public:
  struct Upload {
    std::string name;
    std::uint32_t width;
    std::uint32_t height;
  };
  // The record is pushed before the id is taken from the count, so the first texture has id 1 and
  // no id is null.
  Texture upload(std::string_view name, const RgbaImage& image) override {
    uploads.push_back({std::string(name), image.width, image.height});
    // The release callback captures this, so the uploader must outlive every texture it hands out.
    // The tests declare it before the objects that hold them.
    return std::make_shared<const GpuTexture>(reinterpret_cast<void*>(uploads.size()), image.width, image.height,
                                              [this] { ++released; });
  }
  std::vector<Upload> uploads;
  int released = 0;
};

// The alpha value fills all four channels: the default gives solid white, and 0 gives a fully
// clear picture despite the function's name.
RgbaImage opaque(std::uint32_t w, std::uint32_t h, std::uint8_t alpha = 255) {
  return {w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4, alpha)};
}

// The index isn't checked, so x and y must lie inside the image.
std::array<std::uint8_t, 4> pixel(const RgbaImage& image, std::uint32_t x, std::uint32_t y) {
  const auto* p = &image.data[(std::size_t{y} * image.width + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

// The tests compare all four channels exactly, so the ring's alpha of 230 matters as much as its
// colour.
constexpr std::array<std::uint8_t, 4> kGold{255, 215, 0, 230};
constexpr std::array<std::uint8_t, 4> kClear{0, 0, 0, 0};

TEST(ShipOutline, ARingOfRadiusTwoAroundEverySolidPixel) {
  // The ring picture is 2 pixels larger on each side, so a 1 by 1 icon gives 5 by 5 with the solid
  // pixel at (2, 2).
  const RgbaImage ring = ship_outline(opaque(1, 1));
  ASSERT_EQ(ring.width, 5U);
  ASSERT_EQ(ring.height, 5U);
  for (std::uint32_t y = 0; y < 5; ++y) {
    for (std::uint32_t x = 0; x < 5; ++x) {
      const int dx = static_cast<int>(x) - 2;
      const int dy = static_cast<int>(y) - 2;
      // Squared distances avoid rounding: (1, 1) gives 2 and (2, 0) gives 4, both inside, while
      // (2, 1) gives 5 and is outside. The disc holds 13 pixels, 12 of them gold once the centre
      // is left out.
      const bool gold = dx * dx + dy * dy <= 4 && (dx != 0 || dy != 0);
      EXPECT_EQ(pixel(ring, x, y), gold ? kGold : kClear) << x << "," << y;
    }
  }
}

TEST(ShipOutline, OnlyAlphaAbove128IsSolid) {
  struct Case {
    std::uint8_t alpha;
    std::size_t gold;
  };
  // 128 and 129 sit on either side of the threshold. A solid pixel yields the full ring of 12, so
  // the icon's alpha decides whether there is a ring, not how strong it is.
  for (const Case c : {Case{0, 0}, Case{128, 0}, Case{129, 12}, Case{255, 12}}) {
    const RgbaImage ring = ship_outline(opaque(1, 1, c.alpha));
    std::size_t gold = 0;
    for (std::uint32_t y = 0; y < ring.height; ++y) {
      for (std::uint32_t x = 0; x < ring.width; ++x) gold += pixel(ring, x, y) == kGold ? 1 : 0;
    }
    EXPECT_EQ(gold, c.gold) << int(c.alpha);
  }
  // A picture with no solid pixel still grows by 4 each way, from 3 by 2 to 7 by 6, so an icon can
  // be placed at offset (2, 2) in any outline.
  const RgbaImage clear = ship_outline(opaque(3, 2, 0));
  EXPECT_EQ(clear.width, 7U);
  EXPECT_EQ(clear.height, 6U);
  EXPECT_TRUE(std::all_of(clear.data.begin(), clear.data.end(), [](std::uint8_t b) { return b == 0; }));
}

// An L of three solid pixels: the icon's own area stays clear, the hole of the L is ring.
TEST(ShipOutline, LeavesTheShapeClearAndFillsAroundIt) {
  RgbaImage l = opaque(2, 2, 0);
  // Only the alpha byte is set and the colours stay zero, so the shape must be found from alpha
  // alone. The one clear pixel is (1, 0).
  for (auto [x, y] : {std::pair{0, 0}, std::pair{0, 1}, std::pair{1, 1}}) l.data[(y * 2 + x) * 4 + 3] = 255;
  const RgbaImage ring = ship_outline(l);
  // Ring coordinates are icon coordinates plus 2, so (2, 2) and (3, 3) are the solid pixels (0, 0)
  // and (1, 1).
  EXPECT_EQ(pixel(ring, 2, 2), kClear);
  EXPECT_EQ(pixel(ring, 3, 3), kClear);
  EXPECT_EQ(pixel(ring, 3, 2), kGold);  // the empty corner of the L
  // This is icon position (-2, 0), exactly 2 from the solid pixel at (0, 0) and so still on the
  // ring.
  EXPECT_EQ(pixel(ring, 0, 2), kGold);
  EXPECT_EQ(pixel(ring, 0, 0), kClear);  // (−2, −2) from the nearest solid pixel: outside the disc
  // This is icon position (3, 3), and its offset of (2, 2) from the solid (1, 1) gives 8, which is
  // over 4.
  EXPECT_EQ(pixel(ring, 5, 5), kClear);
}

SharedTextureIconSet set_of(std::initializer_list<std::pair<const std::string, RgbaImage>> icons) {
  return std::make_shared<const TextureIconSet>(icons);
}

TEST(IconTextures, EverySetIsUploadedUnderItsPrefixAndLookedUpByName) {
  BuildIconSets sets;
  // The destroyer is listed first and isn't square, so the checks below also notice a wrong upload
  // order or a swapped width and height.
  sets.ships = set_of({{"destroyer", opaque(2, 3)}, {"cruiser", opaque(1, 1)}});
  sets.planes = set_of({{"fighter", opaque(1, 1)}});
  sets.buildings = set_of({{"b", opaque(1, 1)}});
  sets.consumables = set_of({{"c", opaque(1, 1)}});
  sets.ribbons = set_of({{"r", opaque(1, 1)}});
  sets.subribbons = set_of({{"s", opaque(1, 1)}});
  sets.death_causes = set_of({{"d", opaque(1, 1)}});
  sets.powerups = set_of({{"p", opaque(1, 1)}});
  sets.crew_skills = set_of({{"k", opaque(1, 1)}});
  sets.modernizations = set_of({{"m", opaque(1, 1)}});
  sets.signal_flags = set_of({{"f", opaque(1, 1)}});
  FakeUploader uploader;
  const RendererIconTextures textures = build_icon_textures(uploader, sets);
  std::vector<std::string> names;
  for (const auto& upload : uploader.uploads) names.push_back(upload.name);
  // The whole list is compared, so order counts: names are sorted within a set, each ship's icon
  // is followed directly by its outline, and the sets follow one another in a fixed sequence.
  EXPECT_EQ(names, (std::vector<std::string>{"ship_cruiser", "ship_outline_cruiser", "ship_destroyer",
                                             "ship_outline_destroyer", "plane_fighter", "building_b", "consumable_c",
                                             "ribbon_r", "subribbon_s", "death_d", "powerup_p", "skill_k",
                                             "modernization_m", "signal_f"}));
  // Index 3 is the destroyer's outline: 2 + 4 by 3 + 4.
  EXPECT_EQ(uploader.uploads[3].width, 6U);
  EXPECT_EQ(uploader.uploads[3].height, 7U);
  EXPECT_EQ(textures.ship_outlines.at("destroyer")->width(), 6U);
  EXPECT_EQ(textures.ships.at("destroyer")->width(), 2U);
  for (const TextureMap* map :
       {&textures.planes, &textures.buildings, &textures.consumables, &textures.ribbons, &textures.subribbons,
        &textures.death_causes, &textures.powerups, &textures.skills, &textures.modernizations, &textures.signals}) {
    EXPECT_EQ(map->size(), 1U);
  }
}

TEST(IconTextures, PicturesOfTheWrongByteLengthNeverReachTheGpu) {
  BuildIconSets sets;
  // A 2 by 2 picture needs 16 bytes and this one has 15. The empty picture's length does match 0 *
  // 0 * 4, so it has to be refused for its zero size.
  sets.ships = set_of({{"short", {2, 2, std::vector<std::uint8_t>(15, 255)}}, {"empty", {0, 0, {}}}});
  sets.planes = set_of({{"long", {1, 1, std::vector<std::uint8_t>(5, 255)}}, {"ok", opaque(1, 1)}});
  FakeUploader uploader;
  const RendererIconTextures textures = build_icon_textures(uploader, sets);
  // Only the valid plane gets through, which shows that a bad picture is skipped without dropping
  // the rest of its set.
  ASSERT_EQ(uploader.uploads.size(), 1U);
  EXPECT_EQ(uploader.uploads[0].name, "plane_ok");
  EXPECT_TRUE(textures.ships.empty());
  // A refused ship icon must not leave an outline behind either.
  EXPECT_TRUE(textures.ship_outlines.empty());
}

TEST(IconTextureCache, OneRecordPerVersionWithTheUnknownVersionApart) {
  BuildIconSets sets;
  sets.ships = set_of({{"a", opaque(1, 1)}});
  FakeUploader uploader;
  RendererIconTextureCache cache;
  const std::optional<GameVersion> v1 = GameVersion{14, 1, 0, 100};
  const auto first = cache.get_or_build(uploader, v1, sets);
  // The key is a newly made but equal version, so the match is by value and gives back the same
  // record.
  EXPECT_EQ(cache.get_or_build(uploader, GameVersion{14, 1, 0, 100}, sets), first);
  // Only the last number differs, and that is enough for a record of its own.
  EXPECT_NE(cache.get_or_build(uploader, GameVersion{14, 1, 0, 101}, sets), first);
  // An absent version is a key like any other: it gets its own record, and the next call finds it
  // again.
  const auto unknown = cache.get_or_build(uploader, std::nullopt, sets);
  EXPECT_NE(unknown, first);
  EXPECT_EQ(cache.get_or_build(uploader, std::nullopt, sets), unknown);
  EXPECT_EQ(cache.size(), 3U);
  // Three builds of two uploads each make 6; the two repeated calls add none.
  EXPECT_EQ(uploader.uploads.size(), 6U);  // an icon and its outline per build
}

TEST(RecentTextures, AHitMovesToTheFrontAndAMissChangesNothing) {
  FakeUploader uploader;
  RecentTextureCache recent;
  const std::optional<GameVersion> v = GameVersion{14, 1, 0, 1};
  const Texture texture = uploader.upload("x", opaque(1, 1));
  // The front of the list is the most recently used entry. A null texture records that a name was
  // tried and has no picture, which differs from a name that isn't in the list.
  recent.entries = {{v, "a", texture}, {v, "b", nullptr}, {std::nullopt, "a", nullptr}};
  auto order = [&] {
    std::vector<std::string> out;
    for (const auto& e : recent.entries) out.push_back((e.version ? "v:" : "-:") + e.name);
    return out;
  };
  EXPECT_EQ(recent.lookup(v, "c").kind, RecentTextureCache::Lookup::Kind::NotCached);
  // The name is present, but under another version, so both parts of the key must match.
  EXPECT_EQ(recent.lookup(GameVersion{14, 1, 0, 2}, "a").kind, RecentTextureCache::Lookup::Kind::NotCached);
  EXPECT_EQ(order(), (std::vector<std::string>{"v:a", "v:b", "-:a"}));
  // An entry without a texture still counts as a hit and moves to the front.
  EXPECT_EQ(recent.lookup(std::nullopt, "a").kind, RecentTextureCache::Lookup::Kind::CachedWithoutTexture);
  EXPECT_EQ(order(), (std::vector<std::string>{"-:a", "v:a", "v:b"}));
  const auto hit = recent.lookup(v, "a");
  EXPECT_EQ(hit.kind, RecentTextureCache::Lookup::Kind::Cached);
  EXPECT_EQ(hit.texture, texture);
  // The hit moves from second place to the front, and the entries it didn't pass keep their order.
  EXPECT_EQ(order(), (std::vector<std::string>{"v:a", "-:a", "v:b"}));
}

TEST(IconTextures, TexturesAreReleasedWithTheirLastHandle) {
  // The uploader sits outside the inner scope because the release callbacks write to it when that
  // scope ends.
  FakeUploader uploader;
  {
    BuildIconSets sets;
    sets.ships = set_of({{"a", opaque(1, 1)}});
    const auto textures = build_icon_textures(uploader, sets);
    EXPECT_EQ(uploader.released, 0);
  }
  // One ship gives two textures, the icon and its outline, and each is released once.
  EXPECT_EQ(uploader.released, 2);
}

}  // namespace
