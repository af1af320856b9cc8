/*
 * Checks how catalogues are parsed and merged, how a locale falls back to another, and how labels,
 * plurals and kept texts get their wording. Many tests build a TranslationBackend from small
 * in-memory catalogues and hand it to translate, battle_text or plural_text, so the shipped
 * wording has no part in them. Others go through text(), battle_text(label) or Worded::shown(),
 * which read the process-wide table and the current locale. That locale is shared by the tests in
 * one process, so a test that changes it puts it back before it ends; one test expects to start at
 * "en".
 */
#include "quillhaven_i18n/translations.hpp"
#include "quillhaven_i18n/plural.hpp"
#include "quillhaven_i18n/worded.hpp"

#include "krev_core/temp_dir.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include "qh_test_paths/paths.hpp"

// Declared at global scope on purpose: inside the unnamed namespace below, the same lines would
// name different objects with internal linkage. The array bound is unknown here, so its length
// comes from builtin_catalogues_count.
extern const krev_core::EmbeddedFile builtin_catalogues[];
extern const std::size_t builtin_catalogues_count;

namespace {

using namespace quillhaven_i18n;
namespace fs = std::filesystem;

class TempFolder : public krev_core::TempDir {
 public:
  // The unnamed stream is destroyed at the end of the statement, so the file is flushed and closed
  // before a backend reads the folder. Binary mode keeps the bytes exactly as given.
  void write(const std::string& name, const std::string& text) const {
    std::ofstream(path() / name, std::ios::binary) << text;
  }
};

// The gaps are deliberate. Only English has battle.victory, es lacks settings and es_mx lacks
// stats, so a lookup shows which catalogue answered. The ja entry does not parse and xx is not a
// built-in code; both must be dropped without harming the others.
const krev_core::EmbeddedFile kBuiltin[] = {
    {"en.toml",
     "[meta]\nlanguage_name = \"English\"\n[ui.tabs]\nsettings = \"Settings\"\nstats = \"Stats\"\n"
     "[battle]\nvictory = \"VICTORY\"\n"},
    {"de.toml",
     "[meta]\nlanguage_name = \"Deutsch\"\n[ui.tabs]\nsettings = \"Einstellungen\"\nstats = \"Statistik\"\n"},
    {"es.toml", "[ui.tabs]\nstats = \"Estadísticas\"\n"},
    {"es_mx.toml", "[ui.tabs]\nsettings = \"Configuración\"\n"},
    {"fr.toml", "[ui.tabs]\nstats = \"Statistiques\"\n"},
    {"ja.toml", "this is [not toml"},
    {"xx.toml", "[ui.tabs]\nstats = \"not a built-in code\"\n"},
};

// The integer, the array and the boolean under [a] must vanish, while the dotted key c.d inside
// [a] becomes a.c.d, just as a nested table would.
TEST(Catalogue, FlattensNestedAndDottedTablesAndKeepsOnlyStrings) {
  auto catalogue = parse_catalogue(R"(bare = "top"
[a]
b = "x"
n = 3
list = ["p", "q"]
on = true
c.d = "dotted"
[a.e.f]
g = "deep"
)");
  ASSERT_TRUE(catalogue);
  EXPECT_EQ(*catalogue, (LocaleCatalogue{{"bare", "top"}, {"a.b", "x"}, {"a.c.d", "dotted"}, {"a.e.f.g", "deep"}}));
  EXPECT_FALSE(parse_catalogue("[a\nb = 1"));
  // Two paths that flatten to one key: the later in sorted key order wins.
  auto clash = parse_catalogue("\"a.b\" = \"quoted\"\n[a]\nb = \"table\"\n");
  ASSERT_TRUE(clash);
  // Sorted, the table "a" comes before the quoted key "a.b", so "table" is stored first and
  // "quoted" then replaces it, although the quoted key also stands first in the source.
  EXPECT_EQ(clash->at("a.b"), "quoted");
}

TEST(Backend, BuiltinsOverridesAndTheFallbackChain) {
  TempFolder dir;
  // Overrides merge key by key: this file sets only settings, so stats must survive from the
  // built-in German catalogue.
  dir.write("de.toml", "[ui.tabs]\nsettings = \"Optionen\"\n");
  dir.write("eo.toml", "[ui.tabs]\nsettings = \"Agordoj\"\n");
  dir.write("fr.toml", "[ui.tabs\nstats = \"broken\"\n");
  // This file and the next two all try to change English settings. If the extension or file name
  // check let one through, the "en" row expecting "Settings" would fail.
  dir.write("en.TOML", "[ui.tabs]\nsettings = \"upper-case extension\"\n");
  dir.write("en.txt", "[ui.tabs]\nsettings = \"other extension\"\n");
  dir.write(std::string("en\xff") + ".toml", "[ui.tabs]\nsettings = \"stem not UTF-8\"\n");
  fs::create_directory(dir.path() / "it.toml");  // unreadable as a file
  auto backend = TranslationBackend::build(kBuiltin, dir.path());

  EXPECT_FALSE(backend.has_locale("ja")) << "a built-in catalogue that does not parse is left out";
  EXPECT_FALSE(backend.has_locale("xx")) << "only the twenty codes are built in";
  EXPECT_FALSE(backend.has_locale("en\xff"));

  // A text of nullopt means that no catalogue on the chain, English included, has the key.
  struct Case {
    const char* locale;
    const char* key;
    std::optional<std::string_view> text;
  };
  const Case cases[] = {
      {"de", "ui.tabs.settings", "Optionen"},          // overridden
      {"de", "ui.tabs.stats", "Statistik"},            // kept from the built-in catalogue
      {"eo", "ui.tabs.settings", "Agordoj"},           // a new locale from an override
      {"eo", "ui.tabs.stats", "Stats"},                // ... falling back to English
      {"en", "ui.tabs.settings", "Settings"},          // no stray override reached English
      {"fr", "ui.tabs.stats", "Statistiques"},         // broken override ignored
      {"fr-CA", "ui.tabs.stats", "Statistiques"},      // region cut off
      {"de-AT-x-priv", "ui.tabs.stats", "Statistik"},  // cut, then the private-use marker removed
      {"en-x-test", "battle.victory", "VICTORY"},
      {"es_mx", "ui.tabs.stats", "Stats"},  // our codes join with "_": never "es"
      {"es_mx", "ui.tabs.settings", "Configuración"},
      {"zz", "ui.tabs.settings", "Settings"},
      {"de", "no.such.key", std::nullopt},
  };
  // The free translate walks the chain: for "fr-CA" it finds no such catalogue, cuts the region
  // and answers from "fr"; for "zz" it ends at English.
  for (const auto& c : cases) EXPECT_EQ(translate(backend, c.locale, c.key), c.text) << c.locale << " " << c.key;
  // The member function looks up the exact code only, so the same pair that resolved in the table
  // above gives nothing here.
  EXPECT_EQ(backend.translate("fr-CA", "ui.tabs.stats"), std::nullopt) << "no fallback in the table itself";
  ASSERT_NE(backend.catalogue("de"), nullptr);
  EXPECT_EQ(backend.catalogue("de")->at("ui.tabs.settings"), "Optionen");
  EXPECT_EQ(backend.catalogue("fr-CA"), nullptr);
}

TEST(Backend, MissingOverrideFolderMeansNoOverrides) {
  auto backend = TranslationBackend::build(kBuiltin, fs::path("/nonexistent/translations"));
  EXPECT_EQ(translate(backend, "de", "ui.tabs.settings"), "Einstellungen");
  // Codes whose built-in catalogue was dropped are not listed, hence neither ja nor xx.
  EXPECT_EQ(backend.available_locales(), (std::vector<std::string_view>{"de", "en", "es", "es_mx", "fr"}));
}

TEST(Backend, AvailableLocalesListBuiltinsThenOverrideOnlyCodes) {
  // With the full built-in set the list must equal kLocaleCodes in order as well as content, so
  // reordering that table changes what available_locales returns.
  const std::vector<std::string_view> shipped(kLocaleCodes.begin(), kLocaleCodes.end());
  const auto plain = TranslationBackend::build(std::span(builtin_catalogues, builtin_catalogues_count), std::nullopt);
  EXPECT_EQ(plain.available_locales(), shipped);
  TempFolder dir;
  dir.write("de.toml", "[ui.tabs]\nsettings = \"Optionen\"\n");
  dir.write("xx.toml", "[ui.tabs]\nsettings = \"X\"\n");
  dir.write("eo.toml", "[ui.tabs]\nsettings = \"Agordoj\"\n");
  const auto overridden =
      TranslationBackend::build(std::span(builtin_catalogues, builtin_catalogues_count), dir.path());
  const auto locales = overridden.available_locales();
  auto expected = shipped;
  // The de override adds no second entry. The codes known only from overrides follow the built-in
  // ones in sorted order, eo before xx, though xx was written first. Here xx is accepted, while a
  // built-in catalogue of that name is not.
  expected.insert(expected.end(), {"eo", "xx"});
  EXPECT_EQ(locales, expected);
}

// Every key of the program's vocabulary resolves in the English catalogue with the placeholders its
// callers fill in, and nothing else is there.
TEST(Backend, EnglishCatalogueHoldsTheWholeVocabulary) {
  std::ifstream in(qh_test_paths::source_dir() / "components/quillhaven-i18n/tests/catalogue_keys.txt");
  ASSERT_TRUE(in);
  auto backend = TranslationBackend::build();
  std::string line;
  std::size_t keys = 0;
  while (std::getline(in, line)) {
    // A line holds a key and, after white space, an optional comma-separated list of placeholder
    // names. With no second field names stays empty, the loop below adds nothing, and the text
    // must then have no placeholder.
    std::istringstream fields(line);
    std::string key;
    std::string names;
    fields >> key >> names;
    ++keys;
    auto text = backend.translate("en", key);
    ASSERT_TRUE(text) << key;
    std::set<std::string> expected;
    std::stringstream list(names);
    for (std::string name; std::getline(list, name, ',');) expected.insert(name);
    // Sets make the comparison ignore order and repeats: a text may use one placeholder twice or
    // move it about.
    std::set<std::string> found;
    // For "%{count} in %{dir}" the first hit is at 0 with its brace at 7, giving 7 - 0 - 2 = 5
    // characters, "count"; the search goes on from 2 and finds "dir" at 12. A marker without a
    // closing brace adds no name.
    for (std::size_t at = text->find("%{"); at != std::string_view::npos; at = text->find("%{", at + 2)) {
      const auto close = text->find('}', at);
      if (close != std::string_view::npos) found.emplace(text->substr(at + 2, close - at - 2));
    }
    EXPECT_EQ(found, expected) << key << " = " << *text;
  }
  // Guards against an empty or truncated key list, with which the loop would pass having checked
  // little or nothing.
  EXPECT_GT(keys, 1000u);
  EXPECT_EQ(translate(backend, "en", "meta.language_name"), "English");
}

// Each catalogue built into the program parses with the program's own TOML reader, has English's key
// set and its own native name; the placeholder and wording checks are in check_catalogues.py.
TEST(Backend, BuiltinCataloguesParseAndHoldTheEnglishKeys) {
  std::map<std::string, LocaleCatalogue> parsed;
  for (std::size_t i = 0; i < builtin_catalogues_count; ++i) {
    const auto& file = builtin_catalogues[i];
    auto catalogue = parse_catalogue(file.bytes);
    ASSERT_TRUE(catalogue) << file.name << " does not parse";
    // The code is the file name up to its first dot, so "zh_sg.toml" is stored under "zh_sg".
    parsed.emplace(std::string(file.name.substr(0, file.name.find('.'))), std::move(*catalogue));
  }
  // Must stop the test here, since at() on the next line throws when English is absent.
  ASSERT_TRUE(parsed.contains("en"));
  const auto& english = parsed.at("en");
  for (const auto& [code, catalogue] : parsed) {
    EXPECT_TRUE(std::ranges::find(kLocaleCodes, code) != kLocaleCodes.end()) << code << " is not a built-in code";
    // The two loops together prove equal key sets: this one finds keys the language lacks, the
    // next one finds keys English does not have.
    for (const auto& [key, text] : english) EXPECT_TRUE(catalogue.contains(key)) << code << " lacks " << key;
    for (const auto& [key, text] : catalogue) EXPECT_TRUE(english.contains(key)) << code << " has unknown " << key;
    // zh_sg's catalogue names itself plainly; the language list marks it "(SG)".
    const auto name = catalogue.find("meta.language_name");
    ASSERT_NE(name, catalogue.end()) << code;
    EXPECT_EQ(name->second, code == "zh_sg" ? "简体中文" : locale_display_name(code)) << code;
  }
}

TEST(Translate, ProcessWideTableAndCurrentLocale) {
  warm_up_translations();
  EXPECT_EQ(*current_locale(), "en");
  EXPECT_EQ(text("ui.tabs.settings"), "Settings");
  // No catalogue has this code, so the text has to come through the fallback to English.
  set_current_locale("en-x-test");
  EXPECT_EQ(text("ui.tabs.settings"), "Settings");
  // Where translate gives nullopt for an unknown key, text() gives the key itself, so there is
  // always something to show.
  EXPECT_EQ(text("no.such.key"), "no.such.key");
  set_current_locale("en");
}

TEST(Translate, CurrentLocaleCodeStaysValidAndIsSharedByEqualCodes) {
  const std::string_view before = current_locale_code();
  set_current_locale("de");
  // This view is kept across later locale changes on purpose; the checks below read it after
  // "fr-CA" has become current.
  const std::string_view de = current_locale_code();
  EXPECT_EQ(de, "de");
  EXPECT_EQ(*current_locale(), "de");
  set_current_locale("fr-CA");
  EXPECT_EQ(current_locale_code(), "fr-CA");
  EXPECT_EQ(de, "de") << "an earlier view is still readable";
  // Joining two pieces makes an equal code in another buffer. The matching data pointers below
  // therefore show that codes are shared by value, and not that the caller's pointer was kept.
  set_current_locale(std::string("d") + "e");
  EXPECT_EQ(current_locale_code().data(), de.data()) << "one kept copy per code";
  // Puts back whatever was current at the start. A failed EXPECT does not end a test, so this line
  // is still reached after one.
  set_current_locale(std::string(before));
  EXPECT_EQ(current_locale_code(), before);
}

TEST(Translate, PlaceholdersAreFilledLiterally) {
  // Values go in without being scanned again: count becomes the text "%{dir}" and stays so,
  // although dir has a value too. Names without a value, and other formatting marks such as {} and
  // %s, pass through unchanged.
  EXPECT_EQ(fill_placeholders("%{count} replays in %{dir} {} %s %{other}", {{"count", "%{dir}"}, {"dir", "/r"}}),
            "%{dir} replays in /r {} %s %{other}");
  // A "%{" that is never closed is ordinary text.
  EXPECT_EQ(fill_placeholders("50%{ and %{", {{"x", "y"}}), "50%{ and %{");
}

// A kept text is worded when shown: its words of the interface, nested ones too, follow the language shown
// now; outside words stay as they are, even when they read like a key or a placeholder; joined texts keep
// their order and what stands between them.
TEST(Worded, ShownInTheLanguageOfNowWithOutsideWordsAsTheyAre) {
  // The destructor restores English on every way out of the test, an exception included.
  struct EnglishAfter {
    ~EnglishAfter() { set_current_locale("en"); }
  } english_after;
  // Three levels deep: the innermost text fills the reason of the middle one, which fills the
  // reason of the outer one. All the Worded values are built before a locale is chosen, so no
  // wording can be fixed at construction.
  const Worded stopped =
      Worded::of("ui.clan.history_stopped",
                 {{"reason", Worded::of("ui.clan.send_failed", {{"reason", Worded::of("ui.network.timed_out")}})}});
  // A plain string as a fill counts as outside words. It reads like a key and contains the very
  // placeholder it fills, yet it must be neither looked up nor filled again.
  const Worded server = Worded::of("ui.clan.server_error", {{"status", "ui.network.timed_out %{status}"}});
  const Worded outside = Worded::outside("ui.network.timed_out");
  // The last part is empty but still counts as a part, so the joined text ends with the separator
  // " ; ".
  const Worded both = Worded::of(
      "ui.clan.history_stopped",
      {{"reason", Worded::joined({Worded::of("ui.network.unreachable"), outside, Worded::outside("")}, " ; ")}});
  set_current_locale("en");
  EXPECT_EQ(stopped.shown(), "stopped: upload failed (timed out), gave up after 2 attempts");
  EXPECT_EQ(server.shown(), "server error (HTTP ui.network.timed_out %{status})");
  EXPECT_EQ(outside.shown(), "ui.network.timed_out");
  EXPECT_EQ(both.shown(), "stopped: server unreachable ; ui.network.timed_out ; ");
  // Nothing is rebuilt for French: the same four objects must now give other words, except for
  // their outside parts.
  set_current_locale("fr");
  EXPECT_EQ(stopped.shown(), "arrêt : échec de l'envoi (délai dépassé), abandon après 2 essais");
  EXPECT_EQ(server.shown(), "erreur du serveur (HTTP ui.network.timed_out %{status})");
  EXPECT_EQ(outside.shown(), "ui.network.timed_out");
  EXPECT_EQ(both.shown(), "arrêt : serveur injoignable ; ui.network.timed_out ; ");
}

TEST(Locales, NormalizeSystemNames) {
  // Case and the choice of "-" or "_" do not matter, as PT_BR shows. A region can decide the
  // result: HK gives zh_tw and 419 gives es_mx. The script alone does not, so zh-Hant without a
  // region is plain zh. A language with no match gives nullopt, not English.
  const std::pair<const char*, std::optional<std::string_view>> cases[] = {
      {"zh-HK", "zh_tw"}, {"zh-Hant-TW", "zh_tw"}, {"zh-Hans-SG", "zh_sg"}, {"zh-Hant", "zh"},
      {"zh-CN", "zh"},    {"es-419", "es_mx"},     {"es-MX", "es_mx"},      {"es-ES", "es"},
      {"pt-BR", "pt_br"}, {"pt-PT", "pt"},         {"en-GB", "en"},         {"uk-UA", "uk"},
      {"PT_BR", "pt_br"}, {"nb-NO", std::nullopt}, {"", std::nullopt},      {"tr-TR", "tr"}};
  for (const auto& [name, code] : cases) EXPECT_EQ(normalize_locale(name), code) << name;
}

TEST(Locales, PreferredSystemLocaleFromTheEnvironment) {
  // Makes a stand-alone lookup function from a map, so the real environment is not touched. The
  // inner lambda holds its own copy of the map, since vars is gone once env returns. An unset
  // variable gives nullopt, which differs from one set to the empty string.
  auto env = [](std::map<std::string, std::string> vars) {
    return [vars](const char* name) -> std::optional<std::string> {
      auto it = vars.find(name);
      if (it == vars.end()) return std::nullopt;
      return it->second;
    };
  };
  // LANGUAGE comes before LANG and may list several names separated by colons; the first is taken.
  // The result keeps the system's spelling and is not one of our codes yet.
  EXPECT_EQ(preferred_system_locale(env({{"LANGUAGE", "pt_BR:pt"}, {"LANG", "de_DE.UTF-8"}})), "pt_BR");
  // An empty LANGUAGE is passed over, and both the encoding and the "@euro" modifier are cut from
  // LANG.
  EXPECT_EQ(preferred_system_locale(env({{"LANGUAGE", ""}, {"LANG", "de_DE.UTF-8@euro"}})), "de_DE");
  // The C locale names no language, so it counts as no preference.
  EXPECT_EQ(preferred_system_locale(env({{"LC_ALL", "C.UTF-8"}})), std::nullopt);
  EXPECT_EQ(preferred_system_locale(env({})), std::nullopt);
}

TEST(Locales, DisplayNamesMatchExactly) {
  EXPECT_EQ(locale_display_name("zh_sg"), "简体中文 (SG)");
  EXPECT_EQ(locale_display_name("pt_br"), "Português (Brasil)");
  // Unlike normalize_locale, this lookup does not fold case.
  EXPECT_EQ(locale_display_name("ZH_TW"), std::nullopt);
  EXPECT_EQ(locale_display_name("eo"), std::nullopt);
}

TEST(Labels, EnglishTextsEqualTheCatalogue) {
  // UnknownFinishReason is kept out of this list because its two texts differ: the default text is
  // the raw name "Meteor", while its key leads to the catalogue's general wording.
  const MinimapLabel labels[] = {OutcomeBanner::Victory,  OutcomeBanner::Draw,       FinishReason::Unknown,
                                 FinishReason::PveFailed, FinishReason::ScoreExcess, StartCountdown{},
                                 AdvantageLevel::Weak,    AdvantageLevel::Absolute};
  for (const auto& label : labels) {
    EXPECT_EQ(translate("en", label_key(label)), default_label_text(label)) << label_key(label);
  }
  const MinimapLabel raw = UnknownFinishReason{"Meteor"};
  EXPECT_EQ(default_label_text(raw), "Meteor");
  EXPECT_EQ(label_key(raw), "finish_type.unknown");
}

TEST(BattleTexts, EveryKindHasItsKeyAndEnglishText) {
  struct Case {
    BattleText label;
    std::string_view key;
    std::string_view english;
  };
  // Failure and PveFailed read the same in English but have separate keys, so a translation may
  // tell them apart. The last row shows that battle_text drops the raw name "Meteor" and uses the
  // text of the unknown reason.
  const Case cases[] = {
      {OutcomeBanner::Victory, "battle.victory", "VICTORY"},
      {OutcomeBanner::Defeat, "battle.defeat", "DEFEAT"},
      {OutcomeBanner::Draw, "battle.draw", "DRAW"},
      {StartCountdown{}, "battle.battle_starts_in", "BATTLE STARTS IN"},
      {AdvantageLevel::Absolute, "advantage.absolute", "Absolute"},
      {AdvantageLevel::Strong, "advantage.strong", "Strong"},
      {AdvantageLevel::Moderate, "advantage.moderate", "Moderate"},
      {AdvantageLevel::Weak, "advantage.weak", "Weak"},
      {FinishReason::Unknown, "finish_type.unknown", "Battle ended"},
      {FinishReason::Extermination, "finish_type.extermination", "All enemy ships destroyed"},
      {FinishReason::BaseCaptured, "finish_type.base_captured", "Base captured"},
      {FinishReason::Timeout, "finish_type.timeout", "Time expired"},
      {FinishReason::Failure, "finish_type.failure", "Mission failed"},
      {FinishReason::Technical, "finish_type.technical", "Technical finish"},
      {FinishReason::Score, "finish_type.score", "Score limit reached"},
      {FinishReason::ScoreOnTimeout, "finish_type.score_on_timeout", "Score lead at time limit"},
      {FinishReason::PveSuccess, "finish_type.pve_success", "Mission accomplished"},
      {FinishReason::PveFailed, "finish_type.pve_failed", "Mission failed"},
      {FinishReason::ScoreZero, "finish_type.score_zero", "Score depleted"},
      {FinishReason::ScoreExcess, "finish_type.score_excess", "Score limit exceeded"},
      {UnknownFinishReason{"Meteor"}, "finish_type.unknown", "Battle ended"},
  };
  const TranslationBackend& program = translation_backend();
  for (const auto& c : cases) {
    EXPECT_EQ(label_key(c.label), c.key);
    EXPECT_EQ(battle_text(program, "en", c.label), c.english) << c.key;
  }
  // Every language of the program has every text; a name the program does not know reads as index 0.
  for (const std::string_view code : kLocaleCodes) {
    // Uses the member translate, which has no fallback; the free function would hide a missing
    // text behind the English one.
    for (const auto& c : cases) EXPECT_TRUE(program.translate(code, c.key)) << code << " " << c.key;
    EXPECT_EQ(battle_text(program, code, UnknownFinishReason{"Meteor"}),
              battle_text(program, code, FinishReason::Unknown))
        << code;
  }
}

TEST(BattleTexts, FollowTheCurrentLanguageAndShowAKeyNoLanguageHas) {
  struct EnglishAfter {
    ~EnglishAfter() { set_current_locale("en"); }
  } restore;
  set_current_locale("de");
  EXPECT_EQ(battle_text(OutcomeBanner::Victory), "SIEG");
  EXPECT_EQ(battle_text(UnknownFinishReason{"Meteor"}), "Gefecht beendet");
  EXPECT_EQ(battle_text(AdvantageLevel::Moderate), "M\u00E4\u00DFig");
  set_current_locale("en");
  EXPECT_EQ(battle_text(OutcomeBanner::Victory), "VICTORY");

  // Neither catalogue has battle.victory or advantage.weak, so those lookups run off the end of
  // the chain and must show the key. French alone has finish_type.unknown.
  const krev_core::EmbeddedFile sparse[] = {
      {"en.toml", "[battle]\ndefeat = \"DEFEAT\"\n"},
      {"fr.toml", "[battle]\ndefeat = \"D\u00C9FAITE\"\n[finish_type]\nunknown = \"Bataille termin\u00E9e\"\n"},
  };
  // The calls below name their backend and locale, so the current locale, "en" by now, plays no
  // part in them.
  const auto backend = TranslationBackend::build(sparse, std::nullopt);
  EXPECT_EQ(battle_text(backend, "fr", OutcomeBanner::Victory), "battle.victory");
  EXPECT_EQ(battle_text(backend, "fr", OutcomeBanner::Defeat), "D\u00C9FAITE");
  // Two rules meet here: the unknown name maps to finish_type.unknown, and "fr-CA" is cut to "fr".
  EXPECT_EQ(battle_text(backend, "fr-CA", UnknownFinishReason{"Meteor"}), "Bataille termin\u00E9e");
  EXPECT_EQ(battle_text(backend, "fr", AdvantageLevel::Weak), "advantage.weak");
  EXPECT_EQ(battle_text(backend, "de", OutcomeBanner::Defeat), "DEFEAT") << "English when the language lacks it";
}

// Each language picks its form by its own rule; a form the catalogue lacks reads as the key's own text.
TEST(Plurals, EachLanguageChoosesItsFormAndFallsBackToTheKeysText) {
  struct Case {
    std::string_view locale;
    std::uint64_t count;
    std::string_view form;
  };
  // The numbers sit where the rules part. French counts 0 as "one". Czech uses "few" for 3 but not
  // for 22, while Polish uses it for 22 but not for 12. Russian gives "one" for 21, where Polish
  // gives "other", and 11 is an exception in Russian. Japanese and Chinese have one form even for
  // 1.
  const Case cases[] = {
      {"en", 0, "other"}, {"en", 1, "one"},    {"en", 2, "other"},  {"fr", 0, "one"},    {"fr", 2, "other"},
      {"cs", 1, "one"},   {"cs", 3, "few"},    {"cs", 5, "other"},  {"cs", 22, "other"}, {"pl", 1, "one"},
      {"pl", 4, "few"},   {"pl", 5, "other"},  {"pl", 12, "other"}, {"pl", 22, "few"},   {"pl", 21, "other"},
      {"ru", 21, "one"},  {"ru", 11, "other"}, {"uk", 23, "few"},   {"ja", 1, "other"},  {"zh_tw", 1, "other"},
  };
  for (const Case& c : cases) EXPECT_EQ(plural_form(c.locale, c.count), c.form) << c.locale << " " << c.count;

  // A form is stored under the key plus "_" and its name; the bare key serves as "other". English
  // has no hits_few and neither catalogue has hits_other, so those forms have to come from
  // ui.hits.
  const krev_core::EmbeddedFile catalogues[] = {
      {"en.toml", "[ui]\nhits = \"%{n} hits\"\nhits_one = \"%{n} hit\"\n"},
      {"cs.toml",
       "[ui]\nhits = \"%{n} z\u00E1sah\u016F\"\nhits_one = \"%{n} z\u00E1sah\"\nhits_few = \"%{n} z\u00E1sahy\"\n"},
  };
  const auto backend = TranslationBackend::build(catalogues, std::nullopt);
  // The placeholder %{n} comes back unfilled: the count only picks the form, and putting the
  // number in is left to the caller.
  EXPECT_EQ(plural_text(backend, "en", "ui.hits", 1), "%{n} hit");
  EXPECT_EQ(plural_text(backend, "en", "ui.hits", 2), "%{n} hits");
  EXPECT_EQ(plural_text(backend, "cs", "ui.hits", 1), "%{n} z\u00E1sah");
  EXPECT_EQ(plural_text(backend, "cs", "ui.hits", 2), "%{n} z\u00E1sahy");
  EXPECT_EQ(plural_text(backend, "cs", "ui.hits", 5), "%{n} z\u00E1sah\u016F");
  EXPECT_EQ(plural_text(backend, "de", "ui.hits", 1), "%{n} hit") << "along the fallback chain";
  // With neither a form nor the bare key in any catalogue, the key itself is returned, as text()
  // does.
  EXPECT_EQ(plural_text(backend, "en", "ui.gone", 1), "ui.gone");
}

}  // namespace
