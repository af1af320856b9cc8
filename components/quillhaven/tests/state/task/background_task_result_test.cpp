/*
 * Pins the exact debug text of background task results. Each table row pairs a result with its
 * expected string, and one loop passes them through debug_string. Shared payloads appear as a
 * placeholder, while small values such as ids, paths and builds are written out, so a change to a
 * label, a field order or the quoting fails here.
 */
#include "quillhaven/state/task/background_task_result.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace quillhaven::state::task;
using namespace quillhaven::data::game_data;
using namespace quillhaven::state::listing;
using R = BackgroundTaskResult;

struct DebugCase {
  BackgroundTaskResult result;
  std::string debug;
};

TEST(BackgroundTaskResult, DebugFormHidesLargePayloads) {
  // The payloads are opaque here; a non-null pointer must still print as the placeholder.
  auto registry = std::shared_ptr<GameDataRegistry>(reinterpret_cast<GameDataRegistry*>(0x10), [](auto*) {});
  using quillhaven::task::replay_parser::Replay;
  // The address is made up and must not be dereferenced. The empty deleter keeps the last
  // shared_ptr from trying to free it.
  auto replay = std::shared_ptr<Replay>(reinterpret_cast<Replay*>(0x20), [](auto*) {});
  auto summary = std::shared_ptr<const ReplayRowSummary>(reinterpret_cast<const ReplayRowSummary*>(0x30), [](auto*) {});

  // The first row mixes a non-null registry with null replays, and both print as <...>, so the
  // placeholder does not reveal whether a payload is present. Collections shrink in different
  // ways: two summaries print as 2 and three resolved items as 3, but builds and failures are
  // listed in full. The tip t"ip checks that a quote inside a string is escaped.
  DebugCase cases[] = {
      {{R::DataLoaded{"/games/b", registry, nullptr, {7, 9}}},
       "DataLoaded { new_dir: \"/games/b\", krev_data: <...>, replays: <...>, available_builds: [7, 9] }"},
      {{R::ReplayLoaded{replay, ReplayLoadSource::SessionStatsOnly}},
       "ReplayLoaded { replay: <...>, source: SessionStatsOnly }"},
      {{R::PersonalRatingDataLoaded{}}, "PersonalRatingDataLoaded(_)"},
      {{R::DirectoryScanned{WorkspaceId{4},
                            [] {
                              // Only the total is set, because it is the one part of the scan that
                              // the expected text shows.
                              auto scan = std::make_unique<DirectoryScanResult>();
                              scan->total = 17;
                              return scan;
                            }()}},
       "DirectoryScanned { workspace: WorkspaceId(4), total: 17 }"},
      {{R::RowSummariesLoaded{{summary, summary}, 5, WorkspaceId{0}}},
       "RowSummariesLoaded { summaries: 2, generation: 5, workspace: WorkspaceId(0) }"},
      {{R::GameDataDownloadPlanned{PlanTicket{3}, 11, {1, 2, 3}, {}}},
       "GameDataDownloadPlanned { ticket: PlanTicket(3), unique_missing_objects: 11, resolved: 3 }"},
      {{R::GameDataDownloaded{{{5, 1}}, {6}}}, "GameDataDownloaded { downloaded: [(5, 1)], failures: [6] }"},
      {{R::GameDataUpdatesChecked{"t\"ip", {{8, "15.1"}}}},
       "GameDataUpdatesChecked { tip: \"t\\\"ip\", updates: [BuildUpdateStatus { build: 8, version: \"15.1\" }] }"},
      {{R::ReplaysSentToHullforge{ReplayCount{3}, ReplayCount{2}, ReplayCount{9}}},
       "ReplaysSentToHullforge { attempted: ReplayCount(3), sent: ReplayCount(2), total: ReplayCount(9) }"},
      {{R::DirectoryIngested{WorkspaceId{2}, SourceId{6},
                             IngestFailures{{{krev_core::GameVersion{13, 5, 0, 12}, 2}}, 1, 4}}},
       "DirectoryIngested { workspace: WorkspaceId(2), source: SourceId(6), failures: IngestFailures { "
       "missing_builds: {Version { major: 13, minor: 5, patch: 0, build: 12 }: 2}, unreadable: 1, not_indexed: 4 } }"},
      {{R::UpdateDownloaded{"/tmp/q"}}, "UpdateDownloaded(\"/tmp/q\")"},
      {{R::PopulatePlayerInspectorFromReplays{}}, "PopulatePlayerInspectorFromReplays"},
      {{R::NoReceiver{}}, "NoReceiver"},
  };
  for (const auto& c : cases) EXPECT_EQ(debug_string(c.result), c.debug);
}

}  // namespace
