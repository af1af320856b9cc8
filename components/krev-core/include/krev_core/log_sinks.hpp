#pragma once
// Sinks beside the file writer, for whoever must see events as they are logged (tests' captures).

#include <memory>

namespace spdlog::sinks {
class sink;
}

namespace krev_core::logging {

// Joins `sink` to the one sink every logger writes into: it sees the events of every target that the
// target's logger lets through. Safe while other threads log, unlike changing a logger's own sinks.
void add_sink(std::shared_ptr<spdlog::sinks::sink> sink);
void remove_sink(const std::shared_ptr<spdlog::sinks::sink>& sink);

}  // namespace krev_core::logging
