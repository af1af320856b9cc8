/*
 * Draws the statistics of a play session with Dear ImGui: a wrapping summary line, a strip of
 * achievements and a collapsible table per ship that can be copied as Markdown or CSV.
 * overview_body runs one frame. It fetches the game data and the locale, computes all figures
 * under a single read lock of the records, and draws once that lock is gone. Drawing works from
 * local results, so a click on a ship's remove button can take the write lock in the middle of the
 * frame. Merged achievement totals and loaded icons outlive the frame in caches that are rebuilt
 * when the data they came from changes.
 */
#include "quillhaven/ui/stats/overview/overview.hpp"

#include "dovuzeruro/game_params/provider.hpp"
#include "krev_core/utf8.hpp"
#include "quillhaven/app/clipboard/gui_clipboard.hpp"
#include "quillhaven/app/repeated_widgets/repeated_widgets.hpp"
#include "quillhaven/app/ui_text/labels.hpp"
#include "quillhaven/data/game_data/registry.hpp"
#include "quillhaven/data/session_stats/session_stats.hpp"
#include "quillhaven/db/stored_forms/session_stats.hpp"
#include "quillhaven/state/tab_state/tab_state.hpp"
#include "quillhaven_i18n/plural.hpp"
#include "quillhaven/ui/inspector/report_texts/cells.hpp"
#include "quillhaven_i18n/translations.hpp"
#include "quillhaven_viewmodel/formatting/grouping.hpp"
#include "quillhaven_viewmodel/query_bar/labels.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <mutex>
#include <unordered_set>

