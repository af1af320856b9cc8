#pragma once
// The replay listing's neighbours as the program has them: the replay menus' clipboard and file
// manager, the listing's context menus, and the open and render requests carried out after its rows.

#include "quillhaven/ui/inspector/listing/listing_view.hpp"
#include "quillhaven/ui/inspector/listing_requests/listing_requests.hpp"
#include "quillhaven/ui/inspector/report_texts/context_menus.hpp"

#include "qh_platform/clipboard.hpp"
#include "quillhaven/app/clipboard/clipboard_handoff.hpp"

#include <memory>

namespace quillhaven::app::shell {
class App;
}
namespace quillhaven::replay::session_steps {
struct SessionSteps;
}
namespace quillhaven::app::frame_windows {
class ProcessLauncher;
}
namespace quillhaven::replay::assets {
struct LockedAssetCache;
}

namespace quillhaven::ui::inspector::listing_requests {

// The GUI's own clipboard (the window system's in the program). GUI thread only.
class GuiClipboard final : public qh_platform::Clipboard {
 public:
  std::optional<std::string> text() const override;
  void set_text(const std::string& text) override;
};

// Copy files puts them on the clipboard as one list of file addresses; reveal opens the file's folder
// with xdg-open (an argument vector, without the GPU loader variables); a failure is logged.
[[nodiscard]] report_texts::ReplayMenuPorts replay_menu_ports(
    state::ui_memory::UiMemory& memory, std::shared_ptr<app::frame_windows::ProcessLauncher> launcher,
    std::shared_ptr<qh_platform::Clipboard> clipboard);

// The requests' ports of the program: loads and parses with the working state's game data, renders
// through the session's renderer windows, the folder from the program's picker. The batch exports draw
// with `assets` (the program's asset cache; none: each build's own files); the clipboard batch hands its
// videos to `clipboard` and is not available without one.
[[nodiscard]] ListingRequestPorts program_request_ports(
    app::shell::App& app, std::shared_ptr<replay::session_steps::SessionSteps> session,
    std::shared_ptr<app::clipboard::ClipboardPort> clipboard = nullptr,
    std::shared_ptr<replay::assets::LockedAssetCache> assets = nullptr);

// The hover preview of the program: bakes with the working state's game data, draws maps through `assets` (the
// program's asset cache; none: each build's own files) and uploads through the App's texture uploader.
[[nodiscard]] std::function<void(const listing::PreviewRequest&)> program_preview_popup(
    app::shell::App& app, std::shared_ptr<replay::assets::LockedAssetCache> assets = nullptr);

// The recording player's figures in the replay open at `path`: the first player row of relation 0 of its
// display report, with the battle's outcome. None when no replay is open there, it has no report yet, it names
// no recording player, or a job holds its lock (the listing is not kept waiting; it shows the index's row).
[[nodiscard]] std::optional<state::listing::LiveRowStats> recording_player_summary(const listing::OpenReplays& replays,
                                                                                   const std::filesystem::path& path);

// The listing view's ports: the replay menus, the hover preview and, after the rows, `after_listing` with
// `requests`.
[[nodiscard]] listing::ListingViewPorts listing_view_ports(
    app::shell::App& app, std::shared_ptr<const ListingRequestPorts> requests,
    std::shared_ptr<replay::assets::LockedAssetCache> assets = nullptr);

}  // namespace quillhaven::ui::inspector::listing_requests
