/*
 * Pins the exact JSON text made from prototype records, since the spelling of floats, the key
 * order and the indentation are all part of the result. One test covers single floats; the other
 * sends small zero-filled buffers through the decoder chosen by kind and compares the text or the
 * error. Zero counts keep such buffers valid without any arrays behind the fixed part.
 */
#include "dovuzeruro/models/prototype_json.hpp"

#include "dovuzeruro/models/material.hpp"
#include "dovuzeruro/models/model.hpp"
#include "dovuzeruro/models/visual.hpp"
#include "record_bytes.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

using dovuzeruro::data::PrototypeKind;
using dovuzeruro::models::decode_prototype_json;
using dovuzeruro::models::json_f32;
using record_bytes::Bytes;

// The text has just enough digits to read back as the same float: a third gives 0.33333334, where
// widening to double would give 0.3333333432674408. JSON has no spelling for NaN or the
// infinities, so they become null.
TEST(PrototypeJson, WritesFloatsInTheirShortestForm) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  const struct {
    float value;
    const char* text;
  } cases[] = {
      {1.0F, "1.0"},
      {0.0F, "0.0"},
      {-0.0F, "-0.0"},
      {0.1F, "0.1"},
      {-2.5F, "-2.5"},
      {1.0F / 3.0F, "0.33333334"},
      {16777216.0F, "16777216.0"},
      {std::numeric_limits<float>::max(), "3.4028235e+38"},
      {std::numeric_limits<float>::denorm_min(), "1e-45"},
      {std::nanf(""), "null"},
      {kInf, "null"},
      {-kInf, "null"},
  };
  // Comparing text keeps -0.0 apart from 0.0, which compare equal as numbers.
  for (const auto& c : cases) EXPECT_EQ(json_f32(c.value).dump(), c.text) << c.text;
}

TEST(PrototypeJson, DecodesRecordsByKind) {
  Bytes visual(112, 0);
  // Offset 64 is the first float of the bounding box's minimum, looked for in the text below.
  record_bytes::put_f32(visual, 64, 0.5F);
  const auto text = decode_prototype_json(PrototypeKind::Visual, visual);
  ASSERT_TRUE(text) << text.error().to_string();
  // These 38 characters fix the first key and the two-space indentation.
  EXPECT_EQ(text->substr(0, 38), "{\n  \"nodes\": {\n    \"name_map_name_ids\"");
  EXPECT_NE(text->find("\"min\": [\n      0.5,"), std::string::npos) << *text;
  // The text ends at the closing brace, without a newline.
  EXPECT_EQ(text->back(), '}');

  Bytes model(40, 0);
  record_bytes::put(model, 0, 42, 8);
  const auto model_text = decode_prototype_json(PrototypeKind::Model, model);
  ASSERT_TRUE(model_text);
  EXPECT_EQ(*model_text,
            "{\n  \"visual_resource_id\": 42,\n  \"misc_type\": 0,\n  \"skel_ext_res_ids\": [],\n"
            "  \"animations\": [],\n  \"dyes\": []\n}");

  const auto material = decode_prototype_json(PrototypeKind::Material, Bytes(120, 0));
  ASSERT_TRUE(material);
  EXPECT_EQ(*material,
            "{\n  \"property_count\": 0,\n  \"flags\": 0,\n  \"shader_id\": 0,\n  \"material_hash\": 0,\n"
            "  \"properties\": []\n}");

  const struct {
    PrototypeKind kind;
    Bytes bytes;
    const char* error;
  } failures[] = {
      {PrototypeKind::Material, Bytes(119, 0), "data too short: need 120 bytes at offset 0x0, have 119"},
      {PrototypeKind::Visual, Bytes(12, 0), "data too short: need 112 bytes at offset 0x0, have 12"},
      {PrototypeKind::Model, Bytes(39, 0), "data too short: need 40 bytes at offset 0x0, have 39"},
      {PrototypeKind::SkeletonExtender, Bytes(32, 0), "no decoder for SkeletonExtender"},
      {PrototypeKind::Effect, Bytes(16, 0), "no decoder for Effect"},
  };
  // Short data is refused with the size of the fixed record, and a kind without a decoder is
  // refused by its name.
  for (const auto& f : failures) {
    const auto failed = decode_prototype_json(f.kind, f.bytes);
    ASSERT_FALSE(failed) << f.error;
    EXPECT_EQ(failed.error().to_string(), f.error);
  }
  // The decoder's own error type can still be found in the returned error, so a caller need not
  // compare messages.
  EXPECT_NE(decode_prototype_json(PrototypeKind::Visual, Bytes(1, 0)).error().find<dovuzeruro::models::VisualError>(),
            nullptr);
}

}  // namespace
