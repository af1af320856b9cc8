#include "krev_data_mgr/download_repo/plan.hpp"

#include <map>
#include <set>

#include "krev_core/try.hpp"
#include "krev_data_mgr/builds.hpp"
#include "krev_data_mgr/cas.hpp"

namespace krev_data_mgr::download_repo {

std::expected<DownloadPlan, krev_core::ErrorReport> plan_download(const http::ClientHandle& client,
                                                                  const std::string& raw_base,
                                                                  const std::filesystem::path& cas_root,
                                                                  std::span<const BuildRequest> builds,
                                                                  const GetOptions& options) {
  const BuildsIndex index = KREV_TRY(fetch_remote_builds_index(client, raw_base, options));

  struct Resolution {
    BuildEntry entry;
    bool exact = false;
  };
  std::vector<std::optional<Resolution>> resolutions;
  resolutions.reserve(builds.size());
  for (const BuildRequest& request : builds) {
    const auto found = index.find(request.build, request.version);
    // An entry whose folder name could not be a build folder is no entry: the build counts as unpublished.
    if (found && is_plain_dir_name(found->entry->dir)) {
      resolutions.push_back(Resolution{*found->entry, found->exact});
    } else {
      resolutions.emplace_back();
    }
  }

  // Each distinct build's metadata is fetched once, however many requests resolve to it, and strictly one
  // request after another.
  std::map<std::string, RemoteMetadata> metadata;
  for (const auto& resolution : resolutions) {
    if (!resolution || metadata.contains(resolution->entry.dir)) continue;
    metadata.emplace(resolution->entry.dir, fetch_remote_metadata(client, raw_base, resolution->entry.dir, options));
  }

  std::set<std::string> hashes;
  for (const auto& [dir, remote] : metadata) {
    if (const auto* objects = std::get_if<RemoteMetadata::Objects>(&remote.value)) {
      hashes.insert(objects->hashes.begin(), objects->hashes.end());
    }
  }
  DownloadPlan plan;
  for (const auto& hash : hashes) {
    // A hash that is not of the content-hash form names no object, so it counts as missing.
    if (!CasStore::contains(cas_root, hash)) ++plan.unique_missing_objects;
  }

  plan.resolved.reserve(builds.size());
  for (std::size_t i = 0; i < builds.size(); ++i) {
    PlannedBuild planned{builds[i].build, builds[i].version, {BuildAvailability::Unpublished{}}};
    if (const auto& resolution = resolutions[i]) {
      const RemoteMetadata& remote = metadata.at(resolution->entry.dir);
      if (std::holds_alternative<RemoteMetadata::Objects>(remote.value)) {
        if (resolution->exact) {
          planned.availability.value = BuildAvailability::Exact{};
        } else {
          planned.availability.value = BuildAvailability::Nearest{resolution->entry.version, resolution->entry.build};
        }
      } else if (std::holds_alternative<RemoteMetadata::Unavailable>(remote.value)) {
        planned.availability.value = BuildAvailability::Unreachable{};
      }
    }
    plan.resolved.push_back(std::move(planned));
  }
  return plan;
}

}  // namespace krev_data_mgr::download_repo
