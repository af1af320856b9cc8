/*
 * Draws one team of a match as a hand-laid table in ImGui: a summary line with the averages, a
 * header, then a row per player. Header and rows take their columns from the same function, so
 * titles stay above their cells without an ImGui table. For a row, the account is looked up in the
 * live stats once, and the entry, which may be null, is handed to the cells that show figures;
 * they cope with missing values themselves. The win-rate mode picks ship or overall figures, and
 * the same band functions colour cells, averages and row tints.
 */
#include "quillhaven/ui/player_tracker/team_tables.hpp"

#include "quillhaven/app/ui_text/contrast.hpp"
#include "quillhaven/ui/inspector/report_texts/cells.hpp"
#include "quillhaven/ui/inspector/report_texts/labels.hpp"
#include "quillhaven/ui/player_tracker/player_menu.hpp"
#include "quillhaven_i18n/translations.hpp"
#include "quillhaven_viewmodel/formatting/grouping.hpp"
#include "quillhaven_viewmodel/tracker_views/history.hpp"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include <fmt/format.h>

namespace quillhaven::ui::player_tracker {
namespace {

namespace rt = ui::inspector::report_texts;
namespace vm = quillhaven_viewmodel::player_tracker;
using quillhaven_viewmodel::match_stats::PlayerStatus;

constexpr float kColumnGap = 4.0F;
constexpr float kTwoLineSpacing = 2.0F;
constexpr float kBlockInset = 20.0F;
constexpr float kClassIconSide = 16.0F;
constexpr char32_t kIconPrivate = 0xE224;
constexpr char32_t kIconNotes = 0xE34C;
constexpr char32_t kIconMenu = 0xE1FE;

// Nine columns; 0 is the one that takes the remaining width.
constexpr std::array<float, 9> kColumnWidths = {24, 0, 112, 48, 48, 48, 56, 60, 24};
// Entries pair by index with kColumnWidths and with the cases of the switch in show_team_block, so
// a column must be added or moved in all three. Columns 1 and 8 are also special-cased by number.
// The empty key marks the menu column, which gets no title.
constexpr std::array<std::string_view, 9> kColumnKeys = {"ui.search.field.class",
                                                         "ui.search.field.player_present",
                                                         "ui.replay.column.ship_name",
                                                         "ui.player_tracker.column.win_rate",
                                                         "ui.player_tracker.column.personal_rating",
                                                         "ui.player_tracker.column.battles",
                                                         "ui.player_tracker.column.avg_damage",
                                                         "ui.player_tracker.column.encounters",
                                                         ""};

std::string tr(std::string_view key) { return std::string(quillhaven_i18n::text(key)); }

// Encodes a code point as three UTF-8 bytes, the form for 0x800 to 0xFFFF, where the icons used
// here lie. 0xE224 becomes EE 88 A4. A code point of 0x10000 or more gives an empty string.
std::string utf8(char32_t code) {
  std::string out;
  if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
  return out;
}

ImU32 packed(Rgb c, std::uint8_t alpha = 255) { return IM_COL32(c.r, c.g, c.b, alpha); }

void text(std::string_view value) { ImGui::TextUnformatted(value.data(), value.data() + value.size()); }

void coloured_text(std::string_view value, Rgb colour) {
  ImGui::PushStyleColor(ImGuiCol_Text, packed(colour));
  text(value);
  ImGui::PopStyleColor();
}

// Looks at the last submitted ImGui item, so it has to be called straight after the item it
// explains.
void hover_text(std::string_view value) {
  if (!ImGui::IsItemHovered()) return;
  ImGui::BeginTooltip();
  text(value);
  ImGui::EndTooltip();
}

void hyphen(const std::optional<std::string>& hover) {
  ImGui::TextDisabled("%s", "-");
  if (hover) hover_text(*hover);
}

struct ModeFigures {
  std::optional<double> win_rate;
  std::optional<double> rating;
  std::optional<std::int64_t> battles;
  std::optional<std::int64_t> avg_damage;
};

ModeFigures figures(const PlayerStatsOut& stats, WinRateMode mode) {
  if (mode == WinRateMode::Ship) return {stats.ship_win_rate, stats.ship_pr, stats.ship_battles, stats.ship_avg_damage};
  return {stats.overall_win_rate, stats.pr, stats.battles, stats.overall_avg_damage};
}

// Negative counts become 0 before the cast; cast directly, -1 would turn into
// 18446744073709551615.
std::optional<std::uint64_t> count_of(const std::optional<std::int64_t>& value) {
  if (!value) return std::nullopt;
  return static_cast<std::uint64_t>(std::max<std::int64_t>(0, *value));
}

vm::WinRateFigures hover_figures(const PlayerStatsOut& stats) {
  return {vm::StatFigures{count_of(stats.battles), stats.overall_win_rate, count_of(stats.overall_avg_damage)},
          vm::StatFigures{count_of(stats.ship_battles), stats.ship_win_rate, count_of(stats.ship_avg_damage)}};
}

std::optional<std::string_view> locale_of(const StatsCellContext& context) {
  if (!context.locale) return std::nullopt;
  return std::string_view(*context.locale);
}

const PlayerStatsOut* stats_of(const LiveStats& stats, const std::optional<AccountId>& account) {
  if (!account) return nullptr;
  const auto it = stats.find(*account);
  return it == stats.end() ? nullptr : &it->second;
}

// The x offset and width of each column for a row `width` wide.
std::array<std::pair<float, float>, 9> column_spans(float width) {
  // The fixed widths add up to 420 and the eight gaps to 32. A row 600 wide therefore leaves 148
  // for column 1, which puts column 1 at x 28 and column 2 at x 180. Below 452 the growing column
  // is 0 wide and the last columns run past the row's width.
  float fixed = 0.0F;
  for (float w : kColumnWidths) fixed += w;
  const float grow = std::max(0.0F, width - fixed - kColumnGap * (kColumnWidths.size() - 1));
  std::array<std::pair<float, float>, 9> spans{};
  float x = 0.0F;
  for (std::size_t i = 0; i < kColumnWidths.size(); ++i) {
    const float w = i == 1 ? grow : kColumnWidths[i];
    spans[i] = {x, w};
    x += w + kColumnGap;
  }
  return spans;
}

// Compact: the cell once for the context's mode; Detailed: Overall above Ship.
template <class Cell>
void mode_lines(const StatsCellContext& context, Cell&& cell) {
  if (context.view_mode == CurrentMatchViewMode::Compact) {
    cell(context.win_rate_mode);
    return;
  }
  // The group fixes the left edge, so the second line starts under the first within the cell
  // instead of at the window's edge. The tight spacing matches the height show_team_block reserves
  // for two lines.
  ImGui::BeginGroup();
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, kTwoLineSpacing));
  cell(WinRateMode::Overall);
  cell(WinRateMode::Ship);
  ImGui::PopStyleVar();
  ImGui::EndGroup();
}

