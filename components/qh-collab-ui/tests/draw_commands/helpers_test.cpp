/*
 * Checks the small helpers the painters share: number grouping, colours, icon names, upper-casing,
 * ship labels and textured quads. Two tests take their expected text from python3 or uconv, run
 * through a shell, and are skipped where the tool is missing; the others compare with values
 * written here. Helpers that draw append to a ShapeList, which the tests read back by position, so
 * the order in which shapes are added is part of what is checked.
 */
#include "qh_collab_ui/draw_commands/painter.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace qh_collab_ui {
namespace {

using krev_minimap_renderer::HudLabel;

// What a shell command prints (trailing newlines cut); nullopt when it could not run.
std::optional<std::string> command_output(const std::string& command) {
  // The deleter closes the pipe if the function leaves early, for example when append throws.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  if (!pipe) return std::nullopt;
  std::string out;
  std::array<char, 4096> buffer{};
  std::size_t n = 0;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0) out.append(buffer.data(), n);
  // release() gives up ownership first, so the deleter can't close the pipe a second time, and the
  // exit status becomes visible. A command that ran but failed gives nullopt, just like one that
  // could not start; have() depends on this.
  if (::pclose(pipe.release()) != 0) return std::nullopt;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// The shell exits non-zero for an unknown tool, which command_output turns into nullopt. For a
// known tool the output is thrown away, so the result is an empty string that still counts as a
// value.
bool have(const char* tool) { return command_output(std::string("command -v ") + tool + " >/dev/null").has_value(); }

TEST(FormatThousands, MatchesPythonsGroupingIncludingBothEnds) {
  if (!have("python3")) GTEST_SKIP() << "python3 is missing";
  // The smallest 64-bit value has no positive counterpart, so code that negates first would
  // overflow. The pairs -999/-1000, 999/1000 and 999999/1000000 sit on both sides of a new
  // separator.
  const std::vector<std::int64_t> values{std::numeric_limits<std::int64_t>::min(),
                                         std::numeric_limits<std::int64_t>::max(),
                                         -1234,
                                         -1000,
                                         -999,
                                         0,
                                         100,
                                         999,
                                         1000,
                                         999999,
                                         1000000,
                                         1234567};
  std::string list;
  // The comma left after the last number is legal in a Python list. One python3 process then
  // prints the whole list, one number per line.
  for (const auto v : values) list += std::to_string(v) + ",";
  const auto printed = command_output("python3 -c \"for v in [" + list + "]: print('{:,}'.format(v))\"");
  ASSERT_TRUE(printed.has_value());
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Splits at newlines. command_output has cut the final one, so the last number ends at npos,
  // where the loop breaks after storing it.
  while (start <= printed->size()) {
    const auto end = printed->find('\n', start);
    lines.push_back(printed->substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  ASSERT_EQ(lines.size(), values.size());
  for (std::size_t i = 0; i < values.size(); ++i) EXPECT_EQ(format_thousands(values[i]), lines[i]) << values[i];
}

TEST(HealthColour, RunsFromRedOverYellowToGreen) {
  // The two ends and the middle are exact colours; -3 and 7 show that values outside 0 to 1 take
  // the colour of the nearer end.
  const std::array<std::pair<float, Rgb>, 5> cases{{
      {0.0F, {215, 95, 85}},
      {0.5F, {220, 195, 90}},
      {1.0F, {85, 175, 110}},
      {-3.0F, {215, 95, 85}},
      {7.0F, {85, 175, 110}},
  }};
  for (const auto& [f, rgb] : cases) EXPECT_EQ(health_colour(f), rgb) << f;
}

TEST(DamageKindColour, MatchesWholeCodesCaseSensitively) {
  // "ap" and "TORPEDO" get the same grey as an empty code: letter case counts, and a known code at
  // the start of a longer one is no match.
  const std::array<std::pair<const char*, Rgb>, 7> cases{{
      {"AP", {255, 200, 80}},
      {"MAIN", {255, 200, 80}},
      {"TORP", {100, 200, 255}},
      {"MISSILE", {220, 130, 220}},
      {"ap", {180, 180, 180}},
      {"TORPEDO", {180, 180, 180}},
      {"", {180, 180, 180}},
  }};
  for (const auto& [code, rgb] : cases) EXPECT_EQ(damage_kind_colour(code), rgb) << code;
}

TEST(RgbWithAlphaFraction, ClampsTruncatesAndTreatsNanAsTransparent) {
  const Rgb c{200, 100, 50};
  EXPECT_EQ(rgb_with_alpha_fraction(c, 1.0F), Color32::opaque(200, 100, 50));
  EXPECT_EQ(rgb_with_alpha_fraction(c, 3.0F), Color32::opaque(200, 100, 50));
  EXPECT_EQ(rgb_with_alpha_fraction(c, 0.0F), Color32::transparent());
  EXPECT_EQ(rgb_with_alpha_fraction(c, -1.0F), Color32::transparent());
  EXPECT_EQ(rgb_with_alpha_fraction(c, std::numeric_limits<float>::quiet_NaN()), Color32::transparent());
  // 0.5 * 255 = 127.5 truncates to 127.
  EXPECT_EQ(rgb_with_alpha_fraction(c, 0.5F).a, 127);
  EXPECT_EQ(rgb_with_alpha_fraction(c, 0.5F), Color32::from_rgba_unmultiplied(200, 100, 50, 127));
}

TEST(IconNames, DeadAndBuildingNames) {
  EXPECT_EQ(dead_icon_name("Cruiser", false), "Cruiser_dead");
  EXPECT_EQ(dead_icon_name("Cruiser", true), "Cruiser_dead_self");
  // The first number picks the kind and the second the ending: 1 gives _enemy, 6 gives
  // _suppressed_neutral, and 3 gives _dead with no side. Kind 7 and ending 6 are the last that
  // yield a name; 8 and 7 give an empty string.
  EXPECT_EQ(building_icon_name(4, 1), "radar_enemy");
  EXPECT_EQ(building_icon_name(0, 0), "airbase_ally");
  EXPECT_EQ(building_icon_name(7, 6), "tower_suppressed_neutral");
  EXPECT_EQ(building_icon_name(1, 3), "air_defence_dead");
  // Bytes from a peer outside the enumerations name nothing.
  EXPECT_EQ(building_icon_name(8, 0), "");
  EXPECT_EQ(building_icon_name(255, 0), "");
  EXPECT_EQ(building_icon_name(0, 7), "");
}

// Returns the same text whatever label is asked for, so a test can feed translate_upper any
// string.
class FixedTranslator final : public LabelTranslator {
 public:
  explicit FixedTranslator(std::string text) : text_(std::move(text)) {}
  std::string text(const HudLabel& /*label*/) const override { return text_; }

 private:
  std::string text_;
};

TEST(TranslateUpper, UpperCasesLikeIcusUconv) {
  if (!have("uconv")) GTEST_SKIP() << "uconv (icu-devtools) is missing";
  // These need full Unicode rules: "ß" grows to "SS", the final "ς" becomes "Σ", and both "i" and
  // the dotless "ı" become a plain "I", as no Turkish locale is applied.
  const std::array<std::string, 5> texts{"Straße", "Победа", "Νίκη σε μάχη", "istanbul ırmak", "Draw"};
  for (const auto& text : texts) {
    // The text goes into the shell between single quotes, so a new sample must not contain one.
    // printf '%s' adds no newline to the input.
    const auto expected = command_output("printf '%s' '" + text + "' | uconv -f utf-8 -t utf-8 -x Any-Upper");
    ASSERT_TRUE(expected.has_value()) << text;
    const FixedTranslator translator(text);
    EXPECT_EQ(translate_upper(&translator, HudLabel{HudLabel::Outcome{0}}), *expected) << text;
  }
}

TEST(TranslateUpper, WithoutATranslatorUsesTheEnglishTexts) {
  const krev_minimap_renderer::DefaultLabelProvider english;
  const HudLabel victory{HudLabel::Outcome{0}};
  const std::string expected = english.text(victory);
  ASSERT_FALSE(expected.empty());
  std::string upper;
  // toupper is undefined for negative values other than EOF, hence the cast. Working byte by byte
  // fits as long as the English text is ASCII.
  for (const char ch : expected) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  EXPECT_EQ(translate_upper(nullptr, victory), upper);
}

// ctx keeps the address of measurer, so both live in the fixture. text_at throws if the shape at
// that position is not text, which fails the test.
struct LabelsFixture : ::testing::Test {
  FakeTextMeasurer measurer;
  PaintContext ctx{&measurer};
  ShapeList out;
  const TextShape& text_at(std::size_t i) const { return std::get<TextShape>(out[i]); }
};

TEST_F(LabelsFixture, TwoLinesSitAboveTheIconWithAShadowOffsetCappedAtTwo) {
  const float u = 3.0F;
  draw_ship_labels(ctx, Point{100, 200}, u, std::string("Abcd"), std::string("Ship"), Rgb{10, 20, 30}, out);
  // Each name adds its shadow first and then its text, so that the text lies on top: 0 and 2 are
  // shadows, 1 is the player and 3 the ship.
  ASSERT_EQ(out.size(), 4U);
  const FontId font{FontFamily::Game, 30.0F};
  // Four code points at 0.5 * 30 each: 60 wide, so left = 100 - 30.
  const float top = 200.0F - 14.0F * u - 2.0F * 12.0F * u;
  const Color32 shadow = Color32::from_rgba_unmultiplied(0, 0, 0, 180);
  // At u = 3 the shadow moves by 2, not 3: x is 70 + 2. The top is 200 - 42 - 72 = 86, and the
  // second line follows 12 * 3 = 36 lower.
  EXPECT_EQ(text_at(0).pos, (Point{72, top + 2}));
  EXPECT_EQ(text_at(0).color, shadow);
  EXPECT_EQ(text_at(1).pos, (Point{70, top}));
  EXPECT_EQ(text_at(1).color, kWhite);
  EXPECT_EQ(out.text(text_at(1)), "Abcd");
  EXPECT_EQ(text_at(1).font, font);
  EXPECT_EQ(text_at(3).pos, (Point{70, top + 36}));
  EXPECT_EQ(text_at(3).color, Color32::opaque(10, 20, 30));
  EXPECT_EQ(out.text(text_at(3)), "Ship");
}

// With both names the player's is white and the ship's takes the colour; a single name takes the
// colour itself. Without a colour both lines are white, and without names nothing is drawn.
TEST_F(LabelsFixture, LineColoursFollowWhichNamesAreGiven) {
  struct Case {
    std::optional<std::string> player, ship;
    std::optional<Rgb> colour;
    std::vector<Color32> line_colours;  // the text line of each name, shadows skipped
  };
  const Color32 red = Color32::opaque(255, 0, 0);
  const std::vector<Case> cases{
      {"P", std::nullopt, Rgb{255, 0, 0}, {red}},       {std::nullopt, "S", Rgb{255, 0, 0}, {red}},
      {"P", "S", Rgb{255, 0, 0}, {kWhite, red}},        {"P", "S", std::nullopt, {kWhite, kWhite}},
      {std::nullopt, std::nullopt, Rgb{255, 0, 0}, {}},
  };
  for (const auto& c : cases) {
    out.clear();
    draw_ship_labels(ctx, Point{0, 0}, 0.5F, c.player, c.ship, c.colour, out);
    ASSERT_EQ(out.size(), 2 * c.line_colours.size());
    for (std::size_t i = 0; i < c.line_colours.size(); ++i) EXPECT_EQ(text_at(2 * i + 1).color, c.line_colours[i]);
    // A small factor offsets the shadow by the factor itself.
    if (!c.line_colours.empty()) {
      EXPECT_EQ(text_at(0).pos.x - text_at(1).pos.x, 0.5F);
    }
  }
}

TEST(Quads, BarPiecesAndCentredIcons) {
  ShapeList out;
  const TextureRef tex{7, 64, 8};
  const BarGeometry bar{Point{10, 20}, 100.0F, 6.0F, tex};
  // Starts at a quarter of the bar and covers half of it: x runs from 10 + 25 = 35 to 85, and the
  // texture's u from 0.25 to 0.75, so the piece shows its own part of the image. The next two
  // calls have zero and negative extent and must add nothing.
  push_bar_quad(bar, 0.25F, 0.5F, kWhite, out);
  push_bar_quad(bar, 0.75F, 0.0F, kWhite, out);
  push_bar_quad(bar, 0.75F, -0.1F, kWhite, out);
  ASSERT_EQ(out.size(), 1U);
  const auto& mesh = std::get<MeshShape>(out[0]);
  EXPECT_EQ(mesh.texture, tex);
  const auto v = out.vertices(mesh);
  ASSERT_EQ(v.size(), 4U);
  // Corner 0 is the top left and corner 3 the bottom right.
  EXPECT_EQ(v[0].pos, (Point{35, 20}));
  EXPECT_EQ(v[3].pos, (Point{85, 26}));
  EXPECT_EQ(v[0].uv, (Point{0.25F, 0}));
  EXPECT_EQ(v[3].uv, (Point{0.75F, 1}));

  out.clear();
  centred_icon_quad(tex, Point{50, 50}, 20, 10, out);
  const auto& icon = std::get<MeshShape>(out[0]);
  EXPECT_EQ(out.vertices(icon)[0].pos, (Point{40, 45}));
  EXPECT_EQ(out.vertices(icon)[3].pos, (Point{60, 55}));
  EXPECT_EQ(out.vertices(icon)[2].color, kWhite);
}

TEST(TextWidth, MeasuresThroughTheContext) {
  const FakeTextMeasurer measurer;
  const PaintContext ctx{&measurer};
  // The fake measurer counts half the font size per character: 3 * 0.5 * 10 = 15.
  EXPECT_EQ(text_width(ctx, "abc", game_font(10)), 15.0F);
  EXPECT_EQ(game_font(12).family, FontFamily::Game);
  EXPECT_EQ(game_font(12).size, 12.0F);
}

}  // namespace
}  // namespace qh_collab_ui
