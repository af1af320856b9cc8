#pragma once
// The captain-skills cell of the results table: a label with the points and the number of skills, a colour
// class of the points, and a remark on notable choices (skills that give a ship's position away or warn of
// incoming fire, a captain that stays in the first tier or below the third).

#include "dovuzeruro/game_params/crew_skills.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace quillhaven::task::report_rows {

struct CaptainSkillRemarks {
  std::string label;
  std::uint8_t points_class = 0;  // 0 to 3, the colour of the label
  std::optional<std::string> remark;
  friend bool operator==(const CaptainSkillRemarks&, const CaptainSkillRemarks&) = default;
};

// `skills` are the captain's learned skills for the ship's class; none when they are not known, which only
// leaves out the remarks that depend on them.
CaptainSkillRemarks captain_skill_remarks(
    std::uint64_t points, std::uint64_t num_skills, std::uint64_t highest_tier, std::uint64_t num_tier_1_skills,
    std::optional<std::span<const dovuzeruro::game_params::CrewSkillEntry>> skills);

}  // namespace quillhaven::task::report_rows
