/*
 * Checks how a chain of error contexts is rendered, searched by type and cut when it grows long.
 */
#include "krev_core/error_report.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using krev_core::ErrorReport;
using krev_core::format_error_chain;

enum class DiskError { Full };

TEST(ErrorReport, RendersOutermostContextFirst) {
  auto report = ErrorReport::from(DiskError::Full, "disk full").context("writing index").context("saving state");
  EXPECT_EQ(format_error_chain(report), "saving state: writing index: disk full");
  EXPECT_EQ(report.to_string(), "saving state: writing index: disk full");
  EXPECT_EQ(report.message(), "saving state");
  EXPECT_EQ(report.root_message(), "disk full");
  ASSERT_NE(report.find<DiskError>(), nullptr);
  EXPECT_EQ(*report.find<DiskError>(), DiskError::Full);
  EXPECT_EQ(report.find<int>(), nullptr);
}

TEST(ErrorReport, CutsAfterSixteenSources) {
  for (int sources : {0, 15, 16, 17, 40}) {
    ErrorReport report("s" + std::to_string(sources));
    // Contexts are added from the inside out, so the names count down: with 17 sources the root is
    // s17, then come s16 to s1 and last "top". The text then shows s1 to s16, with "..." in place
    // of s17.
    for (int i = sources - 1; i >= 0; --i) report.context(i == 0 ? "top" : "s" + std::to_string(i));
    // Top message plus `sources` sources; build the expectation independently.
    std::string expected = sources == 0 ? "s0" : "top";
    for (int i = 1; i <= sources && i <= 16; ++i) expected += ": s" + std::to_string(i);
    if (sources > 16) expected += ": ...";
    EXPECT_EQ(format_error_chain(report), expected) << sources;
  }
}

}  // namespace
