#include "dovuzeruro/models/model.hpp"

#include "record_bytes.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace {

using dovuzeruro::models::Dye;
using dovuzeruro::models::ModelPrototype;
using record_bytes::Bytes;
using record_bytes::put;

// Model record fields at `o`: counts and offsets (from the record) of extenders, animations and dyes.
void model(Bytes& b, std::size_t o, std::uint64_t visual, std::uint8_t misc, std::uint8_t extenders,
           std::uint64_t extenders_at, std::uint8_t animations, std::uint64_t animations_at, std::uint8_t dyes,
           std::uint64_t dyes_at) {
  put(b, o, visual, 8);
  put(b, o + 8, extenders, 1);
  put(b, o + 9, misc, 1);
  put(b, o + 10, animations, 1);
  put(b, o + 11, dyes, 1);
  put(b, o + 16, extenders_at, 8);
  put(b, o + 24, animations_at, 8);
  put(b, o + 32, dyes_at, 8);
}

TEST(ModelPrototype, ReadsNestedRecordsRelativeToTheirOwnStart) {
  // The top record at 8: extender ids at 48, two animations at 64 and 104, one dye at 200.
  Bytes b(8, 0xEE);
  model(b, 8, 0x1122334455667788, 7, 1, 40, 2, 56, 1, 192);
  put(b, 48, 0xA1, 8);
  model(b, 64, 11, 1, 2, 176 - 64, 0, 0, 0, 0);  // its ids at 176
  model(b, 104, 12, 2, 0, 0, 1, 144 - 104, 0, 0);
  model(b, 144, 13, 3, 1, 192 - 144 - 8, 0, 0, 0, 0);  // ids at 184, inside the free space
  put(b, 176, 0xB1, 8);
  put(b, 184, 0xB2, 8);
  put(b, 200, 5, 4);
  put(b, 204, 6, 4);
  put(b, 208, 2, 4);
  put(b, 216, 32, 8);  // names at 232
  put(b, 224, 40, 8);  // materials at 240
  put(b, 232, 0x51, 4);
  put(b, 236, 0x52, 4);
  put(b, 240, 0x61, 8);
  put(b, 248, 0x62, 8);

  const auto m = ModelPrototype::parse(b, 8);
  ASSERT_TRUE(m) << m.error().to_string();
  EXPECT_EQ(m->visual_resource_id, 0x1122334455667788u);
  EXPECT_EQ(m->misc_type, 7);
  EXPECT_EQ(m->skel_ext_res_ids, (std::vector<std::uint64_t>{0xA1}));
  ASSERT_EQ(m->animations.size(), 2u);
  EXPECT_EQ(m->animations[0].visual_resource_id, 11u);
  EXPECT_EQ(m->animations[0].skel_ext_res_ids, (std::vector<std::uint64_t>{0xB1, 0xB2}));
  EXPECT_TRUE(m->animations[0].animations.empty());
  ASSERT_EQ(m->animations[1].animations.size(), 1u);
  EXPECT_EQ(m->animations[1].animations[0].misc_type, 3);
  EXPECT_EQ(m->animations[1].animations[0].skel_ext_res_ids, (std::vector<std::uint64_t>{0xB2}));
  ASSERT_EQ(m->dyes.size(), 1u);
  EXPECT_EQ(m->dyes[0].matter_id, 5u);
  EXPECT_EQ(m->dyes[0].replaces_id, 6u);
  EXPECT_EQ(m->dyes[0].tint_name_ids, (std::vector<std::uint32_t>{0x51, 0x52}));
  EXPECT_EQ(m->dyes[0].tint_material_ids, (std::vector<std::uint64_t>{0x61, 0x62}));

  nlohmann::ordered_json json;
  m->animations[1].write_json(json);
  EXPECT_EQ(json.dump(),
            R"({"visual_resource_id":12,"misc_type":2,"skel_ext_res_ids":[],"animations":[{"visual_resource_id":13,)"
            R"("misc_type":3,"skel_ext_res_ids":[178],"animations":[],"dyes":[]}],"dyes":[]})");
  m->dyes[0].write_json(json);
  EXPECT_EQ(json.dump(), R"({"matter_id":5,"replaces_id":6,"tint_name_ids":[81,82],"tint_material_ids":[97,98]})");
}

TEST(ModelPrototype, DyeWithoutTintsHasEmptyLists) {
  for (const std::int32_t tints : {0, -3, INT32_MIN}) {
    Bytes b(32, 0);
    put(b, 8, static_cast<std::uint32_t>(tints), 4);
    put(b, 16, ~0ull, 8);  // not looked at
    const auto dyes = ModelPrototype::parse_dyes(b, 0, 1);
    ASSERT_TRUE(dyes) << tints;
    ASSERT_EQ(dyes->size(), 1u);
    EXPECT_TRUE((*dyes)[0].tint_name_ids.empty() && (*dyes)[0].tint_material_ids.empty()) << tints;
  }
}

