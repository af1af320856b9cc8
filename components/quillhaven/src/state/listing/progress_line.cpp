/*
 * Reduces the listing task's state to a progress value, then turns that into a translated line
 * with an optional fraction for a bar. The fraction is present only for steps that count items.
 */
#include "quillhaven/state/listing/progress_line.hpp"

#include "quillhaven_viewmodel/formatting/translate.hpp"

#include <algorithm>
#include <string_view>

namespace quillhaven::state::listing {

namespace {

using quillhaven_viewmodel::tr;
using quillhaven_viewmodel::tr_with;

// 3 of 8 gives 0.375. A zero total gives 0 instead of dividing by zero, and a count past its total
// is held at 1.
float fraction_of(std::uint64_t done, std::uint64_t total) {
  if (total == 0) return 0.0F;
  return static_cast<float>(std::min(1.0, static_cast<double>(done) / static_cast<double>(total)));
}

// The translation under `key` receives the placeholders `done` and `total`.
ProgressLine counted(std::string_view key, std::uint64_t done, std::uint64_t total) {
  const std::string d = std::to_string(done);
  const std::string t = std::to_string(total);
  return {tr_with(key, {{"done", d}, {"total", t}}), fraction_of(done, total)};
}

}  // namespace

// Only scanning and loading a build have a progress value here; any other state gives none, which
// progress_line words as reading the directory.
std::optional<ListingProgress> listing_progress_of(const task::ListingState& state) {
  using S = task::ListingState;
  if (const auto* progress = std::get_if<S::Progress>(&state.value)) {
    return ListingProgress{ListingProgress::Scanning{progress->done, progress->total}};
  }
  if (const auto* build = std::get_if<S::LoadingBuild>(&state.value)) {
    return ListingProgress{
        ListingProgress::LoadingGameData{build->major, build->minor, build->patch, build->index, build->count}};
  }
  return std::nullopt;
}

// No progress still gives a line of text, without a fraction.
ProgressLine progress_line(const std::optional<ListingProgress>& progress) {
  if (!progress) return {std::string(tr("ui.messages.reading_replay_directory")), std::nullopt};
  return std::visit(
      [](const auto& p) -> ProgressLine {
        using P = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<P, ListingProgress::Scanning>) {
          return counted("ui.replay.listing_scanning", p.done, p.total);
        } else if constexpr (std::is_same_v<P, ListingProgress::Downloading>) {
          return counted("ui.replay.listing_downloading", p.done, p.total);
        } else if constexpr (std::is_same_v<P, ListingProgress::Reading>) {
          return counted("ui.replay.listing_reading", p.done, p.total);
        } else {
          // The one remaining alternative, loading game data, names the version and its place in
          // the sequence but has no fraction.
          const std::string version =
              std::to_string(p.major) + "." + std::to_string(p.minor) + "." + std::to_string(p.patch);
          // The index counts from zero and is shown from one: index 0 of 3 reads as 1 and 3.
          const std::string index = std::to_string(p.index + 1);
          const std::string count = std::to_string(p.count);
          return {tr_with("ui.replay.listing_loading_data", {{"version", version}, {"index", index}, {"count", count}}),
                  std::nullopt};
        }
      },
      progress->value);
}

}  // namespace quillhaven::state::listing
