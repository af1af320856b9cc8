#include <gtest/gtest.h>

#include "quillhaven_viewmodel/stream_sniper/stream_sniper.hpp"

using namespace quillhaven_viewmodel::stream_sniper;

TEST(StreamSniper, NameRule) {
  struct Case {
    std::string_view twitch, player;
    bool matches;
  };
  const Case cases[] = {
      {"sixsix", "Sixsix", true},
      {"SIXsix", "sixsix", true},   // three letters differ in case
      {"SIXSix", "sixsix", false},  // four
      {"abcdx", "Abcde", false},    // five ASCII bytes: the distance rule does not apply
      {"Abcde", "Abcde", false},
      {"someone_else", "CaptainHook", false},
      {"captainhoo", "CaptainHook", true},                            // two edits
      {"xx\u00c9l\u00e9phantxx", "\u00c9l\u00e9phant_de_mer", true},  // a distinctive piece inside a longer name
      {"the_admiral_fan", "admiral", false},                          // plain ASCII pieces are never tested
  };
  for (const auto& c : cases)
    EXPECT_EQ(twitch_name_matches(c.twitch, c.player), c.matches) << c.twitch << " / " << c.player;
}

TEST(StreamSniper, NameRuleCountsCharactersNotBytes) {
  // Two characters of two bytes each differ: distance 2 in characters, 4 in bytes.
  EXPECT_TRUE(twitch_name_matches("k\u00e4pt\u00e4n1", "kaptan1"));
  // A very long name stays cheap and does not match.
  EXPECT_FALSE(twitch_name_matches(std::string(100000, 'a'), std::string(100000, 'b')));
}

TEST(StreamSniper, WindowEdges) {
  const Instant start{1'700'000'000, 0};
  struct Case {
    std::int64_t offset_seconds;
    std::int32_t nanos;
    bool inside;
  };
  const Case cases[] = {{20 * 60, 0, true}, {20 * 60 + 1, 0, false}, {-120, 0, true},
                        {-121, 0, false},   {20 * 60, 1, false},     {90, 0, true}};
  for (const auto& c : cases) {
    EXPECT_EQ(seen_near_match_start({start.seconds + c.offset_seconds, c.nanos}, start), c.inside) << c.offset_seconds;
  }
}

TEST(StreamSniper, CandidatesGroupInWindowSightingsByName) {
  const Instant start{1'000'000, 0};
  TwitchObservations observations{
      {"zedzedzed", {{start.seconds + 60, 0}}},
      {"abcabcabc", {{start.seconds - 30 * 60, 0}, {start.seconds + 600, 0}, {start.seconds + 5, 0}}},
      {"unrelated_viewer", {{start.seconds, 0}}},
      {"abcabcabd", {{start.seconds + 3600, 0}}},
  };
  // "AbcAbcAbc" and "ZedZedZed" differ from the logins in three letters each.
  auto abc = stream_sniper_candidates(observations, "AbcAbcAbc", start);
  ASSERT_EQ(abc.size(), 1u) << "abcabcabd is only seen outside the window";
  EXPECT_EQ(abc[0].twitch_name, "abcabcabc");
  EXPECT_EQ(abc[0].seen_at, (std::vector<Instant>{{start.seconds + 5, 0}, {start.seconds + 600, 0}}));

  TwitchObservations two{{"zedzed", {{start.seconds, 0}}}, {"zedzec", {{start.seconds, 0}}}};
  auto both = stream_sniper_candidates(two, "zedzeb", start);
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[0].twitch_name, "zedzec");
  EXPECT_EQ(both[1].twitch_name, "zedzed");
  EXPECT_TRUE(stream_sniper_candidates({}, "zedzeb", start).empty());
}
