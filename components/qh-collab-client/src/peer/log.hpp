#pragma once

#include "krev_core/logging.hpp"

#include <spdlog/spdlog.h>

#include <memory>
#include <string>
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
