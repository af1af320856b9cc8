#pragma once
// The personal rating's expected values on the program's side of the networking thread: the downloaded
// document is stored as the cache file and then parsed on "load-personal-rating".

#include "quillhaven/state/task/background_task.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>

namespace quillhaven::data::versioned_constants {

// Replaces the cache file in one step, so a crash or a full disk never leaves a half-written cache that looks
// fresh. The folder is not created. The error text on failure.
std::expected<void, std::string> save_expected_values(const std::filesystem::path& file,
                                                      std::span<const std::uint8_t> bytes);

// "load-personal-rating": parses the expected values and sends PersonalRatingDataLoaded, or an error report.
state::task::BackgroundTask start_personal_rating_load(std::string text);

}  // namespace quillhaven::data::versioned_constants
