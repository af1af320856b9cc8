#pragma once
// The battle timeline of a shown replay, extracted on its own thread: the replay and the other
// recordings of the same battle are decoded again from copies of their bytes, their events merged,
// and the result stored in the shown replay's timeline slot unless the replay was closed meanwhile.

#include "krev_replay_insights/timeline/timeline.hpp"
#include "krev_replays/parse_error.hpp"

#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <string>
#include <variant>
#include <vector>

namespace dovuzeruro::game_params {
class GameMetadataProvider;
}
namespace dovuzeruro::rpc {
struct GameConstants;
}

namespace quillhaven::task::timeline {

using krev_replay_insights::timeline::Timeline;

// The extraction itself broke off (out of memory, a defect that threw): its text.
struct ExtractionAborted {
  std::string message;
  [[nodiscard]] std::string to_string() const { return "timeline extraction aborted: " + message; }
};

// Why the main replay gives no timeline: it could not be rebuilt from its parts, its client version does
// not parse, or the extraction broke off.
using TimelineFailure =
    std::variant<krev_replays::ParseError, krev_replay_insights::timeline::TimelineError, ExtractionAborted>;
std::string to_string(const TimelineFailure& failure);

struct TimelineState {
  struct NotRequested {};
  struct Extracting {};
  struct Ready {
    std::shared_ptr<const Timeline> timeline;
  };
  struct Failed {
    TimelineFailure error;
  };
  std::variant<NotRequested, Extracting, Ready, Failed> value;
};

// The timeline part of a shown replay's shared state. The extraction holds only a weak handle on it,
// which may alias the whole shared state so that closing the replay drops the result. `epoch` counts the
// resets: a job stores its result only while the epoch it started in is still current, so a job started
// before another recording was added can never overwrite the newer extraction.
struct TimelineSlot {
  std::shared_mutex lock;
  TimelineState state;
  std::uint64_t epoch = 0;
};

// Drops whatever the slot holds and starts a new epoch (retry, another recording added). Takes the lock.
void reset_timeline(TimelineSlot& slot);

// A replay as its bytes: the metadata JSON text and the plain packet stream.
struct ReplayParts {
  std::vector<std::uint8_t> meta;
  std::vector<std::uint8_t> packets;
};

struct TimelineExtraction {
  ReplayParts main;
  std::vector<ReplayParts> alternates;  // other recordings of the same battle
  std::weak_ptr<TimelineSlot> slot;
  std::shared_ptr<const dovuzeruro::game_params::GameMetadataProvider> provider;
  std::shared_ptr<const dovuzeruro::rpc::GameConstants> constants;  // none: the built-in tables
  std::uint64_t epoch = 0;                                          // the slot's epoch when it started
};

// The job of "timeline-extraction". Never leaves the slot in Extracting: anything thrown becomes Failed.
void timeline_extraction_thread(TimelineExtraction job);

// Switches a slot that was never asked from NotRequested to Extracting and starts the thread; false
// (nothing started) when the slot is past NotRequested.
bool start_timeline_extraction(const std::shared_ptr<TimelineSlot>& slot, TimelineExtraction job);

}  // namespace quillhaven::task::timeline
