#pragma once
// The process-wide table of manual Discord posts by replay key: written by the posting thread, read
// by the replay rows while they are drawn.

#include "quillhaven_i18n/worded.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace quillhaven::state::discord_status {

struct DiscordPostStatus {
  struct InProgress {};
  struct Posted {};
  struct Failed {
    // Shown until the next post, so worded at each draw; its outside words are already free of the webhook.
    quillhaven_i18n::Worded message;
  };
  std::variant<InProgress, Posted, Failed> value;
};

// A copy of the status recorded for the key, or none.
std::optional<DiscordPostStatus> discord_post_status(std::string_view key);

// Records InProgress for the key unless a post of it is already in progress; returns whether it did.
bool begin_discord_post(std::string_view key);
// Records how the post of the key ended.
void finish_discord_post(std::string_view key, DiscordPostStatus status);

}  // namespace quillhaven::state::discord_status
