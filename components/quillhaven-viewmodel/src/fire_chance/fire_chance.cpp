/*
 * Renders a fire chance analysis as translated text. The row builders turn counts into labelled
 * rows with a nesting level, tally_lines aligns such rows, and the line functions build the
 * summary, formula, tally and per-ship blocks. fire_breakdown_text joins the last three with blank
 * lines between them, and fire_chance_copy_text puts a heading and the summary on top. The
 * analysis is only read, but some helpers return pointers into it, so it must outlive their
 * results.
 */
#include "quillhaven_viewmodel/fire_chance/fire_chance.hpp"

#include "krev_core/utf8.hpp"
#include "quillhaven_viewmodel/formatting/translate.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include <fmt/format.h>

namespace quillhaven_viewmodel::fire_chance {
namespace {

constexpr std::string_view kPrefix = "ui.replay.sections.";
// Labels are laid out in at most this many characters.
constexpr std::size_t kMaxLabelWidth = 65535;

// Takes the part of the key after the common prefix, so callers pass only the suffix.
std::string tr(std::string_view suffix) {
  std::string key(kPrefix);
  key += suffix;
  // The qualified name is needed: a plain tr here would find this function and call itself.
  return std::string(quillhaven_viewmodel::tr(key));
}

std::string tr_with(std::string_view suffix, std::string_view name, std::string_view value) {
  std::string key(kPrefix);
  key += suffix;
  return quillhaven_viewmodel::tr_with(key, {{name, value}});
}

// The `_one` twin for exactly 1, else the plain text with the count in plain decimal.
std::string counted(std::string_view suffix, std::string_view placeholder, std::uint32_t count) {
  if (count == 1) return tr(std::string(suffix) + "_one");
  return tr_with(suffix, placeholder, std::to_string(count));
}

// A row label that carries no number: the `_one` twin only picks the singular wording.
std::string counted_label(std::string_view suffix, std::uint32_t count) {
  return count == 1 ? tr(std::string(suffix) + "_one") : tr(suffix);
}

std::string one_decimal(float value) { return fmt::format("{:.1f}", value); }

std::size_t char_count(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < text.size(); pos += krev_core::decode_utf8(text, pos).length) ++count;
  return count;
}

// Pads by characters, not bytes, so labels with accents still align. Text already at or over the
// width is returned unchanged.
std::string padded(std::string_view text, std::size_t width) {
  std::string out(text);
  const std::size_t have = char_count(text);
  if (have < width) out.append(width - have, ' ');
  return out;
}

std::size_t digit_count(std::uint32_t value) { return std::to_string(value).size(); }

// Drops zero counts and puts the largest first.
template <class Reason>
std::vector<std::pair<Reason, std::uint32_t>> by_count(const std::map<Reason, std::uint32_t>& counts) {
  std::vector<std::pair<Reason, std::uint32_t>> rows;
  for (const auto& [reason, count] : counts)
    if (count != 0) rows.emplace_back(reason, count);
  // The map iterates in variant order, so a stable sort by count keeps that order for ties.
  std::ranges::stable_sort(rows, std::greater{}, &std::pair<Reason, std::uint32_t>::second);
  return rows;
}

// Adds no newline at the end, and an empty entry becomes a blank line.
std::string join_lines(const std::vector<std::string>& lines) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i != 0) out += '\n';
    out += lines[i];
  }
  return out;
}

void append(std::vector<std::string>& to, std::vector<std::string> lines) {
  for (auto& line : lines) to.push_back(std::move(line));
}

}  // namespace

// The result borrows the exclusions map by address, so it must not outlive the analysis. Both
// overloads exist so that fire_hit_rows can serve the whole match and a single ship.
HitCounts hit_counts(const FireChanceAnalysis& analysis) {
  return {analysis.he_hits, analysis.eligible_hits, analysis.not_applicable, &analysis.exclusions};
}

HitCounts hit_counts(const TargetFireTally& target) {
  return {target.he_hits, target.eligible, target.not_applicable, &target.exclusions};
}