TEST(ModelPrototype, RefusesArraysBeyondTheData) {
  auto record = [](auto&& edit) {
    Bytes b(48, 0);
    edit(b);
    return b;
  };
  struct Case {
    const char* what;
    Bytes bytes;
    std::uint64_t offset;
    std::string expected;
  } cases[] = {
      {"39 bytes", Bytes(39, 0), 0, "data too short: need 40 bytes at offset 0x0, have 39"},
      {"record past the end", Bytes(48, 0), 9, "data too short: need 40 bytes at offset 0x9, have 48"},
      {"extender ids", record([](Bytes& b) { model(b, 0, 0, 0, 2, 40, 0, 0, 0, 0); }), 0,
       "data too short: need 16 bytes at offset 0x28, have 48"},
      {"two animations 30 bytes before the end", record([](Bytes& b) { model(b, 0, 0, 0, 0, 0, 2, 18, 0, 0); }), 0,
       "data too short: need 80 bytes at offset 0x12, have 48"},
      {"dyes of an animation",
       record([](Bytes& b) { model(b, 0, 0, 0, 0, 0, 1, 40, 0, 0), model(b, 40, 0, 0, 0, 0, 0, 0, 1, 20); }), 0,
       "data too short: need 32 bytes at offset 0x3C, have 80"},
      {"dyes", record([](Bytes& b) { model(b, 0, 0, 0, 0, 0, 0, 0, 1, 20); }), 0,
       "data too short: need 32 bytes at offset 0x14, have 48"},
      {"tint names", record([](Bytes& b) { put(b, 8, 3, 4), put(b, 16, 40, 8); }), ~0ull,
       "data too short: need 12 bytes at offset 0x28, have 48"},
      {"tint materials", record([](Bytes& b) { put(b, 8, 1, 4), put(b, 16, 0, 8), put(b, 24, 44, 8); }), ~0ull,
       "data too short: need 8 bytes at offset 0x2C, have 48"},
      // An offset that wraps around to land inside the data is still past its end.
      {"wrapping extender offset", record([](Bytes& b) { model(b, 8, 0, 0, 1, ~0ull - 7, 0, 0, 0, 0); }), 8,
       "data too short: need 8 bytes at offset 0xFFFFFFFFFFFFFFFF, have 48"},
      // The dye entry at 8 overlaps the record: its tint count is the record's word at 16, its name
      // offset the word at 24.
      {"wrapping dye names", record([](Bytes& b) { model(b, 0, 0, 0, 0, 1, 0, ~0ull, 1, 8); }), 0,
       "data too short: need 4 bytes at offset 0xFFFFFFFFFFFFFFFF, have 48"},
  };
  for (const auto& c : cases) {
    // ~0 marks a dye table at 0 rather than a model record.
    const auto error = c.offset == ~0ull ? ModelPrototype::parse_dyes(c.bytes, 0, 1).error().to_string() : [&] {
      const auto m = ModelPrototype::parse(c.bytes, c.offset);
      return m ? std::string("parsed") : m.error().to_string();
    }();
    EXPECT_EQ(error, c.expected) << c.what;
  }
}

TEST(ModelPrototype, AnimationsThatRepeatEndInAnError) {
  // A record that is its own animation.
  Bytes self(40, 0);
  model(self, 0, 0, 0, 0, 0, 1, 0, 0, 0);
  const auto looped = ModelPrototype::parse(self, 0);
  ASSERT_FALSE(looped);
  EXPECT_EQ(looped.error().kind, dovuzeruro::models::ModelError::Kind::AnimationsTooDeep);

  // Seven layers of 255 records, every record of a layer pointing at all of the next layer: each record
  // is read once per path to it, 255^7 paths without a limit.
  constexpr std::size_t kWidth = 255, kLayers = 7;
  Bytes shared(40 * kWidth * kLayers, 0);
  for (std::size_t layer = 0; layer + 1 < kLayers; ++layer) {
    for (std::size_t k = 0; k < kWidth; ++k) {
      const auto at = 40 * (kWidth * layer + k);
      model(shared, at, 0, 0, 0, 0, kWidth, 40 * kWidth * (layer + 1) - at, 0, 0);
    }
  }
  const auto multiplied = ModelPrototype::parse(shared, 0);
  ASSERT_FALSE(multiplied);
  EXPECT_EQ(multiplied.error().kind, dovuzeruro::models::ModelError::Kind::TooManyAnimations);

  // Seven layers of four records, each with the same dye of 65536 tints: the 5461 paths to the records
  // would copy them 5461 times.
  constexpr std::size_t kFew = 4, kDyedLayers = 7, kTints = 65536;
  Bytes dyed(40 * kFew * kDyedLayers, 0);
  const std::size_t dye = dyed.size();
  for (std::size_t at = 0; at < dye; at += 40) {
    const auto layer = at / (40 * kFew);
    const bool last = layer + 1 == kDyedLayers;
    model(dyed, at, 0, 0, 0, 0, last ? 0 : kFew, (layer + 1) * 40 * kFew - at, 1, dye - at);
  }
  put(dyed, dye + 8, kTints, 4);
  put(dyed, dye + 16, 32, 8);
  put(dyed, dye + 24, 32 + 4 * kTints, 8);
  dyed.resize(dye + 32 + 12 * kTints, 0);
  const auto copied = ModelPrototype::parse(dyed, 0);
  ASSERT_FALSE(copied);
  EXPECT_EQ(copied.error().to_string(),
            fmt::format("model record at offset 0x{:X}: its animations read more than {} bytes from {} bytes of data",
                        dye, (dyed.size() + 40) * (ModelPrototype::kMaxAnimationDepth + 1), dyed.size()));

  // Nesting as deep as allowed still parses.
  Bytes chain(40 * (ModelPrototype::kMaxAnimationDepth + 1), 0);
  for (int level = 0; level < ModelPrototype::kMaxAnimationDepth; ++level)
    model(chain, 40 * level, level, 0, 0, 0, 1, 40, 0, 0);
  auto m = ModelPrototype::parse(chain, 0);
  ASSERT_TRUE(m) << m.error().to_string();
  int depth = 0;
  for (const ModelPrototype* at = &*m; !at->animations.empty(); at = &at->animations[0]) ++depth;
  EXPECT_EQ(depth, ModelPrototype::kMaxAnimationDepth);
}

}  // namespace