namespace quillhaven::ui::stats::overview {
namespace {

namespace model = data::session_stats;
namespace vm = quillhaven_viewmodel::session_stats;
using app::ui_text::label;
using app::ui_text::strong_label;
using app::ui_text::weak_label;
using app::ui_text::wrapped_label;
using state::tabs::stats::PerGameStat;
using state::tabs::stats::SessionStats;

// Both code points lie in Unicode's Private Use Area, so they show as icons only with a font that
// maps them.
constexpr char32_t kCopyMenuGlyph = 0xE1CA;
constexpr char32_t kRemoveGlyph = 0xE4A6;
// Three places rely on this width: the space asked of the wrapping row, the wrap limit of the name
// and the minimum width of the cell. It has to stay above the icon size, or an icon would reach
// past the space reserved for it.
constexpr float kAchievementCellWidth = 56.0F;
constexpr float kAchievementIconSize = 48.0F;
constexpr float kSmallTextScale = 0.8F;

// Indexed by rating band, 0 to 7. summary_items_of tests a band against the size of this array,
// while section_sources tests against a literal 7, so a new band needs both changed.
constexpr std::array<std::string_view, 8> kBandNames = {"Bad",       "Below Average", "Average", "Good",
                                                        "Very Good", "Great",         "Unicum",  "Super Unicum"};

std::string glyph(char32_t code) {
  std::string out;
  krev_core::append_utf8(out, code);
  return out;
}

// Draws are named only when there are some: 5, 3, 0 uses the two-number text, and 5, 3, 1 uses the
// three-number one.
std::string record_text(std::uint64_t wins, std::uint64_t losses, std::uint64_t draws) {
  const std::string w = std::to_string(wins);
  const std::string l = std::to_string(losses);
  if (draws == 0)
    return quillhaven_i18n::fill_placeholders(quillhaven_i18n::text("ui.record.win_loss"),
                                              {{"wins", w}, {"losses", l}});
  const std::string d = std::to_string(draws);
  return quillhaven_i18n::fill_placeholders(quillhaven_i18n::text("ui.record.win_loss_draw"),
                                            {{"wins", w}, {"losses", l}, {"draws", d}});
}

// The pairs hold views, so the strings behind them must live until the call returns. Temporaries
// written inside the call itself do.
std::string translated(std::string_view key,
                       std::initializer_list<std::pair<std::string_view, std::string_view>> values) {
  return quillhaven_i18n::fill_placeholders(quillhaven_i18n::text(key), values);
}

// A text that changes with `count` ("1 kill", "2 kills"), filled in.
std::string counted(std::string_view key, std::int64_t count,
                    std::initializer_list<std::pair<std::string_view, std::string_view>> values) {
  // A negative count takes the plural form of 0, since the cast alone would turn -1 into a huge
  // number. The digits shown come from `values`, not from `count`.
  const auto form = quillhaven_i18n::plural_text(key, count < 0 ? std::uint64_t{0} : static_cast<std::uint64_t>(count));
  return quillhaven_i18n::fill_placeholders(form, values);
}

// RFC 4180: a field with a separator, a quote or a line break goes in quotes, its quotes doubled.
void append_csv_field(std::string& out, std::string_view field) {
  // Most fields pass unchanged. A field such as a"b comes out as "a""b" with the outer quotes
  // included.
  if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
    out += field;
    return;
  }
  out += '"';
  for (const char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

// The end pointer is passed as well, so the view needs no terminating null.
float text_width(std::string_view text) { return ImGui::CalcTextSize(text.data(), text.data() + text.size()).x; }

// Copies the shared pointer under the lock, so the caller can compute with these values after the
// lock is released, even if they are replaced meanwhile. The result is null both without a source
// and before values have arrived.
std::shared_ptr<const ExpectedValuesData> expected_of(const state::tab_state::PersonalRatingData* data) {
  if (data == nullptr) return nullptr;
  std::shared_lock lock(data->lock);
  return data->data;
}

// A band takes precedence over plain or strong text, and `strong` is handed on so that a coloured
// cell can still be emphasised.
void draw_cell(const vm::StatCell& cell, bool strong) {
  if (cell.band) {
    inspector::report_texts::pr_colored_label(*cell.band, cell.text, strong);
  } else if (strong) {
    strong_label(cell.text);
  } else {
    label(cell.text);
  }
}

void ship_table(const std::vector<ShipStatRow>& rows) {
  // Five columns: the stat's name and four values. EndTable may be called only when BeginTable
  // returned true, hence the early return.
  if (!ImGui::BeginTable("ship_stats", 5, ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingFixedFit)) return;
  ImGui::TableNextRow();
  // The header cell above the stat names stays empty.
  ImGui::TableNextColumn();
  for (std::size_t column = 0; column < 4; ++column) {
    ImGui::TableNextColumn();
    strong_label(stats_table_column_label(column));
  }
  for (const ShipStatRow& row : rows) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    label(stat_label(row.stat));
    for (std::size_t column = 0; column < 4; ++column) {
      ImGui::TableNextColumn();
      // Column numbers double as indexes into `cells`, which is how the average is picked out for
      // strong text.
      draw_cell(row.cells[column], column == ShipStatRow::Average);
    }
  }
  ImGui::EndTable();
}

// With Ctrl held the ship's games go at once. Otherwise nothing is removed here: a request is left
// in pending_confirmation for a dialog to settle. The caller must not hold the records' lock,
// because the Ctrl path takes it for writing.
void remove_ship(const SectionsInputs& inputs, std::uint64_t ship_id) {
  if (ImGui::GetIO().KeyCtrl) {
    if (inputs.records == nullptr) return;
    auto lock = inputs.records->write();
    (void)model::remove_ship_games(inputs.records->value().session_stats, ship_id);
  } else if (inputs.pending_confirmation != nullptr) {
    *inputs.pending_confirmation =
        state::ui_memory::ConfirmationRequest{state::ui_memory::ConfirmationRequest::ClearShipSessionStats{ship_id}};
  }
}

// `rows` formats the section's table on first use: only open sections and an open copy menu need it.
void ship_section(const SectionsInputs& inputs, const ShipSection& section,
                  const std::function<const std::vector<ShipStatRow>&()>& rows) {
  // PushID takes an int, so the 64-bit ship id goes in as two halves. Ids 1 and 4294967297 share
  // the low half 1 and differ in the high half, 0 against 1. Both pushes are undone at the end.
  ImGui::PushID(static_cast<int>(section.ship_id));
  ImGui::PushID(static_cast<int>(section.ship_id >> 32));
  // The toggle and the header text; the buttons after it stay clickable over the node's row.
  const bool open = ImGui::TreeNodeEx("toggle", ImGuiTreeNodeFlags_AllowItemOverlap, "%s", section.header.c_str());
  ImGui::SameLine();
  // Built once and kept. ImGui hides what follows "##" but uses it for the widget's ID, so the two
  // buttons stay distinct whatever their glyphs are.
  static const std::string kCopyLabel = glyph(kCopyMenuGlyph) + "##copy";
  static const std::string kRemoveLabel = glyph(kRemoveGlyph) + "##remove";
  // The popup's ID includes the ship id pushed above, so each ship has a menu of its own under the
  // same name. OpenPopup and BeginPopup have to run at the same ID level to meet.
  if (ImGui::SmallButton(kCopyLabel.c_str())) ImGui::OpenPopup("copy_menu");
  if (ImGui::BeginPopup("copy_menu")) {
    copy_stats_table_menu(section.header, rows());
    ImGui::EndPopup();
  }
  ImGui::SameLine();
  const bool remove = ImGui::SmallButton(kRemoveLabel.c_str());
  // IsItemHovered asks about the last item drawn, so this check must directly follow the remove
  // button.
  if (ImGui::IsItemHovered()) {
    const std::string hint = translated("ui.stats.remove_games_hint", {{"ship", section.name}});
    // Passing the text through "%s" keeps a percent sign in a name from being read as a format.
    ImGui::SetTooltip("%s", hint.c_str());
  }
  // The section was built before the click, so a ship removed here is still drawn in this frame
  // and goes in the next.
  if (remove) remove_ship(inputs, section.ship_id);
  // TreeNodeEx pushes a level only when it returns true, so TreePop belongs inside this branch.
  if (open) {
    ship_table(rows());
    ImGui::TreePop();
  }
  ImGui::PopID();
  ImGui::PopID();
}

}  // namespace

std::string stat_label(ShipStat stat) {
  switch (stat) {
    case ShipStat::PersonalRating: return std::string(quillhaven_i18n::text("stat.personal_rating"));
    case ShipStat::Damage: return std::string(quillhaven_i18n::text("stat.damage"));
    case ShipStat::SpottingDamage: return std::string(quillhaven_i18n::text("stat.spotting_damage"));
    case ShipStat::Frags: return std::string(quillhaven_i18n::text("stat.frags"));
    case ShipStat::RawXp: return std::string(quillhaven_i18n::text("stat.raw_xp"));
    case ShipStat::BaseXp: return std::string(quillhaven_i18n::text("stat.base_xp"));
  }
  // Reached for a value outside the cases above, for instance a new stat without a text, which
  // then shows an empty label.
  return {};
}

// ship_table sets label i above cells[i], so the order of these keys has to match the order of a
// row's cells. A column past the last one gives an empty label.
std::string stats_table_column_label(std::size_t column) {
  static constexpr std::array<std::string_view, 4> kKeys = {"ui.stats.table.min", "ui.stats.table.max",
                                                            "ui.stats.table.total", "ui.stats.table.average"};
  return column < kKeys.size() ? std::string(quillhaven_i18n::text(kKeys[column])) : std::string();
}

std::string stats_table_markdown(std::string_view title, std::span<const ShipStatRow> rows) {
  // Ends inside the header row: the empty first cell is closed and the second opened, so the loop
  // needs to write separators only between labels.
  std::string out = fmt::format("**{}**\n\n| | ", title);
  for (std::size_t column = 0; column < 4; ++column) {
    if (column > 0) out += " | ";
    out += stats_table_column_label(column);
  }
  // One group of dashes for each of the five columns. Markdown tables need this line to match the
  // header's column count.
  out += " |\n|---|---|---|---|---|\n";
  for (const ShipStatRow& row : rows) {
    // The average is bold here, as it is in the drawn table.
    out += fmt::format("| {} | {} | {} | {} | **{}** |\n", stat_label(row.stat), row.cells[ShipStatRow::Min].text,
                       row.cells[ShipStatRow::Max].text, row.cells[ShipStatRow::Total].text,
                       row.cells[ShipStatRow::Average].text);
  }
  return out;
}

// Gives a header line and one line per stat. Unlike the Markdown form it carries no title, so the
// first line holds the column names.
std::string stats_table_csv(std::span<const ShipStatRow> rows) {
  std::string out;
  for (std::size_t column = 0; column < 4; ++column) {
    // Writing the comma before each label leaves the first header field empty, above the stat
    // names, and gives header and rows five fields alike.
    out += ',';
    append_csv_field(out, stats_table_column_label(column));
  }
  out += '\n';
  for (const ShipStatRow& row : rows) {
    append_csv_field(out, stat_label(row.stat));
    // Numbers as a spreadsheet reads them: without the grouping the table shows.
    for (const auto& cell : row.cells) {
      out += ',';
      append_csv_field(out, cell.plain);
    }
    out += '\n';
  }
  return out;
}

// A ship the lookup can't name is shown by its id in brackets: 42 becomes "[42]".
std::string ship_name(std::uint64_t ship_id, const GameDataLookup* game_data) {
  if (auto name = quillhaven_viewmodel::query_bar::ship_display_for_param(ship_id, game_data)) return *name;
  return fmt::format("[{}]", ship_id);
}

namespace {

// Whether the ratings are missing because the expected values could not be downloaded.
bool ratings_failed(const state::tab_state::PersonalRatingData* data) {
  if (data == nullptr) return false;
  std::shared_lock lock(data->lock);
  // Both conditions are needed. Without values but also without an error, a download may still be
  // running, and values already held count even when an error is stored beside them.
  return data->data == nullptr && data->fetch_error.has_value();
}

// The line's items from the session window's summary, made in one scan under the records' lock.
std::vector<SummaryItem> summary_items_of(const SummaryInputs& inputs, const model::SessionSummary& session) {
  std::vector<SummaryItem> items;
  // The record always comes first, with the win rate to one decimal, such as "(57.1%)".
  items.push_back(
      {SummaryItem::Kind::Strong,
       fmt::format("{} ({:.1f}%)", record_text(inputs.wins, inputs.losses, inputs.draws), inputs.win_rate)});
  const model::SessionRating& rating = session.rating;
  // A band beyond the names means there is no rating to show. The reason is then given only if the
  // download failed; otherwise the line simply has no rating part.
  if (rating.band < kBandNames.size()) {
    items.push_back({SummaryItem::Kind::Plain, std::string(quillhaven_i18n::text("ui.stats.pr"))});
    // This must come right after its label: session_summary_line measures and places the two as a
    // pair by looking at the next item's kind.
    items.push_back(
        {SummaryItem::Kind::Rating, fmt::format("{:.0f} ({})", rating.rating, kBandNames[rating.band]), rating.band});
  } else if (ratings_failed(inputs.expected)) {
    items.push_back({SummaryItem::Kind::Plain, std::string(quillhaven_i18n::text("ui.stats.pr_unavailable"))});
  }
  items.push_back(
      {SummaryItem::Kind::Plain, counted("ui.stats.frags_count", session.frags, {{"count", std::to_string(session.frags)}})});
  // The pair holds the ship's id first and its count second. Without a best game the item is left
  // out.
  if (const auto& best = session.best_frags) {
    items.push_back({SummaryItem::Kind::Plain,
                     counted("ui.stats.best_frags", best->second,
                             {{"ship", ship_name(best->first, inputs.game_data)}, {"count", std::to_string(best->second)}})});
  }
  if (const auto& most = session.max_damage) {
    // Damage gets the locale's digit grouping, while the frag counts above are written as bare
    // digits.
    const std::string damage = quillhaven_viewmodel::format_grouped_integer(most->second, inputs.locale);
    items.push_back(
        {SummaryItem::Kind::Plain,
         translated("ui.stats.max_damage", {{"ship", ship_name(most->first, inputs.game_data)}, {"damage", damage}})});
  }
  return items;
}

// Each item announces its full width to the row before anything of it is drawn, so that the row
// can decide on a line break first.
void session_summary_line(const std::vector<SummaryItem>& items) {
  app::repeated_widgets::WrapRow row("session_summary");
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const SummaryItem& item = items[i];
    // The rating follows its "PR:" label directly, on its line; every other item gets a separator first.
    if (i > 0 && item.kind == SummaryItem::Kind::Rating) {
      // No width is announced here, because the label before the rating already asked for room for
      // both.
      ImGui::SameLine();
    } else {
      float width = text_width(item.text);
      // With "PR:" followed by its rating, the label asks for its own width, one spacing and the
      // rating's width, so that a line break can't fall between them.
      if (i + 1 < items.size() && items[i + 1].kind == SummaryItem::Kind::Rating) {
        width += spacing + text_width(items[i + 1].text);
      }
      // The separator and the gap after it are drawn as part of this item, so they count towards
      // its width.
      if (i > 0) width += text_width("|") + spacing;
      row.item(width);
      if (i > 0) {
        ImGui::TextDisabled("|");
        ImGui::SameLine();
      }
    }
    switch (item.kind) {
      case SummaryItem::Kind::Strong: strong_label(item.text); break;
      case SummaryItem::Kind::Plain: wrapped_label(item.text); break;
      case SummaryItem::Kind::Rating: inspector::report_texts::pr_colored_label(item.band, item.text, true); break;
    }
  }
}

}  // namespace