// The enum value is the index into the table, so the suffixes must follow the declaration order.
// The static_assert catches a changed count but not a changed order. fire_hit_rows filters out
// unknown codes before it calls this.
std::string exclusion_text(HitExclusion reason) {
  static constexpr std::array<std::string_view, 12> kSuffixes = {
      "already_burning",   "victim_build_unknown",  "damage_control_active",  "damage_control_unknown",
      "observation_gap",   "consumable_unreliable", "victim_fate_unknown",    "hit_type_does_not_roll",
      "no_geometry",       "impact_unplaceable",    "victim_pose_unknown",    "ambiguous_hit"};
  static_assert(kSuffixes.size() == static_cast<std::size_t>(HitExclusion::AmbiguousHit) + 1);
  return tr(std::string("fire_chance_exclusion_") += kSuffixes[static_cast<std::size_t>(reason)]);
}

// As with the exclusions, the table is indexed by enum value and has to be kept in the same order.
std::string unattributed_text(UnattributedReason reason) {
  static constexpr std::array<std::string_view, 7> kSuffixes = {
      "no_burn_state", "already_credited", "secondary_contest", "hit_contest",
      "all_excluded",  "none_could_burn",  "no_hit"};
  static_assert(kSuffixes.size() == static_cast<std::size_t>(UnattributedReason::NoHitInWindow) + 1);
  return tr(std::string("fire_chance_unattributed_") += kSuffixes[static_cast<std::size_t>(reason)]);
}

std::string fires_count_text(std::uint32_t fires) { return counted("fire_chance_fires", "fires", fires); }

std::string eligible_hits_text(std::uint32_t hits) { return counted("fire_chance_eligible_hits", "hits", hits); }

std::string fire_count_summary(std::uint32_t fires, std::uint32_t hits) {
  return fires_count_text(fires) + " / " + eligible_hits_text(hits);
}

std::string fire_target_ships_text(const FireChanceAnalysis& analysis) {
  // Only ships that took at least one eligible hit are counted: five targets, two of them with
  // none, give 3.
  const auto ships = std::ranges::count_if(analysis.targets, [](const auto& t) { return t.eligible != 0; });
  return counted("fire_chance_ships", "ships", static_cast<std::uint32_t>(ships));
}

std::string fire_summary_line(const FireChanceAnalysis& analysis) {
  if (analysis.eligible_hits == 0) return tr("fire_chance_no_eligible_hits");
  return fire_count_summary(analysis.fires, analysis.eligible_hits) + "   " + fire_target_ships_text(analysis);
}

std::optional<std::string> expected_fires_text(const FireChanceAnalysis& analysis) {
  if (!analysis.expected_fires) return std::nullopt;
  return tr_with("fire_chance_expected_fires", "fires", one_decimal(*analysis.expected_fires));
}

std::vector<std::string> fire_summary_lines(const FireChanceAnalysis& analysis) {
  std::vector<std::string> lines{fire_summary_line(analysis)};
  // With no eligible hits the first line already says so, and an expected number would add
  // nothing.
  if (analysis.eligible_hits != 0) {
    if (auto expected = expected_fires_text(analysis)) lines.push_back("  " + *expected);
  }
  return lines;
}

// Reports HE hits that belong to no listed target, as the total minus the sum over targets: 100
// hits with 93 on targets leaves 7.
std::optional<std::string> fire_no_target_text(const FireChanceAnalysis& analysis) {
  // Summed in 64 bits so that adding many 32-bit counts cannot wrap.
  std::uint64_t on_targets = 0;
  for (const auto& target : analysis.targets) on_targets += target.he_hits;
  // Also guards the unsigned subtraction below when the targets add up to more than the total.
  if (on_targets >= analysis.he_hits) return std::nullopt;
  const auto missing = static_cast<std::uint32_t>(analysis.he_hits - on_targets);
  return std::to_string(missing) + " " + counted_label("fire_chance_no_target_ship", missing);
}

// Returns pointers into the analysis rather than copies; they become invalid if its targets are
// changed. Ships with equal counts keep their original order.
std::vector<const TargetFireTally*> fire_targets_by_eligible_hits(const FireChanceAnalysis& analysis) {
  std::vector<const TargetFireTally*> order;
  order.reserve(analysis.targets.size());
  for (const auto& target : analysis.targets) order.push_back(&target);
  std::ranges::stable_sort(order, std::greater{}, [](const TargetFireTally* t) { return t->eligible; });
  return order;
}