void class_icon(const CurrentMatchRow& row, bool dark, const ClassIconPort* icons) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // The icon is painted through the draw list, which creates no item. This dummy reserves its
  // square and is the item the hover text at the end tests.
  ImGui::Dummy(ImVec2(kClassIconSide, kClassIconSide));
  const ImU32 colour = packed(relation_text_colour(row.relation, dark));
  auto* draw = ImGui::GetWindowDrawList();
  const std::optional<ImTextureID> texture =
      row.species && icons != nullptr && *icons ? (*icons)(*row.species) : std::nullopt;
  if (texture) {
    // The game's class icons point up; a quarter turn clockwise points them along the row, as the results
    // table shows them.
    const ImVec2 end(at.x + kClassIconSide, at.y + kClassIconSide);
    draw->AddImageQuad(*texture, at, ImVec2(end.x, at.y), end, ImVec2(at.x, end.y), ImVec2(0, 1), ImVec2(0, 0),
                       ImVec2(1, 0), ImVec2(1, 1), colour);
  } else {
    // Without a texture (no game data, or no GPU) a diamond stands for the class: filled when it is known.
    const float h = kClassIconSide * 0.5F;
    const ImVec2 c(at.x + h, at.y + h);
    const ImVec2 top(c.x, c.y - h + 2), right(c.x + h - 2, c.y), bottom(c.x, c.y + h - 2), left(c.x - h + 2, c.y);
    if (row.species) {
      draw->AddQuadFilled(top, right, bottom, left, colour);
    } else {
      draw->AddQuad(top, right, bottom, left, colour);
    }
  }
  if (row.class_name) hover_text(*row.class_name);
}

