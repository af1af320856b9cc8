#include "quillhaven/boot/wiring/session_requests.hpp"

#include "quillhaven/app/shell/app.hpp"

#include "krev_core/replace_file.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string_view>
#include <system_error>
#include <utility>

namespace quillhaven::boot::wiring {

namespace fs = std::filesystem;

namespace {

std::optional<fs::path> path_variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return fs::path(value);
}

// The file's whole content once it exists and holds something.
std::optional<std::string> read_ready_file(const fs::path& path) {
  std::error_code error;
  if (!fs::is_regular_file(path, error) || fs::file_size(path, error) == 0 || error) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  std::string content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (!in.good() && !in.eof()) return std::nullopt;
  return content;
}

// The session window's own order: the warning first unless it was switched off, then the start.
void raise_request(state::tab_state::TabState& state, bool& pending) {
  pending = true;
  bool suppressed = false;
  {
    auto read = state.settings->read();
    suppressed = state.settings->value().settings.suppress_p2p_ip_warning;
  }
  if (!suppressed) state.show_network_warning = true;
}

}  // namespace

SessionRequestOptions session_requests_from_environment() {
  SessionRequestOptions options;
  options.host_token_file = path_variable(kHostTokenFileVariable);
  options.join_token_file = path_variable(kJoinTokenFileVariable);
  options.marks_file = path_variable(kMarksFileVariable);
  const char* loopback = std::getenv(kLoopbackOnlyVariable);
  options.loopback_only = loopback != nullptr && std::string_view(loopback) == "1";
  return options;
}

SessionRequests::SessionRequests(SessionRequestOptions options, std::function<void(const std::string&)> report)
    : options_(std::move(options)), report_(std::move(report)) {
  if (!report_) {
    report_ = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
  }
}

void SessionRequests::before_start(state::tab_state::TabState& state) {
  if (options_.host_token_file && !host_raised_) {
    host_raised_ = true;
    raise_request(state, state.host_pending);
  }
  if (options_.join_token_file && !join_raised_) {
    if (auto token = read_ready_file(*options_.join_token_file)) {
      join_raised_ = true;
      state.join_token_text = std::move(*token);
      raise_request(state, state.join_pending);
    }
  }
}

void SessionRequests::after_start(replay::session_steps::SessionSteps& steps) { report_state(steps); }

void SessionRequests::report_state(replay::session_steps::SessionSteps& steps) { static_cast<void>(steps); }

void install_session_requests(app::shell::App& app, std::shared_ptr<replay::session_steps::SessionSteps> steps,
                              SessionRequestOptions options) {
  if (!options.any()) return;
  auto requests = std::make_shared<SessionRequests>(std::move(options));
  app.steps.session_start = [requests, steps = std::move(steps),
                             start = std::move(app.steps.session_start)](app::shell::App& a) {
    requests->before_start(*a.state);
    if (start) start(a);
    requests->after_start(*steps);
  };
}

}  // namespace quillhaven::boot::wiring