// Builds the line for callers that hold no summary of their own and takes the records' lock
// itself. overview_body goes straight to summary_items_of with the figures it already has.
std::vector<SummaryItem> summary_items(const SummaryInputs& inputs) {
  // Without records there is still a line: the record made from the numbers in `inputs`.
  if (inputs.records == nullptr) {
    return {{SummaryItem::Kind::Strong,
             fmt::format("{} ({:.1f}%)", record_text(inputs.wins, inputs.losses, inputs.draws), inputs.win_rate)}};
  }
  const auto expected = expected_of(inputs.expected);
  model::SessionSummary session;
  {
    // The lock covers the scan alone. Looking up names and formatting come after it, so that
    // writers wait less.
    auto lock = inputs.records->read();
    session = model::session_summary(inputs.records->value().session_stats, expected.get());
  }
  return summary_items_of(inputs, session);
}

namespace {

// A section without its rows, and what its rows are made from; the rows are formatted only when shown.
struct SectionSource {
  // `section.rows` stays empty until the table is asked for, and draw_ship_sections takes empty to
  // mean not yet formatted.
  ShipSection section;
  vm::GamesSummary summary;
  // Empty when the ship has no usable rating, in which case the header leaves out the PR part.
  std::optional<vm::ShipRatingSummary> rating;
};

// Takes over the totals, drops ships without games, sorts the rest and then makes names and
// headers, so no text is formatted for a dropped ship.
std::vector<SectionSource> section_sources(std::vector<model::ShipTotals> ships, const GameDataLookup* game_data) {
  std::vector<SectionSource> built;
  built.reserve(ships.size());
  for (model::ShipTotals& ship : ships) {
    SectionSource b{{}, std::move(ship.summary), std::move(ship.rating)};
    b.section.ship_id = b.summary.ship_id.value_or(0);
    // A band above 7 lies outside the rating scale, so the ship is treated as having no rating at
    // all.
    if (b.rating && b.rating->average.band > 7) b.rating.reset();
    // The win rate below divides by `games`. Dropping ships with 0 games here is what keeps that
    // division valid.
    if (b.summary.games > 0) built.push_back(std::move(b));
  }
  // Ships played most recently come first. Equal keys fall back to the lower id, because std::sort
  // doesn't keep the order of equal elements and sections could otherwise swap places between
  // frames.
  std::sort(built.begin(), built.end(), [](const SectionSource& a, const SectionSource& b) {
    const auto& ka = a.summary.latest_sort_key;
    const auto& kb = b.summary.latest_sort_key;
    if (ka != kb) return ka > kb;
    return a.section.ship_id < b.section.ship_id;
  });
  for (SectionSource& b : built) {
    ShipSection& section = b.section;
    section.name = ship_name(section.ship_id, game_data);
    // 2 wins in 3 games give 66.67, shown as "(67%)". Both counts are converted first, since
    // integer division would give 0.
    const double win_rate = static_cast<double>(b.summary.wins) / static_cast<double>(b.summary.games) * 100.0;
    const std::string record = record_text(b.summary.wins, b.summary.losses, b.summary.draws);
    section.header =
        b.rating ? fmt::format("{} {} ({:.0f}%) - PR: {:.0f}", section.name, record, win_rate, b.rating->average.value)
                 : fmt::format("{} {} ({:.0f}%)", section.name, record, win_rate);
  }
  return built;
}

}  // namespace

