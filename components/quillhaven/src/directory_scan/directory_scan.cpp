/*
 * Finds the replay files below a folder and runs directory reads whose results go back through
 * channels. A scan lists the files first, announces the list as a progress event, then passes it
 * to the supplied run function and sends the result. The second route, start_read_directory,
 * starts a detached thread around a supplied read function and at once returns a task holding the
 * receiving ends. The actual processing of replays is left to those supplied functions.
 */
#include "quillhaven/directory_scan/directory_scan.hpp"

#include "quillhaven/util/thread.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <thread>
#include <unordered_set>
#include <utility>

namespace quillhaven::directory_scan {

namespace {

// Path order compares names component by component: with "/" below every other byte, comparing the
// whole texts gives the same order ("a/b" before "a.b/c").
bool path_order_less(const std::string& a, const std::string& b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (a[i] == b[i]) continue;
    if (a[i] == '/') return true;
    if (b[i] == '/') return false;
    // Compared as unsigned so that bytes above 127, as in UTF-8 names, sort after ASCII on
    // platforms where char is signed.
    return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
  }
  // When one text is the start of the other, the shorter comes first. Equal texts give false, as
  // std::sort requires.
  return a.size() < b.size();
}

std::string join(const std::string& folder, const char* name) {
  std::string out;
  out.reserve(folder.size() + 1 + std::char_traits<char>::length(name));
  out = folder;
  // A folder already ending in a slash gets no second one, so \"/\" and \"a\" give \"/a\".
  if (out.empty() || out.back() != '/') out += '/';
  out += name;
  return out;
}

}  // namespace

// The extension is what follows the last dot, compared with case. \"a.b.krevreplay\" passes, while
// \".krevreplay\" fails because a dot at position 0 leaves no name before it.
bool is_scanned_replay_name(std::string_view file_name) {
  constexpr std::string_view extension = "krevreplay";
  if (file_name == "temp.krevreplay") return false;
  const auto dot = file_name.rfind('.');
  return dot != std::string_view::npos && dot != 0 && file_name.substr(dot + 1) == extension;
}

