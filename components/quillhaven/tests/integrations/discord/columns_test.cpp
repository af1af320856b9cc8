/*
 * Checks the Discord battle summary from its smallest parts upwards: padding and cutting of cells,
 * number conversion, single player rows, then the complete message. The expected texts are written
 * out by hand or built with sp(), separately from the code under test. Widths are counted in
 * Unicode characters, not bytes, because accents and emoji take several bytes in UTF-8 and would
 * shift the columns. Helpers build vehicles and battles as JSON, so a case can also pass missing
 * or wrongly typed values.
 */
#include "quillhaven/integrations/discord/columns.hpp"
#include "quillhaven/integrations/discord/stats_text.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "krev_core/temp_dir.hpp"

using namespace quillhaven::integrations::discord;
using Json = nlohmann::ordered_json;

namespace {

std::string sp(std::size_t n) { return std::string(n, ' '); }

// The header rows as the table describes them, not as the code builds them.
const std::string kHeader = "Joueur" + sp(15) + "Navire" + sp(13) + "D\xC3\xA9g\xC3\xA2ts Frg  Rep\xC3\xA9r.";
// The rating column adds seven characters: a separator and a field of six, with PR at its right
// end.
const std::string kHeaderPr = kHeader + sp(5) + "PR";

// damage and rating are JSON values, not numbers, so a case can pass text or null. The relation
// also sets the team: "enemy" gives 1 and anything else 0, which the outcome cases rely on.
Json vehicle(std::string name, std::string relation, Json damage, bool perspective = false, Json rating = nullptr) {
  return Json{{"player",
               {{"name", std::move(name)},
                {"clan", ""},
                {"team_id", relation == "enemy" ? 1 : 0},
                {"is_replay_perspective", perspective}}},
              {"name", "Corvid"},
              {"tier", 10},
              {"relation", std::move(relation)},
              {"personal_rating", std::move(rating)},
              {"server_results", {{"damage", std::move(damage)}, {"kills", 1}, {"spotting_damage", 0}}}};
}

// The map name is split into two literals because a hex escape takes every hex digit that follows,
// and the "a" after the é would become part of it. Other texts here are split for the same reason.
Json battle(Json result, Json vehicles) {
  return Json{{"metadata",
               {{"map",
                 "Oc\xC3\xA9"
                 "an"},
                {"game_mode", "Domination \xE2\x80\x94 Standard"},
                {"timestamp", "2024-03-07 21:45:12"},
                {"battle_result", std::move(result)}}},
              {"vehicles", std::move(vehicles)}};
}

// Python's count of the text's characters.
std::size_t python_length(const std::string& text) {
  krev_core::TempDir dir{"qh-columns"};
  const auto file = dir.path() / "text";
  // The stream closes at the end of the statement, so Python reads the complete file.
  std::ofstream(file, std::ios::binary) << text;
  const std::string command =
      "python3 -c 'import sys; print(len(open(sys.argv[1], encoding=\"utf-8\").read()))' '" + file.string() + "'";
  FILE* pipe = popen(command.c_str(), "r");
  char buffer[64] = {};
  const bool read = pipe != nullptr && fgets(buffer, sizeof buffer, pipe) != nullptr;
  if (pipe != nullptr) pclose(pipe);
  // Gives 0 when the command could not be started or printed nothing.
  return read ? std::strtoull(buffer, nullptr, 10) : 0;
}

}  // namespace

