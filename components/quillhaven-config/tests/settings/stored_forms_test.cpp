/*
 * Checks the stored JSON text of each settings type in both directions: texts a reader must
 * accept, texts it must refuse with a given error, and the text the writer produces. The cases
 * start at the bottom layer, `stored::parse` and `stored::Writer`, and then go through
 * `SettingJson<T>` for the separate types by way of three small helpers. Written texts are also
 * handed to CPython's JSON as an independent judge. Error strings are compared whole in many
 * cases, so rewording a reader's message breaks tests here. Two tests put a marker in place of
 * user data and search the errors for it.
 */
#include "quillhaven_config/settings/codecs.hpp"
#include "quillhaven_config/settings/stored_json.hpp"

#include "qh_test_json/cpython.hpp"
#include "qh_test_log/capture.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace quillhaven_config::settings;
using quillhaven_config::db::SettingJson;

template <class T>
std::expected<T, std::string> decode(std::string_view text) {
  return SettingJson<T>::decode(text);
}
// `value()` throws when encoding fails, so a failed write ends the test instead of being compared
// as text.
template <class T>
std::string encode(const T& value) {
  return SettingJson<T>::encode(value).value();
}
// The error of a text that must be refused; an empty text when it was read.
template <class T>
std::string refusal(std::string_view text) {
  auto r = SettingJson<T>::decode(text);
  // An empty string stands for "accepted", which lets the case tables below hold accepted and
  // refused texts side by side with one comparison.
  return r ? std::string() : r.error();
}

TEST(StoredJson, ReadsOneWholeValueAndKeepsRepeatedMembers) {
  EXPECT_TRUE(stored::parse("{\"a\":1}\n\n"));
  // Columns count from 1: `{"a":1}` fills columns 1 to 7, so the stray comma is at column 8.
  EXPECT_EQ(stored::parse("{\"a\":1},").error(), "trailing characters at line 1 column 8");
  // Passing false as the second argument leaves the position out of the message.
  EXPECT_EQ(stored::parse("{\"a\":1} x", false).error(), "trailing characters");
  // The text ends after five characters, so the error points to column 6, one past the end.
  EXPECT_EQ(stored::parse("{\"a\":").error(), "invalid JSON at line 1 column 6");
  // 128 nested arrays are the deepest input accepted; the next line adds one level and gets the
  // limit error.
  EXPECT_TRUE(stored::parse(std::string(128, '[') + std::string(128, ']')));
  EXPECT_EQ(stored::parse(std::string(129, '[') + std::string(129, ']')).error(), "recursion limit exceeded");
  // Deep input far past the limit is refused without exhausting the stack.
  EXPECT_FALSE(stored::parse(std::string(100000, '[')));

  // The parser keeps both `k` members in their order and leaves it to each form to refuse a repeat
  // or let the last one win. 2.0 stays a Float although it is whole, which is how integer fields
  // can refuse it later. The `big` value is 2^64-1, which neither a signed 64-bit integer nor a
  // double holds exactly.
  auto v = stored::parse(R"({"k":1,"k":-2,"f":2.0,"big":18446744073709551615})").value();
  ASSERT_EQ(v.members.size(), 4u);
  EXPECT_EQ(v.members[1].second.kind, stored::Value::Kind::Int);
  EXPECT_EQ(v.members[2].second.kind, stored::Value::Kind::Float);
  EXPECT_EQ(v.members[3].second.uint_value, 18446744073709551615u);
}

