/*
 * Turns the outcome of a background task into visible effects: log lines and toasts for an error,
 * a call to one of four handlers for a result. poll_background_results is the entry point; it
 * sends a failure to handle_task_error and lets route_of pick the handler for anything else. An
 * error may also open the download dialog or start a recheck of the game directory, through the
 * optional members of DispatchContext. Toasts end up in the list shared through TabState, which is
 * touched only inside its with() callback.
 */
#include "quillhaven/app/status_area/result_dispatch.hpp"

#include "krev_core/logging.hpp"
#include "krev_core/utf8.hpp"
#include "krev_data_mgr/http.hpp"
#include "krev_replays/replay_file.hpp"
#include "quillhaven/app/download_dialog/download_dialog.hpp"
#include "quillhaven/state/tab_state/tab_state.hpp"
#include "quillhaven/util/error/quillhaven_error.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <vector>

namespace quillhaven::app::status_area {

namespace {

using R = state::task::BackgroundTaskResult;
namespace qe = util::error::quillhaven_errors;

// Info leaves the switch by break, so the final return serves it as well as a value outside the
// enumeration.
state::tab_state::Toast::Level toast_level(ToastLevel level) {
  switch (level) {
    case ToastLevel::Success: return state::tab_state::Toast::Level::Success;
    case ToastLevel::Warning: return state::tab_state::Toast::Level::Warning;
    case ToastLevel::Error: return state::tab_state::Toast::Level::Error;
    case ToastLevel::Info: break;
  }
  return state::tab_state::Toast::Level::Info;
}

void append_toast(state::tab_state::TabState& state, state::tab_state::Toast toast) {
  state.toasts->with([&](std::vector<state::tab_state::Toast>& toasts) { toasts.push_back(std::move(toast)); });
}

// "Could not open x.krevreplay: cut short at byte 812": the file's name and what is wrong with it.
std::string unreadable_replay_text(const krev_replays::FileFault& fault, const krev_replays::ParseError* cause) {
  using Kind = krev_replays::FileFault::Kind;
  // The kind alone chooses the sentence; the cause only adds details to two of them, so a null
  // cause still gives a full text.
  std::string detail;
  switch (fault.kind) {
    case Kind::Unreadable: {
      // The cause may be absent or hold a different parse error; the error placeholder is then
      // filled with an empty string.
      const auto* io = cause != nullptr ? cause->get_if<krev_replays::parse_errors::Io>() : nullptr;
      const std::string error = io != nullptr ? io->message : std::string();
      detail = quillhaven_i18n::fill_placeholders(quillhaven_i18n::text("ui.messages.replay_fault_unreadable"),
                                                  {{"error", error}});
      break;
    }
    case Kind::Empty: detail = quillhaven_i18n::text("ui.messages.replay_fault_empty"); break;
    case Kind::NotAReplay: detail = quillhaven_i18n::text("ui.messages.replay_fault_not_a_replay"); break;
    case Kind::UnsupportedVersion: {
      const auto* version =
          cause != nullptr ? cause->get_if<krev_replays::parse_errors::UnsupportedReplayVersion>() : nullptr;
      // Without a matching cause the text names version 0.
      detail = toast_text("ui.messages.replay_fault_unsupported_version",
                          {{"version", version != nullptr ? version->version : 0}});
      break;
    }
    // The size of the file serves as the position of the cut: a size of 812 reads as byte 812.
    case Kind::CutShort: detail = toast_text("ui.messages.replay_fault_cut_short", {{"byte", fault.size}}); break;
    case Kind::Damaged: detail = quillhaven_i18n::text("ui.messages.replay_fault_damaged"); break;
  }
  // Only the last path component is shown. A file name need not be valid UTF-8, hence the lossy
  // conversion before it goes into a text.
  const std::string file = krev_core::utf8_lossy(fault.path.filename().native());
  return quillhaven_i18n::fill_placeholders(quillhaven_i18n::text("ui.messages.replay_unreadable"),
                                            {{"file", file}, {"fault", detail}});
}

}  // namespace

// Looks only at the type held by the variant and takes it as const, so the caller can still move
// the result into a handler afterwards.
ResultRoute route_of(const state::task::BackgroundTaskResult& result) {
  return std::visit(
      [](const auto& value) {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, R::DataLoaded> || std::is_same_v<T, R::BuildDataLoaded>) {
          return ResultRoute::GameDataLoad;
        } else if constexpr (std::is_same_v<T, R::GameDataDownloaded> ||
                             std::is_same_v<T, R::GameDataDownloadPlanned> ||
                             std::is_same_v<T, R::GameDataUpdatesChecked> || std::is_same_v<T, R::GameDataValidated>) {
          return ResultRoute::GameDataCache;
        } else if constexpr (std::is_same_v<T, R::ReplayLoaded> ||
                             std::is_same_v<T, R::PopulatePlayerInspectorFromReplays> ||
                             std::is_same_v<T, R::PersonalRatingDataLoaded>) {
          return ResultRoute::ReplayLoad;
        } else if constexpr (std::is_same_v<T, R::ReconcileIndexComplete> || std::is_same_v<T, R::RowSummariesLoaded> ||
                             std::is_same_v<T, R::DirectoryIngested> || std::is_same_v<T, R::DirectoryScanned>) {
          return ResultRoute::ReplayDirectory;
        } else {
          // ReplaysSentToHullforge and NoReceiver change nothing; this build has no update window for
          // UpdateDownloaded.
          return ResultRoute::Dropped;
        }
      },
      result.value);
}