void player_cell(const CurrentMatchRow& row, const PlayerStatsOut* stats, const StatsCellContext& context,
                 const StreamNamesPort* stream_names, TrackerRowRequests& requests) {
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(2.0F, ImGui::GetStyle().ItemSpacing.y));
  bool first = true;
  // Parts of the cell call this before they draw. It joins a part to the line only when something
  // already stands there, so a missing icon or clan tag leaves no gap.
  const auto next = [&] {
    if (!first) ImGui::SameLine();
    first = false;
  };
  if (stats != nullptr && stats->status == PlayerStatus::Hidden) {
    next();
    text(utf8(kIconPrivate));
    hover_text(tr("ui.player_tracker.stats_hidden"));
  }
  if (row.account && context.encounters != nullptr) {
    if (const auto it = context.encounters->find(*row.account);
        it != context.encounters->end() && !it->second.notes.empty()) {
      next();
      text(utf8(kIconNotes));
      hover_text(it->second.notes);
    }
  }
  // Both the pointer and the port behind it are tested, since either may be empty. The group turns
  // whatever the port draws into one item, so the next SameLine continues after all of it.
  if (stream_names != nullptr && *stream_names && context.battle_start) {
    next();
    ImGui::BeginGroup();
    (*stream_names)(row.name, *context.battle_start, requests.copied);
    ImGui::EndGroup();
  }
  const Rgb colour = relation_text_colour(row.relation, context.dark_mode);
  if (row.clan) {
    next();
    Rgb tag = colour;
    if (row.clan_color) {
      const ImVec4 bg = ImGui::GetStyleColorVec4(ImGuiCol_WindowBg);
      const auto panel = ImGui::ColorConvertFloat4ToU32(ImVec4(bg.x, bg.y, bg.z, 1.0F));
      const std::uint32_t c = *row.clan_color;
      // The clan colour is unpacked as 0xRRGGBB, but ImGui's usual packed form has red in the low
      // byte, so the adjusted colour is read back starting from that end. A clan colour of
      // 0xFF8000 goes in as red 255, green 128, blue 0.
      const auto readable =
          app::ui_text::ensure_contrast(IM_COL32((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF, 255), panel);
      tag = Rgb{static_cast<std::uint8_t>(readable & 0xFF), static_cast<std::uint8_t>((readable >> 8) & 0xFF),
                static_cast<std::uint8_t>((readable >> 16) & 0xFF)};
    }
    coloured_text("[" + *row.clan + "]", tag);
  }
  next();
  coloured_text(row.name, colour);
  ImGui::PopStyleVar();
}

void ship_cell(const CurrentMatchRow& row, CurrentMatchViewMode mode) {
  const std::optional<std::string>& name = vm::shown_ship_name(row);
  if (mode == CurrentMatchViewMode::Compact) {
    if (name) text(*name);
    return;
  }
  ImGui::BeginGroup();
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, kTwoLineSpacing));
  text(name ? *name : std::string());
  ImGui::TextDisabled("%s", tr("ui.player_tracker.ship_stats").c_str());
  ImGui::PopStyleVar();
  ImGui::EndGroup();
}

// The popup name is the same for all rows; the row and column IDs pushed by show_team_block keep
// the popups apart. BeginPopup is called whether or not the button was pressed, as the popup stays
// open after the frame of the press.
void menu_cell(const CurrentMatchRow& row, const PlayerPages* pages, TrackerRowRequests& requests) {
  if (ImGui::SmallButton(utf8(kIconMenu).c_str())) ImGui::OpenPopup("player_menu");
  if (ImGui::BeginPopup("player_menu")) {
    PlayerMenuTarget target;
    target.find_account = row.account;
    target.link_account = row.account;
    target.name = row.name;
    target.realm = row.realm;
    static const PlayerPages kNoPages;
    player_context_menu(target, requests.find_matches, pages != nullptr ? *pages : kNoPages);
    ImGui::EndPopup();
  }
}

}  // namespace

