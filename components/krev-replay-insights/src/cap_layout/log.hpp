#pragma once
// The logger of the capture-point layouts.

namespace spdlog {
class logger;
}

namespace krev_replay_insights::cap_layout {

spdlog::logger& cap_layout_log();

}  // namespace krev_replay_insights::cap_layout
