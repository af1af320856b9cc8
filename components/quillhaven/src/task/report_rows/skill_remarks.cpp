/*
 * Sums up a captain's skills as a short label, an optional remark and a points class. The skill
 * list yields marker icons and names, the figures then pick one of three sentences, and the two
 * are joined. Label text comes from the translations, while the remarks are fixed English.
 */
#include "quillhaven/task/report_rows/skill_remarks.hpp"

#include "quillhaven_i18n/translations.hpp"

#include <fmt/format.h>

#include <string_view>

namespace quillhaven::task::report_rows {
namespace {

// Private-use glyphs of the icon font, as UTF-8.
constexpr std::string_view kDazzleGlyph = "\xEE\x91\xAA";        // U+E46A
constexpr std::string_view kIfaGlyph = "\xEE\xA6\xB8";           // U+E9B8
constexpr std::string_view kTowerDefenseGlyph = "\xEE\xA7\x90";  // U+E9D0
constexpr std::string_view kLowTierGlyph = "\xEE\x93\xA0";       // U+E4E0

// Both upper bounds are inclusive: 9 points give 0, 10 to 12 give 1, 13 to 16 give 2, and 17 or
// more give 3.
std::uint8_t points_class_of(std::uint64_t points) {
  if (points < 10) return 0;
  if (points <= 12) return 1;
  if (points <= 16) return 2;
  return 3;
}

// "21pts (7 skills)" in the interface language.
std::string points_text(std::uint64_t points, std::uint64_t num_skills) {
  const std::string skills = quillhaven_i18n::counted(num_skills, "ui.replay.skills.one", "ui.replay.skills.many");
  return quillhaven_i18n::fill_placeholders(quillhaven_i18n::text("ui.replay.skills.points"),
                                            {{"points", std::to_string(points)}, {"skills", skills}});
}

}  // namespace

CaptainSkillRemarks captain_skill_remarks(
    std::uint64_t points, std::uint64_t num_skills, std::uint64_t highest_tier, std::uint64_t num_tier_1_skills,
    std::optional<std::span<const dovuzeruro::game_params::CrewSkillEntry>> skills) {
  using dovuzeruro::game_params::CrewSkillKind;
  using dovuzeruro::game_params::KnownCrewSkill;
  bool dazzle = false;
  bool ifa = false;
  // Without a skill list neither marker is set, but the label and the remarks based on figures are
  // still produced.
  if (skills) {
    for (const auto& skill : *skills) {
      const auto known = CrewSkillKind::from_name(skill.internal_name, skill.skill_type).known();
      dazzle = dazzle || known == KnownCrewSkill::TriggerSpreading;
      ifa = ifa || known == KnownCrewSkill::DetectionAlert;
    }
  }
  std::string icons;
  std::string names;
  if (dazzle) {
    icons += kDazzleGlyph;
    names = "Dazzle";
  }
  if (ifa) {
    icons += kIfaGlyph;
    // The separator is added only after an earlier name, giving "IFA" alone or "Dazzle, IFA"
    // together.
    names += names.empty() ? "IFA" : ", IFA";
  }
  const auto with_names = [&](std::string sentence) {
    return names.empty() ? sentence : fmt::format("{} and has {}", sentence, names);
  };

  CaptainSkillRemarks out;
  // Tested first, so six tier 1 skills win over the low-tier remark when both would apply. In
  // these two branches points_class keeps its default.
  if (num_tier_1_skills == 6) {
    out.label = fmt::format("{}{} {}", icons, kTowerDefenseGlyph, points_text(points, num_skills));
    out.remark = with_names("Player is playing tower defense with their skills");
  } else if (highest_tier <= 2 && points >= 6) {
    // The limit of 6 points spares small builds: highest tier 2 with 6 points lands here, with 5
    // points in the plain case below.
    out.label = fmt::format("{}{} {}", icons, kLowTierGlyph, points_text(points, num_skills));
    out.remark = with_names("Player has no skills above tier 2");
  } else {
    out.label = icons + points_text(points, num_skills);
    if (!names.empty()) out.remark = fmt::format("Player has {}", names);
    out.points_class = points_class_of(points);
  }
  return out;
}

}  // namespace quillhaven::task::report_rows