TEST(Columns, FitTextCountingCharactersNotBytes) {
  const std::string thirty = "abcdefghijklmnopqrstuvwxyz0123";
  struct Case {
    std::string text;
    std::size_t width;
    std::string left;   // pad_or_ellipsize
    std::string right;  // pad_left
  };
  // pad_or_ellipsize yields exactly the width: 30 letters in 20 become 19 and an ellipsis, while
  // 20 letters stay whole. pad_left only adds spaces and lets longer text through, so digits of a
  // number are never dropped. "Dégâts" has 6 characters in 8 bytes, so width 8 must still add two
  // spaces.
  const Case cases[] = {
      {"Joueur", 20, "Joueur" + sp(14), sp(14) + "Joueur"},
      {thirty, 20, thirty.substr(0, 19) + "\xE2\x80\xA6", thirty},
      {thirty.substr(0, 20), 20, thirty.substr(0, 20), thirty.substr(0, 20)},
      {"", 20, sp(20), sp(20)},
      // 8 characters in 10 bytes.
      {"L\xC3\xA9"
       "a No\xC3\xABl",
       20,
       "L\xC3\xA9"
       "a No\xC3\xABl" +
           sp(12),
       sp(12) + "L\xC3\xA9"
                "a No\xC3\xABl"},
      {"D\xC3\xA9g\xC3\xA2ts", 8, "D\xC3\xA9g\xC3\xA2ts  ", "  D\xC3\xA9g\xC3\xA2ts"},
      {"1 234 567", 8, "1 234 5\xE2\x80\xA6", "1 234 567"},
      // Emoji and combining marks count one each.
      {"\xF0\x9F\x8F\x86"
       "e\xCC\x81",
       4,
       "\xF0\x9F\x8F\x86"
       "e\xCC\x81"
       " ",
       " \xF0\x9F\x8F\x86"
       "e\xCC\x81"},
      {"\xE6\xB5\xB7\xE6\xB5\xB7\xE6\xB5\xB7", 2, "\xE6\xB5\xB7\xE2\x80\xA6", "\xE6\xB5\xB7\xE6\xB5\xB7\xE6\xB5\xB7"},
      {"ab", 1, "\xE2\x80\xA6", "ab"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pad_or_ellipsize(c.text, c.width), c.left) << c.text;
    EXPECT_EQ(pad_left(c.text, c.width), c.right) << c.text;
  }
  EXPECT_EQ(table_header_row(false), kHeader);
  EXPECT_EQ(table_header_row(true), kHeaderPr);
  // The columns are 20, 16, 8, 3 and 7 wide with four separators, 58 in all; the rating makes it
  // 65. In bytes the first header would be 61, as it holds three accented letters.
  EXPECT_EQ(scalar_count(kHeader), 58U);
  EXPECT_EQ(scalar_count(kHeaderPr), 65U);
}

TEST(Columns, PlayerRowsReadEachFieldOrShowAPlaceholder) {
  // Damage and rating carry fractions on purpose: the rows must show 105 432 and 1523, cut and not
  // rounded up.
  const Json base = Json::parse(R"({"player": {"name": "Marin", "clan": ""}, "name": "Corvid", "tier": 10,
      "personal_rating": 1523.7, "server_results": {"damage": 105432.9, "kills": 12, "spotting_damage": 1500}})");
  const auto with = [&](const std::function<void(Json&)>& edit) {
    Json v = base;
    edit(v);
    return v;
  };
  struct Case {
    const char* name;
    Json vehicle;
    bool pr;
    std::string row;
  };
  // The name and ship cells filled to their 20 and 16 characters, shared by the cases that leave
  // them unchanged.
  const std::string marin = "Marin" + sp(15);
  const std::string corvid = "Corvid T10" + sp(6);
  // A clan tag takes its room from the name cell: "[ABC] Marin" is 11 characters, so 9 spaces
  // follow instead of 15. Kills must be a whole number, so 2.5 shows a dash, whereas a fraction in
  // damage is merely cut off.
  const Case cases[] = {
      {"full", base, false, marin + " " + corvid + "  105 432  12   1 500"},
      {"with PR", base, true, marin + " " + corvid + "  105 432  12   1 500   1523"},
      {"clan tag", with([](Json& v) { v["player"]["clan"] = "ABC"; }), false,
       "[ABC] Marin" + sp(9) + " " + corvid + "  105 432  12   1 500"},
      {"no player", with([](Json& v) { v.erase("player"); }), false,
       "?" + sp(19) + " " + corvid + "  105 432  12   1 500"},
      {"no tier, name not text", with([](Json& v) {
         // Each half of the ship cell has its own fallback: "?" for a name that is not text, T0
         // for a missing tier.
         v.erase("tier");
         v["name"] = 5;
       }),
       false, marin + " ? T0" + sp(12) + "  105 432  12   1 500"},
      {"kills with a fraction", with([](Json& v) { v["server_results"]["kills"] = 2.5; }), false,
       marin + " " + corvid + "  105 432   -   1 500"},
      {"no results, PR null", with([](Json& v) {
         // The dashes are right-aligned like numbers, so the row keeps its full width without any
         // results.
         v.erase("server_results");
         v["personal_rating"] = nullptr;
       }),
       true, marin + " " + corvid + "        -   -       -      -"},
      {"overflowing damage", with([](Json& v) { v["server_results"]["damage"] = 1234567; }), false,
       marin + " " + corvid + " 1 234 567  12   1 500"},
      {"negative and saturated", with([](Json& v) {
         // Grouping leaves the minus sign in front. The second value is above the signed 64-bit
         // maximum and is held at that maximum; it overflows its cell instead of being shortened.
         v["server_results"]["damage"] = -1500;
         v["server_results"]["spotting_damage"] = 18446744073709551615ULL;
       }),
       false, marin + " " + corvid + "   -1 500  12 9 223 372 036 854 775 807"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_player_row(c.vehicle, c.pr), c.row) << c.name;
  EXPECT_EQ(scalar_count(format_player_row(base, false)), 58U);
  EXPECT_EQ(scalar_count(format_player_row(base, true)), 65U);
}

