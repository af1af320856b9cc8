#pragma once
// Carries out the Search tab's request of this frame: opening a found replay in the inspector, in the
// workspace whose folder holds it (opening one for its folder when none does), or rendering it to a video.

#include "quillhaven/state/task/ids.hpp"

#include <filesystem>
#include <functional>
#include <optional>

namespace quillhaven::app::shell {
class App;
}

namespace quillhaven::ui::search::search_requests {

struct SearchRequestPorts {
  // Starts the video export of the replay at `path`, told the workspace that holds it; false when no
  // export started. None: rendering to a video is not part of this build.
  std::function<bool(const std::filesystem::path& path, std::optional<state::task::WorkspaceId> workspace)>
      start_replay_video_export;
};

// Takes `TabState::search_open_request` and carries it out; nothing without one.
void run_search_requests(app::shell::App& app, const SearchRequestPorts& ports);

// Makes the frame's search-request step run the above.
void install_search_requests(app::shell::App& app, SearchRequestPorts ports = {});

}  // namespace quillhaven::ui::search::search_requests
