#pragma once
// Background tasks that the working state tracks, with the messages their jobs send back.

#include "quillhaven/task/background_task_result.hpp"
#include "quillhaven/task/ids.hpp"
#include "quillhaven/task/listing_event.hpp"
#include "quillhaven/ui_channel/ui_channel.hpp"

#include <optional>
#include <variant>

namespace quillhaven::task {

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