TEST(Columns, WholeNumbersTruncateAndSaturate) {
  // Fractions are cut towards zero, so -2.9 gives -2. Converting a double beyond the 64-bit range
  // is undefined in C++, so 1e300 has to be caught before the conversion. Text is not parsed, even
  // when it holds digits.
  const std::pair<Json, std::optional<std::int64_t>> cases[] = {
      {Json(105432.9), 105432},
      {Json(-2.9), -2},
      {Json(1e300), INT64_MAX},
      {Json(-1e300), INT64_MIN},
      {Json(18446744073709551615ULL), INT64_MAX},
      {Json(-7), -7},
      {Json("12"), std::nullopt},
      {Json(nullptr), std::nullopt},
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(whole_number(value), expected) << value.dump();
}

TEST(StatsText, TheWholeMessage) {
  // The vehicles are deliberately out of order: an enemy comes first and the ally with the most
  // damage last. "Nobody" has no relation and must appear in neither table.
  const Json record = Json::parse(R"({
    "metadata": {"map": "Oc\u00e9an", "game_mode": "Domination \u2014 Standard", "timestamp": "2024-03-07 21:45:12",
                 "battle_result": {"type": "Win", "team_id": 0}},
    "vehicles": [
      {"player": {"name": "Loup", "team_id": 1}, "name": "Brise", "tier": 8, "relation": "enemy",
       "server_results": {"damage": 99, "kills": 0, "spotting_damage": 0}},
      {"player": {"name": "Marin", "clan": "ABC", "team_id": 0, "is_replay_perspective": true}, "name": "Corvid",
       "tier": 10, "relation": "self", "server_results": {"damage": 1234, "kills": 1, "spotting_damage": 50}},
      {"player": {"name": "Nobody", "team_id": 0}, "name": "X", "tier": 1, "server_results": {"damage": 5}},
      {"player": {"name": "Alli\u00e9", "team_id": 0}, "name": "Vent", "tier": 9, "relation": "ally",
       "server_results": {"damage": 5000, "kills": 2, "spotting_damage": 300}}
    ]})");
  // The long dash inside the game mode becomes a plain hyphen, the date is turned to day first
  // without seconds, and Allié with 5000 damage moves above the recording player with 1234.
  const std::string expected =
      "\xF0\x9F\x8F\x86 **VICTOIRE** \xE2\x80\x94 Oc\xC3\xA9"
      "an \xC2\xB7 Domination - Standard\n"
      "`07/03/2024 21:45`\n"
      "```\n"
      "\xF0\x9F\x9F\xA2 TON \xC3\x89QUIPE\n" +
      kHeader + "\n" + "Alli\xC3\xA9" + sp(15) + " Vent T9" + sp(9) + "    5 000   2     300\n" + "[ABC] Marin" +
      sp(9) + " Corvid T10" + sp(6) + "    1 234   1      50\n" + "\n\xF0\x9F\x94\xB4 ENNEMIS\n" + kHeader + "\n" +
      "Loup" + sp(16) + " Brise T8" + sp(8) + "       99   0       0\n" + "```";
  EXPECT_EQ(discord_stats_text(record), expected);

  // Nothing at all: the frame of the message with empty tables.
  EXPECT_EQ(discord_stats_text(Json::object()),
            "\xE2\x9A\x94\xEF\xB8\x8F **R\xC3\x89SULTAT** \xE2\x80\x94 ? \xC2\xB7 \n``\n```\n"
            "\xF0\x9F\x9F\xA2 TON \xC3\x89QUIPE\n" +
                kHeader + "\n\n\xF0\x9F\x94\xB4 ENNEMIS\n" + kHeader + "\n```");
}