TEST(StoredJson, WriterMatchesCPython) {
  stored::Writer w;
  w.begin_object()
      .key("s")
      .string("q\"b\\s\b\f\n\r\t\x01\x1f\x7f é \xff")
      .key("f")
      .begin_array()
      .f32(960.0f)
      .f32(812.5f)
      .f32(0.1f)
      .f64(1e-7)
      .f64(2)
      .f64(1e300)
      .f64(-0.5)
      .end_array()
      .key("i")
      .begin_array()
      .i64(-9223372036854775807 - 1)
      .u64(18446744073709551615u)
      .end_array()
      .key("o")
      .begin_object()
      .end_object()
      .key("n")
      .null()
      .end_object();
  const std::string text = std::move(w).text();
  EXPECT_EQ(text,
            "{\"s\":\"q\\\"b\\\\s\\b\\f\\n\\r\\t\\u0001\\u001f\x7f é \xef\xbf\xbd\",\"f\":[960.0,812.5,0.1,1e-07,2.0,"
            "1e+300,-0.5],\"i\":[-9223372036854775808,18446744073709551615],\"o\":{},\"n\":null}");
  // Comparing with the literal above only proves agreement with what was typed here; this asks
  // CPython about the same text.
  EXPECT_TRUE(qh_test::cpython_json_mismatches({text}).empty());
}

// Holds just the two keys that have no default; the remaining 17 fields are filled in by the
// reader.
const std::string kReplayMinimal = R"({"show_entity_id":true,"show_observed_damage":false})";

