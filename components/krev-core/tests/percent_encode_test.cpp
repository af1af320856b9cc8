/*
 * Runs a table of strings through the percent encoder: unreserved bytes and those in the keep list
 * pass, others become % and two uppercase hex digits, byte by byte.
 */
#include "krev_core/percent_encode.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PercentEncode, KeepsOnlyUnreservedBytesAndTheOnesAsked) {
  struct Case {
    std::string text;
    std::string keep;
    std::string expected;
  };
  const Case cases[] = {
      {"AZaz09-._~", "", "AZaz09-._~"},
      {"14.1.0_123", "", "14.1.0_123"},
      {"a/b c", "", "a%2Fb%20c"},
      {"a/b c", "/", "a/b%20c"},
      {"../x?y=1&z#f", "", "..%2Fx%3Fy%3D1%26z%23f"},
      {std::string("\0\x7f\xff", 3), "", "%00%7F%FF"},
      {"é", "", "%C3%A9"},
      {"100%", "", "100%25"},
  };
  for (const auto& c : cases) EXPECT_EQ(krev_core::percent_encode(c.text, c.keep), c.expected) << c.text;

  // The colon already in the string stays, as only the appended text is encoded.
  std::string out = "file:";
  krev_core::append_percent_encoded(out, "/tmp/a b", "/");
  EXPECT_EQ(out, "file:/tmp/a%20b");
}

}  // namespace
