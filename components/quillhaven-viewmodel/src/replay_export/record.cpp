/*
 * Names rating bands and removes restricted data from an export record.
 */
#include "quillhaven_viewmodel/replay_export/record.hpp"

#include <array>

namespace quillhaven_viewmodel::replay_export {

std::optional<std::string_view> personal_rating_category(std::uint8_t band) {
  static constexpr std::array<std::string_view, 8> kBands = {"Bad",       "Below Average", "Average", "Good",
                                                             "Very Good", "Great",         "Unicum",  "Super Unicum"};
  // Bands 0 to 7 have names; 8 and above give no value instead of reading past the table.
  if (band >= kBands.size()) return std::nullopt;
  return kBands[band];
}

// Works on its own copy and returns it. The two rules are independent, so an enemy test ship loses
// its build data and its results, while the replay's own player keeps the results of a test ship.
ReplayExport strip_restricted_data(ReplayExport export_record) {
  for (auto& vehicle : export_record.vehicles) {
    if (vehicle.is_enemy) {
      vehicle.raw_config.reset();
      vehicle.translated_build.reset();
      vehicle.skill_meta_info.reset();
    }
    if (vehicle.is_test_ship && !vehicle.player.is_replay_perspective) {
      vehicle.server_results.reset();
      vehicle.observed_results.reset();
    }
  }
  return export_record;
}

}  // namespace quillhaven_viewmodel::replay_export
