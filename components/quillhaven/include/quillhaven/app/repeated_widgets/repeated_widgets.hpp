#pragma once
// Small pieces that larger shell operations hand work to: turning a cache validation into the builds
// to repair, three repeated GUI elements, a centred notice and the wrapping row of toolbars and strips.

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

// `text` in the middle of the space left in the window, broken at blanks onto as many lines as keep it within
// that width, each line centred: a notice in place of a view reads whole in a narrow window.
void centred_text(std::string_view text);

// The entries of a toolbar or strip side by side, each one that would pass the right edge of the space on the
// next line, so that a narrow window keeps every entry in reach. Call `item` before each entry. An entry of
// unknown width is placed by the width it took on the previous frame, kept in the window's storage under `id`
// (rows of one window need distinct ids). The right edge is that of the content region, or `right` (a screen
// position) where a layout keeps a narrower column.
class WrapRow {
 public:
  explicit WrapRow(std::string_view id = "wrap_row", std::optional<float> right = std::nullopt);
  WrapRow(const WrapRow&) = delete;
  WrapRow& operator=(const WrapRow&) = delete;
  ~WrapRow();

  void item(float width);
  void item();
  // A thin vertical line between groups of entries.
  void separator();
  // Keeps the width of the last entry; called by the destructor when not called before.
  void end();

 private:
  void place(float width);
  void keep_measured();

  unsigned id_ = 0;
  std::optional<float> right_;
  unsigned index_ = 0;
  bool first_ = true;
  bool measuring_ = false;
  float start_x_ = 0.0F;
};

// The widths of the usual entries in the current font and style, for `WrapRow::item`.
float text_width(std::string_view text);
float button_width(std::string_view label);
float checkbox_width(std::string_view label);
// A combo box as wide as its shown text and its arrow.
float combo_width(std::string_view shown);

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
