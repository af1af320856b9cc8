#pragma once

#include "krev_core/logging.hpp"

#include <spdlog/spdlog.h>

#include <atomic>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <type_traits>

namespace qh_collab_client {

inline spdlog::logger& peer_log() {
  static const std::shared_ptr<spdlog::logger> logger = krev_core::logging::get("qh_collab_client::peer");
  return *logger;
}

// A thread's body that logs whatever escapes it, so that a failing background thread never ends the program.
template <class F>
auto guarded(const char* what, F body) {
  return [what, body = std::move(body)]() mutable {
    try {
      body();
    } catch (const std::exception& e) {
      peer_log().error("{} failed: {}", what, e.what());
    } catch (...) {
      peer_log().error("{} failed", what);
    }
  };
}

namespace detail {
// -1: every start goes ahead; n >= 0: that many more starts go ahead, then one is refused. Tests set it.
inline std::atomic<int> starts_before_refusal{-1};
}  // namespace detail

// Starts one of the session's threads. The system may refuse (std::system_error, as under a limit of threads
// or of memory); each caller treats that as a refused connection or a failed session.
template <class F>
std::thread start_thread(F body) {
  int left = detail::starts_before_refusal.load();
  while (left >= 0 && !detail::starts_before_refusal.compare_exchange_weak(left, left - 1)) {
  }
  if (left == 0)
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again), "thread start");
  return std::thread(std::move(body));
}

// Makes the start after the next `allowed` ones fail as a refused one does.
inline void refuse_thread_start_after(int allowed) { detail::starts_before_refusal.store(allowed); }

// The display text of an error value, whichever shape its type has.
template <class E>
std::string error_text(const E& error) {
  if constexpr (std::is_convertible_v<const E&, std::string>) {
    return std::string(error);
  } else if constexpr (requires { error.to_string(); }) {
    return std::string(error.to_string());
  } else if constexpr (requires { error.message(); }) {
    return std::string(error.message());
  } else {
    return std::string(error.text);
  }
}

}  // namespace qh_collab_client
