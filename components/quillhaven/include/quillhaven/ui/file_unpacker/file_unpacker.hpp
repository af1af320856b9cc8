#pragma once
// The resource unpacker tab's own parts: the version selector, the dock of browser and search panes with
// their folder trees, tables and context menus, and the extract bar with the queue, the output folder and
// the game-parameter exports. The texts and decisions are plain functions; the panels draw with ImGui.

#include "quillhaven/app/main_tabs/tab_viewer.hpp"
#include "quillhaven/replay/aux_windows/aux_windows.hpp"
#include "quillhaven/ui/file_unpacker/unpacker_jobs.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillhaven::ui::file_unpacker {

using app::main_tabs::DockRequests;
using app::main_tabs::ExtractQueue;
using app::main_tabs::UnpackerBrowserTab;
using app::main_tabs::UnpackerDock;
using app::main_tabs::UnpackerPane;
using app::main_tabs::UnpackerSearchTab;
using app::main_tabs::UnpackerState;
using quillhaven_viewmodel::unpacker::FileListing;

// "1.50 KiB": binary units, two decimals unless the scaled value is whole.
std::string size_text(std::uint64_t bytes);
// "0xFF".
std::string offset_text(std::uint64_t offset);
// "res/" and the path without its leading "/" characters.
std::string resource_path_text(std::string_view path);
// A search hit's context for its one-line cell: control characters and replaced bytes as ".", tabs as blanks,
// so a hit in a binary file shows no boxes.
std::string context_display_text(std::string_view context);
// `text` when it is at most `width` wide by `measure`, else its start and end around "..." as wide as fits;
// characters are never split.
std::string elide_middle(std::string_view text, float width, const std::function<float(std::string_view)>& measure);
// Fixed English texts after the icon glyph: "Extract", "Extract 1 Item", "Extract 2 Items".
std::string extract_button_label(std::size_t queued);
// "Queue", "2 queued".
std::string queue_button_label(std::size_t queued);
// The icon glyph (UTF-8) of a table entry by its name's ending.
std::string_view file_type_icon(std::string_view name, bool is_dir);
// The unpacker's folder colour (RGB) in the dark or the light look.
std::uint32_t folder_colour(bool dark);

enum class FileMenu : std::uint8_t { None, Prototype, File };
// Which context menu a file row gets: prototypes of assets.bin; text and picture files of the packages.
FileMenu file_menu_for(std::string_view name, bool assets_bin);
// The folder a path lies in: the text before its last "/", "/" when that is the first character; none
// without a "/".
std::optional<std::string> folder_of(std::string_view path);
// The builds, newest first.
std::vector<std::uint32_t> builds_newest_first(std::span<const std::uint32_t> builds);

std::string pane_title(const UnpackerPane& tab);
std::uint64_t pane_id(const UnpackerPane& tab);
bool pane_closeable(const UnpackerPane& tab);

// Appends unless an entry with the same path text is queued; whether it appended.
bool push_unique_by_name(ExtractQueue& queue, const VirtualPath& entry);
void remove_by_name(ExtractQueue& queue, std::string_view path);
std::vector<VirtualPath> copy_queue(ExtractQueue& queue);

// Starts "vfs-search"; the real one unless a test replaces it.
using SearchStarter = std::function<task::game_files::VfsSearch(std::string text, std::string pattern,
                                                                std::shared_ptr<const FileListing> listing,
                                                                util::ui_channel::GuiHandle gui)>;

// Puts a search pane into the first area that holds search panes, else below everything (the rest keeps 0.6).
void place_search_tab(UnpackerDock& dock, UnpackerPane tab);
// Carries out the dock's requests in order: navigate, reset, then search.
void apply_dock_requests(UnpackerState& unpacker, DockRequests& requests, const util::ui_channel::GuiHandle& gui,
                         const SearchStarter& start_search);

