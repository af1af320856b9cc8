// Generated state files: valid ones written from the notation's rules in random but equivalent forms,
// and damaged ones (truncated, mutated) that must fail cleanly.

#include "krev_core/utf8.hpp"
#include "quillhaven/db/migrate_ron/legacy_state.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>
#include "qh_test_paths/paths.hpp"

namespace quillhaven::db::migrate_ron {
namespace {

namespace fs = std::filesystem;

// Builds text piece by piece, with each free choice drawn from one generator. A seed therefore
// repeats its file within one build, but operands of + are evaluated in an unspecified order, so
// another compiler may spread the same draws differently.
class Writer {
 public:
  explicit Writer(std::uint64_t seed) : rng_(seed) {}

  bool coin() { return rng_() % 2 == 0; }
  // Gives 0 to n - 1. n must not be zero, since a remainder by zero is undefined.
  std::uint64_t below(std::uint64_t n) { return rng_() % n; }

  // Whitespace and comments that must change nothing.
  std::string ws() {
    // The line comment carries its own newline, otherwise it would swallow the token that follows.
    // The last two pieces are multi-byte, so a reader that skips only ASCII blanks fails here.
    static const char* const kPieces[] = {
        "",          " ",    "\n",           "\t",      "  ", "/* c */", "/* a /* nested */ b */",
        "// line\n", "\r\n", "\xE2\x80\xA8", "\xC2\x85"};
    std::string out;
    // Joins zero to two pieces, so tokens often touch with nothing between them.
    for (auto n = below(3); n > 0; --n) out += kPieces[below(std::size(kPieces))];
    return out;
  }

  // Picks one of five spellings of the same number. For 255 these are 0xFF, 0o377, digits with
  // underscores such as 2_55, 255u64, and 255 with or without a plus sign.
  std::string u64(std::uint64_t v) {
    switch (below(5)) {
      case 0: {
        char buf[32];
        std::snprintf(buf, sizeof buf, "0x%llX", static_cast<unsigned long long>(v));
        return buf;
      }
      case 1: {
        char buf[32];
        std::snprintf(buf, sizeof buf, "0o%llo", static_cast<unsigned long long>(v));
        return buf;
      }
      case 2: {
        std::string digits = std::to_string(v);
        std::string out;
        // An underscore may come before each digit except the first, because a leading one would
        // no longer start a number. 1000 can come out as 1_0_00.
        for (std::size_t i = 0; i < digits.size(); ++i)
          out += (i > 0 && below(3) == 0 ? "_" : "") + digits.substr(i, 1);
        return out;
      }
      case 3: return std::to_string(v) + "u64";
      default: return (coin() ? "+" : "") + std::to_string(v);
    }
  }

  // Reuses the unsigned spellings for the magnitude and puts the minus sign in front. Values from
  // zero up go straight to u64(), so a signed field can also carry a plus sign or a u64 suffix.
  std::string i64(std::int64_t v) {
    if (v < 0) {
      // Has to be handled before the negation below, which would overflow for this one value.
      if (v == INT64_MIN) return "-9223372036854775808";
      std::string magnitude = u64(static_cast<std::uint64_t>(-v));
      // Without this, -5 could be written as -+5.
      if (magnitude[0] == '+') magnitude.erase(0, 1);
      // The suffix has to fit a negative number: -5 becomes -5i64, not -5u64.
      if (magnitude.ends_with("u64")) magnitude.replace(magnitude.size() - 3, 3, "i64");
      return "-" + magnitude;
    }
    return u64(static_cast<std::uint64_t>(v));
  }

  // Joins up to seven pieces. Quotes, backslashes, newlines and # put string() under strain, and
  // the multi-byte pieces are whole characters, so the result stays valid UTF-8.
  std::string text_value() {
    static const char* const kPieces[] = {"a", "Z", " ", "\\", "\"", "\n", "\xC3\xA9", "\xF0\x9F\x9A\xA2", "#", "_"};
    std::string out;
    for (auto n = below(8); n > 0; --n) out += kPieces[below(std::size(kPieces))];
    return out;
  }

