/*
 * Stores the downloaded expected values for the personal rating and parses them away from the
 * calling thread. Saving replaces the file and reports failure as text. Loading returns at once
 * with a task whose receiver later gets either the parsed data or an error report. The two are
 * independent here: the load works on the text it is given, not on the saved file.
 */
#include "quillhaven/data/versioned_constants/expected_values_store.hpp"

#include "krev_core/error_report.hpp"
#include "krev_core/logging.hpp"
#include "krev_core/replace_file.hpp"
#include "krev_replay_insights/expected_values/expected_values.hpp"
#include "quillhaven/util/threads/thread.hpp"
#include "quillhaven/util/ui_channel/ui_channel.hpp"

#include <spdlog/spdlog.h>

#include <memory>
#include <utility>

namespace quillhaven::data::versioned_constants {

std::expected<void, std::string> save_expected_values(const std::filesystem::path& file,
                                                      std::span<const std::uint8_t> bytes) {
  krev_core::logging::get("quillhaven::util::personal_rating")->info("save_expected_values data_len={}", bytes.size());
  // The document can be downloaded again, so it need not wait for a journal commit.
  auto replaced = krev_core::replace_file(file, bytes, krev_core::ReplaceFlush::Ordered);
  if (!replaced) return std::unexpected(replaced.error().to_string());
  return {};
}

state::task::BackgroundTask start_personal_rating_load(std::string text) {
  auto [sender, receiver] = util::ui_channel::ui_channel<state::task::BackgroundTaskOutcome>();
  // The thread owns the text and the sender, so nothing here refers to the caller's stack after
  // the return. Each of the two paths sends exactly one outcome.
  util::threads::spawn_named_thread("load-personal-rating", [text = std::move(text), sender = std::move(sender)] {
    using Data = krev_replay_insights::expected_values::ExpectedValuesData;
    auto parsed = Data::from_json(text);
    if (!parsed) {
      (void)sender.send(std::unexpected(
          krev_core::ErrorReport("failed to parse the cached PR expected values: " + parsed.error().to_string())));
      return;
    }
    (void)sender.send(state::task::BackgroundTaskResult{
        state::task::BackgroundTaskResult::PersonalRatingDataLoaded{std::make_shared<const Data>(std::move(*parsed))}});
  });
  // The kind tells the interface what is running, while the receiver is the only link to the
  // thread's result.
  return state::task::BackgroundTask{
      state::task::BackgroundTaskKind{state::task::BackgroundTaskKind::LoadingPersonalRating{}}, std::move(receiver)};
}

}  // namespace quillhaven::data::versioned_constants
