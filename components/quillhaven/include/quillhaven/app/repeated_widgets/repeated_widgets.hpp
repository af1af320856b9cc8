#pragma once
// Small pieces that larger shell operations hand work to: turning a cache validation into the builds
// to repair, and three repeated GUI elements.

#include "quillhaven/state/task/background_task_result.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillhaven::app::repeated_widgets {

// The builds whose validation says they need repair, as (version text, build), in result order.
std::vector<std::pair<std::string, std::uint32_t>> builds_needing_repair(
    const std::vector<state::task::BuildValidation>& results);

// GUI routines; they draw into the current ImGui window.

// A spinner in a square as high as a frame, then `label`, in one row.
void spinner_with_label(std::string_view label);

// A spinner in a square as high as a frame, then "Reading replay directory...", in one row.
void reading_directory_row();

// One row per build, each as wide as the space left and as high as a frame, drawn by `row`.
template <class Build, class Row>
void download_plan_rows(std::span<const Build> builds, Row&& row);

// A clickable label per candidate name; a click (pointer or keyboard) stores a copy of that name in
// `clicked`, replacing what was there.
void stream_name_list(std::span<const std::string> candidates, std::optional<std::string>& clicked);

namespace detail {
void begin_plan_row(std::size_t index);
void end_plan_row();
}  // namespace detail

template <class Build, class Row>
void download_plan_rows(std::span<const Build> builds, Row&& row) {
  for (std::size_t i = 0; i < builds.size(); ++i) {
    detail::begin_plan_row(i);
    row(builds[i]);
    detail::end_plan_row();
  }
}

}  // namespace quillhaven::app::repeated_widgets
