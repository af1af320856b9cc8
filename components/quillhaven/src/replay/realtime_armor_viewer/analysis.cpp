#include "quillhaven/replay/realtime_armor_viewer/analysis.hpp"

#include "quillhaven/replay/realtime_armor_viewer/realtime_armor_viewer.hpp"

namespace quillhaven::replay::realtime_armor_viewer {

std::optional<AnalyzedHit> analyze_hit(RealtimeArmorViewer& viewer, const window::ArmorEvent& hit,
                                       const std::optional<window::ArmorEvent>& exit_event,
                                       const dovuzeruro::ballistics::ShellParams& shell, const HitOutcome& outcome) {
  (void)viewer, (void)hit, (void)exit_event, (void)shell, (void)outcome;
  return std::nullopt;
}

void simulate_salvo(RealtimeArmorViewer& viewer, const SalvoKey& key) { (void)viewer, (void)key; }

}  // namespace quillhaven::replay::realtime_armor_viewer
