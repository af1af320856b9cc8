#pragma once
// Where a dump gets its build's constants document: the fetcher of the constants repository, or a
// stand-in in tests. The dump creates one source per dump and drops it after use.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "krev_core/error_report.hpp"

namespace krev_data_mgr::constants {

// A constants document whose objects keep the member order in which it arrived.
using ConstantsDocument = nlohmann::ordered_json;

struct BuildConstants {
  ConstantsDocument document;
  std::uint32_t build = 0;  // the build whose constants these are; lower than the asked one after a fallback
};

class ConstantsSource {
 public:
  virtual ~ConstantsSource() = default;
  // Nothing when no build at or below `build` has a document; blocks the calling thread.
  virtual std::optional<BuildConstants> constants_for_build(std::uint32_t build, std::string_view version) = 0;
};

// Makes the source of one dump; a failure is the dump's constants problem, never the dump's failure.
using ConstantsSourceFactory = std::function<std::expected<std::unique_ptr<ConstantsSource>, krev_core::ErrorReport>()>;

}  // namespace krev_data_mgr::constants
