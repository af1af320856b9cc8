#include "quillhaven/replay/realtime_armor_viewer/realtime_armor_viewer.hpp"

namespace quillhaven::replay::realtime_armor_viewer {

std::string realtime_armor_title(std::string_view ship_name, std::string_view player_name) {
  std::string title = "Armor Viewer \u2014 ";
  title += ship_name;
  title += " (";
  title += player_name;
  title += ")";
  return title;
}

HitOutcome HitOutcome::from_hit_type(const dovuzeruro::rpc::ShellHitType& type) {
  (void)type;
  return {};
}

void update(RealtimeArmorViewer& viewer) { (void)viewer; }

void reset(RealtimeArmorViewer& viewer) { (void)viewer; }

std::optional<ShellParams> shell_for_hit(RealtimeArmorViewer& viewer, const ArmorEvent& hit,
                                         const std::vector<BridgePlayer>& roster) {
  (void)viewer;
  (void)hit;
  (void)roster;
  return std::nullopt;
}

void add_hit_to_salvo(RealtimeArmorViewer& viewer, const ArmorEvent& hit, const ShellParams& shell, float range_m,
                      std::optional<std::uint64_t> trajectory, std::optional<ShellAnalysis> analysis,
                      HitOutcome outcome, const std::vector<BridgePlayer>& roster) {
  (void)viewer, (void)hit, (void)shell, (void)range_m, (void)trajectory, (void)analysis, (void)outcome, (void)roster;
}

void start_ship_load(RealtimeArmorViewer& viewer) { (void)viewer; }

}  // namespace quillhaven::replay::realtime_armor_viewer