// Lower bounds count as inside their band: 54 gives 4, 53.99 gives 3. The tests run from high to
// low, so the first hit is the highest band reached. NaN and anything under 47 give 0.
std::uint8_t win_rate_band(double w) {
  if (std::isnan(w)) return 0;
  if (w >= 65) return 7;
  if (w >= 60) return 6;
  if (w >= 56) return 5;
  if (w >= 54) return 4;
  if (w >= 52) return 3;
  if (w >= 50) return 2;
  if (w >= 47) return 1;
  return 0;
}

std::uint8_t personal_rating_band(double p) {
  if (std::isnan(p)) return 0;
  if (p >= 2450) return 7;
  if (p >= 2100) return 6;
  if (p >= 1750) return 5;
  if (p >= 1550) return 4;
  if (p >= 1350) return 3;
  if (p >= 1100) return 2;
  if (p >= 750) return 1;
  return 0;
}

Rgb band_text_colour(std::uint8_t band, bool dark_mode) {
  const auto colours = rt::pr_band_colors(band, dark_mode);
  if (!colours) return {};
  return {colours->text.r, colours->text.g, colours->text.b};
}

// Halves the background's alpha and scales its premultiplied channels by the same ratio, with
// rounding. A red of 100 at alpha 200 becomes 50 at alpha 100, from (100 * 100 * 2 + 200) / 400.
// Scaling alpha alone would leave the channels too bright for their coverage. The dark palette is
// used in both themes, and alpha 0 is caught before the division.
RowTint band_row_tint(std::uint8_t band) {
  const auto colours = rt::pr_band_colors(band, true);
  if (!colours) return {};
  const rt::Rgba bg = colours->background;
  const int alpha = (bg.a + 1) / 2;
  const auto scale = [&](std::uint8_t c) {
    return static_cast<std::uint8_t>(bg.a == 0 ? 0 : (c * alpha * 2 + bg.a) / (2 * bg.a));
  };
  return {scale(bg.r), scale(bg.g), scale(bg.b), static_cast<std::uint8_t>(alpha)};
}

// No band means no stats or no win rate for this mode, and the row then falls back to striping.
// That differs from band 0, which is a real result for a low rate.
std::optional<std::uint8_t> row_band(const PlayerStatsOut* stats, WinRateMode mode) {
  if (stats == nullptr) return std::nullopt;
  const auto rate = figures(*stats, mode).win_rate;
  if (!rate) return std::nullopt;
  return win_rate_band(*rate);
}

Rgb relation_text_colour(std::uint8_t relation, bool dark_mode) {
  switch (relation) {
    case 1: return dark_mode ? Rgb{111, 217, 138} : Rgb{12, 80, 39};
    case 2: return dark_mode ? Rgb{234, 112, 120} : Rgb{96, 17, 24};
    case 3: return dark_mode ? Rgb{229, 193, 88} : Rgb{119, 88, 0};
    case 4: return dark_mode ? Rgb{240, 155, 192} : Rgb{163, 50, 112};
    default: return dark_mode ? Rgb{232, 229, 220} : Rgb{10, 10, 8};
  }
}

std::string win_rate_mode_label(WinRateMode mode) {
  return tr(mode == WinRateMode::Ship ? "ui.player_tracker.win_rate_ship" : "ui.player_tracker.win_rate_overall");
}

// The status tells why the rate is missing. An Ok entry without a rate is explained as an unplayed
// ship; without an entry there is nothing to explain, so the hyphen gets no hover.
std::optional<std::string> missing_win_rate_hover(const PlayerStatsOut* stats) {
  if (stats == nullptr) return std::nullopt;
  switch (stats->status) {
    case PlayerStatus::Ok: return tr("ui.player_tracker.stats_unplayed_ship");
    case PlayerStatus::Hidden: return tr("ui.player_tracker.stats_hidden");
    default: return tr("ui.player_tracker.stats_no_data");
  }
}

void tracker_win_rate_cell(const PlayerStatsOut* stats, const StatsCellContext& context, WinRateMode mode) {
  const auto rate = stats != nullptr ? figures(*stats, mode).win_rate : std::nullopt;
  if (!rate) {
    hyphen(missing_win_rate_hover(stats));
    return;
  }
  // The band comes from the unrounded rate, so 53.96 prints as 54.0% but keeps the colour of band
  // 3.
  coloured_text(fmt::format("{:.1f}%", *rate), band_text_colour(win_rate_band(*rate), context.dark_mode));
  if (auto hover = vm::win_rate_hover(hover_figures(*stats), locale_of(context))) hover_text(*hover);
}