// Formats the rows of all sections at once, whether or not they are shown. It takes no lock, so
// the caller has to keep `stats` unchanged during the call.
std::vector<ShipSection> ship_sections(const SessionStats& stats, const ExpectedValuesData* expected,
                                       const GameDataLookup* game_data, std::optional<std::string_view> locale) {
  std::vector<ShipSection> sections;
  for (SectionSource& source : section_sources(model::ship_totals(stats, expected), game_data)) {
    source.section.rows = vm::ship_stat_rows(source.summary, source.rating, locale);
    sections.push_back(std::move(source.section));
  }
  return sections;
}

namespace {

void draw_ship_sections(const SectionsInputs& inputs, std::vector<SectionSource>& sections) {
  // Gives the sections an ID level of their own, apart from other widgets in the window that push
  // the same ship ids.
  ImGui::PushID("ship_stats_collapse");
  for (SectionSource& source : sections) {
    // The lambda refers to this loop's `source`, so it may be used only during the ship_section
    // call. If the menu and the table both ask in one frame, the second gets the rows made for the
    // first.
    ship_section(inputs, source.section, [&]() -> const std::vector<ShipStatRow>& {
      if (source.section.rows.empty())
        source.section.rows = vm::ship_stat_rows(source.summary, source.rating, inputs.locale);
      return source.section.rows;
    });
  }
  ImGui::PopID();
}

}  // namespace

