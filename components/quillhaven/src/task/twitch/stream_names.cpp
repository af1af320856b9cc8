#include "quillhaven/task/twitch/stream_names.hpp"

#include "quillhaven_i18n/translations.hpp"

namespace quillhaven::task::twitch {

std::string twitch_observation_text(const TwitchStreamObservation& observation) {
  std::string minutes;
  for (const std::int64_t minute : observation.minutes) {
    if (!minutes.empty()) minutes += ", ";
    minutes += std::to_string(minute);
  }
  // Each line is filled on its own, so a login that looks like a placeholder stays as it is.
  std::string text = quillhaven_i18n::fill_placeholders(quillhaven_i18n::text("ui.twitch.possible_name"),
                                                        {{"name", observation.login}});
  text += '\n';
  text += quillhaven_i18n::fill_placeholders(quillhaven_i18n::text("ui.twitch.seen_minutes"), {{"minutes", minutes}});
  return text;
}

}  // namespace quillhaven::task::twitch
