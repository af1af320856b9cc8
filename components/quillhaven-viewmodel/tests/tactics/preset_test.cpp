/*
 * Fixes the JSON form of a tactics preset: the exact text written, what the reader accepts, and
 * how it words its errors. A small example preset and its expected text serve the layout check,
 * while a wider preset with all the annotation variants is written and read back. The reader is
 * then given hand-written text, first with optional and unknown parts, then with faulty input.
 * Presets are compared as whole values, so a field that is lost on the way shows up without its
 * own check.
 */
#include "quillhaven_viewmodel/tactics/preset.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace quillhaven_viewmodel::tactics {
namespace {

namespace pa = preset_annotation;

// The values here and the text in kExampleTail describe the same preset, so a change to the cap
// points or annotations must be made in both.
TacticsPreset example() {
  TacticsPreset preset;
  preset.name = "Alpha";
  preset.map_name = "spaces/16_OC_bees_to_honey";
  preset.map_id = 16;
  preset.cap_points = {{0, -120.5F, 300.0F, 75.0F, 0, false}};
  preset.annotations = {pa::Line{{10.0F, 20.0F}, {30.5F, 40.0F}, {255, 64, 0, 255}, 2.0F},
                        pa::Ship{{0.25F, 0.75F}, 1.5F, "Destroyer", true, std::nullopt}};
  return preset;
}

// Starts at the cap points, after the three leading fields. Whole floats keep their ".0" while
// integers have none, arrays put one element on a line, and an absent config is written as null
// rather than left out.
constexpr std::string_view kExampleTail = R"(  "cap_points": [
    {
      "index": 0,
      "world_x": -120.5,
      "world_z": 300.0,
      "radius": 75.0,
      "team_id": 0,
      "frozen": false
    }
  ],
  "annotations": [
    {
      "Line": {
        "start": [
          10.0,
          20.0
        ],
        "end": [
          30.5,
          40.0
        ],
        "color": [
          255,
          64,
          0,
          255
        ],
        "width": 2.0
      }
    },
    {
      "Ship": {
        "pos": [
          0.25,
          0.75
        ],
        "yaw": 1.5,
        "species": "Destroyer",
        "friendly": true,
        "config": null
      }
    }
  ]
})";

TEST(TacticsPreset, WritesTheStoredLayoutExactly) {
  const auto text = example().to_json();
  ASSERT_TRUE(text);
  // The whole text is compared, so key order, indentation and the missing final newline are part
  // of the stored format.
  EXPECT_EQ(*text, std::string("{\n  \"name\": \"Alpha\",\n  \"map_name\": \"spaces/16_OC_bees_to_honey\",\n"
                               "  \"map_id\": 16,\n") +
                       std::string(kExampleTail));
  EXPECT_EQ(TacticsPreset::from_json(*text), example());

  // Empty lists are written as [] on the key's own line instead of being spread over two lines.
  TacticsPreset empty;
  const auto bare = empty.to_json();
  ASSERT_TRUE(bare);
  EXPECT_NE(bare->find("\"cap_points\": [],\n  \"annotations\": []\n}"), std::string::npos);
  EXPECT_EQ(TacticsPreset::from_json(*bare), empty);
}

