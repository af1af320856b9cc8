/*
 * Checks how a map name becomes a world size and a 768 by 768 RGB background, and how the picture
 * decoding and Lanczos resizing beneath that behave. Map names go through load_map_metadata and
 * load_minimap_image against either the shared sample installation or a small in-memory tree built
 * for one case. Log captures on one target confirm which path was taken, since a missing map gives
 * an empty optional and a warning. Settings parsing, decoding and resizing are also called
 * directly with hand-made input, and the resizers are compared with an external Python program.
 */
#include "krev_minimap_renderer/assets/map.hpp"

#include "qh_test_log/capture.hpp"
#include "qh_test_run/output.hpp"
#include "sample_vfs.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>

namespace {

using namespace krev_minimap_renderer::assets;
using namespace mm_assets_test;

const char* const kTarget = "krev_minimap_renderer::assets";

std::array<std::uint8_t, 3> pixel(const RgbImage& image, std::size_t x, std::size_t y) {
  // Rows are kMapImageSide pixels apart whatever image.width says, so this fits full-size map
  // images only, with x and y both below that side. Nothing here checks the range.
  const auto* p = image.data.data() + (y * kMapImageSide + x) * 3;
  return {p[0], p[1], p[2]};
}

// Matches the start of a message only, so fields that follow, such as sizes or paths, may change
// without breaking a test. The level must match exactly.
bool has_message(const qh_test::LogCapture& log, std::string_view start, spdlog::level::level_enum level) {
  for (const auto& event : log.events()) {
    if (event.message.starts_with(start) && event.level == level) return true;
  }
  return false;
}

TEST(MapMetadata, ReadsTheSampleMaps) {
  struct Case {
    const char* map;
    std::optional<std::int32_t> size;
  };
  for (const auto& [map, size] : std::vector<Case>{
           {"spaces/10_sample", 300},           // attributes, chunk 50
           {"10_sample", 300},                  // same files without the prefix
           {"spaces/20_strait", 800},           // only under content/gameplay/, child elements, default chunk
           {"30_archipelago", 400},             // 10 by 12 chunks at 50
           {"Spaces/10_sample", std::nullopt},  // the prefix is case-sensitive
           {"spaces/99_missing", std::nullopt},
       }) {
    EXPECT_EQ(load_map_metadata(map, sample_vfs()), size) << map;
  }
}

TEST(MapMetadata, LogsTheFileReadAndBothPathsTriedWhenMissing) {
  qh_test::LogCapture log({kTarget});
  (void)load_map_metadata("spaces/20_strait", sample_vfs());
  EXPECT_TRUE(has_message(log, "Loaded space.settings path=spaces/20_strait/space.settings", spdlog::level::debug));
  EXPECT_TRUE(has_message(log, "Map metadata map=20_strait", spdlog::level::debug));
  // The log has to be emptied first, because the next check compares the whole list and the
  // messages of the successful load would still be in it.
  log.clear();
  (void)load_map_metadata("99_missing", sample_vfs());
  // Exactly one message is expected, and it lists the spaces path before the gameplay path, the
  // order in which they are tried.
  EXPECT_EQ(log.messages(), std::vector<std::string>{"Could not load space.settings, using defaults map=99_missing "
                                                     "tried=[spaces/99_missing/space.settings, "
                                                     "content/gameplay/99_missing/space.settings]"});
}

TEST(MapMetadata, SpacesFolderWinsOverGameplayFolder) {
  const auto vfs = memory_vfs({
      {"spaces/m/space.settings", bytes_of(R"(<r><bounds minX="0" maxX="9" minY="0" maxY="9"/></r>)")},
      {"content/gameplay/m/space.settings", bytes_of(R"(<r><bounds minX="0" maxX="19" minY="0" maxY="9"/></r>)")},
  });
  // The two files differ in width so that the result tells which was read: 10 chunks across give
  // (10 - 4) * 100 = 600, while the gameplay file's 20 give (20 - 4) * 100 = 1600.
  EXPECT_EQ(load_map_metadata("m", vfs), 600);
  const auto gameplay_only = memory_vfs(
      {{"content/gameplay/m/space.settings", bytes_of(R"(<r><bounds minX="0" maxX="19" minY="0" maxY="9"/></r>)")}});
  EXPECT_EQ(load_map_metadata("spaces/m", gameplay_only), 1600);
}

// Expected sizes follow one rule: count the chunks on each axis with both ends included, take the
// larger count, subtract 4 and multiply by the chunk size, which is 100 when not given. Bounds 0
// to 13 by 0 to 15 at chunk 50 are 14 by 16 chunks, so (16 - 4) * 50 = 600.
TEST(SpaceSettings, ParsesBoundsAndChunkSize) {
  constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
  struct Case {
    const char* xml;
    std::optional<std::int32_t> size;
  };
  // Several rows pin down precedence. An attribute beats a child element of the same name: minX
  // -50 would give 5100. The first bounds element beats a later one, which would give 9600. A
  // chunk size with a leading space is not read as 50, which would give 300, but falls back to
  // 100. A bound that is missing, not a plain integer or too large for 32 bits rejects the whole
  // file, whereas a chunk size that reads as negative or nan is used and then fails the size
  // check.
  for (const auto& [xml, size] : std::vector<Case>{
           {R"(<r><bounds minX="-5" maxX="4" minY="-5" maxY="4"/></r>)", 600},
           {R"(<r><a><bounds minX="0" maxX="13" minY="0" maxY="15"/></a><chunkSize>50</chunkSize></r>)", 600},
           {R"(<r><bounds minX="-5" maxX="4" minY="-5" maxY="4"/><chunkSize> 50</chunkSize></r>)", 600},
           {R"(<r><bounds minX="+3" maxX="12" minY="3" maxY="12"/></r>)", 600},
           {R"(<r><bounds><minX>-5</minX><maxX>4</maxX><minY>-5</minY><maxY>4</maxY></bounds></r>)", 600},
           {R"(<r><bounds minX="-5"><minX>-50</minX><maxX>4</maxX><minY>-5</minY><maxY>4</maxY></bounds></r>)", 600},
           {R"(<r><bounds minX="-5" maxX="4" minY="-5" maxY="4"/><bounds minX="0" maxX="99" minY="0" maxY="9"/></r>)",
            600},
           {R"(<r><bounds minX="3.0" maxX="12" minY="3" maxY="12"/></r>)", std::nullopt},
           {R"(<r><bounds minX="" maxX="12" minY="3" maxY="12"/></r>)", std::nullopt},
           {R"(<r><bounds minX="+-3" maxX="12" minY="3" maxY="12"/></r>)", std::nullopt},
           {R"(<r><bounds maxX="12" minY="3" maxY="12"/></r>)", std::nullopt},
           {R"(<r><bounds><minX><v>1</v></minX><maxX>4</maxX><minY>1</minY><maxY>4</maxY></bounds></r>)", std::nullopt},
           {R"(<r><bound minX="0" maxX="9" minY="0" maxY="9"/></r>)", std::nullopt},
           {R"(<r><bounds minX="0" maxX="9")", std::nullopt},
           {R"(<r><bounds minX="99999999999" maxX="9" minY="0" maxY="9"/></r>)", std::nullopt},
           // The extent is taken in 64 bits and saturates instead of wrapping.
           {R"(<r><bounds minX="-2147483648" maxX="2147483647" minY="0" maxY="9"/></r>)", kMax},
           // A size of 0 or less is no size: every transform divides by it.
           {R"(<r><bounds minX="0" maxX="3" minY="0" maxY="3"/></r>)", std::nullopt},
           {R"(<r><bounds minX="9" maxX="0" minY="9" maxY="0"/></r>)", std::nullopt},
           {R"(<r><bounds minX="0" maxX="9" minY="0" maxY="9"/><chunkSize>-10</chunkSize></r>)", std::nullopt},
           {R"(<r><bounds minX="0" maxX="9" minY="0" maxY="9"/><chunkSize>nan</chunkSize></r>)", std::nullopt},
       }) {
    const auto settings = parse_space_settings(xml);
    // Reduces the settings to an optional size, so a refused file and a wrong number go through
    // the same comparison, with the XML printed on failure.
    EXPECT_EQ(settings ? std::optional(settings->space_size) : std::nullopt, size) << xml;
  }
  // A byte that is not valid UTF-8 in an unrelated attribute must not cost the map its size. With
  // no chunkSize element the default of 100 also shows in the parsed settings.
  const auto bad_utf8 = parse_space_settings("<r n=\"\xff\"><bounds minX=\"0\" maxX=\"9\" minY=\"0\" maxY=\"9\"/></r>");
  ASSERT_TRUE(bad_utf8);
  EXPECT_EQ(bad_utf8->chunk_size, 100.0);
}

// One name holds a NUL after 10_sample. Its length of 11 is passed explicitly, since a string
// built from the bare literal would end at the NUL and name a real map.
TEST(MapMetadata, NamesThatWouldLeaveTheMapFolderCountAsMissing) {
  // Refused before any path is formed: most of these would reach a real settings file once joined.
  for (const std::string& name : std::vector<std::string>{
           "10_sample/../10_sample", "../spaces/10_sample", "spaces/../spaces/10_sample", "..", "a\\b", "c:10_sample",
           std::string("10_sample\0x", 11), "", "spaces/", "/spaces/10_sample", "spaces//10_sample", "./10_sample",
           "x/../10_sample", "10_sample/", "x/./10_sample"}) {
    // A fresh capture for each name keeps a warning logged for one name from satisfying the checks
    // for the next.
    qh_test::LogCapture log({kTarget});
    EXPECT_EQ(load_map_metadata(name, sample_vfs()), std::nullopt) << name;
    EXPECT_EQ(load_minimap_image(name, sample_vfs()), std::nullopt) << name;
    EXPECT_TRUE(has_message(log, "Could not load space.settings, using defaults", spdlog::level::warn)) << name;
    EXPECT_TRUE(has_message(log, "Could not load map image, using blank background", spdlog::level::warn)) << name;
  }
  EXPECT_EQ(map_folder_name("spaces/10_sample"), "10_sample");
}

TEST(MapMetadata, FoldersBelowTheMapsFolderAreKeptAsGiven) {
  EXPECT_EQ(map_folder_name("spaces/event/m"), "event/m");
  EXPECT_EQ(map_folder_name("Spaces/10_sample"), "Spaces/10_sample");  // only the exact prefix goes
  // The prefix is removed once, not repeatedly, so a folder that is itself called spaces can still
  // be reached.
  EXPECT_EQ(map_folder_name("spaces/spaces/m"), "spaces/m");
  const auto vfs = memory_vfs({
      {"content/gameplay/event/m/space.settings", bytes_of(R"(<r><bounds minX="0" maxX="9" minY="0" maxY="9"/></r>)")},
  });
  EXPECT_EQ(load_map_metadata("spaces/event/m", vfs), 600);
  // Starts after the successful load above, because the comparison below expects the failed load's
  // warning and nothing else.
  qh_test::LogCapture log({kTarget});
  EXPECT_EQ(load_map_metadata("Spaces/10_sample", sample_vfs()), std::nullopt);
  EXPECT_EQ(log.messages(),
            std::vector<std::string>{"Could not load space.settings, using defaults map=Spaces/10_sample "
                                     "tried=[spaces/Spaces/10_sample/space.settings, "
                                     "content/gameplay/Spaces/10_sample/space.settings]"});
}

TEST(MinimapImage, PutsLandOverWater) {
  qh_test::LogCapture log({kTarget});
  const auto image = load_minimap_image("spaces/10_sample", sample_vfs());
  // Both assertions must stop the test on failure, as the pixel reads below index straight into
  // the buffer.
  ASSERT_TRUE(image);
  ASSERT_EQ(image->data.size(), 768u * 768 * 3);
  EXPECT_EQ(image->width, 768u);
  EXPECT_EQ(image->height, 768u);
  using Rgb = std::array<std::uint8_t, 3>;
  // The three points show that the 512 land picture keeps its own size and lies at the top left:
  // stretched to 768 it would also cover (700, 700).
  EXPECT_EQ(pixel(*image, 256, 256), (Rgb{200, 180, 120}));  // the land disc of the 512 picture
  EXPECT_EQ(pixel(*image, 5, 5), (Rgb{20, 60, 110}));        // transparent land shows the water
  EXPECT_EQ(pixel(*image, 700, 700), (Rgb{20, 60, 110}));    // outside the land picture
  EXPECT_TRUE(
      has_message(log, "Loaded map image (water + land composited) width=768 height=768", spdlog::level::debug));
}

TEST(MinimapImage, ScalesASinglePictureTo768) {
  struct Case {
    const char* map;
    const char* message;
    std::array<std::uint8_t, 3> centre;
    std::array<std::uint8_t, 3> corner;
  };
  for (const auto& c : std::vector<Case>{
           {"20_strait", "Loaded map image: land only (no water background)", {180, 170, 110}, {20, 60, 110}},
           {"30_archipelago", "Loaded map image: water only", {30, 70, 120}, {30, 70, 120}},
       }) {
    qh_test::LogCapture log({kTarget});
    const auto image = load_minimap_image(c.map, sample_vfs());
    ASSERT_TRUE(image) << c.map;
    EXPECT_EQ(image->data.size(), 768u * 768 * 3);
    EXPECT_EQ(pixel(*image, 384, 384), c.centre) << c.map;
    // This is the bottom-left pixel, in the last row, so it is right only if the picture fills the
    // full height.
    EXPECT_EQ(pixel(*image, 0, 767), c.corner) << c.map;
    EXPECT_TRUE(has_message(log, c.message, spdlog::level::debug)) << c.map;
  }
}

TEST(MinimapImage, EmptyOrUndecodablePicturesCountAsMissing) {
  const auto water = sample_file("spaces/30_archipelago/minimap_water.png");
  // sample_file gives an empty vector when the file cannot be opened. Without this check, a
  // missing sample would look like a failure to load the water.
  ASSERT_FALSE(water.empty());
  qh_test::LogCapture log({kTarget});
  auto image =
      load_minimap_image("m", memory_vfs({{"spaces/m/minimap_water.png", water}, {"spaces/m/minimap.png", {}}}));
  EXPECT_TRUE(image);
  EXPECT_TRUE(has_message(log, "Loaded map image: water only", spdlog::level::debug));
  // Here the broken land picture stands alone, so no layer is left and the load as a whole fails.
  // Above, the empty one was skipped and the water still loaded.
  image = load_minimap_image("m", memory_vfs({{"spaces/m/minimap.png", bytes_of("not a picture")}}));
  EXPECT_FALSE(image);
  EXPECT_TRUE(has_message(log, "Could not load map image, using blank background map=m", spdlog::level::warn));
}

TEST(GameImage, DecodesByContentAndRefusesOversizedPicturesBeforeReading) {
  const auto png = sample_file("gui/consumables/consumable_PCY001_CrashCrew.png");
  const auto picture = decode_image(png);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->width, 40u);
  EXPECT_EQ(picture->height, 40u);
  // The top-left pixel fixes the channel order as red, green, blue, alpha.
  EXPECT_EQ(std::vector<std::uint8_t>(picture->data.begin(), picture->data.begin() + 4),
            (std::vector<std::uint8_t>{200, 60, 60, 255}));
  // The second argument limits the decoded size in bytes, at four per pixel. The picture needs 40
  // * 40 * 4 = 6400, so 6399 refuses it and 6400, the exact size, is still allowed.
  EXPECT_FALSE(decode_image(png, 40 * 40 * 4 - 1));
  EXPECT_TRUE(decode_image(png, 40 * 40 * 4));
  // The same file claiming 60000 x 60000 pixels: refused from its header alone.
  auto huge = png;
  // A PNG stores its width at byte 16 and its height at byte 20, both big-endian; 0xEA60 is 60000.
  for (int i = 0; i < 2; ++i) {
    const std::uint8_t side[4] = {0x00, 0x00, 0xEA, 0x60};
    std::copy_n(side, 4, huge.begin() + 16 + 4 * i);
  }
  // The header checksum covers the 4-byte chunk type and 13 data bytes from byte 12, and is stored
  // big-endian at byte 29. It is renewed so that the refusal comes from the claimed size and not
  // from a checksum mismatch.
  const auto crc = crc32(0, huge.data() + 12, 17);
  for (int i = 0; i < 4; ++i) huge[29 + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
  EXPECT_FALSE(decode_image(huge));
  // A file cut off halfway must fail as a whole and not return the rows decoded so far.
  EXPECT_FALSE(decode_image(std::vector<std::uint8_t>(png.begin(), png.begin() + png.size() / 2)));
  EXPECT_FALSE(decode_image(bytes_of("GIF89a")));
}

TEST(Lanczos3, KeepsASolidColourAndHitsTheRequestedSize) {
  RgbaImage solid{30, 60, {}};
  for (int i = 0; i < 30 * 60; ++i) solid.data.insert(solid.data.end(), {10, 200, 30, 128});
  // The sizes cover shrinking, widening one axis while narrowing the other (30 to 90, 60 to 7), a
  // single pixel, and zero, which is raised to 1 on each side.
  for (const auto& [w, h] : std::vector<std::pair<std::uint32_t, std::uint32_t>>{{18, 18}, {90, 7}, {1, 1}, {0, 0}}) {
    const auto out = resize_lanczos3(solid, w, h);
    EXPECT_EQ(out.width, std::max(w, 1u));
    EXPECT_EQ(out.height, std::max(h, 1u));
    // A solid picture stays exact only if the filter weights for each output pixel sum to one, at
    // the edges too. The assertion stops at the first wrong pixel instead of reporting thousands.
    for (std::size_t i = 0; i < out.data.size(); i += 4) {
      ASSERT_EQ((std::vector<std::uint8_t>(out.data.begin() + i, out.data.begin() + i + 4)),
                (std::vector<std::uint8_t>{10, 200, 30, 128}));
    }
  }
}


// Against a double-precision reference written in Python: down and up, odd sizes, a one-pixel side, random
// colours and alpha. Single precision leaves a sum near a half on either side, so a byte may differ by one.
TEST(Lanczos3, MatchesTheReferenceWithinOneStep) {
  struct Case {
    std::uint32_t w, h, out_w, out_h;
  };
  // The fixed seed gives the same source pictures on every run, so a failure can be repeated.
  // Adding or reordering cases changes the pictures of those that follow.
  std::mt19937 random(7102);
  const auto dir = std::filesystem::path(::testing::TempDir());
  for (const Case& c : {Case{37, 23, 16, 11}, Case{20, 15, 45, 31}, Case{64, 64, 48, 48}, Case{5, 3, 1, 1},
                        Case{1, 7, 3, 2}, Case{33, 9, 33, 4}, Case{90, 40, 7, 40}}) {
    RgbaImage source{c.w, c.h, std::vector<std::uint8_t>(std::size_t{c.w} * c.h * 4)};
    for (auto& byte : source.data) byte = static_cast<std::uint8_t>(random());
    const auto input = dir / "lanczos_input.bin";
    {
      // The inner block closes the file before Python opens it; otherwise its last bytes could
      // still sit in the stream's buffer. The format is one text line with the four sizes, then
      // the raw RGBA bytes, and binary mode keeps those bytes unaltered.
      std::ofstream file(input, std::ios::binary);
      file << c.w << ' ' << c.h << ' ' << c.out_w << ' ' << c.out_h << '\n';
      file.write(reinterpret_cast<const char*>(source.data.data()), static_cast<std::streamsize>(source.data.size()));
    }
    const auto reference = qh_test::program_output({"/usr/bin/python3", LANCZOS_REFERENCE, input.string()});
    ASSERT_TRUE(reference) << "the reference failed";
    // The reference prints raw RGBA bytes with no header. Checking the length here keeps the index
    // into it below within bounds.
    ASSERT_EQ(reference->size(), std::size_t{c.out_w} * c.out_h * 4);
    // The general and the SSE2 resizer are held to the same reference separately, so they need not
    // agree with each other byte for byte.
    for (const auto& resized : {resize_lanczos3(source, c.out_w, c.out_h), resize_lanczos3_sse2(source, c.out_w, c.out_h)}) {
      ASSERT_EQ(resized.data.size(), reference->size());
      int worst = 0, off = 0;
      for (std::size_t i = 0; i < resized.data.size(); ++i) {
        // The reference is a string of char, which may be signed. Without the cast a byte of 200
        // could read as -56 and an equal pair would seem 256 apart.
        const int d = std::abs(int{resized.data[i]} - static_cast<unsigned char>((*reference)[i]));
        worst = std::max(worst, d);
        off += d != 0;
      }
      EXPECT_LE(worst, 1) << c.w << "x" << c.h << " to " << c.out_w << "x" << c.out_h;
      // At most one byte in a hundred may differ at all. For 16 by 11 output that is 7 of 704
      // bytes, and for 1 by 1 output none of the 4.
      EXPECT_LE(off * 100, static_cast<int>(resized.data.size())) << c.w << "x" << c.h;
    }
  }
}

}  // namespace