void tracker_pr_cell(const PlayerStatsOut* stats, WinRateMode mode) {
  const auto rating = stats != nullptr ? figures(*stats, mode).rating : std::nullopt;
  // A rating that is not finite cannot be shown as a number.
  if (!rating || !std::isfinite(*rating)) {
    hyphen(std::nullopt);
    return;
  }
  rt::pr_colored_label(personal_rating_band(*rating), fmt::format("{:.0f}", *rating), false);
  hover_text(tr(mode == WinRateMode::Ship ? "ui.player_tracker.pr_ship_hover" : "ui.player_tracker.pr_overall_hover"));
}

void tracker_battles_cell(const PlayerStatsOut* stats, const StatsCellContext& context, WinRateMode mode) {
  const auto battles = stats != nullptr ? figures(*stats, mode).battles : std::nullopt;
  if (!battles) {
    hyphen(std::nullopt);
    return;
  }
  text(quillhaven_viewmodel::format_grouped_signed(*battles, locale_of(context)));
  hover_text(win_rate_mode_label(mode) + ": " + tr("ui.player_tracker.column.battles"));
}

void tracker_avg_damage_cell(const PlayerStatsOut* stats, const StatsCellContext& context, WinRateMode mode) {
  const auto damage = stats != nullptr ? figures(*stats, mode).avg_damage : std::nullopt;
  if (!damage) {
    hyphen(std::nullopt);
    return;
  }
  text(quillhaven_viewmodel::format_grouped_signed(*damage, locale_of(context)));
  hover_text(win_rate_mode_label(mode) + ": " + tr("ui.player_tracker.avg_damage"));
}

// Counts how often an account was met, in total and since the period start. No account, no
// encounter map or no record gives nullopt, whereas a record with no timestamps gives zero counts
// and leaves last_seen at its default.
std::optional<EncounterSummary> encounter_summary(std::optional<AccountId> account, const StatsCellContext& context) {
  if (!account || context.encounters == nullptr) return std::nullopt;
  const auto it = context.encounters->find(*account);
  if (it == context.encounters->end()) return std::nullopt;
  const auto& times = it->second.timestamps;
  EncounterSummary summary;
  summary.total = times.size();
  if (context.period_start) {
    // The binary search needs the timestamps in ascending order, as does taking the last one as
    // the most recent below. An encounter exactly at the period start is left out: with 10, 20, 30
    // and a start of 20, one is in range.
    const auto after = std::upper_bound(times.begin(), times.end(), *context.period_start);
    summary.in_range = static_cast<std::uint64_t>(times.end() - after);
  } else {
    summary.in_range = summary.total;
  }
  if (!times.empty()) summary.last_seen = vm::history::format_encounter_age(times.back(), context.now);
  return summary;
}

void tracker_encounters_cell(std::optional<AccountId> account, const StatsCellContext& context) {
  const auto summary = encounter_summary(account, context);
  // Unlike the other figures, an unknown player leaves the cell blank, without a hyphen.
  if (!summary) return;
  const std::string count = quillhaven_viewmodel::format_grouped_integer(summary->total, locale_of(context));
  if (const auto colour = encounter_colour(summary->in_range, context.dark_mode)) {
    coloured_text(count, *colour);
  } else {
    text(count);
  }
  const std::string total = std::to_string(summary->total);
  const std::string range = std::to_string(summary->in_range);
  hover_text(quillhaven_i18n::fill_placeholders(quillhaven_i18n::text("ui.player_tracker.encounters_hover"),
                                                {{"total", total}, {"range", range}, {"last", summary->last_seen}}));
}

