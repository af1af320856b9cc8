#pragma once
// Identifier and count types of the background tasks, each around one unsigned 64-bit number.

#include "krev_core/ids.hpp"
#include "quillhaven_config/index/sources.hpp"

#include <cstdint>
#include <string>

namespace quillhaven::state::task {

// A replay workspace; 0 is the default one.
using WorkspaceId = krev_core::StrongId<struct WorkspaceIdTag, std::uint64_t>;
// Names one game-data download plan, so a late plan is recognised.
using PlanTicket = krev_core::StrongId<struct PlanTicketTag, std::uint64_t>;
// A number of replays.
using ReplayCount = krev_core::StrongId<struct ReplayCountTag, std::uint64_t>;
// The index source a listing belongs to; the index layer owns the type.
using quillhaven_config::index::SourceId;

// "WorkspaceId(3)", "PlanTicket(3)", "ReplayCount(3)".
inline std::string debug_string(WorkspaceId id) { return "WorkspaceId(" + std::to_string(id.value()) + ")"; }
inline std::string debug_string(PlanTicket id) { return "PlanTicket(" + std::to_string(id.value()) + ")"; }
inline std::string debug_string(ReplayCount id) { return "ReplayCount(" + std::to_string(id.value()) + ")"; }
using quillhaven_config::index::debug_string;

}  // namespace quillhaven::state::task
