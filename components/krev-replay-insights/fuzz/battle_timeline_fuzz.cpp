// libFuzzer target: the battle report and the timeline made from one replay, a packet stream put with the
// sample build's live metadata as a live replay is. Both read the whole stream through a world of the sample
// build; the timeline's events come out by time, none before the battle start.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "fuzz/sample_build.hpp"
#include "krev_battle_world/battle_world.hpp"
#include "krev_battle_world/report/battle_report.hpp"
#include "krev_replay_insights/timeline/timeline.hpp"
#include "krev_replays/packet.hpp"
#include "krev_replays/replay_file.hpp"
#include "qh_test_paths/paths.hpp"

namespace {

const std::vector<std::uint8_t>& live_metadata() {
  static const std::vector<std::uint8_t> text = [] {
    const auto read = bw_sample::read_host_file(qh_test_paths::sample_dir() / "replays" / "tempArenaInfo.json");
    return std::vector<std::uint8_t>(read.begin(), read.end());
  }();
  return text;
}

void check_report(const bw_sample::SampleBuild& sample, const krev_replays::ReplayFile& replay) {
  auto world = krev_battle_world::BattleWorld::create(replay.meta, *sample.provider, &sample.constants);
  if (!world) return;
  krev_replays::PacketParser parser(sample.provider->entity_specs(), world->version());
  std::span<const std::uint8_t> cursor(replay.packet_data.data(), replay.packet_data.size());
  while (!cursor.empty()) {
    auto packet = parser.parse_packet(cursor);
    if (!packet || !*packet) break;
    world->process_packet(std::move(**packet));
  }
  const auto report = krev_battle_world::report::BattleReport::from_world(*world);
  if (!report) {
    (void)report.error().to_string();
    return;
  }
  // The recording player is one of the report's players.
  bool found = report->self_player == nullptr;
  for (const auto& player : report->players) found = found || player == report->self_player;
  if (!found) std::abort();
}

void check_timeline(const bw_sample::SampleBuild& sample, const krev_replays::ReplayFile& replay) {
  namespace tl = krev_replay_insights::timeline;
  const auto extracted = tl::extract_timeline_and_shots(replay, *sample.provider, &sample.constants);
  if (!extracted) {
    (void)extracted.error().to_string();
    return;
  }
  const auto& events = extracted->timeline.events;
  for (std::size_t i = 0; i < events.size(); ++i) {
    // Written so that a NaN time passes: the clocks come from the stream as they are.
    if (events[i].time < 0 || (i > 0 && events[i].time < events[i - 1].time)) std::abort();
    (void)tl::TimelineEvent::describe(events[i]);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const bw_sample::SampleBuild* sample = bw_sample::sample_build();
  if (sample == nullptr) return 0;
  auto replay = krev_replays::ReplayFile::from_parts(live_metadata(), std::vector<std::uint8_t>(data, data + size));
  if (!replay) std::abort();  // the metadata is fixed and valid
  check_report(*sample, *replay);
  check_timeline(*sample, *replay);
  return 0;
}