// Draws just the sections and scans the records itself, for use without overview_body.
void ship_stats_sections(const SectionsInputs& inputs) {
  if (inputs.records == nullptr) return;
  const auto expected = expected_of(inputs.expected);
  std::vector<model::ShipTotals> ships;
  {
    auto lock = inputs.records->read();
    ships = model::ship_totals(inputs.records->value().session_stats, expected.get());
  }
  auto sections = section_sources(std::move(ships), inputs.game_data);
  draw_ship_sections(inputs, sections);
}

// Has to be called inside an open popup, since each button closes the current popup after copying.
void copy_stats_table_menu(std::string_view title, std::span<const ShipStatRow> rows) {
  if (app::ui_text::text_button(quillhaven_i18n::text("ui.stats.copy_markdown"))) {
    (void)app::clipboard::set_gui_clipboard(stats_table_markdown(title, rows));
    ImGui::CloseCurrentPopup();
  }
  // Keeps the IDs of the two buttons apart even if a translation gives them the same text.
  ImGui::PushID("csv");
  if (app::ui_text::text_button(quillhaven_i18n::text("ui.stats.copy_csv"))) {
    (void)app::clipboard::set_gui_clipboard(stats_table_csv(rows));
    ImGui::CloseCurrentPopup();
  }
  ImGui::PopID();
}