std::string fire_target_line(const TargetFireTally& target, const ShipNameResolver& ship_name) {
  std::string line = ship_name(target) + "   ";
  // Returns early because both percentages below divide by the eligible count.
  if (target.eligible == 0) return line + tr("fire_chance_no_eligible_hits");
  const auto eligible = static_cast<float>(target.eligible);
  // Three fires from 40 eligible hits give 7.5%. The expected figure is scaled by the same count,
  // so the two can be compared directly.
  const float percent = static_cast<float>(target.fires) / eligible * 100.0F;
  line += one_decimal(percent) + "%  " + fire_count_summary(target.fires, target.eligible);
  if (target.expected_fires) {
    const float expected = *target.expected_fires / eligible * 100.0F;
    line += "   " + tr("fire_chance_expected") + " " + one_decimal(expected) + "%";
  }
  return line;
}

// Appends the total at level 0 and its parts at level 1, after the rows the caller supplies. The
// eligible row appears even at zero, whereas exclusions and hits that do not apply are shown only
// when present.
std::vector<TallyRow> fire_hit_rows(const HitCounts& counts, std::vector<TallyRow> leading_rows) {
  std::vector<TallyRow> rows = std::move(leading_rows);
  rows.push_back({counted_label("fire_chance_he_hits", counts.he_hits), 0, counts.he_hits});
  rows.push_back({tr("fire_chance_eligible"), 1, counts.eligible_hits});
  if (counts.exclusions != nullptr) {
    for (const auto& [code, count] : by_count(*counts.exclusions)) {
      // Codes beyond the known range are dropped before the cast, since exclusion_text would index
      // past its table.
      if (code < krev_replay_insights::fire_chance::kFireExclusionCount)
        rows.push_back({exclusion_text(static_cast<HitExclusion>(code)), 1, count});
    }
  }
  if (counts.not_applicable != 0) rows.push_back({tr("fire_chance_not_applicable"), 1, counts.not_applicable});
  return rows;
}

std::vector<TallyRow> fire_tally_rows(const FireChanceAnalysis& analysis) {
  std::vector<TallyRow> leading{
      {counted_label("fire_chance_shells_fired", analysis.shells_fired), 0, analysis.shells_fired}};
  return fire_hit_rows(hit_counts(analysis), std::move(leading));
}

// An empty result tells fire_tally_lines to omit the ribbon block and its blank line. Otherwise
// credited and uncredited fires sit below the ribbon total, with the reasons one level deeper.
std::vector<TallyRow> fire_ribbon_rows(const FireChanceAnalysis& analysis) {
  std::vector<TallyRow> rows;
  if (analysis.set_fire_ribbons == 0) return rows;
  rows.push_back({counted_label("fire_chance_ribbons", analysis.set_fire_ribbons), 0, analysis.set_fire_ribbons});
  rows.push_back({tr("fire_chance_ribbons_credited"), 1, analysis.fires});
  if (analysis.unattributed_fires != 0) {
    rows.push_back({tr("fire_chance_ribbons_uncredited"), 1, analysis.unattributed_fires});
    for (const auto& [reason, count] : by_count(analysis.unattributed_reasons))
      rows.push_back({unattributed_text(reason), 2, count});
  }
  return rows;
}

// Right-aligns counts separately for each level. With level 1 counts of 7 and 120 the width is 3,
// so 7 gets two more spaces in front of it and the labels line up.
std::vector<std::string> tally_lines(const std::vector<TallyRow>& rows, std::string_view prefix) {
  std::map<std::uint32_t, std::size_t> widths;
  for (const auto& row : rows) {
    auto& width = widths[row.level];
    width = std::max({width, std::size_t{1}, digit_count(row.count)});
  }
  std::vector<std::string> lines;
  lines.reserve(rows.size());
  for (const auto& row : rows) {
    std::string line(prefix);
    line.append(std::size_t{2} * row.level, ' ');
    const std::string count = std::to_string(row.count);
    // The first pass made each width at least as large as any count on its level, so this
    // subtraction cannot wrap.
    line.append(widths[row.level] - count.size(), ' ');
    line += count;
    line += ' ';
    line += row.label;
    lines.push_back(std::move(line));
  }
  return lines;
}

std::vector<std::string> fire_tally_lines(const FireChanceAnalysis& analysis) {
  std::vector<std::string> lines = tally_lines(fire_tally_rows(analysis), "");
  const auto ribbons = fire_ribbon_rows(analysis);
  if (!ribbons.empty()) {
    // An empty entry separates the two blocks with a blank line.
    lines.emplace_back();
    append(lines, tally_lines(ribbons, ""));
  }
  return lines;
}

