#include "quillhaven/task/twitch/stream_names.hpp"

#include "quillhaven_i18n/translations.hpp"

#include <gtest/gtest.h>

namespace quillhaven::task::twitch {
namespace {

TEST(StreamNameText, LoginLineThenTheMinutesJoined) {
  quillhaven_i18n::set_current_locale("en");
  EXPECT_EQ(twitch_observation_text({"foo", {3, 7}}),
            "Possible stream name: foo\nSeen: 3, 7 minutes after match start");
  EXPECT_EQ(stream_name_text({"bar", {-1}}), "Possible stream name: bar\nSeen: -1 minutes after match start");
  // A login is outside text: its placeholder-like parts are never filled.
  EXPECT_EQ(twitch_observation_text({"%{minutes}%{name}", {12}}),
            "Possible stream name: %{minutes}%{name}\nSeen: 12 minutes after match start");
  quillhaven_i18n::set_current_locale("de");
  EXPECT_EQ(twitch_observation_text({"foo", {3, 7}}),
            "M\xc3\xb6glicher Streamname: foo\nGesehen: 3, 7 Minuten nach Gefechtsbeginn");
  quillhaven_i18n::set_current_locale("en");
}

}  // namespace
}  // namespace quillhaven::task::twitch
