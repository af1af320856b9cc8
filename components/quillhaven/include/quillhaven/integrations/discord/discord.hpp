#pragma once
// The Discord battle post: a video of the battle rendered on the minimap, then a message with the outcome
// and both teams' players, sent to the user's webhook; and the manual post on a thread of its own.

#include "quillhaven/data/game_data/build_data.hpp"
#include "quillhaven/integrations/discord/posted_store.hpp"
#include "quillhaven/replay/video_export/batch.hpp"
#include "quillhaven/state/discord_status/discord_status.hpp"
#include "quillhaven_i18n/worded.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quillhaven::integrations::discord {

// Posting (InProgress), Posted, or Failed with the text shown to the user.
using ManualPostStatus = state::discord_status::DiscordPostStatus;
using quillhaven_i18n::Worded;

inline constexpr std::string_view kDiscordUserAgent = "Quillhaven-Discord/1.0 (+https://quillhaven-app.github.io)";
inline constexpr std::uint32_t kVideoTargetMib = 9;

// Everything one post needs. The webhook address holds its token: it never reaches a log or a text.
struct DiscordPostJob {
  std::string webhook_url;
  std::filesystem::path replay_path;
  std::filesystem::path video_path;                    // an .mp4 in the render folder
  std::optional<nlohmann::ordered_json> export_value;  // the battle's export record; none when not built
  std::optional<std::string> render_options_json;      // the saved render options; none gives the defaults
  data::game_data::SharedBuildData game_data;          // the battle's build; none when it is not loaded
  std::uint32_t video_speed = 20;                      // 0: the default
};
// The job without its webhook address.
std::string debug_string(const DiscordPostJob& job);

// Each text is absent when its message was accepted, else the failure, worded when it is shown or logged.
struct DiscordPostOutcome {
  std::optional<Worded> video_error;
  std::optional<Worded> stats_error;
  friend bool operator==(const DiscordPostOutcome&, const DiscordPostOutcome&) = default;
};

// What a post uses besides its job; tests replace the video renderer.
struct PostServices {
  replay::video_export::ExportVideoFn export_video = replay::video_export::export_replay_video;
  std::chrono::seconds timeout{30};
};

// Renders the video, then sends it and the stats message; blocks for minutes. Never fails as a whole: each
// failure is one of the two texts, and neither text ever holds the webhook address.
DiscordPostOutcome post_replay_to_discord(const DiscordPostJob& job, const PostServices& services = {});
using PostReplay = std::function<DiscordPostOutcome(const DiscordPostJob&)>;

// None when both messages went through, else the failures, video first, joined by " ; ".
std::optional<Worded> join_post_errors(const DiscordPostOutcome& outcome);
// `text` without the webhook address, its path, or any URL's user information, path or query.
std::string scrub_webhook(std::string_view text, std::string_view webhook_url);
// `text` with each of its outside words scrubbed so; its words of the interface as they are.
Worded scrub_webhook(Worded text, std::string_view webhook_url);
// Whether the webhook address may be posted to: https, or plain http to a loopback host.
bool webhook_address_allowed(std::string_view url);
// "413 Payload Too Large"; a code without a standard phrase gives "<unknown status code>" after its number.
std::string status_with_reason(std::uint16_t status);

// The body of "discord-manual-post": posts, then records the battle (at least one message went through) or
// releases it, and sets the key's status. A panic in the post releases the key and sets a failure too.
void discord_manual_post_thread(const DiscordPostJob& job, const std::string& key, const std::string& label,
                                const PostReplay& post, PostedStore& store);
// Starts a manual post of the battle `key` (`label`: the replay file's name) unless one is in progress; the
// key is claimed meanwhile, so the automatic post leaves it alone.
bool spawn_manual_discord_post(std::string key, std::string label, DiscordPostJob job, PostReplay post,
                               std::shared_ptr<PostedStore> store);

}  // namespace quillhaven::integrations::discord
