#pragma once
// Background tasks that the working state tracks, with the messages their jobs send back. Only what
// a directory scan uses so far.

#include "krev_core/error_report.hpp"
#include "krev_core/ids.hpp"
#include "quillhaven/ui_channel/ui_channel.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <unordered_set>
#include <variant>

namespace quillhaven::task {

// A replay workspace; 0 is the default one.
using WorkspaceId = krev_core::StrongId<struct WorkspaceIdTag, std::uint64_t>;

// What a directory scan found; the scan fills in more as it grows.
struct DirectoryScanResult {
  std::uint64_t total = 0;  // replays found
};

// Progress of a workspace's directory scan or read.
struct ListingEvent {
  // The replay files a scan found, sent once before it indexes them.
  struct Found {
    WorkspaceId workspace;
    std::unordered_set<std::filesystem::path> paths;
  };
  // The listing state's progress case: jobs finished of all jobs.
  struct Status {
    WorkspaceId workspace;
    std::uint64_t done = 0;
    std::uint64_t total = 0;
  };
  std::variant<Found, Status> value;
};

// The outcome that a job hands to the frame loop.
struct BackgroundTaskResult {
  struct DirectoryScanned {
    WorkspaceId workspace;
    std::unique_ptr<DirectoryScanResult> result;
  };
  // Nothing to apply: the task had no receiver, or its job ended without an outcome.
  struct NoReceiver {};
  std::variant<DirectoryScanned, NoReceiver> value;
};

// The event of a task's result channel: a result, or the error that ended the job.
using BackgroundTaskOutcome = std::expected<BackgroundTaskResult, krev_core::ErrorReport>;

struct BackgroundTaskKind {
  struct ScanningDirectory {
    ui_channel::UiReceiver<ListingEvent> progress;
    WorkspaceId workspace;
  };
  std::variant<ScanningDirectory> value;
};

// One tracked job: its kind and the receiving end of its result channel.
struct BackgroundTask {
  BackgroundTaskKind kind;
  std::optional<ui_channel::UiReceiver<BackgroundTaskOutcome>> receiver;
};

}  // namespace quillhaven::task