TEST(StatsText, OutcomeDateAndPrColumn) {
  // The heading ends at the first long dash with spaces around it, which stands before the map
  // name.
  const auto first_line = [](const std::string& text) { return text.substr(0, text.find(" \xE2\x80\x94 ")); };
  // The recording player, on team 0. With it in the list the winning team can be compared with the
  // player's own; the other vehicle carries no such mark.
  const Json mine = vehicle("A", "self", 10, true);
  const Json plain = vehicle("B", "enemy", 10);
  struct Case {
    const char* name;
    Json result;
    Json vehicles;
    std::string heading;
  };
  const std::string victory = "\xF0\x9F\x8F\x86 **VICTOIRE**";
  const std::string defeat =
      "\xF0\x9F\x92\x80 **D\xC3\x89"
      "FAITE**";
  const std::string draw = "\xF0\x9F\xA4\x9D **MATCH NUL**";
  const std::string unknown = "\xE2\x9A\x94\xEF\xB8\x8F **R\xC3\x89SULTAT**";
  // A draw is decided first, in any letter case. Otherwise, when the player's team and a
  // whole-number team_id are both known, comparing them decides, so "Win" for team 1 is a defeat
  // for team 0. If either is missing, as with team_id 0.5, the type's own word decides.
  const Case cases[] = {
      {"own team won", {{"type", "Win"}, {"team_id", 0}}, Json::array({mine, plain}), victory},
      {"other team won, whatever the type", {{"type", "Win"}, {"team_id", 1}}, Json::array({mine, plain}), defeat},
      {"draw with both teams known", {{"type", "Draw"}, {"team_id", 0}}, Json::array({mine, plain}), draw},
      {"tie in capitals", {{"type", "TIE"}}, Json::array({plain}), draw},
      {"no perspective, loss", {{"type", "Loss"}, {"team_id", 0}}, Json::array({plain}), defeat},
      {"no perspective, victory", {{"type", "victory"}}, Json::array({plain}), victory},
      {"unknown type", {{"type", "unknown"}}, Json::array({plain}), unknown},
      {"no type", Json::object(), Json::array({mine}), unknown},
      {"team id not an integer", {{"type", "Loss"}, {"team_id", 0.5}}, Json::array({mine}), defeat},
  };
  for (const auto& c : cases)
    EXPECT_EQ(first_line(discord_stats_text(battle(c.result, c.vehicles))), c.heading) << c.name;

  const auto date_of = [](Json timestamp) {
    Json record = battle(Json::object(), Json::array());
    record["metadata"]["timestamp"] = std::move(timestamp);
    const std::string text = discord_stats_text(record);
    // The date is the first text in backticks, ahead of the fence that opens the tables, so the
    // first pair encloses it.
    const auto open = text.find('`');
    return text.substr(open + 1, text.find('`', open + 1) - open - 1);
  };
  EXPECT_EQ(date_of("2024-03-07 21:45"), "07/03/2024 21:45");
  // A timestamp without a time does not fit the expected shape and is shown unchanged. In the case
  // above, missing seconds do no harm.
  EXPECT_EQ(date_of("2024-03-07"), "2024-03-07");
  EXPECT_EQ(date_of(nullptr), "");

  // One rating anywhere puts the column in every row and both headers.
  const std::string with_pr =
      discord_stats_text(battle(Json::object(), Json::array({mine, vehicle("C", "enemy", 3, false, 1200)})));
  std::size_t headers = 0;
  for (auto at = with_pr.find(kHeaderPr + "\n"); at != std::string::npos; at = with_pr.find(kHeaderPr + "\n", at + 1)) {
    ++headers;
  }
  EXPECT_EQ(headers, 2U);
  // The rating belongs to the enemy and the dash below to the recording player, so the column
  // appears in both tables although only one side has a value.
  EXPECT_NE(with_pr.find("   1200\n"), std::string::npos);
  EXPECT_NE(with_pr.find("      -\n"), std::string::npos) << "a player without rating shows -";
}

