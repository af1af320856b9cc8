#pragma once
// The outcome that a background job hands to the frame loop, which applies it on the GUI thread.

#include "krev_core/error_report.hpp"
#include "krev_core/game_version.hpp"
#include "quillhaven/state/task/ids.hpp"
#include "quillhaven/util/error/debug_form.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace krev_replay_insights::expected_values {
struct ExpectedValuesData;
}
// The replay opened for the inspector; replay_parser defines it above this layer.
namespace quillhaven::task::replay_parser {
class Replay;
}

namespace quillhaven::data::game_data {

// Payloads whose types the game-data session and the replay listing define. The task layer only
// moves them from the job to the frame loop, and its debug form never prints them.
struct GameDataRegistry;
struct ReplayList;
}  // namespace quillhaven::data::game_data

namespace quillhaven::state::listing {
struct ReplayRowSummary;
}  // namespace quillhaven::state::listing

namespace quillhaven::state::task {

// A replay of a scan that carries no build to group it under.
struct ScanItem {
  enum class Kind : std::uint8_t { NoVersion = 0, NoBuild = 1, Panicked = 2 };
  std::filesystem::path path;
  Kind kind = Kind::NoVersion;
  bool operator==(const ScanItem&) const = default;
};

// The replays of one build, in job order, and the version of the first of them.
struct BuildGroup {
  std::vector<std::filesystem::path> paths;
  krev_core::GameVersion version;
  bool operator==(const BuildGroup&) const = default;
};

// What a directory scan found, from the replays' heads alone.
struct DirectoryScanResult {
  std::uint64_t total = 0;  // replays found, also those no worker finished
  std::filesystem::path directory;
  std::vector<ScanItem> unversioned;
  std::map<std::uint32_t, BuildGroup> by_build;
  std::vector<std::uint32_t> missing_builds;  // ascending
};

// Why a replay was opened.
enum class ReplayLoadSource : std::uint8_t { FileListing, ManualOpen, AutoLoad, Reload, SessionStatsOnly, SearchOpen };
std::string_view debug_name(ReplayLoadSource source);

// What a directory read could not take.
struct IngestFailures {
  // Replays waiting for the game data of each version.
  std::map<krev_core::GameVersion, std::uint64_t> missing_builds;
  std::uint64_t unreadable = 0;   // replay files that could not be read
  std::uint64_t not_indexed = 0;  // replays listed without match details

  // The replays not listed: those awaiting a build and the unreadable ones.
  std::uint64_t skipped() const {
    std::uint64_t sum = unreadable;
    for (const auto& [version, count] : missing_builds) sum += count;
    return sum;
  }
  bool operator==(const IngestFailures&) const = default;
};

struct BuildUpdateStatus {
  std::uint32_t build = 0;
  std::string version;
};

// How one cached build compared with the repository.
struct BuildValidationOutcome {
  struct Clean {};
  struct MissingFromRemote {};
  struct NeedsRepair {
    std::string detail;  // what is out of date or corrupt
  };
  std::variant<Clean, MissingFromRemote, NeedsRepair> value;
};

struct BuildValidation {
  std::uint32_t build = 0;
  std::string version;
  BuildValidationOutcome outcome;
};

struct BackgroundTaskResult {
  struct DataLoaded {
    std::filesystem::path new_dir;
    std::shared_ptr<data::game_data::GameDataRegistry> krev_data;
    std::shared_ptr<data::game_data::ReplayList> replays;
    std::vector<std::uint32_t> available_builds;
  };
  struct BuildDataLoaded {
    std::uint32_t build = 0;
  };
  struct GameDataDownloaded {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> downloaded;  // build, the download job's value
    std::vector<std::uint32_t> failures;
    // Why failures[i] failed, when known: an update or repair that failed also says it kept the build.
    std::vector<std::string> failure_reasons = {};
  };
  // One requested build of a plan, as the repository has it.
  struct PlannedBuild {
    enum class Kind : std::uint8_t { Exact, Nearest, Unpublished, Unreachable };
    std::uint32_t build = 0;
    std::string version;
    Kind kind = Kind::Unpublished;
    // The build of the same version served in its place, for Nearest.
    std::string nearest_version;
    std::uint32_t nearest_build = 0;
    bool operator==(const PlannedBuild&) const = default;
  };
  struct GameDataDownloadPlanned {
    PlanTicket ticket;
    std::uint64_t unique_missing_objects = 0;
    std::vector<std::uint32_t> resolved;
    std::vector<PlannedBuild> builds;  // in request order
  };
  struct GameDataUpdatesChecked {
    std::string tip;
    std::vector<BuildUpdateStatus> updates;
  };
  struct GameDataValidated {
    std::string tip;
    std::vector<BuildValidation> builds;
  };
  struct ReplayLoaded {
    std::shared_ptr<quillhaven::task::replay_parser::Replay> replay;
    ReplayLoadSource source = ReplayLoadSource::FileListing;
  };
  struct UpdateDownloaded {
    std::filesystem::path path;
  };
  struct PopulatePlayerInspectorFromReplays {};
  struct PersonalRatingDataLoaded {
    std::shared_ptr<const krev_replay_insights::expected_values::ExpectedValuesData> data;
  };
  struct ReconcileIndexComplete {
    std::uint64_t indexed = 0;
    std::uint64_t total = 0;
  };
  struct ReplaysSentToHullforge {
    ReplayCount attempted;
    ReplayCount sent;
    ReplayCount total;
  };
  struct RowSummariesLoaded {
    std::vector<std::shared_ptr<const listing::ReplayRowSummary>> summaries;
    std::uint64_t generation = 0;
    WorkspaceId workspace;
  };
  struct DirectoryIngested {
    WorkspaceId workspace;
    SourceId source;
    IngestFailures failures;
  };
  struct DirectoryScanned {
    WorkspaceId workspace;
    std::unique_ptr<DirectoryScanResult> result;
  };
  // Nothing to apply: the end mark of the batch video exports, or a task without a receiver.
  struct NoReceiver {};

  std::variant<DataLoaded, BuildDataLoaded, GameDataDownloaded, GameDataDownloadPlanned, GameDataUpdatesChecked,
               GameDataValidated, ReplayLoaded, UpdateDownloaded, PopulatePlayerInspectorFromReplays,
               PersonalRatingDataLoaded, ReconcileIndexComplete, ReplaysSentToHullforge, RowSummariesLoaded,
               DirectoryIngested, DirectoryScanned, NoReceiver>
      value;
};

// "Clean", "MissingFromRemote", "NeedsRepair(\"<detail>\")".
std::string debug_string(const BuildValidationOutcome& outcome);

// Written by hand: game data, replays and rating data print as placeholders, lists of summaries and
// resolved builds as their sizes, a scan as its workspace and total.
std::string debug_string(const BackgroundTaskResult& result,
                         util::error::DebugStyle style = util::error::DebugStyle::Compact);

// The event of a task's result channel: a result, or the error that ended the job.
using BackgroundTaskOutcome = std::expected<BackgroundTaskResult, krev_core::ErrorReport>;

}  // namespace quillhaven::state::task