  // Writes the value either raw or quoted with escapes. The raw form ends at the first quote
  // followed by #, so a value that contains that pair must take the quoted form.
  std::string string(std::string_view value) {
    if (value.find("\"#") == std::string_view::npos && coin()) return "r#\"" + std::string(value) + "\"#";
    std::string out = "\"";
    for (std::size_t i = 0; i < value.size(); ++i) {
      const auto c = static_cast<unsigned char>(value[i]);
      if (c >= 0x80) {
        // A whole character as a run of \x escapes, or as it stands.
        std::size_t len = krev_core::decode_utf8(value, i).length;
        // Drawn once for each character, so its bytes are either all escaped or all written as
        // they stand.
        const bool escape = coin();
        for (; len > 0; --len, ++i) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\x%02X", static_cast<unsigned char>(value[i]));
          out += escape ? std::string(buf) : std::string(1, value[i]);
        }
        // The inner loop stops one past the character and the outer loop adds one more. For a
        // two-byte character at 4, i reaches 6, drops to 5 here and moves on to 6.
        --i;
        continue;
      }
      if (c == '\\') {
        out += "\\\\";
      } else if (c == '"') {
        out += "\\\"";
      } else if (c == '\n') {
        out += coin() ? "\\n" : "\n";
      } else if (c == 'a' && coin()) {
        // Half of these letters stay plain, and the rest split between the two escape forms.
        out += coin() ? "\\x61" : "\\u{61}";
      } else {
        out.push_back(static_cast<char>(c));
      }
    }
    return out + "\"";
  }

  // A field that no record knows, with its name and colon already included. The values cover many
  // shapes, nested ones among them, which a reader has to skip correctly to find the next field.
  std::string foreign() {
    static const char* const kValues[] = {
        "1",   "\"x\"",      "[1, (a: 2)]", "Some(None)", "{1: [], \"k\": ()}", "Variant(x: 1.5e3)",
        "'c'", "b\"\\xFF\"", "-inf"};
    return "unknown_" + std::to_string(below(100)) + ":" + ws() + kValues[below(std::size(kValues))];
  }

  // A record in random field order, with foreign fields, optional name and trailing comma.
  std::string record(std::string_view name, std::vector<std::pair<std::string, std::string>> fields) {
    // The empty name marks an entry that is already complete, and the loop below then writes only
    // its second part. At most one is added to a record, so it cannot repeat a field name.
    if (below(3) == 0) fields.emplace_back("", foreign());
    std::shuffle(fields.begin(), fields.end(), rng_);
    std::string out = coin() ? std::string(name) + ws() : "";
    out += "(" + ws();
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (i > 0) out += "," + ws();
      out += fields[i].first.empty() ? fields[i].second : fields[i].first + ws() + ":" + ws() + fields[i].second;
      out += ws();
    }
    // A comma is added only after a field, since "(,)" would be malformed.
    if (!fields.empty() && coin()) out += ",";
    return out + ws() + ")";
  }

  // Writes the items in their given order, unlike record(), because order and repeats in a list
  // can matter to the expected result.
  template <class T, class F>
  std::string list(const std::vector<T>& items, F&& item) {
    std::string out = "[" + ws();
    for (std::size_t i = 0; i < items.size(); ++i) out += (i > 0 ? "," + ws() : "") + item(items[i]) + ws();
    if (!items.empty() && coin()) out += ",";
    return out + "]";
  }

 private:
  // Adding or removing a single draw anywhere changes everything generated after it for that seed.
  std::mt19937_64 rng_;
};

struct Expected {
  std::string output_dir;
  std::uint64_t next_chart_tab_id = 0;
  std::set<std::string> mode_filter;
  // Distinct ids only. The test compares just their number with the size of the map that was read.
  std::vector<std::uint64_t> chart_ids;
  std::map<std::int64_t, std::vector<std::int64_t>> arena_ids;  // sorted, unique
  float armor_opacity = 1.0f;
};

// Three spellings of one UTC instant, with the hour padded to two digits. The hour must be 0 to
// 23, and the bound of the draw must match the number of forms.
std::string instant_text(Writer& w, std::int64_t hour) {
  static const char* const kForms[] = {"2024-03-01T%02lld:30:00Z", "2024-03-01T%02lld:30:00+00:00",
                                       "2024-03-01T%02lld:30:00.000z"};
  char buf[48];
  std::snprintf(buf, sizeof buf, kForms[w.below(3)], static_cast<long long>(hour));
  return buf;
}

