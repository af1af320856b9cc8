#pragma once
// The Copy button that the renderer's event timeline section embeds: the events the filter lets through, one
// line each, onto the clipboard.

#include "quillhaven/replay/window/window.hpp"

#include <string>
#include <vector>

namespace krev_replay_insights::timeline {
struct TimelineFilter;
}

namespace quillhaven::replay::view {

// "Copy", enabled while some event passes `filter`: puts the passing events' lines, in timeline order, on the
// clipboard.
void timeline_copy_button(const window::SharedState& shared,
                          const krev_replay_insights::timeline::TimelineFilter& filter);
// Those lines as one text, joined by line feeds, without a trailing one.
std::string timeline_copy_text(const std::vector<window::TimelineEvent>& events,
                               const krev_replay_insights::timeline::TimelineFilter& filter);

}  // namespace quillhaven::replay::view
