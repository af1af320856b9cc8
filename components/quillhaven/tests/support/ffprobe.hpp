#pragma once
// ffprobe's report and ffmpeg's frame checksums of an exported video, for the tests that check our MP4 files with
// independent readers.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

extern char** environ;

namespace qh_test {

// What a tool found on the PATH writes to standard output, run with `argv` (the tool's name first).
inline std::string tool_output(std::vector<const char*> argv) {
  argv.push_back(nullptr);
  int out[2];
  if (::pipe(out) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, const_cast<char* const*>(argv.data()), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  std::string text;
  char chunk[256];
  for (ssize_t n; (n = ::read(out[0], chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<std::size_t>(n));
  ::close(out[0]);
  if (spawned == 0) ::waitpid(pid, nullptr, 0);
  return text;
}

// ffmpeg's checksum of every decoded frame of the first video stream, in order, with its timestamp.
inline std::vector<std::string> frame_checksums(const std::filesystem::path& video) {
  const std::string path = video.string();
  const std::string text =
      tool_output({"ffmpeg", "-v", "error", "-i", path.c_str(), "-map", "0:v:0", "-f", "framemd5", "-"});
  std::vector<std::string> frames;
  std::size_t start = 0;
  while (start < text.size()) {
    const auto end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!line.empty() && line.front() != '#') frames.push_back(std::move(line));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return frames;
}

// ffprobe's report of the first video stream, as key=value lines.
inline std::map<std::string, std::string> probe(const std::filesystem::path& video) {
  const std::string path = video.string();
  const std::string text =
      tool_output({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                   "stream=codec_name,width,height,nb_read_frames:format=duration", "-of", "default=noprint_wrappers=1",
                   path.c_str()});
  std::map<std::string, std::string> fields;
  std::size_t start = 0;
  while (start < text.size()) {
    const auto end = text.find('\n', start);
    const std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (const auto eq = line.find('='); eq != std::string::npos) fields[line.substr(0, eq)] = line.substr(eq + 1);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return fields;
}

}  // namespace qh_test