// An icon key must be a single plain name: a separator, a null character or ".." anywhere refuses
// it, so "a..b" is refused too. achievement_icons asks this before each cache call.
bool safe_icon_key(std::string_view icon_key) {
  // The length 3 is spelled out because the set contains a null character, at which a view made
  // from the literal alone would end.
  return !icon_key.empty() && icon_key.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos &&
         icon_key.find("..") == std::string_view::npos && icon_key != ".";
}

// The window refers to games inside `stats`, so those must stay in place during the call. The
// totals returned are a list of their own.
std::vector<SerializableAchievement> session_achievements(const SessionStats& stats, const GameDataLookup* game_data) {
  const model::GameRefs window = model::session_window(stats);
  return db::stored_forms::achievement_totals(
      std::span<const PerGameStat* const>(window.data(), window.size()),
      [game_data](const SerializableAchievement& a) { return model::achievement_display_name(a, game_data); });
}

std::vector<std::optional<data::game_data::SharedIconFile>> achievement_icons(
    task::report_rows::LockedIconCache& cache, std::span<const SerializableAchievement> achievements) {
  using task::report_rows::IconKind;
  // Runs parallel to `achievements`. An entry whose key is refused stays empty, so positions still
  // match.
  std::vector<std::optional<data::game_data::SharedIconFile>> icons(achievements.size());
  bool missing = false;
  {
    // The first pass only looks icons up, under a shared lock. Once all are cached, a frame needs
    // nothing more and readers don't block each other.
    std::shared_lock lock(cache.lock);
    for (std::size_t i = 0; i < achievements.size(); ++i) {
      if (!safe_icon_key(achievements[i].icon_key)) continue;
      icons[i] = cache.cache.find(IconKind::Achievement, achievements[i].icon_key);
      missing = missing || !icons[i];
    }
  }
  if (!missing) return icons;
  std::unique_lock lock(cache.lock);
  for (std::size_t i = 0; i < achievements.size(); ++i) {
    // Only the gaps are loaded. Another thread may have filled one between the two locks, which is
    // why this pass asks for get-or-load and doesn't assume the icon is absent.
    if (icons[i] || !safe_icon_key(achievements[i].icon_key)) continue;
    icons[i] = cache.cache.get_or_load(IconKind::Achievement, achievements[i].icon_key);
  }
  return icons;
}

void achievement_cell(const SerializableAchievement& achievement, std::string_view name,
                      const std::optional<data::game_data::SharedIconFile>& icon, const IconTextures& textures) {
  // The group turns picture, count and name into one item, so the caller's hover check covers the
  // whole cell.
  ImGui::BeginGroup();
  const float left = ImGui::GetCursorPosX();
  // The entry, the pointer in it and the texture function may each be missing. The cell then shows
  // count and name without a picture.
  if (icon && *icon && textures) {
    if (const auto texture = textures(**icon))
      ImGui::Image(*texture, ImVec2(kAchievementIconSize, kAchievementIconSize));
  }
  strong_label(fmt::format("x{}", achievement.count));
  // The wrap position is measured from the window's left edge, not the cell's, so the cell's own
  // start is added.
  ImGui::PushTextWrapPos(left + kAchievementCellWidth);
  ImGui::SetWindowFontScale(kSmallTextScale);
  weak_label(name);
  // The font scale belongs to the window and would carry over to whatever is drawn next, so it is
  // set back as soon as the name is done.
  ImGui::SetWindowFontScale(1.0F);
  ImGui::PopTextWrapPos();
  // An item without height that stretches a cell with a short name to the width announced to the
  // row.
  ImGui::Dummy(ImVec2(kAchievementCellWidth, 0.0F));
  ImGui::EndGroup();
}

