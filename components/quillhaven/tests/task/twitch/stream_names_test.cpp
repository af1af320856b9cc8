#include "quillhaven/task/twitch/stream_names.hpp"

#include "quillhaven_i18n/translations.hpp"

#include <gtest/gtest.h>

namespace quillhaven::task::twitch {
namespace {

using krev_core::Instant;

TEST(StreamNameText, LoginLineThenTheMinutesJoined) {
  quillhaven_i18n::set_current_locale("en");
  EXPECT_EQ(stream_name_text({"foo", {3, 7}}), "Possible stream name: foo\nSeen: 3, 7 minutes after match start");
  EXPECT_EQ(stream_name_text({"bar", {-1}}), "Possible stream name: bar\nSeen: -1 minutes after match start");
  // A login is outside text: its placeholder-like parts are never filled.
  EXPECT_EQ(stream_name_text({"%{minutes}%{name}", {12}}),
            "Possible stream name: %{minutes}%{name}\nSeen: 12 minutes after match start");
  quillhaven_i18n::set_current_locale("de");
  EXPECT_EQ(stream_name_text({"foo", {3, 7}}),
            "M\xc3\xb6glicher Streamname: foo\nGesehen: 3, 7 Minuten nach Gefechtsbeginn");
  quillhaven_i18n::set_current_locale("en");
}

TEST(PossibleStreamNames, KeepsTheMatchingLoginsSeenAroundTheStartInWholeMinutes) {
  const Instant start{1'700'000'000, 500'000'000};
  const auto at = [&](std::int64_t seconds, std::int32_t nanos = 0) {
    std::int64_t s = start.seconds + seconds;
    std::int64_t n = start.nanos + nanos;
    if (n >= 1'000'000'000) {
      n -= 1'000'000'000;
      ++s;
    }
    return Instant{s, static_cast<std::int32_t>(n)};
  };
  quillhaven_viewmodel::stream_sniper::TwitchObservations observations;
  // Both bounds of the window are inside it; a nanosecond past either is not.
  observations["kestrelTV"] = {at(-121),    at(-120),      at(59, 999'999'999), at(60), at(61, 500'000'000),
                               at(20 * 60), at(20 * 60, 1)};
  // Half a minute before the start is truncated toward zero.
  observations["Kestrel"] = {at(-30)};
  observations["kestrel1"] = {at(21 * 60)};  // alike, but never seen in the window
  observations["somebody"] = {at(0)};        // seen, but no likeness
  const std::vector<StreamNameCandidate> expected{{"Kestrel", {0}}, {"kestrelTV", {-2, 0, 1, 1, 20}}};
  EXPECT_EQ(possible_stream_names(observations, "Kestrel", start), expected);
  EXPECT_TRUE(possible_stream_names(observations, "Albatross", start).empty());
  EXPECT_TRUE(possible_stream_names({}, "Kestrel", start).empty());
}

}  // namespace
}  // namespace quillhaven::task::twitch
