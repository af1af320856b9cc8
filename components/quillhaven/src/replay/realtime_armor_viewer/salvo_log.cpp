#include "quillhaven/replay/realtime_armor_viewer/salvo_log.hpp"

namespace quillhaven::replay::realtime_armor_viewer {

void incoming_fire_list(RealtimeArmorViewer& viewer) { (void)viewer; }

}  // namespace quillhaven::replay::realtime_armor_viewer
