#include "quillhaven/task/twitch/stream_names.hpp"

#include "quillhaven_i18n/translations.hpp"

#include <cmath>

namespace quillhaven::task::twitch {

std::vector<StreamNameCandidate> possible_stream_names(
    const quillhaven_viewmodel::stream_sniper::TwitchObservations& observations, std::string_view player_name,
    krev_core::Instant battle_start) {
  std::vector<StreamNameCandidate> out;
  for (auto& candidate :
       quillhaven_viewmodel::stream_sniper::stream_sniper_candidates(observations, player_name, battle_start)) {
    StreamNameCandidate names{std::move(candidate.twitch_name), {}};
    names.minutes.reserve(candidate.seen_at.size());
    for (const krev_core::Instant seen : candidate.seen_at) {
      // Inside the window the difference is small: doubles hold it exactly enough for whole minutes.
      const double seconds = static_cast<double>(seen.seconds - battle_start.seconds) +
                             static_cast<double>(seen.nanos - battle_start.nanos) / 1e9;
      names.minutes.push_back(static_cast<std::int64_t>(std::trunc(seconds / 60.0)));
    }
    out.push_back(std::move(names));
  }
  return out;
}

std::string stream_name_text(const StreamNameCandidate& candidate) {
  std::string minutes;
  for (const std::int64_t minute : candidate.minutes) {
    if (!minutes.empty()) minutes += ", ";
    minutes += std::to_string(minute);
  }
  // Each line is filled on its own, so a login that looks like a placeholder stays as it is.
  std::string text =
      quillhaven_i18n::fill_placeholders(quillhaven_i18n::text("ui.twitch.possible_name"), {{"name", candidate.login}});
  text += '\n';
  text += quillhaven_i18n::fill_placeholders(quillhaven_i18n::text("ui.twitch.seen_minutes"), {{"minutes", minutes}});
  return text;
}

}  // namespace quillhaven::task::twitch
