/*
 * Writes the results of background tasks as debug text, one form for each kind of result. The
 * visitor picks the kind, the helpers here render lists, numbers and maps, and the shared debug
 * functions add names, quoting and layout. Large payloads appear as a placeholder, a count or a
 * bare name, so the text stays short and no loaded data is walked to produce it.
 */
#include "quillhaven/state/task/background_task_result.hpp"

#include <array>

namespace quillhaven::state::task {

namespace {

using util::error::debug_list;
using util::error::debug_path;
using util::error::debug_struct;
using util::error::debug_text;
using util::error::debug_tuple;
using util::error::DebugStyle;
using R = BackgroundTaskResult;

// Lets std::visit pick a lambda by the result's exact type. Since there is no generic fallback,
// adding a result kind without its text is a compile error.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

// Stands where a field holds loaded data that is not printed, so the field's name still shows up
// in the output.
constexpr std::string_view kPlaceholder = "<...>";

// Renders each element with the given function and lets debug_list join the pieces. An empty
// vector passes an empty list on.
template <class T, class F>
std::string list_of(const std::vector<T>& items, F&& item) {
  std::vector<std::string> texts;
  texts.reserve(items.size());
  for (const auto& i : items) texts.push_back(item(i));
  return debug_list(texts);
}

// A plain function with a single signature, so it can be handed to list_of by name; std::to_string
// is overloaded and could not be deduced there.
std::string number(std::uint64_t n) { return std::to_string(n); }

std::string map_of(const std::map<krev_core::GameVersion, std::uint64_t>& counts) {
  std::string out = "{";
  for (const auto& [version, count] : counts) {
    // Before the first entry the text is just "{", of size 1, so no comma is written. Counts of 3
    // and 1 give "{v1: 3, v2: 1}", with each version's debug text in place of v1 and v2 and in the
    // map's key order; an empty map gives "{}".
    if (out.size() > 1) out += ", ";
    out += version.debug_string() + ": " + number(count);
  }
  return out + "}";
}

}  // namespace

std::string_view debug_name(ReplayLoadSource source) {
  static constexpr std::array<std::string_view, 6> kNames = {"FileListing", "ManualOpen",       "AutoLoad",
                                                             "Reload",      "SessionStatsOnly", "SearchOpen"};
  // The enum value is the index, so the names must stay in the enum's order: value 2 gives
  // "AutoLoad". at() throws std::out_of_range for a value beyond the table, which is what happens
  // if the enum grows and the table does not.
  return kNames.at(static_cast<std::size_t>(source));
}

// The two outcomes without data are bare names; the last one carries its detail text as a tuple
// field.
std::string debug_string(const BuildValidationOutcome& outcome) {
  using O = BuildValidationOutcome;
  return std::visit(
      [](const auto& o) -> std::string {
        using T = std::decay_t<decltype(o)>;
        // The final else takes whatever is not matched above, and it reads o.detail. A new outcome
        // without that member fails to compile here, but one that has it would be printed as
        // NeedsRepair.
        if constexpr (std::is_same_v<T, O::Clean>) {
          return "Clean";
        } else if constexpr (std::is_same_v<T, O::MissingFromRemote>) {
          return "MissingFromRemote";
        } else {
          return util::error::debug_tuple("NeedsRepair", {util::error::debug_text(o.detail)});
        }
      },
      outcome.value);
}

// The style goes to the outer struct or tuple of each result that has fields. Results written as a
// bare name ignore it.
std::string debug_string(const BackgroundTaskResult& result, DebugStyle style) {
  return std::visit(
      Overloaded{
          [&](const R::DataLoaded& r) {
            // The folder and the builds are printed in full, since they tell which load this was;
            // the data itself is left out.
            return debug_struct("DataLoaded",
                                {{"new_dir", debug_path(r.new_dir)},
                                 {"krev_data", std::string(kPlaceholder)},
                                 {"replays", std::string(kPlaceholder)},
                                 {"available_builds", list_of(r.available_builds, number)}},
                                style);
          },
          [&](const R::BuildDataLoaded& r) {
            return debug_struct("BuildDataLoaded", {{"build", number(r.build)}}, style);
          },
          [&](const R::GameDataDownloaded& r) {
            return debug_struct("GameDataDownloaded",
                                {{"downloaded", list_of(r.downloaded,
                                                        [](const auto& p) {
                                                          // Each pair is written like a tuple, so 7 and 120
                                                          // become "(7, 120)".
                                                          return "(" + number(p.first) + ", " + number(p.second) + ")";
                                                        })},
                                 {"failures", list_of(r.failures, number)}},
                                style);
          },
          [&](const R::GameDataDownloadPlanned& r) {
            // resolved is reduced to its number of elements, while the count of missing objects is
            // already a number and is printed as it stands.
            return debug_struct("GameDataDownloadPlanned",
                                {{"ticket", debug_string(r.ticket)},
                                 {"unique_missing_objects", number(r.unique_missing_objects)},
                                 {"resolved", number(r.resolved.size())}},
                                style);
          },
          [&](const R::GameDataUpdatesChecked& r) {
            return debug_struct("GameDataUpdatesChecked",
                                {{"tip", debug_text(r.tip)},
                                 {"updates", list_of(r.updates,
                                                     [](const BuildUpdateStatus& u) {
                                                       // No style is passed for these list elements, so
                                                       // they take debug_struct's default even when the
                                                       // outer struct is written in another style.
                                                       return debug_struct("BuildUpdateStatus",
                                                                           {{"build", number(u.build)},
                                                                            {"version", debug_text(u.version)}});
                                                     })}},
                                style);
          },
          [&](const R::GameDataValidated& r) {
            return debug_struct("GameDataValidated",
                                {{"tip", debug_text(r.tip)},
                                 {"builds", list_of(r.builds,
                                                    [](const BuildValidation& b) {
                                                      // The outcome is rendered by the overload above and
                                                      // set in as ready text, so a repair detail appears
                                                      // inside its build's entry.
                                                      return debug_struct("BuildValidation",
                                                                          {{"build", number(b.build)},
                                                                           {"version", debug_text(b.version)},
                                                                           {"outcome", debug_string(b.outcome)}});
                                                    })}},
                                style);
          },
          [&](const R::ReplayLoaded& r) {
            // The source is printed by name because it tells how the replay came to be opened; the
            // replay itself stays a placeholder.
            return debug_struct("ReplayLoaded",
                                {{"replay", std::string(kPlaceholder)}, {"source", std::string(debug_name(r.source))}},
                                style);
          },
          [&](const R::UpdateDownloaded& r) { return debug_tuple("UpdateDownloaded", {debug_path(r.path)}, style); },
          [&](const R::PopulatePlayerInspectorFromReplays&) {
            // The bare name is all that is printed for this kind.
            return std::string("PopulatePlayerInspectorFromReplays");
          },
          [&](const R::PersonalRatingDataLoaded&) { return std::string("PersonalRatingDataLoaded(_)"); },
          [&](const R::ReconcileIndexComplete& r) {
            return debug_struct("ReconcileIndexComplete", {{"indexed", number(r.indexed)}, {"total", number(r.total)}},
                                style);
          },
          [&](const R::ReplaysSentToHullforge& r) {
            return debug_struct("ReplaysSentToHullforge",
                                {{"attempted", debug_string(r.attempted)},
                                 {"sent", debug_string(r.sent)},
                                 {"total", debug_string(r.total)}},
                                style);
          },
          [&](const R::RowSummariesLoaded& r) {
            // Only the number of summaries is given. Generation and workspace are kept, as they
            // identify which request the answer belongs to.
            return debug_struct("RowSummariesLoaded",
                                {{"summaries", number(r.summaries.size())},
                                 {"generation", number(r.generation)},
                                 {"workspace", debug_string(r.workspace)}},
                                style);
          },
          [&](const R::DirectoryIngested& r) {
            // Built first as text of its own and then used as a field value. Unlike the list
            // elements above, it is given the caller's style, so the nested struct matches the
            // outer one.
            const auto failures = debug_struct("IngestFailures",
                                               {{"missing_builds", map_of(r.failures.missing_builds)},
                                                {"unreadable", number(r.failures.unreadable)},
                                                {"not_indexed", number(r.failures.not_indexed)}},
                                               style);
            return debug_struct(
                "DirectoryIngested",
                {{"workspace", debug_string(r.workspace)}, {"source", debug_string(r.source)}, {"failures", failures}},
                style);
          },
          [&](const R::DirectoryScanned& r) {
            return debug_struct(
                "DirectoryScanned",
                {{"workspace", debug_string(r.workspace)}, {"total", number(r.result ? r.result->total : 0)}}, style);
          },
          [&](const R::NoReceiver&) { return std::string("NoReceiver"); },
      },
      result.value);
}

}  // namespace quillhaven::state::task