// What the unpacker reaches outside the tab.
struct UnpackerPorts {
  // The program's own pickers, answered on a later frame; a cancel calls nothing.
  std::function<void(std::function<void(const std::filesystem::path&)>)> pick_folder;
  std::function<void(std::string proposed_name, std::function<void(const std::filesystem::path&)>)> save_file;
  // Adds a viewer window beside the main dock.
  std::function<void(replay::aux_windows::TextViewer)> open_viewer;
  // Replaces the status area's unpacker channel; the earlier job goes on, unheard.
  std::function<void(util::ui_channel::UiReceiver<ExtractionMessage>)> watch_progress;
  // Starts "resolve-build" for a picked build that is not loaded, as a background task.
  std::function<void(state::tab_state::TabState&, std::uint32_t build)> resolve_build;
  SearchStarter start_search;
  // Runs a job's body on its named thread; tests run it at once.
  std::function<void(std::string name, std::function<void()> job)> spawn;
  // Set while an extraction runs, so a second start cannot clear a Stop meant for it.
  std::shared_ptr<std::atomic<bool>> extraction_running = std::make_shared<std::atomic<bool>>(false);
  // The Stop button's flag.
  std::shared_ptr<std::atomic<bool>> cancel;
  // Set once "Base As JSON" found a base entry; the next frame asks for the file name.
  std::shared_ptr<std::atomic<bool>> base_params_found = std::make_shared<std::atomic<bool>>(false);
};

// The status area's Stop flag as a shared handle for the jobs.
std::shared_ptr<std::atomic<bool>> status_stop_flag();

// The version selector row (with the registry and two builds or more).
void unpacker_version_selector(app::main_tabs::AppTabViewer& viewer, UnpackerPorts& ports);
// A pick of another build: resets the panes and loads the build when it is not cached.
void pick_unpacker_build(state::tab_state::TabState& state, UnpackerState& unpacker, std::uint32_t build,
                         UnpackerPorts& ports);
// The dock of browser and search panes, then its requests.
void show_unpacker_dock(app::main_tabs::AppTabViewer& viewer, UnpackerPorts& ports);
// The GameParams menu, Extract, the decode box, the queue, Browse and the output folder.
void show_unpacker_extract_bar(app::main_tabs::AppTabViewer& viewer, UnpackerPorts& ports);

// Starts the extraction of the queue below `output_dir`/res; refused (with a toast) while one runs.
void start_extraction(state::tab_state::TabState& state, UnpackerState& unpacker, UnpackerPorts& ports);
// "Base As JSON": checks on a job's thread that the effective build's parameters hold a base entry, so that a
// build without one is told so before any file name is asked for.
void request_base_params_export(state::tab_state::TabState& state, UnpackerState& unpacker, UnpackerPorts& ports);
// Once the check found a base entry: asks for the file name, then exports the base entry there.
void ask_base_params_file(state::tab_state::TabState& state, UnpackerState& unpacker, UnpackerPorts& ports);
// Starts one export of the effective build's game parameters to `output`.
void start_game_params_export(state::tab_state::TabState& state, UnpackerState& unpacker, UnpackerPorts& ports,
                              const std::filesystem::path& output, GameParamsFormat format, bool base_only);

// The file actions of the context menus.
void view_file_contents(UnpackerPorts& ports, const VirtualPath& file);
void view_prototype_as_json(state::tab_state::TabState& state, UnpackerPorts& ports, const VirtualPath& file,
                            dovuzeruro::data::PrototypeKind kind);
void extract_prototype_as_json(state::tab_state::TabState& state, UnpackerPorts& ports, const VirtualPath& file,
                               dovuzeruro::data::PrototypeKind kind);

// Fills the three unpacker bodies of the main tabs.
void install_unpacker_bodies(app::main_tabs::TabBodies& bodies, std::shared_ptr<UnpackerPorts> ports);

}  // namespace quillhaven::ui::file_unpacker
