/*
 * Checks that converting annotations between the tactics board's types and the preset's types
 * loses nothing in either direction. One table of hand-written pairs gives each board annotation
 * next to the preset annotation it must become, and both the direct conversion check and the full
 * save and load check draw on it. Values that ordinary equality cannot judge, such as NaN and
 * negative zero, get a case of their own that compares bits. The last case carries the board
 * through JSON text, so it also depends on the preset writer and reader.
 */
#include "quillhaven_viewmodel/tactics/annotation.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

namespace quillhaven_viewmodel::tactics {
namespace {

namespace an = annotation;
namespace pa = preset_annotation;

// The two sides are written out by hand rather than derived from each other, so a wrong conversion
// cannot also produce its own expected value.
struct Pair {
  Annotation board;
  PresetAnnotation preset;
};

// Every field holds a value of its own, so a field copied into its neighbour shows.
std::vector<Pair> pairs() {
  // The id is 2^53 + 1, which a double cannot hold: passing it through one would give
  // 9007199254740992 and fail the comparison. The three floats are powers of two and therefore
  // exact.
  const ShipAnnotationConfig board_config{
      9007199254740993ULL, "Yamato", "B", 0.5F, 0.25F, 0.125F, {true, false, true, true, false, true}};
  const PresetShipConfig preset_config{
      9007199254740993ULL, "Yamato", "B", 0.5F, 0.25F, 0.125F, {true, false, true, true, false, true}};
  // The optional config appears both absent and present, and a stroke appears with points and
  // without, so the empty forms are converted too.
  return {
      {an::Ship{{1, 2}, 3, "Destroyer", true, std::nullopt}, pa::Ship{{1, 2}, 3, "Destroyer", true, std::nullopt}},
      {an::Ship{{4, 5}, -6, "", false, board_config}, pa::Ship{{4, 5}, -6, "", false, preset_config}},
      {an::FreehandStroke{{{1, 2}, {3, 4}, {5, 6}}, {7, 8, 9, 10}, 11},
       pa::FreehandStroke{{{1, 2}, {3, 4}, {5, 6}}, {7, 8, 9, 10}, 11}},
      {an::FreehandStroke{{}, {0, 0, 0, 0}, 0}, pa::FreehandStroke{{}, {0, 0, 0, 0}, 0}},
      {an::Line{{1, 2}, {3, 4}, {5, 6, 7, 8}, 9}, pa::Line{{1, 2}, {3, 4}, {5, 6, 7, 8}, 9}},
      {an::Circle{{1, 2}, 3, {4, 5, 6, 7}, 8, true}, pa::Circle{{1, 2}, 3, {4, 5, 6, 7}, 8, true}},
      {an::Rectangle{{1, 2}, {3, 4}, 5, {6, 7, 8, 9}, 10, false},
       pa::Rectangle{{1, 2}, {3, 4}, 5, {6, 7, 8, 9}, 10, false}},
      {an::Triangle{{1, 2}, 3, 4, {5, 6, 7, 8}, 9, true}, pa::Triangle{{1, 2}, 3, 4, {5, 6, 7, 8}, 9, true}},
      {an::Arrow{{{1, 2}, {3, 4}}, {5, 6, 7, 8}, 9}, pa::Arrow{{{1, 2}, {3, 4}}, {5, 6, 7, 8}, 9}},
      {an::Measurement{{1, 2}, {3, 4}, {5, 6, 7, 8}, 9}, pa::Measurement{{1, 2}, {3, 4}, {5, 6, 7, 8}, 9}},
  };
}

TEST(ConvertAnnotationKind, EveryVariantKeepsItsKindAndFieldsBothWays) {
  for (const auto& [board, preset] : pairs()) {
    SCOPED_TRACE(board.index());
    const auto saved = convert_annotation_kind(board);
    // The index is compared across two different variant types, so their alternatives have to stay
    // in the same order.
    EXPECT_EQ(saved.index(), board.index());
    EXPECT_EQ(saved, preset);
    EXPECT_EQ(convert_annotation_kind(preset), board);
  }
}

TEST(ConvertAnnotationKind, NumbersAreCopiedBitForBit) {
  // A quiet NaN with a payload of its own. NaN never equals itself, so only its bits can show that
  // it was copied unchanged.
  const float nan = std::bit_cast<float>(0x7FC12345U);
  const float denormal = std::numeric_limits<float>::denorm_min();
  const Annotation board = an::Rectangle{{-0.0F, nan}, {denormal, -INFINITY}, nan, {0, 255, 1, 254}, -0.0F, true};
  const auto saved = std::get<pa::Rectangle>(convert_annotation_kind(board));
  const auto back = std::get<an::Rectangle>(convert_annotation_kind(PresetAnnotation{saved}));
  const auto& original = std::get<an::Rectangle>(board);
  // Negative zero equals positive zero under ==, so a lost sign would pass there; the bit pattern
  // 0x80000000 shows it.
  for (const auto* copy : {&saved.center, &back.center}) {
    EXPECT_EQ(std::bit_cast<std::uint32_t>((*copy)[0]), 0x80000000U);
    EXPECT_EQ(std::bit_cast<std::uint32_t>((*copy)[1]), 0x7FC12345U);
  }
  EXPECT_EQ(std::bit_cast<std::uint32_t>(back.rotation), 0x7FC12345U);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(back.width), 0x80000000U);
  EXPECT_EQ(back.half_size[0], denormal);
  EXPECT_EQ(back.half_size[1], -INFINITY);
  EXPECT_EQ(back.color, original.color);
  EXPECT_TRUE(back.filled);
}

// A board saved through the preset file comes back as it was drawn.
TEST(ConvertAnnotationKind, BoardSurvivesThePresetFile) {
  TacticsPreset preset;
  preset.name = "Board";
  preset.map_name = "spaces/16_OC_bees_to_honey";
  std::vector<Annotation> board;
  for (const auto& pair : pairs()) board.push_back(pair.board);
  // Convert, write, read and convert back run in that order, and the final comparison covers the
  // order of the annotations as well as their fields.
  for (const auto& drawn : board) preset.annotations.push_back(convert_annotation_kind(drawn));
  const auto text = preset.to_json();
  ASSERT_TRUE(text);
  const auto read = TacticsPreset::from_json(*text);
  ASSERT_TRUE(read) << read.error().message;
  std::vector<Annotation> loaded;
  for (const auto& saved : read->annotations) loaded.push_back(convert_annotation_kind(saved));
  EXPECT_EQ(loaded, board);
}

}  // namespace
}  // namespace quillhaven_viewmodel::tactics