TEST(ReplaySettingsForm, RequiredKeysDefaultsAndTheWrittenText) {
  const auto read = decode<ReplaySettings>(kReplayMinimal).value();
  EXPECT_EQ(encode(read),
            "{\"show_entity_id\":true,\"show_observed_damage\":false,\"show_raw_xp\":false,\"show_heals\":true,"
            "\"show_received_damage\":true,\"show_distance_traveled\":true,\"auto_export_data\":false,"
            "\"auto_export_path\":\"\",\"auto_export_format\":\"Json\",\"grouping\":\"Date\",\"listing_collapsed\":"
            "false,\"enable_replay_previews\":true,\"discord_webhook_url\":\"\",\"discord_auto_post\":false,"
            "\"discord_render_dir\":\"\",\"discord_video_speed\":20,\"discord_clan_only\":true,"
            "\"clan_upload_enabled\":true,\"clan_upload_code\":\"\"}");
  // A record may also be an array of its fields in declared order. Two elements cover the two
  // required fields, and the rest take the same defaults as in the object form.
  EXPECT_EQ(decode<ReplaySettings>("[true,false]").value(), read);
  // Field indexes follow the order of the written text, so the last of the 19 fields has index 18.
  // Names match by exact case, and an unknown name gives `FIELD_COUNT`.
  EXPECT_EQ(ReplaySettings::field_from_name("clan_upload_code"), 18u);
  EXPECT_EQ(ReplaySettings::field_from_name("Grouping"), ReplaySettings::FIELD_COUNT);

  struct Case {
    std::string text;
    std::string error;  // empty: read
  };
  // Puts one more member after the two required ones, so that a refusal can only come from that
  // member.
  const auto with = [](std::string_view member) {
    return R"({"show_entity_id":true,"show_observed_damage":false,)" + std::string(member) + "}";
  };
  // With several required keys absent, the error names the first in declared order, so `{}`
  // reports `show_entity_id`. An enum value may be a plain string or an object with a null
  // payload, as in `{"Ship":null}`. For `discord_video_speed`, 4294967295 is the largest u32 and
  // reads, one more is an invalid value, and 20.0 is a wrong type even though it is whole. A null
  // does not stand for a default, and an unknown key may hold nested data of any shape.
  const Case cases[] = {
      {"{}", "missing field `show_entity_id`"},
      {R"({"show_observed_damage":true})", "missing field `show_entity_id`"},
      {R"({"show_entity_id":true})", "missing field `show_observed_damage`"},
      {"[true]", "invalid length 1, expected struct ReplaySettings"},
      {"[ ]", "invalid length 0, expected struct ReplaySettings"},
      {"\"x\"", "invalid type: expected struct ReplaySettings"},
      {"null", "invalid type: expected struct ReplaySettings"},
      {with(R"("grouping":"None")"), ""},
      {with(R"("grouping":{"Ship":null})"), ""},
      {with(R"("grouping":"none")"), "unknown variant, expected one of `Date`, `Ship`, `None`"},
      {with(R"("grouping":1)"), "invalid type: expected enum ReplayGrouping"},
      {with(R"("auto_export_format":"XML")"), "unknown variant, expected one of `Json`, `Cbor`, `Csv`"},
      {with(R"("discord_video_speed":4294967295)"), ""},
      {with(R"("discord_video_speed":7)"), ""},
      {with(R"("discord_video_speed":4294967296)"), "invalid value for `discord_video_speed`: expected u32"},
      {with(R"("discord_video_speed":-1)"), "invalid value for `discord_video_speed`: negative"},
      {with(R"("discord_video_speed":20.0)"), "invalid type for `discord_video_speed`: expected an unsigned integer"},
      {with(R"("show_heals":null)"), "invalid type for `show_heals`: expected a boolean"},
      {with(R"("show_entity_id":true)"), "duplicate field `show_entity_id`"},
      {with(R"("colour":{"a":[1,{"b":null}]},"more":[1,2])"), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(refusal<ReplaySettings>(c.text), c.error) << c.text;
  EXPECT_EQ(decode<ReplaySettings>(with(R"("grouping":{"Ship":null})"))->grouping, ReplayGrouping::Ship);
  EXPECT_EQ(decode<ReplaySettings>(with(R"("discord_video_speed":4294967295)"))->discord_video_speed, 4294967295u);
  // An unknown key is dropped on the way back.
  EXPECT_EQ(encode(decode<ReplaySettings>(with(R"("colour":[1])")).value()), encode(read));
  // Two elements plus 18 from the loop make 20, one over the field count. `false` is also the
  // wrong type for text fields such as `auto_export_path`, yet the length is what gets reported.
  std::string twenty = "[true,false";
  for (int i = 2; i < 20; ++i) twenty += ",false";
  EXPECT_EQ(refusal<ReplaySettings>(twenty + "]"),
            "invalid length 20, expected struct ReplaySettings with 19 elements");
}

TEST(ReplaySettingsForm, ErrorsNeverQuoteStoredValues) {
  for (const char* member :
       {R"("grouping":"SECRET")", R"("discord_webhook_url":["SECRET"])", R"("show_heals":"SECRET")"}) {
    // The first text carries the marker after the object as well. The second cuts off those seven
    // characters, space included, so there the bad member alone has to cause the refusal.
    const auto text = R"({"show_entity_id":true,"show_observed_damage":false,)" + std::string(member) + "} SECRET";
    for (const auto& t : {text, text.substr(0, text.size() - 7)}) {
      const auto error = refusal<ReplaySettings>(t);
      EXPECT_FALSE(error.empty()) << t;
      EXPECT_EQ(error.find("SECRET"), std::string::npos) << error;
    }
  }
}

TEST(TokenForm, FourRequiredKeys) {
  // The optional form reads null as "no token"; it is not an error there.
  EXPECT_EQ(decode<std::optional<Token>>("null").value(), std::nullopt);
  const Token token{"me", 12345, "client", "tok"};
  const std::string text = R"({"username":"me","user_id":12345,"client_id":"client","oauth_token":"tok"})";
  EXPECT_EQ(encode(token), text);
  // Keys may come in any order and an unknown one is skipped, even with nested arrays as its
  // value.
  EXPECT_EQ(
      decode<Token>(R"({"oauth_token":"tok","extra":[1,[2]],"client_id":"client","user_id":12345,"username":"me"})")
          .value(),
      token);
  EXPECT_EQ(decode<Token>(R"(["me",12345,"client","tok"])").value(), token);
  // `user_id` takes neither a quoted number nor 1.0, and a repeated key is refused even when both
  // values are equal. With only `oauth_token` present, the error names `username`, the first
  // missing field in declared order.
  const std::pair<std::string, std::string> refused[] = {
      {R"({"username":"me","user_id":1,"oauth_token":"t"})", "missing field `client_id`"},
      {R"({"oauth_token":"t"})", "missing field `username`"},
      {R"({"username":"me","user_id":"12345","client_id":"c","oauth_token":"t"})",
       "invalid type for `user_id`: expected an unsigned integer"},
      {R"({"username":"me","user_id":-1,"client_id":"c","oauth_token":"t"})", "invalid value for `user_id`: negative"},
      {R"({"username":"me","user_id":1.0,"client_id":"c","oauth_token":"t"})",
       "invalid type for `user_id`: expected an unsigned integer"},
      {R"({"username":"me","username":"me","user_id":1,"client_id":"c","oauth_token":"t"})",
       "duplicate field `username`"},
      {R"(["me",1,"c"])", "invalid length 3, expected struct Token"},
      {R"("me")", "invalid type: expected struct Token"},
  };
  for (const auto& [t, error] : refused) EXPECT_EQ(refusal<Token>(t), error) << t;
}

TEST(SearchSettingsForm, DefaultsColumnsSortAndSavedSearches) {
  const std::string defaults =
      R"({"query":"","saved":[],"history":[],"columns":["Date","Map","Mode","Ship","Outcome","Damage","Kills","Pr"],)"
      R"("sort":["Date","Descending"],"op_prefs":{}})";
  EXPECT_EQ(encode(decode<SearchSettings>("{}").value()), defaults);
  // No field is required here, so an empty array reads as the defaults, whereas `ReplaySettings`
  // refuses one for its length.
  EXPECT_EQ(encode(decode<SearchSettings>("[]").value()), defaults);
  EXPECT_EQ(decode<SearchSettings>(R"({"other":{"x":[1]}})").value(), SearchSettings{});
  // An empty list is a stored choice and stays empty; the eight default columns apply only when
  // the key is absent. The next line shows that repeated columns are kept too.
  EXPECT_TRUE(decode<SearchSettings>(R"({"columns":[]})")->columns.empty());
  EXPECT_EQ(decode<SearchSettings>(R"({"columns":["Map","Map"]})")->columns, (std::vector<std::string>{"Map", "Map"}));
  const auto sorted = decode<SearchSettings>(R"({"sort":[{"Map":null},"Ascending"]})").value();
  EXPECT_EQ(sorted.sort_column, "Map");
  EXPECT_FALSE(sorted.sort_descending);
  // Entries of one list may mix both record forms: the array gives name then query by position,
  // while the object is matched by key and drops its unknown `x`.
  const auto saved = decode<SearchSettings>(R"({"saved":[["n","q"],{"query":"q2","name":"n2","x":1}]})").value();
  EXPECT_EQ(saved.saved, (std::vector<SavedSearch>{{"n", "q"}, {"n2", "q2"}}));
  const auto one = decode<SearchSettings>(R"(["map = x"])").value();
  EXPECT_EQ(one.query, "map = x");
  EXPECT_EQ(one.columns.size(), 8u);
  // `op_prefs` is a map and not a record, so a repeated key is no error: `map` is read as `eq` and
  // then replaced by `ne`.
  const auto prefs = decode<SearchSettings>(R"({"op_prefs":{"map":"eq","build":"ge","map":"ne"}})").value();
  EXPECT_EQ(prefs.op_prefs, (std::map<std::string, std::string>{{"build", "ge"}, {"map", "ne"}}));
  {
    // An operator name that is not known costs only its own entry and one log message, and `map`
    // survives. A value that is not a string, such as the 3 in the table below, refuses the whole
    // text.
    qh_test::LogCapture logs({"quillhaven_config::settings::codecs"});
    EXPECT_EQ(decode<SearchSettings>(R"({"op_prefs":{"map":"eq","build":"bogus"}})")->op_prefs,
              (std::map<std::string, std::string>{{"map", "eq"}}));
    EXPECT_EQ(logs.messages(),
              std::vector<std::string>{"dropping operator preference for build: unknown operator bogus"});
  }
  // `op_prefs` is a `std::map`, so `build` is written before `map` although the text that was read
  // had `map` first.
  EXPECT_NE(encode(prefs).find(R"("op_prefs":{"build":"ge","map":"ne"})"), std::string::npos);

  // Column and direction names are matched by exact case. The sort pair needs exactly two
  // elements, unlike a record array, which may stop early when the remaining fields have defaults.
  const std::pair<std::string, std::string> refused[] = {
      {R"({"columns":["date"]})",
       "unknown variant, expected one of `Date`, `Map`, `Mode`, `Ship`, `Outcome`, `Damage`, `Kills`, `Pr`"},
      {R"({"sort":["Map"]})", "invalid length for `sort`: expected a column and a direction"},
      {R"({"sort":["Map","Ascending","x"]})", "invalid length for `sort`: expected a column and a direction"},
      {R"({"sort":["Map","ascending"]})", "unknown variant, expected one of `Ascending`, `Descending`"},
      {R"({"op_prefs":{"map":3}})", "invalid type for `op_prefs`: expected a string"},
      {R"({"saved":[{"name":"n"}]})", "missing field `query`"},
      {R"({"saved":[3]})", "invalid type: expected struct SavedSearch"},
      {R"({"query":"a","query":"a"})", "duplicate field `query`"},
      {R"(["q",[],[],[],["Date","Descending"],{},7])",
       "invalid length 7, expected struct SearchSettings with 6 elements"},
      {"3", "invalid type: expected struct SearchSettings"},
  };
  for (const auto& [t, error] : refused) EXPECT_EQ(refusal<SearchSettings>(t), error) << t;
}

TEST(WindowGeometryForm, MapOfKindsToGeometry) {
  // The two windows cover both states of the optional position and of the flags. 0.1f has no exact
  // binary value, so it shows that the short written text still reads back to the same float.
  WindowSizes sizes{{WindowKind::Main, {std::array{1200.0f, 900.0f}, std::nullopt, false, false}},
                    {WindowKind::TacticsBoard, {std::array{812.5f, 0.1f}, std::array{-3.0f, 60.0f}, true, true}}};
  const auto text = encode(sizes);
  EXPECT_EQ(text,
            "{\"Main\":{\"inner_size_points\":[1200.0,900.0],\"outer_position_pixels\":null,\"fullscreen\":false,"
            "\"maximized\":false},\"TacticsBoard\":{\"inner_size_points\":[812.5,0.1],\"outer_position_pixels\":[-3.0,"
            "60.0],\"fullscreen\":true,\"maximized\":true}}");
  EXPECT_EQ(decode<WindowSizes>(text).value(), sizes);
  EXPECT_EQ(encode(WindowSizes{}), "{}");
  EXPECT_EQ(decode<WindowSizes>(R"({"Main":{}})").value(), (WindowSizes{{WindowKind::Main, {}}}));
  // Whole numbers without a fraction are accepted for float fields, while an integer field refuses
  // 1.0.
  EXPECT_EQ(decode<WindowSizes>(R"({"Main":{"inner_size_points":[800,600]}})")->at(WindowKind::Main).inner_size_points,
            (std::array{800.0f, 600.0f}));
  EXPECT_TRUE(decode<WindowSizes>(R"({"Main":{"fullscreen":true,"colour":"blue"}})")->at(WindowKind::Main).fullscreen);
  // The fourth element is left out, so `maximized` takes its default.
  EXPECT_TRUE(decode<WindowSizes>(R"({"Main":[null,null,true]})")->at(WindowKind::Main).maximized == false);
  // The second `Main` replaces the first entirely. Merging the two would leave `maximized` true.
  EXPECT_TRUE(decode<WindowSizes>(R"({"Main":{"maximized":true},"Main":{}})")->at(WindowKind::Main) ==
              WindowSettings{});
  // Repeating a window kind is allowed, but repeating a field inside one window is not. A single
  // unknown kind refuses the whole map, and the outer value must be an object, so even an empty
  // array fails.
  for (const char* bad :
       {R"({"Main":{"inner_size_points":[800,600,1]}})", R"({"Main":{"inner_size_points":{"x":800,"y":600}}})",
        R"({"Settings":{}})", R"({"main":{}})", R"({"Main":{"fullscreen":true,"fullscreen":true}})", "[]"})
    EXPECT_FALSE(decode<WindowSizes>(bad)) << bad;
  EXPECT_TRUE(qh_test::cpython_json_mismatches({text}).empty());
}

TEST(TrackerSettingsForm, SortOrdersAndUnitVariants) {
  // The field name is the only key and the order is its value. `ReplaySort` nests the other way
  // round, with the order outside.
  EXPECT_EQ(encode(SortedBy{}), R"({"TimesEncounteredInTimeRange":"Desc"})");
  EXPECT_EQ(decode<SortedBy>(R"({"TimesEncounteredInTimeRange":"Desc"})").value(), SortedBy{});
  EXPECT_EQ(decode<ClanSortedBy>(R"( {"Clan" : {"Asc":null}} )").value(),
            (ClanSortedBy{ClanSortedBy::Field::Clan, SortOrder::Asc}));
  // A known field name without its order has an error of its own; an unknown name is reported as
  // an unknown variant, even in the same bare form.
  EXPECT_EQ(refusal<ClanSortedBy>(R"("Clan")"), "invalid type: unit variant, expected newtype variant");
  EXPECT_NE(refusal<ClanSortedBy>(R"("Nope")").find("unknown variant"), std::string::npos);
  EXPECT_NE(refusal<ClanSortedBy>(R"({"members":"Asc"})").find("`Members`"), std::string::npos);
  // The object must hold exactly one member, so a second one is refused whether its key is new or
  // repeated.
  EXPECT_FALSE(decode<ClanSortedBy>(R"({"Clan":"Asc","Members":"Asc"})"));
  EXPECT_FALSE(decode<ClanSortedBy>(R"({"Clan":"Asc","Clan":"Asc"})"));
  EXPECT_FALSE(decode<ClanSortedBy>(R"({"Clan":"Asc")"));
  // Whitespace after the value is accepted; the comma in the next line is not.
  EXPECT_EQ(decode<TimePeriod>("\"LastDay\"  \n").value(), TimePeriod::LastDay);
  EXPECT_FALSE(decode<TimePeriod>("\"LastDay\","));
  EXPECT_EQ(decode<CurrentMatchViewMode>(R"({"Compact":null})").value(), CurrentMatchViewMode::Compact);
}

TEST(ReplaySortForm, EveryCombinationRoundTrips) {
  // The object form of the column is accepted on reading, but the writer uses the plain string, so
  // a text can change shape on its first rewrite without changing its meaning.
  EXPECT_EQ(encode(decode<ReplaySort>(R"({"Desc":{"Name":null}})").value()), R"({"Desc":"Name"})");
  EXPECT_EQ(decode<ReplaySort>(R"({"Asc":"PersonalRating"})").value(),
            (ReplaySort{SortOrder::Asc, ReplaySortColumn::PersonalRating}));
  // The last text gives a column a payload of 1; only null is accepted in that place.
  for (const char* bad : {R"({"Asc":"Kills","Desc":"Name"})", R"({"Asc":"Kills","Asc":"Kills"})", R"({"Asc":"kills"})",
                          R"({"Up":"Kills"})", R"("Asc")", R"({"Asc":{"Kills":1}})"})
    EXPECT_FALSE(decode<ReplaySort>(bad)) << bad;
  // The texts are collected so that CPython is asked once for the whole batch.
  std::vector<std::string> texts;
  // The inner loop counts from 0 up to `PersonalRating`, so it relies on the columns being
  // numbered without gaps and on that one being last. Two orders times 20 columns give the 40
  // texts expected below; a column added before the last one changes that count.
  for (auto order : {SortOrder::Asc, SortOrder::Desc})
    for (int c = 0; c <= static_cast<int>(ReplaySortColumn::PersonalRating); ++c) {
      const ReplaySort sort{order, static_cast<ReplaySortColumn>(c)};
      texts.push_back(encode(sort));
      EXPECT_EQ(decode<ReplaySort>(texts.back()).value(), sort);
    }
  EXPECT_EQ(texts.size(), 40u);
  EXPECT_TRUE(qh_test::cpython_json_mismatches(texts).empty());
}

TEST(SettingForms, WrittenRecordsMatchCPythonAndReadBack) {
  // The values are picked to strain the writer: quotes, backslashes, control bytes, U+2028, empty
  // strings, repeated columns and the largest u32. A round trip alone could hide an error shared
  // by reader and writer, which is why CPython sees the same texts.
  ReplaySettings replay;
  replay.show_entity_id = true;
  replay.auto_export_path = "C:\\out \"x\"\n\t\x01 é";
  replay.discord_render_dir = "/r/\u2028";
  replay.discord_video_speed = 4294967295u;
  replay.auto_export_format = ReplayExportFormat::Csv;
  replay.grouping = ReplayGrouping::None;
  SearchSettings search;
  search.query = "ship = \"Yamato\"";
  search.saved = {{"mine", "self"}, {"", "\x1f"}};
  search.history = {"a", "b"};
  search.columns = {"Pr", "Pr"};
  search.sort_column = "Kills";
  search.sort_descending = false;
  search.op_prefs = {{"map", "eq"}, {"build", "ge"}};
  // The id is 2^64-1. Passing through a double on the way would round it, and the comparison after
  // reading would fail.
  const Token token{"name\\", 18446744073709551615u, "", "t"};
  const std::vector<std::string> texts = {encode(replay), encode(search), encode(token)};
  EXPECT_EQ(decode<ReplaySettings>(texts[0]).value(), replay);
  EXPECT_EQ(decode<SearchSettings>(texts[1]).value(), search);
  EXPECT_EQ(decode<Token>(texts[2]).value(), token);
  EXPECT_TRUE(qh_test::cpython_json_mismatches(texts).empty());
}

TEST(SettingForms, NoReaderErrorQuotesAStoredValue) {
  // Each text holds the marker where a user's value would be; every reader refuses it without echoing it.
  const char* texts[] = {
      R"({"username":"SECRET","user_id":"SECRET","client_id":"c","oauth_token":"t"})",
      R"({"username":"u","user_id":1,"client_id":"c","oauth_token":["SECRET"]})",
      R"({"show_entity_id":true,"show_observed_damage":false,"discord_webhook_url":1,"x":"SECRET"})",
      R"({"show_entity_id":true,"show_observed_damage":"SECRET"})",
      R"({"query":"SECRET","columns":["SECRET"]})",
      R"({"saved":[{"name":"SECRET","query":5}]})",
      R"({"SECRET":{}})",
      R"({"Asc":"SECRET"})",
      R"({"SECRET":"Asc"})",
      R"("SECRET")",
      R"({"a":"SECRET"} SECRET)",
      R"({"a":"SECRET)",
  };
  for (const char* text : texts) {
    // Each text goes through all nine readers, not only the one it was shaped for. A key such as
    // the one in `{"SECRET":{}}` thereby also meets readers that look for a window kind, a sort
    // order or a variant name, where an unknown name could easily end up in the message.
    for (const auto& error : {refusal<Token>(text), refusal<std::optional<Token>>(text), refusal<ReplaySettings>(text),
                              refusal<SearchSettings>(text), refusal<WindowSizes>(text), refusal<ReplaySort>(text),
                              refusal<SortedBy>(text), refusal<TimePeriod>(text), refusal<DataSharingMode>(text)}) {
      EXPECT_EQ(error.find("SECRET"), std::string::npos) << text << " -> " << error;
    }
  }
}

}  // namespace
