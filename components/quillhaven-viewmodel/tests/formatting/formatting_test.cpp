/*
 * Checks how interface texts are looked up by language and how integers are grouped into
 * thousands. The lookup tests compare tr, which reads the process-wide current language, with
 * translate, which is given a language, so the two must walk the same fallback chain. Tests that
 * change the current language hold a LocaleScope, since the setting would otherwise leak into
 * later tests. The grouping tests are tables that run from zero to the limits of the 64-bit types.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <latch>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "quillhaven_i18n/translations.hpp"
#include "quillhaven_viewmodel/formatting/grouping.hpp"
#include "quillhaven_viewmodel/formatting/translate.hpp"

namespace qv = quillhaven_viewmodel;

namespace {

// Restores the process-wide UI language after a test changes it.
struct LocaleScope {
  // The old language is copied in the initialiser list, before the body replaces it; the other way
  // round the destructor would restore the new language.
  explicit LocaleScope(std::string locale) : saved(*quillhaven_i18n::current_locale()) {
    quillhaven_i18n::set_current_locale(std::move(locale));
  }
  ~LocaleScope() { quillhaven_i18n::set_current_locale(saved); }
  std::string saved;
};

}  // namespace

TEST(Translate, FollowsTheChainAndEndsInEnglish) {
  const std::string english(*qv::translate("en", "ui.tabs.settings"));
  EXPECT_EQ(qv::translate("de-CH", "ui.tabs.settings"), qv::translate("de", "ui.tabs.settings"));
  // Proves that German has its own text. Without this, the comparison above would also pass if
  // both lookups had fallen through to English.
  EXPECT_NE(qv::translate("de", "ui.tabs.settings"), english);
  EXPECT_EQ(qv::translate("", "ui.tabs.settings"), english);
  // Subtags are dropped from the end until a known language is left, here zh.
  EXPECT_EQ(qv::translate("zh-Hant-x-priv", "ui.tabs.settings"), qv::translate("zh", "ui.tabs.settings"));
  EXPECT_EQ(qv::translate("fr", "no.such.key"), std::nullopt);
}

TEST(Translate, TrFollowsTheCurrentLanguageAndShowsMissingKeys) {
  LocaleScope scope("de");
  EXPECT_EQ(qv::tr("ui.tabs.settings"), qv::translate("de", "ui.tabs.settings"));
  // translate reports a missing key as nullopt, whereas tr returns the key itself, so a gap stays
  // visible on screen.
  EXPECT_EQ(qv::tr("ui.search.suggest.no_such_key"), "ui.search.suggest.no_such_key");
  quillhaven_i18n::set_current_locale("fr");
  EXPECT_EQ(qv::tr("ui.tabs.settings"), qv::translate("fr", "ui.tabs.settings"));
}

TEST(Translate, TrWalksTheChainOfTheCurrentLanguage) {
  LocaleScope scope("en");
  // The list mixes a long tag, a regional one, an empty one, one with an underscore and an unknown
  // one, so the loop covers the fallback chain as well as direct hits.
  const std::string_view locales[] = {"zh-Hant-x-priv", "de-CH", "", "pt_br", "xx", "fr", "en", "de"};
  const std::string_view keys[] = {"ui.tabs.settings", "ui.replay.row_not_indexed", "no.such.key"};
  // Twice round, so that each language is met again after others.
  for (int round = 0; round < 2; ++round) {
    for (const auto locale : locales) {
      quillhaven_i18n::set_current_locale(std::string(locale));
      for (const auto key : keys)
        EXPECT_EQ(qv::tr(key), qv::translate(locale, key).value_or(key)) << locale << " " << key;
    }
  }
  // The loop compares the two functions with each other and would miss a mistake they share. These
  // checks pin the result to the Chinese text and rule out the English one.
  quillhaven_i18n::set_current_locale("zh-Hant-x-priv");
  EXPECT_EQ(qv::tr("ui.tabs.settings"), qv::translate("zh", "ui.tabs.settings"));
  EXPECT_NE(qv::tr("ui.tabs.settings"), qv::translate("en", "ui.tabs.settings"));
}

TEST(Translate, TrOnAnotherThreadFollowsALaterChangeOfLanguage) {
  LocaleScope scope("de");
  // These views are read after the language has changed and the worker has ended, so the text
  // behind a tr result must outlive both.
  std::string_view first;
  std::string_view second;
  std::latch asked(1);
  std::latch changed(1);
  // The latches fix the order: the worker asks in German, the main thread switches to French, then
  // the same worker asks again. Anything a thread remembers about the language must therefore
  // notice a change made by another thread.
  std::thread worker([&] {
    first = qv::tr("ui.tabs.settings");
    asked.count_down();
    changed.wait();
    second = qv::tr("ui.tabs.settings");
  });
  asked.wait();
  quillhaven_i18n::set_current_locale("fr");
  changed.count_down();
  // The join has to come before the checks, because the worker writes first and second without a
  // lock.
  worker.join();
  EXPECT_EQ(first, qv::translate("de", "ui.tabs.settings"));
  EXPECT_EQ(second, qv::translate("fr", "ui.tabs.settings"));
}

TEST(Translate, TrWithFillsNamedPlaceholdersOnly) {
  LocaleScope scope("en");
  EXPECT_EQ(qv::tr_with("ui.dialogs.download_build_row", {{"version", "%{build}"}, {"version", "second"}}),
            "Version %{build} (build %{build})")
      << "first argument of a name wins; inserted values are not scanned; unnamed placeholders stay";
  // An argument without a matching placeholder changes nothing, and a missing key is returned as
  // it is even when arguments are given.
  EXPECT_EQ(qv::tr_with("ui.tabs.settings", {{"x", "y"}}), qv::tr("ui.tabs.settings"));
  EXPECT_EQ(qv::tr_with("no.such.key", {{"a", "b"}}), "no.such.key");
}

TEST(Grouping, GroupsByLanguage) {
  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  struct Case {
    std::uint64_t value;
    std::optional<std::string_view> locale;
    std::string_view text;
  };
  // Spaces are used when the whole tag is well formed and its first subtag is fr, in either case
  // and with - or _ between subtags. So frr and fy get commas, as do tags with an empty subtag
  // (fr--CA), an over-long one (fr-toolongsubtag), a second script (fr-Latn-Latn), a fourth
  // three-letter extension, or a u or x with nothing after it. A malformed tag is not cut back to
  // fr.
  const Case cases[] = {
      {0, std::nullopt, "0"},
      {999, "fr", "999"},
      {1000, std::nullopt, "1,000"},
      {1234567, "fr", "1 234 567"},
      {1234567, "en", "1,234,567"},
      {1234567, "de", "1,234,567"},
      {1234567, "pt_br", "1,234,567"},
      {1234567, "FR", "1 234 567"},
      {1234567, "fr-FR", "1 234 567"},
      {1234567, "fr_CA", "1 234 567"},
      {1234567, "frr", "1,234,567"},
      {1234567, "fy", "1,234,567"},
      {1234567, "!!", "1,234,567"},
      {1234567, "", "1,234,567"},
      {1234567, "fr-", "1,234,567"},
      {1234567, "fr--CA", "1,234,567"},
      {1234567, "fr-Latn-CA-x-priv", "1 234 567"},
      {1234567, "fr-u-nu-latn", "1 234 567"},
      {1234567, "fr-u", "1,234,567"},
      {1234567, "fr-CA-1996", "1 234 567"},
      {1234567, "fr-toolongsubtag", "1,234,567"},
      {1234567, "x-fr", "1,234,567"},
      {1234567, "-fr", "1,234,567"},
      {1234567, "fr-CA-", "1,234,567"},
      {1234567, "fr-abc", "1 234 567"},
      {1234567, "fr-abc-def-ghi", "1 234 567"},
      {1234567, "fr-abc-def-ghi-jkl", "1,234,567"},
      {1234567, "fr-Latn-419", "1 234 567"},
      {1234567, "fr-Latn-Latn", "1,234,567"},
      {1234567, "fr-12345678", "1 234 567"},
      {1234567, "fr-1abc", "1 234 567"},
      {1234567, "fr-abcd-abcd", "1,234,567"},
      {1234567, "fr-a-bb-x-c", "1 234 567"},
      {1234567, "fr-u-ab-u-cd", "1 234 567"},
      {1234567, "Fr_x_Y", "1 234 567"},
      {1234567, "fr-x", "1,234,567"},
      {1234567, "fr-x-abcdefghi", "1,234,567"},
      {1234567, "fr-\xc3\xa9", "1,234,567"},
      {1234567, "f", "1,234,567"},
      {1234567, "frenchie", "1,234,567"},
      {kMax, std::nullopt, "18,446,744,073,709,551,615"},
      {kMax, "fr", "18 446 744 073 709 551 615"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(qv::format_grouped_integer(c.value, c.locale), c.text) << c.value << " " << c.locale.value_or("(none)");
  }
}

TEST(Grouping, SpacedIntegersGroupByThreeWithOneSign) {
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  // An absent value becomes a lone dash. The sign is no digit for the grouping, so -100000 gives
  // "-100 000" with no gap after the sign. The magnitude of kMin is one more than kMax and does
  // not fit the signed type, so a plain negation before formatting would overflow.
  const std::pair<std::optional<std::int64_t>, std::string_view> cases[] = {
      {std::nullopt, "-"},
      {0, "0"},
      {7, "7"},
      {-7, "-7"},
      {999, "999"},
      {-999, "-999"},
      {1000, "1 000"},
      {-1234, "-1 234"},
      {12345, "12 345"},
      {-100000, "-100 000"},
      {999999, "999 999"},
      {1234567, "1 234 567"},
      {-1000000, "-1 000 000"},
      {kMax, "9 223 372 036 854 775 807"},
      {kMin + 1, "-9 223 372 036 854 775 807"},
      {kMin, "-9 223 372 036 854 775 808"},
  };
  for (const auto& [value, text] : cases) {
    EXPECT_EQ(qv::format_spaced_integer(value), text) << (value ? std::to_string(*value) : "none");
  }
}

TEST(Grouping, SignedKeepsTheSign) {
  // Four digits are the shortest number that gets a separator; with the sign counted as a digit,
  // -999 below would be split as well.
  EXPECT_EQ(qv::format_grouped_signed(-1000, "fr"), "-1 000");
  EXPECT_EQ(qv::format_grouped_signed(-1234, "fr_CA"), "-1 234");
  EXPECT_EQ(qv::format_grouped_signed(-999, std::nullopt), "-999");
  EXPECT_EQ(qv::format_grouped_signed(std::numeric_limits<std::int64_t>::min(), std::nullopt),
            "-9,223,372,036,854,775,808");
  EXPECT_EQ(qv::format_grouped_signed(1234, std::nullopt), "1,234");
}
