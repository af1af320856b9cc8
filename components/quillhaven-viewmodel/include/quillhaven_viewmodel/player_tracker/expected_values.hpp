#pragma once
// The cached expected-values document of the personal rating, "pr_expected_values.json" in the
// application-data folder: where it is, whether it is due for a new download, and whether it holds values.

#include <chrono>
#include <filesystem>
#include <span>

namespace quillhaven_viewmodel::player_tracker {

// The bare relative name when there is no application-data folder.
std::filesystem::path expected_values_path();
// Missing, unreadable, dated in the future, older than seven days, or holding no usable values.
bool expected_values_stale();
bool expected_values_stale(const std::filesystem::path& file, std::chrono::system_clock::time_point now);
// True unless the bytes are one expected-values document with at least one ship's values.
bool expected_values_are_empty(std::span<const std::byte> bytes);

}  // namespace quillhaven_viewmodel::player_tracker