TEST(TacticsPreset, EveryVariantAndConfigRoundTrips) {
  TacticsPreset preset = example();
  preset.name = "quote \" back \\ tab \t bell \x07 é";
  // 1.1F, 0.9F and 1e-8F have no exact binary form, so the writer must give enough digits for the
  // reader to reach the same float again.
  PresetShipConfig config{1234567890123ULL, "PASD001", "B", 1.1F, 0.9F, 1e-8F, {true, false, true, false, true, false}};
  preset.annotations = {pa::Ship{{1, 2}, -0.5F, "Submarine", false, config},
                        pa::FreehandStroke{{{1, 2}, {3, 4}}, {1, 2, 3, 4}, 0.1F},
                        pa::FreehandStroke{{}, {0, 0, 0, 0}, 3e20F},
                        pa::Circle{{5, 6}, 7, {9, 9, 9, 9}, 1, true},
                        pa::Rectangle{{5, 6}, {1, 2}, 0.3F, {9, 9, 9, 9}, 1, false},
                        pa::Triangle{{5, 6}, 7, 0.3F, {9, 9, 9, 9}, 1, true},
                        pa::Arrow{{{0, 0}}, {1, 1, 1, 1}, 2},
                        pa::Measurement{{0, 0}, {3, 4}, {1, 1, 1, 1}, 2}};
  // These reach for the ends of the float range: 3.4028235e38 is the largest finite float, and
  // 1e-30 would become zero if written with a fixed number of decimals.
  preset.cap_points.push_back({7, 1e-30F, -0.0F, 3.4028235e38F, -2, true});
  const auto text = preset.to_json();
  ASSERT_TRUE(text);
  EXPECT_NE(text->find(R"("quote \" back \\ tab \t bell \u0007 é")"), std::string::npos);
  EXPECT_EQ(TacticsPreset::from_json(*text), preset);

  // JSON has no number for NaN. One such field makes the whole write fail instead of producing a
  // null or a partial text.
  preset.cap_points[0].radius = std::nanf("");
  EXPECT_FALSE(preset.to_json());  // would not read back
}

TEST(TacticsPreset, ReaderDefaultsIgnoredKeysAndOrder) {
  // Structs may come as objects with keys in any order, or as arrays by position. Unknown keys are
  // skipped with whatever they hold, and whole numbers are accepted where a float is expected.
  const auto preset = TacticsPreset::from_json(R"(
    {"annotations": [{"Ship": {"pos": [1, 2], "yaw": 0, "species": "Cruiser", "friendly": false, "extra": {"a": [[]]},
                               "config": {"param_id": 5, "ship_name": "X", "range_filter": {}}}},
                     {"Ship": [[1, 2], 0, "Cruiser", false]}],
     "future": null, "map_id": 4294967295, "map_name": "m", "name": "n",
     "cap_points": [{"index": 1, "world_x": 300, "world_z": 0, "radius": 1, "team_id": -1, "later": 1},
                    [2, 1.5, 2.5, 3, 4]]}
  )");
  ASSERT_TRUE(preset) << preset.error().message;
  // 4294967295 is the largest 32-bit unsigned value; one more is refused in the error cases below.
  EXPECT_EQ(preset->map_id, 4294967295U);
  // The missing last field reads as false, in the object form and in the five-element array form
  // alike.
  EXPECT_EQ(preset->cap_points[0], (PresetCapPoint{1, 300.0F, 0, 1, -1, false}));
  EXPECT_EQ(preset->cap_points[1], (PresetCapPoint{2, 1.5F, 2.5F, 3, 4, false}));
  const auto& ship = std::get<pa::Ship>(preset->annotations[0]);
  ASSERT_TRUE(ship.config);
  // Only the id and the ship name were given. The other text falls back to empty, the three floats
  // to 1.0 rather than 0, and the empty filter to six false flags.
  EXPECT_EQ(*ship.config, (PresetShipConfig{5, "X", "", 1.0F, 1.0F, 1.0F, {}}));
  // The array form stops after four elements, so the optional fifth, the config, is absent and not
  // an error.
  EXPECT_EQ(std::get<pa::Ship>(preset->annotations[1]).config, std::nullopt);
}

TEST(TacticsPreset, ReaderErrorsNameTheCaseAndPosition) {
  // Head and tail enclose the contents of the cap point list. Cases about annotations close that
  // list themselves and bring their own ending, so they leave out the tail.
  const std::string head = R"({"name": "n", "map_name": "m", "map_id": 1, "cap_points": [)";
  const std::string tail = R"(], "annotations": []})";
  const std::string cap = R"({"index": 0, "world_x": 0, "world_z": 0, "radius": 1, "team_id": 0})";
  // An empty `starts` means that the text must be read without error; otherwise the error message
  // has to begin with it.
  struct Case {
    std::string text;
    std::string starts;
  };
  // The first fault met while reading is the one reported. The text with two names also lacks the
  // other fields, yet the duplicate is named, because missing fields are only noticed at the
  // closing brace. Whitespace after the preset is allowed but other characters are not, and a byte
  // order mark is not skipped.
  const std::vector<Case> cases{
      {head + R"({"index": 0, "world_x": 0, "world_z": 0, "radius": 1})" + tail, "missing field `team_id` at line 1"},
      {head + cap + tail + "x", "trailing characters at line 1 column "},
      {head + cap + tail + "\n\n", ""},
      {"\xEF\xBB\xBF" + head + tail, "expected value at line 1 column 0"},
      {R"({"name": "n", "name": "o"})", "duplicate field `name`"},
      {R"({"name": "n", "map_name": "m", "map_id": 4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"name": "n", "map_name": "m", "map_id": -1})", "invalid value: integer `-1`, expected u32"},
      {R"({"name": "n", "map_name": "m", "map_id": 1.5})", "invalid type: floating point `1.5`, expected u32"},
      {R"({"name": 5})", "invalid type: integer `5`, expected a string"},
      {R"("preset")", "invalid type: string \"preset\", expected struct TacticsPreset"},
      {R"(["n", "m"])", "invalid length 2, expected struct TacticsPreset with 5 elements"},
      {head + "[1, 2, 3, 4]" + tail, "invalid length 4, expected struct PresetCapPoint with 6 elements"},
      {head + "], \"annotations\": " + R"(["Line"]})", "invalid type: unit variant, expected struct variant"},
      {head + "], \"annotations\": " + R"([{"Blob": {}}]})",
       "unknown variant `Blob`, expected one of `Ship`, `FreehandStroke`, `Line`, `Circle`, `Rectangle`, "
       "`Triangle`, `Arrow`, `Measurement`"},
      {head + "], \"annotations\": " +
           R"([{"Arrow": {"points": [], "color": [1, 2, 3, 4], "width": 1}, "Line": {}}]})",
       "expected `}`"},
      {head + "], \"annotations\": " + R"([{"Arrow": {"points": [], "color": [1, 2, 3, 256], "width": 1}}]})",
       "invalid value: integer `256`, expected u8"},
      {head + "], \"annotations\": " + R"([{"Arrow": {"points": [], "color": [1, 2, 3, -1], "width": 1}}]})",
       "invalid value: integer `-1`, expected u8"},
      {head + "], \"annotations\": " + R"([{"Arrow": {"points": [[1]], "color": [1, 2, 3, 4], "width": 1}}]})",
       "invalid length 1, expected an array of length 2"},
      {head + "], \"annotations\": " + R"([{"Arrow": {"points": [], "color": [1, 2, 3, 4], "width": null}}]})",
       "invalid type: null, expected f32"},
      {head + "], \"annotations\": " + R"([{"Arrow": [[], [1, 2, 3, 4]]}]})",
       "invalid length 2, expected struct variant PresetAnnotation::Arrow with 3 elements"},
      {R"({"name": "n", "x": )" + std::string(129, '[') + std::string(129, ']') + "}", "recursion limit exceeded"},
      {R"({"name": "n)", "EOF while parsing a string"},
  };
  for (const Case& c : cases) {
    const auto result = TacticsPreset::from_json(c.text);
    if (c.starts.empty()) {
      EXPECT_TRUE(result) << c.text;
      continue;
    }
    // This must stop the test on failure, since reading the error of a successful result is not
    // valid.
    ASSERT_FALSE(result) << c.text;
    // Only the beginning is compared, so most cases need not count columns; the next check still
    // demands that a position is given.
    EXPECT_TRUE(result.error().message.starts_with(c.starts)) << result.error().message << " for " << c.text;
    EXPECT_NE(result.error().message.find(" at line "), std::string::npos) << result.error().message;
  }
  // With 127 nested arrays inside the object the unknown value is still skipped, and reading goes
  // on to find the missing field. The case above with 129 arrays stops at the recursion limit
  // instead.
  const std::string deep = R"({"name": "n", "x": )" + std::string(127, '[') + std::string(127, ']') + "}";
  const auto shallow_enough = TacticsPreset::from_json(deep);
  ASSERT_FALSE(shallow_enough);
  EXPECT_TRUE(shallow_enough.error().message.starts_with("missing field `map_name`")) << shallow_enough.error().message;
}

}  // namespace
}  // namespace quillhaven_viewmodel::tactics
