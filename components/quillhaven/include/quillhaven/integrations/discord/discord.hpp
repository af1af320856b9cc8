#pragma once
// The Discord battle post: the video and statistics messages and the manual post's job.

#include "quillhaven/integrations/discord/posted_store.hpp"
#include "quillhaven/state/discord_status/discord_status.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quillhaven::integrations::discord {

// Posting (InProgress), Posted, or Notice (Failed, with the text shown to the user).
using ManualPostStatus = state::discord_status::DiscordPostStatus;

// What a manual post sends: the webhook address (a credential), the message and the battle's video.
struct DiscordPostData {
  std::string webhook_url;
  std::string message_json;
  std::optional<std::filesystem::path> video;
  std::uint64_t max_video_bytes = 25ULL << 20;
};
using PostOutcome = std::expected<void, std::string>;
struct PostOutcomes {
  PostOutcome text;
  PostOutcome video;
};
using PostReplay = std::function<PostOutcomes(const DiscordPostData&)>;

// Posts the message as JSON, then uploads the video as a multipart request. Failure texts never hold
// the webhook address.
PostOutcomes post_replay_to_discord(const DiscordPostData& data);
// None when both succeeded, else the failure texts (an empty one counts) in order joined by " ; ".
std::optional<std::string> join_post_errors(const PostOutcomes& outcomes);
// `text` without the webhook address, its path, or any URL's user information, path or query.
std::string scrub_webhook(std::string_view text, std::string_view webhook_url);

struct ManualPostJob {
  DiscordPostData data;
  std::string party_key;
  std::string replay_file_name;
};

// The job of "discord-manual-post".
void discord_manual_post_thread(ManualPostJob job, const PostReplay& post, PostedStore& store);
// Starts a manual post unless one of the key is in progress; the key counts as posted meanwhile.
bool spawn_manual_discord_post(ManualPostJob job, PostReplay post, std::shared_ptr<PostedStore> store);

}  // namespace quillhaven::integrations::discord
