#pragma once
// A frame whose encoded message is about 1 MiB: one chat line of random text, which zlib cannot shrink much.

#include "qh_collab_client/peer/session_state.hpp"

#include <random>
#include <string_view>

namespace qh_collab_client::test_frames {

inline FrameItem large_frame() {
  static constexpr std::string_view LETTERS = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::mt19937 random(7);
  DrawCommand::ChatPanel panel;
  panel.lines.emplace_back().message.resize(1'380'000);
  for (char& c : panel.lines.back().message) c = LETTERS[random() % LETTERS.size()];
  FrameItem frame;
  frame.replay_id = 1;
  frame.total_frames = 1000;
  frame.commands.emplace_back(std::move(panel));
  return frame;
}

}  // namespace qh_collab_client::test_frames
