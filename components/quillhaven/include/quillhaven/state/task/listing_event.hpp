#pragma once
// Progress of a replay workspace's directory read or scan, applied in order to the workspace it names.

#include "quillhaven/state/task/ids.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <variant>

namespace quillhaven::state::task {

// One row of a workspace's listing. The replay inspector defines its content; until then the
// listing only moves these along.
struct ListingEntry;

// The state of a workspace's listing. Only the cases the background jobs send so far.
struct ListingState {
  // Case 0: jobs finished of all jobs, while a scan or read runs.
  struct Progress {
    std::uint64_t done = 0;
    std::uint64_t total = 0;
    bool operator==(const Progress&) const = default;
  };
  // Waiting for game data to arrive before the read can start.
  struct Waiting {
    bool operator==(const Waiting&) const = default;
  };
  // Listed, with the read's two counts.
  struct Listed {
    std::uint64_t first = 0;
    std::uint64_t second = 0;
    bool operator==(const Listed&) const = default;
  };
  // The game data of a build group is loading: the group's position from 0 and the number of groups.
  struct LoadingBuild {
    std::uint32_t major = 0, minor = 0, patch = 0, build = 0;
    std::uint64_t index = 0;
    std::uint64_t count = 0;
    bool operator==(const LoadingBuild&) const = default;
  };
  std::variant<Progress, Waiting, Listed, LoadingBuild> value;
  bool operator==(const ListingState&) const = default;
};

struct ListingEvent {
  // The replay files a scan found, sent once before it indexes them.
  struct Found {
    WorkspaceId workspace;
    std::unordered_set<std::filesystem::path> paths;
  };
  // Entries of a read, with the listing's source and the two numbers of its listed state.
  struct Batch {
    std::unordered_map<std::filesystem::path, std::shared_ptr<const ListingEntry>> entries;
    WorkspaceId workspace;
    SourceId source;
    std::uint64_t first = 0;
    std::uint64_t second = 0;
  };
  struct Status {
    WorkspaceId workspace;
    ListingState state;
  };
  std::variant<Found, Batch, Status> value;

  WorkspaceId workspace() const {
    return std::visit([](const auto& e) { return e.workspace; }, value);
  }
};

}  // namespace quillhaven::state::task
