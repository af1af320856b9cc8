/*
 * Turns a raw parameter file into typed parameters: the bytes are reversed, inflated with zlib and
 * read as a pickle, and the entries of the resulting dictionary go one by one to the extractor. A
 * failure before that dictionary is found ends the load with a GameDataError, while an entry that
 * fails extraction is counted and dropped. The functions are stacked, so a caller can stop at the
 * pickle value, start from one already decoded, or take the whole path with or without the failure
 * report.
 */
#include "dovuzeruro/game_params/decode.hpp"

#include <zlib.h>
#include <algorithm>

#include <spdlog/spdlog.h>
#include "dovuzeruro/game_params/extract.hpp"
#include "krev_core/default_init_allocator.hpp"
#include "krev_core/logging.hpp"
#include "krev_core/try.hpp"

namespace dovuzeruro::game_params {

namespace {

constexpr std::size_t kBlock = 32768;
constexpr std::size_t kKeptFailures = 5;

// Grown without zero-filling: inflate overwrites every byte it keeps.
using InflatedBytes = std::vector<std::uint8_t, krev_core::DefaultInitAllocator<std::uint8_t>>;

[[nodiscard]] std::expected<InflatedBytes, GameDataError> inflate_all(const std::vector<std::uint8_t>& in) {
  z_stream z{};
  // Window bits of 15 accept the largest window and expect a zlib header and checksum, so raw
  // deflate or gzip data is refused.
  if (inflateInit2(&z, 15) != Z_OK) {
    return std::unexpected(GameDataError{GameDataError::Kind::Pickle, "zlib initialisation failed", {}});
  }
  InflatedBytes out;
  // Parameter pickles shrink to about a tenth; untouched reserved pages cost nothing.
  out.reserve(std::min<std::size_t>(in.size() * 12, kMaxInflatedGameParams));
  std::size_t fed = 0;
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    // Input is handed over in pieces of at most 32768 bytes, so the cast to uInt cannot truncate,
    // and a new piece follows once the last one is used up.
    if (z.avail_in == 0 && fed < in.size()) {
      const std::size_t n = std::min(kBlock, in.size() - fed);
      z.next_in = const_cast<Bytef*>(in.data() + fed);
      z.avail_in = static_cast<uInt>(n);
      fed += n;
    }
    // Checked before growing, so room below is at least 1 and a stream that never ends stops at
    // the limit.
    if (out.size() >= kMaxInflatedGameParams) {
      inflateEnd(&z);
      return std::unexpected(GameDataError{GameDataError::Kind::Pickle, "inflated parameter file is too large", {}});
    }
    const std::size_t before = out.size();
    const std::size_t room = std::min(kBlock * 4, kMaxInflatedGameParams - before);
    out.resize(before + room);
    z.next_out = out.data() + before;
    z.avail_out = static_cast<uInt>(room);
    rc = inflate(&z, Z_NO_FLUSH);
    // avail_out is the space inflate left unused, so the vector shrinks to the bytes really
    // written: with room 131072 and 31072 left over, it grows by 100000.
    out.resize(before + room - z.avail_out);
    if (rc == Z_STREAM_END) break;
    if (rc != Z_OK && rc != Z_BUF_ERROR) {
      std::string why = z.msg != nullptr ? z.msg : "corrupt stream";
      inflateEnd(&z);
      return std::unexpected(GameDataError{GameDataError::Kind::Pickle, "zlib: " + why, {}});
    }
    // Z_BUF_ERROR means the call made no progress. That is final when all input has been consumed;
    // otherwise the loop goes round with more input or more room.
    if (rc == Z_BUF_ERROR && z.avail_in == 0 && fed == in.size()) {
      inflateEnd(&z);
      return std::unexpected(GameDataError{GameDataError::Kind::Pickle, "zlib: stream ends early", {}});
    }
  }
  inflateEnd(&z);
  return out;
}

}  // namespace

std::expected<pickle::ValuePtr, GameDataError> decode_game_params_bytes(std::vector<std::uint8_t> bytes) {
  std::reverse(bytes.begin(), bytes.end());
  auto inflated = KREV_TRY(inflate_all(bytes));
  bytes = {};
  auto value = pickle::read(inflated);
  if (!value) {
    return std::unexpected(
        GameDataError{GameDataError::Kind::Pickle, "failed to read the game params pickle", value.error()});
  }
  return std::move(*value);
}

// The parameters may be a dictionary at the root, a dictionary nested one level inside it, or the
// first item of a list or tuple. An empty sequence gives a null pointer and so the same error as a
// first item of the wrong kind.
std::expected<ParamLoad, GameDataError> params_from_root(const pickle::Value& root) {
  auto shape = [](std::string text) {
    return std::unexpected(GameDataError{GameDataError::Kind::InvalidGameParamsData, std::move(text), {}});
  };
  const pickle::Dict* params = nullptr;
  if (const pickle::Dict* d = root.dict()) {
    if (const pickle::Value* inner = d->find("")) {
      params = inner->dict();
      if (params == nullptr) return shape("game params is not a dict");
    } else {
      params = d;
    }
  } else if (const auto* l = root.as<pickle::List>()) {
    params = l->items.empty() ? nullptr : l->items.front()->dict();
    if (params == nullptr) return shape("First element of GameParams list is not a dictionary");
  } else if (const auto* t = root.as<pickle::Tuple>()) {
    params = t->items.empty() ? nullptr : t->items.front()->dict();
    if (params == nullptr) return shape("First element of GameParams tuple is not a dictionary");
  } else {
    return shape("Root game params is not a dict, list, or tuple");
  }

  ParamLoad load;
  load.entries = params->entries.size();
  load.params.reserve(load.entries);
  for (const auto& [key, value] : params->entries) {
    // The whole dictionary goes along because one entry can refer to another by name, as an
    // aircraft does to its bomb.
    BuildOutcome outcome = build_param_guarded(*value, *params);
    // An outcome with neither a param nor a failure is an entry the extractor skips; it adds to no
    // counter here.
    if (outcome.param) {
      load.params.push_back(std::move(*outcome.param));
    } else if (outcome.failure) {
      ++load.failed;
      // The count stays exact while the stored messages stop at five.
      if (load.first_failures.size() < kKeptFailures) load.first_failures.push_back(std::move(*outcome.failure));
    }
  }
  auto log = krev_core::logging::get("dovuzeruro::game_params::provider");
  if (load.failed > 0) {
    log->debug("game params entries dropped by failed extraction dropped={} entries={} first={}", load.failed,
               load.entries, load.first_failures.front());
  }
  if (!load.cacheable()) {
    std::string first;
    for (const auto& f : load.first_failures) first += (first.empty() ? "" : "; ") + f;
    log->warn("game params yielded no parameter at all entries={} dropped={} first_messages=[{}]", load.entries,
              load.failed, first);
  }
  return load;
}

std::expected<ParamLoad, GameDataError> unpickle_game_params_report(std::vector<std::uint8_t> bytes) {
  auto root = KREV_TRY(decode_game_params_bytes(std::move(bytes)));
  return params_from_root(*root);
}

std::expected<std::vector<Param>, GameDataError> unpickle_game_params(std::vector<std::uint8_t> bytes) {
  auto load = KREV_TRY(unpickle_game_params_report(std::move(bytes)));
  return std::move(load.params);
}

}  // namespace dovuzeruro::game_params
