#pragma once
// The possible stream names of a player, shown behind an icon beside the player: the icon's hover text
// lists them, a click picks one login for the caller to copy.

#include "quillhaven/task/twitch/stream_names.hpp"

#include <optional>
#include <span>
#include <string>

namespace quillhaven::ui::stream_names {

// The icon font's glyph the candidates are shown behind.
inline constexpr char32_t POSSIBLE_STREAM_NAMES_GLYPH = 0xE5CE;

// Each candidate's text, separated by an empty line, then an empty line and "Click to copy".
[[nodiscard]] std::string possible_stream_names_hover_text(
    std::span<const task::twitch::StreamNameCandidate> candidates);

// Draws nothing for no candidate. Otherwise the icon with the hover text: with one candidate a click on it
// picks that login; with more a click opens a menu of the logins, and a click on one picks it. The login
// picked in this frame, if any.
[[nodiscard]] std::optional<std::string> show_possible_stream_names(
    std::span<const task::twitch::StreamNameCandidate> candidates);

}  // namespace quillhaven::ui::stream_names