// One whole file and what it must read as.
std::pair<std::string, Expected> generate(std::uint64_t seed) {
  Writer w(seed);
  Expected want;
  want.output_dir = w.text_value();
  // About a quarter of the files use the largest 64-bit value, which a reader going through a
  // signed or floating type would spoil.
  want.next_chart_tab_id = w.below(4) == 0 ? UINT64_MAX : w.below(1000000);
  std::vector<std::string> modes;
  for (auto n = w.below(4); n > 0; --n) {
    modes.push_back(w.text_value());
    // The set drops repeated modes while the list written to the file keeps them, so the reader
    // has to merge them.
    want.mode_filter.insert(modes.back());
  }
  std::string players = "{" + w.ws();
  for (auto n = w.below(4); n > 0; --n) {
    // Ids run from -2 to 2, so up to three entries often collide and the rule for repeated keys
    // gets used.
    const auto id = static_cast<std::int64_t>(w.below(5)) - 2;
    std::vector<std::int64_t> arenas;
    for (auto k = w.below(5); k > 0; --k) arenas.push_back(static_cast<std::int64_t>(w.below(7)) - 3);
    std::vector<std::int64_t> hours;
    for (auto k = w.below(3); k > 0; --k) hours.push_back(static_cast<std::int64_t>(w.below(24)));
    // The file gets the raw order and the expectation gets the cleaned one: [2, -1, 2] must read
    // as [-1, 2].
    auto sorted = arenas;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    want.arena_ids[id] = sorted;  // a later entry of the same id wins
    players += w.i64(id) + w.ws() + ":" + w.ws() +
               w.record("TrackedPlayer",
                        {{"last_name", w.string(w.text_value())},
                         {"db_id", w.i64(id)},
                         {"names", w.list(std::vector<int>{1, 2}, [&](int) { return w.string(w.text_value()); })},
                         {"clan_id", w.i64(-1)},
                         {"clan", w.string("")},
                         {"timestamps", w.list(hours, [&](std::int64_t h) { return w.string(instant_text(w, h)); })},
                         {"arena_ids", w.list(arenas, [&](std::int64_t a) { return w.i64(a); })}}) +
               "," + w.ws();
  }
  players += "}";
  std::string charts = "{";
  for (auto n = w.below(3); n > 0; --n) {
    const std::uint64_t id = w.below(50);
    // A repeated id overwrites its earlier entry in the map that is read, so it must be counted
    // once for the sizes to agree.
    if (std::find(want.chart_ids.begin(), want.chart_ids.end(), id) == want.chart_ids.end())
      want.chart_ids.push_back(id);
    charts += w.u64(id) + ":" +
              w.record("SessionStatsChartConfig", {{"selected_stat", "Frags"},
                                                   {"mode", "Bar"},
                                                   {"selected_ships_manually_changed", "true"},
                                                   {"rolling_average", "false"},
                                                   {"show_labels", "true"}}) +
              ",";
  }
  charts += "}";
  want.armor_opacity = static_cast<float>(w.below(1000)) / 7.0f;
  char opacity[32];
  // Nine significant digits tell any two floats apart, so the exact comparison in the test holds
  // even for sevenths.
  std::snprintf(opacity, sizeof opacity, "%.9g", static_cast<double>(want.armor_opacity));

  const std::string settings = w.record(
      "LegacySettings",
      {{"session_stats_game_mode_filter", w.list(modes, [&](const std::string& m) { return w.string(m); })},
       {"player_tracker", w.record("PlayerTracker", {{"tracked_players", players}, {"sort_order", "Clan(Asc)"}})},
       {"locale", "Some(" + w.string("de") + ")"}});
  const std::string tab =
      w.record("LegacyTabState", {{"settings", settings},
                                  {"output_dir", w.string(want.output_dir)},
                                  {"next_chart_tab_id", w.u64(want.next_chart_tab_id)},
                                  {"chart_configs", charts},
                                  {"armor_viewer_defaults", "(armor_opacity: " + std::string(opacity) + ")"}});
  const std::string inner = w.ws() + w.record("LegacyQuillhavenApp", {{"tab_state", tab}}) + w.ws();
  // The outer map holds the inner text as a string; other entries are ignored.
  std::string escaped;
  // The inner text has escapes of its own, so quotes and backslashes need a second layer: an inner
  // \" becomes \\\" here. Newlines can stay as they are.
  for (char c : inner) {
    if (c == '\\' || c == '"') escaped.push_back('\\');
    escaped.push_back(c);
  }
  std::string file = "{" + w.ws() + "\"window\": \"()\"," + w.ws() + "\"app\"" + w.ws() + ":" + w.ws() + "\"" +
                     escaped + "\"" + w.ws() + (w.coin() ? "," : "") + "}" + w.ws();
  return {file, want};
}

