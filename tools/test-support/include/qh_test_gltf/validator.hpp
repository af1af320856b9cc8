#pragma once
// Runs the Khronos glTF validator on a GLB file, as an independent check of the files we write. It needs
// Node and the npm package that scripts/install-gltf-validator.sh installs; without them a test reports
// itself skipped, never passed.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace qh_test {

struct GlbValidation {
  enum class Outcome { Valid, Invalid, Unavailable };
  Outcome outcome = Outcome::Unavailable;
  // The validator's JSON report; for Unavailable why it could not run, for a run that gave no report what
  // it printed instead.
  std::string report;
  // The codes of the reported errors, in report order ("ACCESSOR_MIN_MISMATCH").
  std::vector<std::string> error_codes;
};

[[nodiscard]] GlbValidation validate_glb(const std::filesystem::path& file);
// Writes the bytes to a temporary file first.
[[nodiscard]] GlbValidation validate_glb_bytes(std::span<const std::uint8_t> bytes);

}  // namespace qh_test

// In a test body: skips the test when the validator is not installed, else fails it unless the file
// (a path, or bytes for QH_ASSERT_VALID_GLB_BYTES) has no error.
#define QH_ASSERT_GLB_VALIDATION_(validation)                                                             \
  do {                                                                                                    \
    const auto qh_validation_ = (validation);                                                             \
    if (qh_validation_.outcome == ::qh_test::GlbValidation::Outcome::Unavailable) {                       \
      GTEST_SKIP() << qh_validation_.report;                                                              \
    }                                                                                                     \
    ASSERT_EQ(qh_validation_.outcome, ::qh_test::GlbValidation::Outcome::Valid) << qh_validation_.report; \
  } while (false)
#define QH_ASSERT_VALID_GLB(file) QH_ASSERT_GLB_VALIDATION_(::qh_test::validate_glb(file))
#define QH_ASSERT_VALID_GLB_BYTES(bytes) QH_ASSERT_GLB_VALIDATION_(::qh_test::validate_glb_bytes(bytes))
