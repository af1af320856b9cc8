#include "processes.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

extern char** environ;

namespace qh_collab_client::hostile {

namespace {

using namespace std::chrono_literals;

constexpr auto GUARD_INTERVAL = 20ms;

// Under AddressSanitizer freed memory waits in a quarantine of 256 MiB by default; it would count as held
// by every process and hide what the attacks cost.
constexpr const char* CHILD_SANITIZER_OPTIONS = "quarantine_size_mb=4:detect_leaks=0";

void read_lines(int fd, LineLog& log) {
  std::string pending;
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    pending.append(buffer, static_cast<std::size_t>(got));
    std::size_t start = 0;
    for (std::size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1) {
      log.append(pending.substr(start, end - start));
    }
    pending.erase(0, start);
  }
  if (!pending.empty()) log.append(pending);
  log.close();
  ::close(fd);
}

std::vector<std::string> child_environment() {
  std::vector<std::string> entries;
  std::string sanitizer = CHILD_SANITIZER_OPTIONS;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string text = *entry;
    if (text.starts_with("ASAN_OPTIONS=")) {
      sanitizer = text.substr(13) + ":" + sanitizer;
      continue;
    }
    entries.push_back(std::move(text));
  }
  entries.push_back("ASAN_OPTIONS=" + sanitizer);
  return entries;
}

}  // namespace

std::filesystem::path peer_tool() {
  if (const char* named = std::getenv("QH_COLLAB_PEER")) return named;
  return std::filesystem::read_symlink("/proc/self/exe").parent_path() / "qh-collab-peer";
}

std::optional<ProcessFigures> figures_of(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  if (!status) return std::nullopt;
  ProcessFigures f;
  bool any = false;
  for (std::string line; std::getline(status, line);) {
    const auto field = [&](std::string_view key, std::int64_t& into) {
      if (!line.starts_with(key)) return;
      into = std::strtoll(line.c_str() + key.size(), nullptr, 10);
      any = true;
    };
    field("VmRSS:", f.rss_kib);
    field("VmHWM:", f.peak_rss_kib);
    field("VmSize:", f.address_space_kib);
    field("Threads:", f.threads);
  }
  if (!any) return std::nullopt;
  return f;
}

bool reset_peak(pid_t pid) {
  std::ofstream clear("/proc/" + std::to_string(pid) + "/clear_refs");
  clear << "5";
  return static_cast<bool>(clear.flush());
}

void LineLog::append(std::string line) {
  {
    std::lock_guard lock(mutex_);
    lines_.push_back(std::move(line));
  }
  changed_.notify_all();
}

void LineLog::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  changed_.notify_all();
}

std::optional<std::size_t> LineLog::wait_for(const std::function<bool(const std::string&)>& match,
                                             SteadyTime deadline, std::size_t from) {
  std::unique_lock lock(mutex_);
  std::size_t next = from;
  for (;;) {
    for (; next < lines_.size(); ++next) {
      if (match(lines_[next])) return next;
    }
    if (closed_) return std::nullopt;
    if (changed_.wait_until(lock, deadline) == std::cv_status::timeout && next == lines_.size()) {
      return std::nullopt;
    }
  }
}

std::vector<std::string> LineLog::lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

std::size_t LineLog::size() const {
  std::lock_guard lock(mutex_);
  return lines_.size();
}

std::string LineLog::line(std::size_t index) const {
  std::lock_guard lock(mutex_);
  return index < lines_.size() ? lines_[index] : std::string();
}

std::optional<nlohmann::json> parse_line(const std::string& line) {
  auto value = nlohmann::json::parse(line, nullptr, false);
  if (value.is_discarded() || !value.is_object()) return std::nullopt;
  return value;
}

std::function<bool(const std::string&)> event(std::string name, nlohmann::json fields) {
  return [name = std::move(name), fields = std::move(fields)](const std::string& line) {
    auto value = parse_line(line);
    if (!value || value->value("event", "") != name) return false;
    if (!fields.is_object()) return true;
    for (const auto& [key, expected] : fields.items()) {
      if (!value->contains(key) || (*value)[key] != expected) return false;
    }
    return true;
  };
}

PeerProcess::PeerProcess(std::string name, std::vector<std::string> arguments) : name_(std::move(name)) {
  int in[2];
  int out_pipe[2];
  int err_pipe[2];
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  const std::string tool = peer_tool().string();
  std::vector<std::string> argv_text{tool};
  argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text = child_environment();
  std::vector<char*> env;
  for (auto& e : env_text) env.push_back(e.data());
  env.push_back(nullptr);
  if (::posix_spawn(&pid_, tool.c_str(), &actions, nullptr, argv.data(), env.data()) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  stdin_fd_ = in[1];
  out_reader_ = std::thread([fd = out_pipe[0], this] { read_lines(fd, out); });
  err_reader_ = std::thread([fd = err_pipe[0], this] { read_lines(fd, err); });
}

PeerProcess::~PeerProcess() {
  kill_now();
  close_stdin();
  if (out_reader_.joinable()) out_reader_.join();
  if (err_reader_.joinable()) err_reader_.join();
}

void PeerProcess::reap(int options) {
  if (pid_ <= 0 || status_) return;
  int status = 0;
  const pid_t got = ::waitpid(pid_, &status, options);
  if (got == pid_) status_ = status;
}

bool PeerProcess::alive() {
  reap(WNOHANG);
  return pid_ > 0 && !status_;
}

std::string PeerProcess::exit_text() {
  if (pid_ <= 0) return name_ + " did not start";
  reap(WNOHANG);
  if (!status_) return name_ + " is running";
  if (WIFSIGNALED(*status_)) return name_ + " was ended by signal " + std::to_string(WTERMSIG(*status_));
  return name_ + " exited with " + std::to_string(WEXITSTATUS(*status_));
}

bool PeerProcess::wait_exit(SteadyTime deadline) {
  // waitpid has no deadline; the end of standard output comes with the exit and has one.
  static_cast<void>(out.wait_for([](const std::string&) { return false; }, deadline));
  while (alive()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(GUARD_INTERVAL);
  }
  return true;
}

void PeerProcess::send(const nlohmann::json& command) {
  std::lock_guard lock(write_mutex_);
  if (stdin_fd_ < 0) return;
  const std::string text = command.dump() + "\n";
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t wrote = ::write(stdin_fd_, text.data() + done, text.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return;
    done += static_cast<std::size_t>(wrote);
  }
}

void PeerProcess::close_stdin() {
  std::lock_guard lock(write_mutex_);
  if (stdin_fd_ >= 0) ::close(stdin_fd_);
  stdin_fd_ = -1;
}

void PeerProcess::kill_now() {
  if (alive()) ::kill(pid_, SIGKILL);
  reap(0);
}

MemoryGuard::MemoryGuard(pid_t pid, std::int64_t ceiling_kib) {
  thread_ = std::thread([this, pid, ceiling_kib] {
    std::unique_lock lock(mutex_);
    while (!stop_.load()) {
      if (auto f = figures_of(pid)) {
        if (f->rss_kib > highest_.load()) highest_.store(f->rss_kib);
        if (f->rss_kib > ceiling_kib && !tripped_.exchange(true)) ::kill(pid, SIGKILL);
      }
      wake_.wait_for(lock, GUARD_INTERVAL);
    }
  });
}

MemoryGuard::~MemoryGuard() {
  {
    std::lock_guard lock(mutex_);
    stop_.store(true);
  }
  wake_.notify_all();
  thread_.join();
}

}  // namespace qh_collab_client::hostile