TEST(LegacyGenerated, ValidFilesReadAsWritten) {
  for (std::uint64_t seed = 1; seed <= 300; ++seed) {
    const auto [file, want] = generate(seed);
    // Reading takes two steps: the first takes the string stored under "app" out of the outer map
    // and undoes its escapes, and the second parses that string.
    auto entry = read_legacy_app_entry(file);
    ASSERT_TRUE(entry.has_value()) << "seed " << seed << "\n" << file;
    auto app = read_legacy_state(*entry);
    ASSERT_TRUE(app.has_value()) << "seed " << seed << ": " << app.error().to_string() << "\n" << *entry;
    const auto& t = app->tab_state;
    EXPECT_EQ(t.output_dir, want.output_dir) << seed;
    EXPECT_EQ(t.next_chart_tab_id, want.next_chart_tab_id) << seed;
    EXPECT_EQ(t.settings.session_stats_game_mode_filter, want.mode_filter) << seed;
    EXPECT_EQ(t.settings.locale, "de");
    EXPECT_EQ(t.chart_configs.size(), want.chart_ids.size()) << seed;
    EXPECT_EQ(t.armor_viewer_defaults.armor_opacity, want.armor_opacity) << seed;
    const auto& tracker = t.settings.player_tracker->value;
    ASSERT_EQ(tracker.tracked_players.size(), want.arena_ids.size()) << seed;
    for (const auto& [id, arenas] : want.arena_ids) {
      EXPECT_EQ(tracker.tracked_players.at(id).arena_ids, arenas) << seed;
      const auto& stamps = tracker.tracked_players.at(id).timestamps;
      // Sorted with no equal neighbours means strictly ascending. The instants themselves are not
      // compared with the hours that were written.
      EXPECT_TRUE(std::is_sorted(stamps.begin(), stamps.end()) &&
                  std::adjacent_find(stamps.begin(), stamps.end()) == stamps.end());
    }
  }
}

// Damage must give an error or a read, never a crash; run under the sanitizers.
TEST(LegacyGenerated, MutatedFilesFailCleanly) {
  std::mt19937_64 rng(20240101);
  // Mostly characters with a meaning in the notation, so edits tend to hit its structure. The last
  // two bytes can break the UTF-8 encoding.
  static const char kBytes[] = "(){}[],:\"'\\#!/*rbx0-+.e_ \n\xFF\xC3";
  // 200 files damaged 8 times each give 1600 attempts, so the limit at the end asks for more than
  // half to be rejected.
  int failures = 0;
  for (std::uint64_t seed = 1000; seed < 1200; ++seed) {
    std::string file = generate(seed).first;
    for (int m = 0; m < 8; ++m) {
      std::string damaged = file;
      // Makes one to three edits. An erase may use up the text, and the remainder on the next line
      // needs a size above zero.
      for (auto edits = 1 + rng() % 3; edits > 0 && !damaged.empty(); --edits) {
        const auto at = rng() % damaged.size();
        switch (rng() % 3) {
          // The size less one keeps the terminating zero of the literal out of the choice.
          case 0: damaged[at] = kBytes[rng() % (sizeof kBytes - 1)]; break;
          case 1: damaged.erase(at, 1 + rng() % 4); break;
          default: damaged.insert(at, 1, kBytes[rng() % (sizeof kBytes - 1)]); break;
        }
      }
      if (auto entry = read_legacy_app_entry(damaged)) {
        auto app = read_legacy_state(*entry);
        if (!app) {
          ++failures;
          EXPECT_FALSE(app.error().to_string().empty());
          EXPECT_GE(app.error().line, 1u);
        }
      } else {
        ++failures;
      }
    }
  }
  EXPECT_GT(failures, 800);  // most damage is caught; the rest still reads
}

TEST(LegacyGenerated, EveryTruncationOfARealFileFails) {
  std::ifstream in(qh_test_paths::source_dir() / "components/quillhaven/tests/db/migrate_ron/data/app_full.ron",
                   std::ios::binary);
  // If the file cannot be opened this is an empty string, and the failure shows up in the read
  // that follows.
  const std::string file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const std::string inner = read_legacy_app_entry(file).value();
  // The state is complete at its last closing parenthesis. Cuts beyond it could still read, so the
  // loop stops just short of it, and the full length is checked to succeed afterwards.
  const auto end = inner.rfind(')') + 1;
  for (std::size_t len = 0; len < end; ++len) {
    auto app = read_legacy_state(std::string_view(inner).substr(0, len));
    ASSERT_FALSE(app.has_value()) << len;
  }
  EXPECT_TRUE(read_legacy_state(std::string_view(inner).substr(0, end)).has_value());
  // Tries every seventh length. The bound leaves out the cut that loses only the final byte, which
  // may be no more than a newline after the map.
  for (std::size_t len = 0; len + 1 < file.size(); len += 7) {
    const auto entry = read_legacy_app_entry(std::string_view(file).substr(0, len));
    EXPECT_FALSE(entry.has_value()) << len;
  }
}

}  // namespace
}  // namespace quillhaven::db::migrate_ron
