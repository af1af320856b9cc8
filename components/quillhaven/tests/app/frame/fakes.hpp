/*
 * Tests set the public fields to choose what the ports answer, run a frame, and read the counters
 * and flags the calls left behind.
 */
#pragma once
// Recording stand-ins of the frame's ports.

#include "quillhaven/app/frame/ports.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qh_test {

class FakeWindows final : public quillhaven::app::frame::SecondaryWindows {
 public:
  std::vector<std::string> renderers;
  std::vector<std::uint64_t> boards;
  bool playing = false;
  // Called from renderer_window_ids alone, so a test can record when the open windows are asked
  // for.
  std::function<void(const char*)> on_call;

  std::vector<std::string> renderer_window_ids() const override {
    if (on_call) on_call("open_windows");
    return renderers;
  }
  std::vector<std::uint64_t> tactics_board_ids() const override { return boards; }
  bool renderer_needs_repaint() const override { return playing; }
};

class FakeSession final : public quillhaven::app::frame::SessionRepaintTarget {
 public:
  std::function<void()> hook;
  int offered = 0;
  void install_repaint_hook_once(std::function<void()> offered_hook) override {
    ++offered;
    // Later offers are counted but do not replace the first hook.
    if (!hook) hook = std::move(offered_hook);
  }
};

class FakePalette final : public quillhaven::app::frame::PaletteControl {
 public:
  bool open = false;
  bool filter_off = true;
  bool game_data = false;
  int ship_list_builds = 0;
  bool ship_list = false;
  int widget_clears = 0;

  bool is_open() const override { return open; }
  void close() override { open = filter_off = false; }
  bool has_ship_list() const override { return ship_list; }
  void build_ship_list_from_current_build() override {
    // Without game data the request has no effect and ship_list stays false, so a later opening
    // can try again.
    if (!game_data) return;
    ship_list = true;
    ++ship_list_builds;
  }
  void open_at_command_list() override {
    open = true;
    filter_off = false;
  }
  void clear_widget_memory() override { ++widget_clears; }
};

}  // namespace qh_test