TEST(StatsText, TeamsSortByDamageKeepingTies) {
  // First and Second both dealt 100, so their order must come from the input, which takes a stable
  // sort. "Low" is in the same table because "self" counts with the allies. Damage given as text
  // has no value and goes last.
  const Json record = battle(Json::object(), Json::array({vehicle("First", "ally", 100), vehicle("Low", "self", 5.5),
                                                          vehicle("Second", "ally", 100), vehicle("High", "ally", 900),
                                                          vehicle("Text", "ally", "x")}));
  const std::string text = discord_stats_text(record);
  // Names are padded in their cell, so a space follows each one, and the offsets give the order of
  // the rows.
  const auto at = [&](const char* name) { return text.find(std::string(name) + " "); };
  EXPECT_LT(at("High"), at("First"));
  EXPECT_LT(at("First"), at("Second"));
  EXPECT_LT(at("Second"), at("Low"));
  EXPECT_LT(at("Low"), at("Text"));
}

TEST(StatsText, LongTablesAreCutAndTheBlockClosed) {
  Json twelve_each = Json::array();
  for (int i = 0; i < 24; ++i) {
    // Every player is rated, so each row takes its widest normal form: 65 characters and a line
    // break.
    twelve_each.push_back(vehicle("Player" + std::to_string(i), i < 12 ? "ally" : "enemy", 100000 + i, i == 0, 1500));
  }
  const std::string fits = discord_stats_text(battle(Json::object(), twelve_each));
  // Two full teams of twelve must fit without being cut. The limit stays a little below Discord's
  // 2000 characters for a message.
  EXPECT_LE(python_length(fits), 1990U);
  EXPECT_TRUE(fits.ends_with("\n```"));

  Json many = twelve_each;
  // Eight more rows of 66 characters add 528 and push the text over the limit. Their damage of 5
  // sorts them below the twelve other enemies, so the excess is at the end.
  for (int i = 0; i < 8; ++i) many.push_back(vehicle("More" + std::to_string(i), "enemy", 5));
  const std::string cut = discord_stats_text(battle(Json::object(), many));
  // 1980 characters of the text are kept, followed by a line break, the ellipsis and three
  // backticks: 1980 + 5 = 1985. Without the backticks the code block would stay open.
  EXPECT_EQ(python_length(cut), 1985U);
  EXPECT_TRUE(cut.ends_with("\n\xE2\x80\xA6```"));
  // The allies come first and are the same in both texts: the cut text begins as the whole one does.
  const auto enemies = fits.find("\xF0\x9F\x94\xB4 ENNEMIS");
  ASSERT_NE(enemies, std::string::npos);
  EXPECT_EQ(cut.substr(0, enemies), fits.substr(0, enemies));
}