std::vector<std::string> fire_per_ship_lines(const FireChanceAnalysis& analysis, const ShipNameResolver& ship_name) {
  std::vector<std::string> lines;
  if (analysis.targets.empty()) return lines;
  lines.push_back(tr("fire_chance_per_ship"));
  for (const TargetFireTally* target : fire_targets_by_eligible_hits(analysis)) {
    lines.push_back("  " + fire_target_line(*target, ship_name));
    // No leading row is passed because shells fired are known for the whole analysis, not per
    // ship. The prefix sets the rows below the ship's own line, which is indented by two spaces.
    append(lines, tally_lines(fire_hit_rows(hit_counts(*target), {}), "    "));
  }
  if (auto no_target = fire_no_target_text(analysis)) lines.push_back("  " + *no_target);
  return lines;
}

// Shows the base chance, then each factor, then the result. Gives no lines when the formula is not
// known.
std::vector<std::string> fire_formula_lines(const FireChanceAnalysis& analysis, const SourceResolver& source_name) {
  std::vector<std::string> lines;
  if (!analysis.formula_known) return lines;
  const std::string base_label = tr("fire_chance_formula_base");
  std::vector<std::string> labels;
  labels.reserve(analysis.formula.size());
  std::size_t width = char_count(base_label);
  for (const auto& factor : analysis.formula) {
    std::string label = factor.modifier;
    if (factor.source) label += " (" + source_name(*factor.source) + ")";
    // Widths are gathered over all labels before anything is written, so that the values share one
    // column.
    width = std::max(width, char_count(label));
    labels.push_back(std::move(label));
  }
  width = std::min(width, kMaxLabelWidth);

  lines.push_back(tr("fire_chance_formula"));
  // Four spaces match the indent, sign and space of the factor lines, so the labels start in the
  // same column.
  lines.push_back("    " + padded(base_label, width) + " " + one_decimal(analysis.base_burn_prob * 100.0F) + "%");
  for (std::size_t i = 0; i < analysis.formula.size(); ++i) {
    const BurnFactor& factor = analysis.formula[i];
    // Additive factors are shown as percentage points, so 0.02 reads +2.0pp; the others are plain
    // multipliers such as 1.10.
    const std::string value = factor.additive ? "+" + one_decimal(factor.value * 100.0F) + "pp"
                                              : fmt::format("{:.2f}", factor.value);
    lines.push_back(std::string("  ") + (factor.additive ? "+" : "x") + " " + padded(labels[i], width) + " " + value);
  }
  // The running value of the last factor is the unclamped result; with no factors the base chance
  // stands.
  const float raw = analysis.formula.empty() ? analysis.base_burn_prob : analysis.formula.back().running;
  const float clamped = std::min(std::max(raw, 0.0F), 1.0F);
  std::string result = "  = " + one_decimal(raw * 100.0F) + "%";
  // The clamped value is added only when it really differs, beyond float rounding: a raw 1.05
  // shows 105.0% followed by the clamped 100.0%.
  if (std::fabs(raw - clamped) > std::numeric_limits<float>::epsilon()) {
    result += "   (" + tr("fire_chance_formula_clamped") + " " + one_decimal(clamped * 100.0F) + "%)";
  }
  lines.push_back(std::move(result));
  return lines;
}

std::string fire_breakdown_text(const FireChanceAnalysis& analysis, const SourceResolver& source_name,
                                const ShipNameResolver& ship_name) {
  std::vector<std::string> lines = fire_formula_lines(analysis, source_name);
  // Separators are added only next to blocks that exist, so an unknown formula leaves no blank
  // line at the top.
  if (!lines.empty()) lines.emplace_back();
  append(lines, fire_tally_lines(analysis));
  auto per_ship = fire_per_ship_lines(analysis, ship_name);
  if (!per_ship.empty()) {
    lines.emplace_back();
    append(lines, std::move(per_ship));
  }
  return join_lines(lines);
}

std::string fire_chance_copy_text(const FireChanceAnalysis& analysis, const SourceResolver& source_name,
                                  const ShipNameResolver& ship_name) {
  std::vector<std::string> lines{tr("fire_chance")};
  append(lines, fire_summary_lines(analysis));
  lines.emplace_back();
  // The breakdown is already joined text with its own newlines and goes in as a single entry.
  lines.push_back(fire_breakdown_text(analysis, source_name, ship_name));
  return join_lines(lines);
}

}  // namespace quillhaven_viewmodel::fire_chance