std::vector<std::filesystem::path> find_replay_files(const std::filesystem::path& directory) {
  std::vector<std::string> found;
  // A list of folders still to visit takes the place of recursion. The order of visits does not
  // matter, since the paths are sorted at the end.
  std::vector<std::string> pending{directory.string()};
  bool top = true;
  while (!pending.empty()) {
    std::string folder = std::move(pending.back());
    pending.pop_back();
    // The chosen folder may itself be a link; nothing below it is followed.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (top ? 0 : O_NOFOLLOW));
    top = false;
    // A folder that cannot be opened is skipped without an error. If it is the chosen folder
    // itself, the result is empty.
    if (fd < 0) continue;
    DIR* dir = ::fdopendir(fd);
    // fdopendir takes over the descriptor only when it succeeds, and closedir then closes it. On
    // failure it still has to be closed here.
    if (dir == nullptr) {
      ::close(fd);
      continue;
    }
    while (const dirent* entry = ::readdir(dir)) {
      const char* name = entry->d_name;
      // Skips only \".\" and \"..\", which would lead back to this folder or out of it. Other
      // names that begin with a dot are still looked at.
      if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
      unsigned char type = entry->d_type;
      // Some file systems do not report the type with the entry, so it is asked for separately,
      // without following links.
      if (type == DT_UNKNOWN) {
        struct stat info {};
        if (::fstatat(fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        // Anything that is neither a folder nor a regular file is labelled a link, which simply
        // means that neither branch below takes it.
        type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISREG(info.st_mode) ? DT_REG : DT_LNK;
      }
      // A link has its own type and matches neither branch, so linked folders are not entered and
      // linked replay files are not listed.
      if (type == DT_DIR) {
        pending.push_back(join(folder, name));
      } else if (type == DT_REG && is_scanned_replay_name(name)) {
        found.push_back(join(folder, name));
      }
    }
    ::closedir(dir);
  }
  std::sort(found.begin(), found.end(), path_order_less);
  std::vector<std::filesystem::path> out;
  out.reserve(found.size());
  for (auto& path : found) out.emplace_back(std::move(path));
  return out;
}

// hardware_concurrency may return 0 when the number is not known; at least one worker is always
// given.
std::size_t scan_worker_count() { return std::max(1U, std::thread::hardware_concurrency()); }

void scan_directory_thread(std::shared_ptr<const tab_state::LoadedGameData> game_data,
                           const std::filesystem::path& directory, const ListingProgress& progress,
                           const TaskSender& sender, task::WorkspaceId workspace, const RunDirectoryScan& run) {
  // The listing is complete before anything is sent, so the Found event carries every path ahead
  // of any progress sent by run. The event gets its own copy because run still needs the list.
  const auto replays = find_replay_files(directory);
  (void)progress.send(
      task::ListingEvent{task::ListingEvent::Found{workspace, {replays.begin(), replays.end()}}});
  auto result = run(directory, replays, std::move(game_data), progress, workspace, scan_worker_count());
  (void)sender.send(
      task::BackgroundTaskResult{task::BackgroundTaskResult::DirectoryScanned{workspace, std::move(result)}});
}

boot::ScanDirectoryBody scan_directory_body(RunDirectoryScan run) {
  // The returned body owns run. The database pool and the runtime belong to the expected signature
  // but are left unnamed, as this scan does not use them.
  return [run = std::move(run)](quillhaven_config::db::DbPool, std::shared_ptr<const tab_state::LoadedGameData> game_data,
                                std::shared_ptr<quillhaven_config::tables::Runtime>, ui_channel::GuiHandle gui,
                                std::filesystem::path directory, task::WorkspaceId workspace, TaskSender sender,
                                ui_channel::QueueHandle<task::ListingEvent> progress_queue,
                                std::chrono::milliseconds period) {
    const ListingProgress progress(std::move(progress_queue), std::move(gui), period);
    // Runs in the calling thread, so the local progress object outlives its use by reference.
    scan_directory_thread(std::move(game_data), directory, progress, sender, workspace, run);
  };
}

void read_directory_thread(const boot::ScanDirectoryHandles& handles, const ListingProgress& progress,
                           const TaskSender& sender, task::WorkspaceId workspace,
                           std::shared_ptr<const ReplaySourceDescription> source, const ReadReplayDirectory& read) {
  // read already returns a complete outcome, error or result, and it is sent on unchanged.
  auto outcome = read(handles.game_data, handles.db_pool, handles.runtime, workspace, std::move(source), progress);
  (void)sender.send(std::move(outcome));
}

task::BackgroundTask start_read_directory(const boot::ScanDirectoryHandles& handles, task::WorkspaceId workspace,
                                          std::shared_ptr<const ReplaySourceDescription> source,
                                          ReadReplayDirectory read) {
  auto [sender, receiver] = ui_channel::ui_channel<task::BackgroundTaskOutcome>();
  ui_channel::UiReceiver<task::ListingEvent> progress(std::make_shared<ui_channel::UiQueue<task::ListingEvent>>());
  // The sender must take its queue from the receiver now, because the receiver is moved into the
  // returned task at the end.
  ListingProgress progress_sender(progress.queue(), handles.gui, boot::SCAN_PROGRESS_PERIOD);

  // The handle is dropped here: the read runs on its own and is never joined.
  util::spawn_named_thread("read-directory", [handles, workspace, source = std::move(source), read = std::move(read),
                                              sender = std::move(sender),
                                              progress_sender = std::move(progress_sender)]() mutable {
    // The closure owns everything it uses, so the thread does not depend on the caller's
    // variables. It is mutable so that source can be moved out of it.
    read_directory_thread(handles, progress_sender, sender, workspace, std::move(source), read);
  });

  return task::BackgroundTask{
      task::BackgroundTaskKind{task::BackgroundTaskKind::ReadingReplayDirectory{std::move(progress), workspace}},
      std::move(receiver)};
}

}  // namespace quillhaven::directory_scan