void achievements_strip(std::span<const SerializableAchievement> achievements,
                        std::span<const std::optional<data::game_data::SharedIconFile>> icons,
                        const GameDataLookup* game_data, const IconTextures& textures) {
  // The shorter list sets the count, so lists of different length can't lead to a read past the
  // end.
  const std::size_t n = std::min(achievements.size(), icons.size());
  app::repeated_widgets::WrapRow row("achievements");
  for (std::size_t i = 0; i < n; ++i) {
    const std::string name = model::achievement_display_name(achievements[i], game_data);
    const std::string description = model::achievement_description(achievements[i], game_data);
    row.item(kAchievementCellWidth);
    ImGui::PushID(static_cast<int>(i));
    achievement_cell(achievements[i], name, icons[i], textures);
    if (ImGui::IsItemHovered()) {
      const std::string hover = fmt::format("{}: {}", name, description);
      ImGui::SetTooltip("%s", hover.c_str());
    }
    ImGui::PopID();
  }
}

// Returns the cache for `build`, starting a new one when the build changes. The reference stays
// good until a call with another build replaces the cache.
task::report_rows::LockedIconCache& AchievementIconCache::for_build(const data::game_data::SharedBuildData& build) {
  // An equal address isn't enough, since a new build may sit where a freed one was; the expired
  // weak pointer reveals that. A null build skips this test, because its weak pointer is always
  // expired and the empty cache would be remade every frame.
  if (!cache_ || build.get() != raw_build_ || (build && build_.expired())) {
    task::report_rows::IconCache icons;
    if (build) {
      std::shared_lock lock(build->lock);
      icons = task::report_rows::IconCache(build->data);
    }
    cache_ = std::make_unique<task::report_rows::LockedIconCache>(std::move(icons));
    build_ = build;
    raw_build_ = build.get();
  }
  return *cache_;
}

namespace {

// The achievement totals of the session window, kept while the games, their filters and the game data stay
// as they were: thousands of games hold hundreds of thousands of entries, too many to merge every frame.
// A change is seen by the records' write count and by each game's list of achievements (where it is, how
// long), so a game replaced or removed between two writes is noticed too.
class AchievementTotalsCache {
 public:
  std::shared_ptr<const std::vector<SerializableAchievement>> get(
      const std::shared_ptr<state::records::PersistedRecordsHandle>& records,
      const std::shared_ptr<const dovuzeruro::game_params::GameMetadataProvider>& provider, const SessionStats& stats) {
    Key key{records->write_accesses(), stats.games.data(),     stats.games.size(),
            fingerprint(stats),        stats.game_count_limit, stats.division_filter,
            stats.game_mode_filter,    records.get(),          provider.get()};
    // Guards the one stored entry. Results are shared pointers, so a caller keeps its totals even
    // when another call replaces them.
    std::lock_guard lock(mutex_);
    // The weak pointers tell a new object at a freed address from the one the totals were made for.
    if (totals_ && key == key_ && !records_.expired() && (provider == nullptr || !provider_.expired())) return totals_;
    totals_ = std::make_shared<const std::vector<SerializableAchievement>>(session_achievements(stats, provider.get()));
    key_ = std::move(key);
    records_ = records;
    provider_ = provider;
    return totals_;
  }

