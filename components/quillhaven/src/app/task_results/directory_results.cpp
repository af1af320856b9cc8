/*
 * Applies finished directory work to the tab state: a scan, the read of its replays into the
 * index, the row summaries, and an index reconcile. A scan either offers a download plan for
 * builds that are missing or starts the directory read at once, so one result leads to one of
 * these two and not both. The handlers that concern a workspace look it up again by id and do
 * nothing if it is gone. Changes to a workspace's listing are announced by raising its generation
 * counter. Work outside the state goes through ports, which are tested before use because they may
 * be unset.
 */
#include "quillhaven/app/task_results/task_results.hpp"

#include "app/task_results/toasts.hpp"
#include "quillhaven/state/workspaces/workspaces.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

namespace quillhaven::app::task_results {

using Level = state::tab_state::Toast::Level;

void handle_directory_scanned(state::tab_state::TabState& state, HandlerFields& fields, const HandlerPorts& ports,
                              Result::DirectoryScanned scanned) {
  const WorkspaceId id = scanned.workspace;
  auto* workspace = state::workspaces::find_workspace(state, id);
  // A closed workspace's scan is dropped.
  if (workspace == nullptr) return;
  // The scan's job has ended.
  workspace->load_started = false;
  // A scan that ended without a result keeps the earlier record and leaves the pending follow-up
  // in place.
  if (!scanned.result) return;

  std::shared_ptr<const state::task::DirectoryScanResult> record = std::move(scanned.result);
  // The set sorts the builds and drops duplicates; the inclusion test below needs sorted input,
  // and the plan gets one row per build.
  const std::set<std::uint32_t> missing(record->missing_builds.begin(), record->missing_builds.end());
  // The follow-up is used up by the first scan that has a result, even one for another workspace,
  // so it cannot suppress a later offer.
  const auto followup = std::exchange(fields.scan_followup, std::nullopt);
  const bool followup_matches = followup && followup->workspace == id;
  // With {100, 200} offered before, a scan still missing {200} is not offered again, while {200,
  // 300} is, because 300 is new.
  const bool already_offered = followup_matches && std::ranges::includes(followup->builds, missing);
  const bool plan_open = ports.download_plan_open && ports.download_plan_open();
  const bool offer = !missing.empty() && !plan_open && !already_offered && ports.open_download_plan;

  // Stored before either port is called, so the newest record is already in the fields when the
  // plan or the read starts. The local pointer stays valid for the rows below.
  fields.directory_scans.insert_or_assign(id, record);
  if (offer) {
    std::vector<PlanOfferRow> rows;
    for (const std::uint32_t build : missing) {  // ascending
      PlanOfferRow row;
      row.build = build;
      // A missing build without a group in the scan still gets its row, with the replay count and
      // version left at their defaults.
      if (const auto group = record->by_build.find(build); group != record->by_build.end()) {
        row.replays = group->second.paths.size();
        const auto& version = group->second.version;
        row.version = fmt::format("{}.{}.{}", version.major, version.minor, version.patch);
      }
      rows.push_back(std::move(row));
    }
    // The read follows the download or the dismissal of the plan.
    ports.open_download_plan(id, std::move(rows));
    return;
  }
  // Reached when nothing is missing, a plan is already open, the same builds were offered before,
  // or no plan can be opened.
  if (ports.start_replay_directory_read) (void)ports.start_replay_directory_read(id);
}

void handle_directory_ingested(state::tab_state::TabState& state, const Result::DirectoryIngested& ingested) {
  auto* workspace = state::workspaces::find_workspace(state, ingested.workspace);
  if (workspace == nullptr) return;
  workspace->load_started = false;
  // The stored position belongs to the old source, so it is cleared when the source changes; a
  // repeated read of the same source keeps it.
  if (workspace->listing_source != ingested.source) {
    workspace->listing_source = ingested.source;
    workspace->listing_source_position.reset();
  }
  ++workspace->listing_generation;
  // An empty listing marks the workspace as having one, even if the read found nothing; an
  // existing listing is left as it is.
  if (!workspace->listing) workspace->listing.emplace();

  // Skipped and unindexed replays are counted apart, so one read can raise both warnings.
  if (const std::uint64_t skipped = ingested.failures.skipped(); skipped > 0) {
    add_toast(state, Level::Warning, "ui.messages.directory_replays_skipped", {{"skipped", std::to_string(skipped)}});
  }
  if (const std::uint64_t not_indexed = ingested.failures.not_indexed; not_indexed > 0) {
    add_toast(state, Level::Warning, "ui.messages.directory_replays_not_indexed",
              {{"count", std::to_string(not_indexed)}});
  }
}

void handle_row_summaries_loaded(state::tab_state::TabState& state, const HandlerPorts& ports,
                                 Result::RowSummariesLoaded loaded) {
  auto* workspace = state::workspaces::find_workspace(state, loaded.workspace);
  if (workspace == nullptr) return;
  workspace->loading_row_summaries = false;
  // A new generation makes the workspace's list rebuild with the summaries, against which the inspector tab
  // then looks for changed files.
  ++workspace->listing_generation;
  workspace->listing_changed = true;
  if (ports.apply_row_summaries) ports.apply_row_summaries(*workspace, std::move(loaded.summaries));
}

void handle_reconcile_complete(state::tab_state::TabState& state, HandlerFields& fields, const HandlerPorts& ports,
                               const Result::ReconcileIndexComplete& complete) {
  const std::string total = std::to_string(complete.total);
  // With 3 of 40 newly indexed the success toast carries 3 and 40; with 0 the listing is left
  // alone and the info toast carries just 40.
  if (complete.indexed > 0) {
    fields.index_updated = true;
    // The listing holds only what its last read found: replays indexed since are listed by a new read.
    if (ports.relist_live_folder) ports.relist_live_folder();
    add_toast(state, Level::Success, "ui.messages.replays_indexed",
              {{"indexed", std::to_string(complete.indexed)}, {"total", total}});
    return;
  }
  add_toast(state, Level::Info, "ui.messages.replays_already_indexed", {{"total", total}});
}

}  // namespace quillhaven::app::task_results
