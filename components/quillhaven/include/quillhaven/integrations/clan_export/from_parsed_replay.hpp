#pragma once
// The battle export record of a replay the background parser has parsed, for the clan upload.

#include "quillhaven_viewmodel/replay_export/record.hpp"

#include <expected>
#include <string>

namespace quillhaven::task::replay_parser {
class Replay;
}

namespace quillhaven::integrations::clan_export {

// Hands the replay's display report (its header and results rows) and its battle report (roster and chat) to
// the export builder. The replay is read only; the caller holds its lock. Fails with "no battle report for
// replay?" or "no UI report for replay?" when a report is missing, and when the builder refuses the rosters.
// With `keep_everything` false the export's redaction applies.
[[nodiscard]] std::expected<quillhaven_viewmodel::replay_export::ReplayExport, std::string> from_parsed_replay(
    const task::replay_parser::Replay& replay, bool keep_everything);

}  // namespace quillhaven::integrations::clan_export