 private:
  // Everything the totals depend on, compared member by member. The addresses serve for comparison
  // and are not followed.
  struct Key {
    std::uint64_t writes = 0;
    const PerGameStat* games = nullptr;
    std::size_t game_count = 0;
    std::uint64_t lists = 0;
    std::optional<std::uint64_t> limit;
    state::tabs::stats::DivisionFilter division = state::tabs::stats::DivisionFilter::All;
    std::unordered_set<std::string> modes;
    const void* records = nullptr;
    const void* provider = nullptr;
    bool operator==(const Key&) const = default;
  };
  static std::uint64_t fingerprint(const SessionStats& stats) {
    // Costs one pass over the games, not over their achievements. As each step combines the
    // running value before multiplying, the order of the games matters as well as their content.
    std::uint64_t h = 0xCBF29CE484222325ULL;
    const auto mix = [&h](std::uint64_t v) { h = (h ^ v) * 0x100000001B3ULL; };
    for (const PerGameStat& game : stats.games) {
      mix(reinterpret_cast<std::uintptr_t>(game.achievements.data()));
      mix(game.achievements.size());
      mix(game.is_div ? 1 : 0);
      mix(game.match_group.size());
    }
    return h;
  }
  std::mutex mutex_;
  // Has meaning only while totals_ is set, which is why get tests totals_ first.
  Key key_;
  std::weak_ptr<state::records::PersistedRecordsHandle> records_;
  std::weak_ptr<const dovuzeruro::game_params::GameMetadataProvider> provider_;
  std::shared_ptr<const std::vector<SerializableAchievement>> totals_;
};

// Under the records' read lock.
std::shared_ptr<const std::vector<SerializableAchievement>> kept_achievement_totals(
    const std::shared_ptr<state::records::PersistedRecordsHandle>& records,
    const std::shared_ptr<const dovuzeruro::game_params::GameMetadataProvider>& provider, const SessionStats& stats) {
  // One entry serves the whole program, so callers that alternate between two sets of records
  // would rebuild the totals each time.
  static AchievementTotalsCache cache;
  return cache.get(records, provider, stats);
}

}  // namespace

void overview_body(state::tab_state::TabState& state, const OverviewPorts& ports) {
  // 1. The current build's game data, held for the frame.
  data::game_data::SharedBuildData build;
  if (state.krev_data) {
    if (auto cached = state.krev_data->cached_build(state.current_build)) build = *cached;
  }
  // Held until the end of the function, because game_data is a bare pointer into it.
  std::shared_ptr<const dovuzeruro::game_params::GameMetadataProvider> provider;
  if (build) {
    std::shared_lock lock(build->lock);
    provider = build->data.game_metadata;
  }
  const GameDataLookup* game_data = provider.get();

  // 2. The session window's record and the locale.
  SummaryInputs summary;
  summary.records = state.records.get();
  summary.expected = state.personal_rating_data.get();
  summary.game_data = game_data;
  {
    // The settings lock ends before the records' lock is taken, so the two are never held together
    // here.
    auto lock = state.settings->read();
    summary.locale = state.settings->value().settings.locale;
  }
  // The summary and the achievements of the same games, read under one lock.
  const auto expected = expected_of(summary.expected);
  model::OverviewFigures figures;
  std::shared_ptr<const std::vector<SerializableAchievement>> totals;
  {
    auto lock = state.records->read();
    const auto& stats = state.records->value().session_stats;
    figures = model::overview_figures(stats, expected.get());
    totals = kept_achievement_totals(state.records, provider, stats);
  }
  const model::SessionSummary& session = figures.session;
  summary.wins = session.wins;
  summary.losses = session.losses;
  summary.draws = session.draws;
  // A session without games has no win rate and shows 0.0%.
  summary.win_rate = session.win_rate().value_or(0.0);

  // 3. The summary line.
  session_summary_line(summary_items_of(summary, session));

  // 4-5. The achievements, with their icons.
  const std::vector<SerializableAchievement>& achievements = *totals;
  if (!achievements.empty()) {
    // Used when the caller brings no icon cache. Being static, it keeps loaded icons from one
    // frame to the next.
    static const auto shared_icons = std::make_shared<AchievementIconCache>();
    AchievementIconCache& icon_cache = ports.icons ? *ports.icons : *shared_icons;
    const auto icons = achievement_icons(icon_cache.for_build(build), achievements);
    achievements_strip(achievements, icons, game_data, ports.textures);
  }

  // 6-7. The per-ship sections below a separator, in their own scroll area.
  ImGui::Separator();
  if (ImGui::BeginChild("ship_stats_scroll")) {
    SectionsInputs inputs;
    inputs.records = state.records.get();
    inputs.expected = state.personal_rating_data.get();
    inputs.game_data = game_data;
    inputs.pending_confirmation = &state.pending_confirmation;
    inputs.locale = summary.locale;
    // Moves the ships out of `figures`. The session part, still referred to by `session`, is left
    // alone.
    auto sections = section_sources(std::move(figures.ships), game_data);
    draw_ship_sections(inputs, sections);
  }
  // Unlike popups and tables, a child window needs its End call even when Begin returned false.
  ImGui::EndChild();
}

}  // namespace quillhaven::ui::stats::overview
