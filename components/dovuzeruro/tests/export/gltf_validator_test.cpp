// The glTF validator helper that the GLB export tests use, shown on GLB files written byte by byte here.

#include "qh_test_gltf/validator.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

using qh_test::GlbValidation;
using Bytes = std::vector<std::uint8_t>;

// Writes the low byte first, which is the byte order GLB uses: 0x46546C67 goes out as 67 6C 54 46,
// the characters "glTF".
void put_u32(Bytes& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// A GLB container: header, the JSON chunk padded with spaces, the BIN chunk padded with zeros.
// `length_error` is added to the total length in the header.
Bytes glb(std::string json, const Bytes& bin, std::int32_t length_error = 0) {
  while (json.size() % 4 != 0) json.push_back(' ');
  // The chunks are gathered apart from the header because the header holds the total length, known
  // only once both are padded.
  Bytes body;
  // Taken after the padding, so the chunk length counts the added spaces too.
  put_u32(body, static_cast<std::uint32_t>(json.size()));
  put_u32(body, 0x4E4F534A);  // "JSON"
  body.insert(body.end(), json.begin(), json.end());
  Bytes padded = bin;
  while (padded.size() % 4 != 0) padded.push_back(0);
  put_u32(body, static_cast<std::uint32_t>(padded.size()));
  put_u32(body, 0x004E4942);  // "BIN\0"
  body.insert(body.end(), padded.begin(), padded.end());
  Bytes out;
  put_u32(out, 0x46546C67);  // "glTF"
  put_u32(out, 2);
  // 12 is the header itself, three 32-bit words. The sum is signed and 64 bits wide, so a negative
  // `length_error` can lower it; with 4 the header claims four bytes more than `out` holds.
  put_u32(out, static_cast<std::uint32_t>(static_cast<std::int64_t>(12 + body.size()) + length_error));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// One triangle: three float positions.
Bytes triangle_positions() {
  // Nine floats make 36 bytes, the length that triangle_json states for both the buffer and its
  // view. The largest x and y are 1 and z stays 0, hence the default max of [1,1,0].
  const float p[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  Bytes out(sizeof p);
  std::memcpy(out.data(), p, sizeof p);
  return out;
}

// The defaults describe triangle_positions exactly, so changing one argument breaks one thing. The
// byte lengths stay at 36 whatever `count` is: a count of 4 needs 48 bytes and overruns the view.
// `max` is pasted in as raw JSON text.
std::string triangle_json(const char* max = "[1,1,0]", int count = 3, bool with_asset = true) {
  return std::string("{") + (with_asset ? R"("asset":{"version":"2.0"},)" : "") +
         R"("buffers":[{"byteLength":36}],)"
         R"("bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":36,"target":34962}],)"
         R"("accessors":[{"bufferView":0,"componentType":5126,"count":)" +
         std::to_string(count) + R"(,"type":"VEC3","min":[0,0,0],"max":)" + max +
         R"(}],"meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],"nodes":[{"mesh":0}],)"
         R"("scenes":[{"nodes":[0]}],"scene":0})";
}

TEST(GltfValidator, AcceptsAMinimalTriangle) { QH_ASSERT_VALID_GLB_BYTES(glb(triangle_json(), triangle_positions())); }

TEST(GltfValidator, ReportsTheErrorOfEachBrokenFile) {
  struct Case {
    const char* what;
    Bytes file;
    const char* code;
  } cases[] = {
      {"max beyond the data", glb(triangle_json("[2,1,0]"), triangle_positions()), "ACCESSOR_MAX_MISMATCH"},
      {"more vertices than bytes", glb(triangle_json("[1,1,0]", 4), triangle_positions()), "ACCESSOR_TOO_LONG"},
      {"no asset", glb(triangle_json("[1,1,0]", 3, false), triangle_positions()), "UNDEFINED_PROPERTY"},
      {"wrong total length", glb(triangle_json(), triangle_positions(), 4), "GLB_LENGTH_MISMATCH"},
  };
  for (const auto& c : cases) {
    const auto validation = qh_test::validate_glb_bytes(c.file);
    // The skip returns from the whole test, so the remaining cases and the missing file below are
    // not checked either.
    if (validation.outcome == GlbValidation::Outcome::Unavailable) GTEST_SKIP() << validation.report;
    EXPECT_EQ(validation.outcome, GlbValidation::Outcome::Invalid) << c.what;
    // Looks for the code among those reported, so further errors caused by the same defect do not
    // fail the case.
    EXPECT_THAT(validation.error_codes, testing::Contains(std::string(c.code))) << c.what << "\n" << validation.report;
  }
  // A file that is not there is never valid.
  const auto missing = qh_test::validate_glb("/nonexistent/model.glb");
  EXPECT_EQ(missing.outcome, GlbValidation::Outcome::Invalid) << missing.report;
}

TEST(GltfValidator, IsUnavailableWithoutNode) {
  const char* path = std::getenv("PATH");
  // Copied because setenv may invalidate the pointer getenv returned. An empty optional keeps an
  // unset PATH apart from an empty one.
  const std::optional<std::string> saved = path ? std::optional<std::string>(path) : std::nullopt;
  ::setenv("PATH", "/nonexistent", 1);
  // The file is the valid triangle, so the outcome can only come from the missing node. The call
  // has to run before PATH is put back, and PATH is process-wide, so later tests depend on that
  // restore.
  const auto validation = qh_test::validate_glb_bytes(glb(triangle_json(), triangle_positions()));
  if (saved) {
    ::setenv("PATH", saved->c_str(), 1);
  } else {
    ::unsetenv("PATH");
  }
  EXPECT_EQ(validation.outcome, GlbValidation::Outcome::Unavailable);
  EXPECT_EQ(validation.report, "the glTF validator needs node, which is not on PATH");
}

}  // namespace