// Win rate and rating are summed and counted separately, since a player may have one without the
// other. Players without a value are left out instead of counting as 0: rates of 50, 60 and none
// average 55. Players weigh the same, however many battles lie behind their rate. With nothing to
// average, the field stays empty.
TeamAverages team_averages(const std::vector<CurrentMatchRow>& players, const LiveStats& stats, WinRateMode mode) {
  double rate_sum = 0.0, rating_sum = 0.0;
  std::size_t rates = 0, ratings = 0;
  for (const CurrentMatchRow& row : players) {
    const PlayerStatsOut* entry = stats_of(stats, row.account);
    if (entry == nullptr) continue;
    const ModeFigures f = figures(*entry, mode);
    if (f.win_rate && std::isfinite(*f.win_rate)) {
      rate_sum += *f.win_rate;
      ++rates;
    }
    if (f.rating && std::isfinite(*f.rating)) {
      rating_sum += *f.rating;
      ++ratings;
    }
  }
  TeamAverages out;
  if (rates > 0) out.win_rate = rate_sum / static_cast<double>(rates);
  if (ratings > 0) out.personal_rating = rating_sum / static_cast<double>(ratings);
  return out;
}

// Side by side, a block gets half of what is left after the gap and one item spacing, held between
// 200 and 620. Stacked blocks have the same upper limit but no lower one, so they follow a narrow
// window down.
TeamBlockPlacement team_block_placement(float available_width, float item_spacing_x) {
  if (available_width >= kSideBySideMinWidth) {
    return {true, std::clamp((available_width - kTeamBlockGap - item_spacing_x) * 0.5F, 200.0F, 620.0F)};
  }
  return {false, std::min(available_width, 620.0F)};
}

void team_summary_line(std::string_view heading, Rgb colour, const std::vector<CurrentMatchRow>& players,
                       const LiveStats& stats, WinRateMode mode, bool dark) {
  ImGui::BeginGroup();
  // The font scale belongs to the window and not to the style stack, so it must be set back by
  // hand before the averages are drawn.
  ImGui::SetWindowFontScale(1.25F);
  coloured_text(heading, colour);
  ImGui::SetWindowFontScale(1.0F);
  const TeamAverages averages = team_averages(players, stats, mode);
  if (averages.win_rate) {
    ImGui::SameLine();
    const std::string rate = fmt::format("{:.1f}%", *averages.win_rate);
    coloured_text(quillhaven_i18n::fill_placeholders(quillhaven_i18n::text("ui.player_tracker.team_average_win_rate"),
                                                     {{"rate", rate}}),
                  band_text_colour(win_rate_band(*averages.win_rate), dark));
  }
  if (averages.personal_rating) {
    ImGui::SameLine();
    coloured_text(tr("stat.avg_pr") + ": " + fmt::format("{:.0f}", *averages.personal_rating),
                  band_text_colour(personal_rating_band(*averages.personal_rating), dark));
  }
  ImGui::EndGroup();
}

void team_table_header(std::string_view team_id, float width, CurrentMatchViewMode mode) {
  (void)mode;  // both modes share the column set
  ImGui::PushID(team_id.data(), team_id.data() + team_id.size());
  ImGui::PushID("header");
  // The inset is dropped when it would leave no width. show_team_block uses the same expression
  // for its rows, and the two must agree or titles and cells drift apart.
  const float row_width = width - kBlockInset > 0.0F ? width - kBlockInset : width;
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const float height = ImGui::GetTextLineHeight();
  const auto spans = column_spans(row_width);
  for (std::size_t i = 0; i < spans.size(); ++i) {
    if (kColumnKeys[i].empty()) continue;
    const std::string title = tr(kColumnKeys[i]);
    const auto [x, w] = spans[i];
    ImGui::PushClipRect(ImVec2(origin.x + x, origin.y), ImVec2(origin.x + x + w, origin.y + height), true);
    ImGui::SetCursorScreenPos(ImVec2(origin.x + x, origin.y));
    ImGui::TextDisabled("%s", title.c_str());
    ImGui::PopClipRect();
  }
  ImGui::SetCursorScreenPos(origin);
  ImGui::Dummy(ImVec2(row_width, height));
  ImGui::PopID();
  ImGui::PopID();
}

