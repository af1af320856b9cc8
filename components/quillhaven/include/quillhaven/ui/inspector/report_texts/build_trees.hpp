#pragma once
// The file trees of the dumped game builds that the minimap's font loading falls back on, opened in the
// order given; a build or tree that does not open is left out.

#include "krev_data_mgr/builds.hpp"

#include <filesystem>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace quillhaven::ui::inspector::report_texts {

// `open_build(path)` gives an optional build handle; `open_tree(build)` an optional tree. The build handle
// is dropped once its tree is open.
template <class OpenBuild, class OpenTree>
auto open_build_trees(std::span<const krev_data_mgr::BuildEntry> entries, const std::filesystem::path& folder,
                      OpenBuild&& open_build, OpenTree&& open_tree) {
  using Build = typename std::invoke_result_t<OpenBuild&, const std::filesystem::path&>::value_type;
  using Tree = typename std::invoke_result_t<OpenTree&, Build&&>::value_type;
  std::vector<Tree> trees;
  for (const auto& entry : entries) {
    if (!krev_data_mgr::is_plain_dir_name(entry.dir)) continue;
    auto build = open_build(folder / entry.dir);
    if (!build) continue;
    auto tree = open_tree(std::move(*build));
    if (!tree) continue;
    trees.push_back(std::move(*tree));
  }
  return trees;
}

}  // namespace quillhaven::ui::inspector::report_texts