// Writes each number in decimal and puts it in place of the placeholder of the same name: {"byte",
// 812} becomes the pair "byte" and "812".
std::string toast_text(std::string_view key, std::initializer_list<ToastArg> args) {
  // At most a handful of arguments; the texts are filled in one pass so a value is never scanned again.
  std::vector<std::string> numbers;
  numbers.reserve(args.size());
  for (const auto& [name, value] : args) numbers.push_back(std::to_string(value));
  const std::string_view text = quillhaven_i18n::text(key);
  // These pairs are views into numbers, so that vector must be complete before the first view is
  // taken and must outlive the fill_placeholders call. A vector that grew later could move its
  // strings and leave the views dangling.
  std::vector<std::pair<std::string_view, std::string_view>> values;
  values.reserve(args.size());
  std::size_t i = 0;
  // Both loops walk args in the same order, so index i finds the string made from this argument's
  // value.
  for (const auto& [name, value] : args) values.emplace_back(name, numbers[i++]);
  return quillhaven_i18n::fill_placeholders(text, values);
}

void push_toast(state::tab_state::TabState& state, ToastLevel level, std::string_view key,
                std::initializer_list<ToastArg> args) {
  append_toast(state, state::tab_state::Toast::make(toast_level(level), toast_text(key, args)));
}

// Works from the most specific reaction to the most general: a completed-task marker is ignored,
// the rest is logged, then a missing build or an unreadable file gets its own treatment, and what
// remains becomes a plain error toast.
void handle_task_error(DispatchContext& context, const krev_core::ErrorReport& report) {
  const auto* cause = report.find<util::error::QuillhavenError>();
  // This marker travels as an error but reports no failure, so it leaves neither a log line nor a
  // toast.
  if (cause != nullptr && std::holds_alternative<qe::BackgroundTaskCompleted>(cause->detail())) return;

  // Addresses in errors may carry credentials or keys in their user part or query.
  std::string detailed = report.to_string();
  // Joined before the redaction below, so addresses in the debug text are covered too.
  if (cause != nullptr) detailed += " (" + cause->debug_string() + ")";
  krev_core::logging::get("quillhaven::app")
      ->error("Background task error: {}", krev_data_mgr::http::redact_urls(detailed));

  if (cause != nullptr) {
    const auto* missing = std::get_if<qe::ReplayBuildUnavailable>(&cause->detail());
    // The download plan offers the missing build; a build without the dialog says why the replay did not open.
    if (missing != nullptr && context.download_plan != nullptr) {
      std::optional<std::filesystem::path> replay;
      // An empty path is turned into nullopt, meaning that no replay is tied to the missing build.
      if (!missing->replay_path.empty()) replay = missing->replay_path;
      download_dialog::open_for_missing_build(*context.download_plan, missing->build, missing->version,
                                              std::move(replay));
      return;
    }
    // There is no return here: the recheck comes in addition to the toast further down.
    if (std::holds_alternative<qe::InvalidKrevDirectory>(cause->detail()) && context.revalidate_game_dir) {
      context.revalidate_game_dir();
    }
  }
  // A replay file that cannot be read says which file and what is wrong, and stays until it is dismissed.
  // Several jobs may meet the same file (the watcher's load and the indexer): the one toast that is still
  // up says it for all of them.
  if (const auto* fault = report.find<krev_replays::FileFault>()) {
    auto toast = state::tab_state::Toast::make(state::tab_state::Toast::Level::Error,
                                               unreadable_replay_text(*fault, report.find<krev_replays::ParseError>()));
    // Clearing the lifetime is what keeps the toast up, so it must be closable or the user could
    // not get rid of it.
    toast.lifetime_seconds.reset();
    toast.closable = true;
    context.state.toasts->with([&](std::vector<state::tab_state::Toast>& toasts) {
      // Two toasts count as the same when level and text agree. The search and the push share one
      // with() call, so both work on the same state of the list.
      const bool shown = std::ranges::any_of(toasts, [&](const state::tab_state::Toast& up) {
        return up.level == toast.level && up.text == toast.text;
      });
      if (!shown) toasts.push_back(std::move(toast));
    });
    return;
  }
  // The toast gets the report without the debug text that the log line carries, but redacted in
  // the same way.
  append_toast(context.state, state::tab_state::Toast::make(state::tab_state::Toast::Level::Error,
                                                            krev_data_mgr::http::redact_urls(report.to_string())));
}

// Takes the outcome by value because a result is moved on into exactly one handler.
void poll_background_results(DispatchContext& context, state::task::BackgroundTaskOutcome outcome) {
  if (!outcome) {
    handle_task_error(context, outcome.error());
    return;
  }
  // The route must be known before the move below, which leaves the outcome without its content.
  const ResultRoute route = route_of(*outcome);
  // Errors were dealt with above, so they are reported even when no handlers are set; a result is
  // then discarded.
  if (route == ResultRoute::Dropped || context.handlers == nullptr) return;
  ResultHandlers& handlers = *context.handlers;
  switch (route) {
    case ResultRoute::GameDataLoad: handlers.game_data_loaded(std::move(*outcome)); break;
    case ResultRoute::GameDataCache: handlers.game_data_cache(std::move(*outcome)); break;
    case ResultRoute::ReplayLoad: handlers.replay_loaded(std::move(*outcome)); break;
    case ResultRoute::ReplayDirectory: handlers.replay_directory(std::move(*outcome)); break;
    case ResultRoute::Dropped: break;
  }
}

}  // namespace quillhaven::app::status_area