// Players and cells are required, and without them nothing is drawn. Missing stats are replaced by
// an empty map, so the rows still appear, with hyphens and no tint.
void show_team_block(const TeamBlock& block, TrackerRowRequests& requests) {
  if (block.players == nullptr || block.cells == nullptr) return;
  static const LiveStats kNoStats;
  const LiveStats& stats = block.stats != nullptr ? *block.stats : kNoStats;
  const StatsCellContext& context = *block.cells;
  ImGui::PushID(block.table_id.data(), block.table_id.data() + block.table_id.size());
  ImGui::BeginGroup();
  team_summary_line(block.heading, block.heading_colour, *block.players, stats, context.win_rate_mode,
                    context.dark_mode);
  team_table_header(block.table_id, block.width, context.view_mode);
  const float row_width = block.width - kBlockInset > 0.0F ? block.width - kBlockInset : block.width;
  const auto spans = column_spans(row_width);
  const ImGuiStyle& style = ImGui::GetStyle();
  const float line = ImGui::GetFrameHeight();
  // A detailed row must hold two text lines. With a 13 pixel font and 3 pixels of frame padding
  // that is max(19, 28), so 28, while a compact row stays at 19.
  const float row_height = context.view_mode == CurrentMatchViewMode::Detailed
                               ? std::max(line, ImGui::GetTextLineHeight() * 2 + kTwoLineSpacing)
                               : line;
  // Rows take their full height from the dummy at the end of the loop, so vertical spacing goes to
  // 0 to make the row backgrounds touch. The pop after the loop restores it for whatever follows
  // the block.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(style.ItemSpacing.x, 0.0F));
  for (std::size_t index = 0; index < block.players->size(); ++index) {
    const CurrentMatchRow& row = (*block.players)[index];
    const PlayerStatsOut* entry = stats_of(stats, row.account);
    ImGui::PushID(static_cast<int>(index));
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const ImVec2 end(origin.x + row_width, origin.y + row_height);
    auto* draw = ImGui::GetWindowDrawList();
    if (const auto band = row_band(entry, context.win_rate_mode)) {
      const RowTint tint = band_row_tint(*band);
      // ImGui blends straight alpha: the premultiplied tint goes in as its base colour.
      const auto straight = [&](std::uint8_t c) {
        // Undoes the premultiplication: red 50 at alpha 100 goes back to (50 * 255 + 50) / 100 =
        // 128. A channel larger than the alpha would pass 255, hence the cap, and alpha 0 would
        // divide by zero.
        return std::min(255, tint.a == 0 ? 0 : (c * 255 + tint.a / 2) / tint.a);
      };
      draw->AddRectFilled(origin, end, IM_COL32(straight(tint.r), straight(tint.g), straight(tint.b), tint.a));
    } else if (index % 2 == 1) {
      draw->AddRectFilled(origin, end, ImGui::GetColorU32(ImGuiCol_TableRowBgAlt));
    }
    for (std::size_t column = 0; column < spans.size(); ++column) {
      const auto [x, w] = spans[column];
      ImGui::PushClipRect(ImVec2(origin.x + x, origin.y), ImVec2(origin.x + x + w, end.y), true);
      ImGui::SetCursorScreenPos(ImVec2(origin.x + x, origin.y + (column == 8 ? 0.0F : style.FramePadding.y * 0.5F)));
      ImGui::PushID(static_cast<int>(column));
      switch (column) {
        case 0: class_icon(row, context.dark_mode, block.class_icons); break;
        case 1: player_cell(row, entry, context, block.stream_names, requests); break;
        case 2: ship_cell(row, context.view_mode); break;
        case 3: mode_lines(context, [&](WinRateMode m) { tracker_win_rate_cell(entry, context, m); }); break;
        case 4: mode_lines(context, [&](WinRateMode m) { tracker_pr_cell(entry, m); }); break;
        case 5: mode_lines(context, [&](WinRateMode m) { tracker_battles_cell(entry, context, m); }); break;
        case 6: mode_lines(context, [&](WinRateMode m) { tracker_avg_damage_cell(entry, context, m); }); break;
        case 7: tracker_encounters_cell(row.account, context); break;
        default: menu_cell(row, block.pages, requests); break;
      }
      ImGui::PopID();
      ImGui::PopClipRect();
    }
    // The cells leave the cursor wherever they ended. Going back to the row's origin and
    // submitting one dummy makes the layout advance by exactly row_height, so a tall or empty cell
    // cannot shift the rows below.
    ImGui::SetCursorScreenPos(origin);
    ImGui::Dummy(ImVec2(row_width, row_height));
    ImGui::PopID();
  }
  ImGui::PopStyleVar();
  ImGui::EndGroup();
  ImGui::PopID();
}

}  // namespace quillhaven::ui::player_tracker
