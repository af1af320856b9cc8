/*
 * Turns a QuillhavenError into text in two forms. to_string gives the sentence for the user, and
 * debug_string gives a structured dump with the kind's name and the stored details. Both visit the
 * same variant, with one lambda per alternative. The small debug helpers format nested errors,
 * whose text is then wrapped by debug_tuple in the same style.
 */
#include "quillhaven/util/error/quillhaven_error.hpp"

#include <array>
#include <string>

namespace quillhaven::util::error {

namespace {

// Joins several lambdas into one visitor by inheriting their call operators. std::visit needs a
// match for each alternative, so a new one without a lambda does not compile.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

using namespace quillhaven_errors;
using Kind = QuillhavenError::Kind;

// Indexed by the numeric value of Kind, so the names must stand in the enum's order.
constexpr std::array<std::string_view, 10> kKindNames = {"InvalidKrevDirectory",
                                                         "UnpackerError",
                                                         "Io",
                                                         "GameParamsDeserialization",
                                                         "ReplayVersionMismatch",
                                                         "ReplayBuildUnavailable",
                                                         "BackgroundTaskCompleted",
                                                         "UpdateHttpError",
                                                         "ZipReadError",
                                                         "JsonError"};
// Catches a change in the number of alternatives, but not two names in swapped order.
static_assert(kKindNames.size() == std::variant_size_v<QuillhavenError::Detail>);

std::string debug_game_data_error(const dovuzeruro::game_params::GameDataError& error, DebugStyle style) {
  return debug_struct(
      "GameDataError",
      {{"kind", std::string(dovuzeruro::data::kind_name(error.kind))}, {"message", debug_text(error.to_string())}},
      style);
}

// Code 2 from the system category on Linux gives Os { code: 2, message: "No such file or
// directory" } in compact style.
std::string debug_io(const std::error_code& error, DebugStyle style) {
  return debug_struct("Os", {{"code", std::to_string(error.value())}, {"message", debug_text(error.message())}}, style);
}

// The code is printed as its number, and the offset and detail are kept beside it.
std::string debug_pickle(const dovuzeruro::pickle::Error& error, DebugStyle style) {
  return debug_struct("Error",
                      {{"code", std::to_string(static_cast<unsigned>(error.code))},
                       {"offset", std::to_string(error.offset)},
                       {"detail", debug_text(error.detail)}},
                      style);
}

}  // namespace

// at() checks the range, so a value outside the table throws std::out_of_range instead of reading
// past the end.
std::string_view kind_name(QuillhavenError::Kind kind) { return kKindNames.at(static_cast<std::size_t>(kind)); }

std::string QuillhavenError::to_string() const {
  // The lambdas spell out std::string because std::visit requires one common return type, and a
  // bare literal would yield const char*.
  return std::visit(
      Overloaded{
          [](const InvalidKrevDirectory&) -> std::string {
            // The rejected directory is not named here; it appears only in debug_string. The
            // unpacker, GameParams and zip messages likewise leave their details to that form.
            return "Invalid Brinmoor directory specified. Make sure it's set to the game's root directory "
                   "(containing Brinmoor.exe).";
          },
          [](const UnpackerError&) -> std::string { return "Data unpacker error"; },
          [](const Io& e) -> std::string { return "An I/O error occurred: " + e.error.message(); },
          [](const GameParamsDeserialization&) -> std::string { return "Could not deserialize GameParams.data"; },
          [](const ReplayVersionMismatch& e) -> std::string {
            // Both versions are quoted by debug_text, which marks off where each one begins and
            // ends within the sentence.
            return "Replay version " + debug_text(e.replay_version) + " does not match loaded game version " +
                   debug_text(e.game_version);
          },
          [](const ReplayBuildUnavailable& e) -> std::string {
            return "Game data for replay build " + std::to_string(e.build) + " (version " + e.version +
                   ") is not available. The game installation does not contain this build.";
          },
          [](const BackgroundTaskCompleted&) -> std::string { return "Background task completed"; },
          [](const UpdateHttpError& e) -> std::string {
            return "A network error occurred while downloading an update: " + e.text;
          },
          // The doubled "not" is the program's own text.
          [](const ZipReadError&) -> std::string { return "Could not not read update ZipArchive"; },
          [](const JsonError& e) -> std::string { return "JSON deserialization error: " + e.text; },
      },
      detail_);
}

std::string QuillhavenError::debug_string(DebugStyle style) const {
  // Views a name in the static table, so no copy is needed for the lambdas below.
  const std::string_view name = kind_name(kind());
  return std::visit(
      Overloaded{
          [&](const InvalidKrevDirectory& e) { return debug_tuple(name, {debug_path(e.dir)}, style); },
          [&](const UnpackerError& e) { return debug_tuple(name, {debug_game_data_error(e.error, style)}, style); },
          [&](const Io& e) { return debug_tuple(name, {debug_io(e.error, style)}, style); },
          [&](const GameParamsDeserialization& e) { return debug_tuple(name, {debug_pickle(e.error, style)}, style); },
          [&](const ReplayVersionMismatch& e) {
            // A struct form is used where an alternative has several values, so each is labelled;
            // those with a single value use the tuple form.
            return debug_struct(
                name, {{"game_version", debug_text(e.game_version)}, {"replay_version", debug_text(e.replay_version)}},
                style);
          },
          [&](const ReplayBuildUnavailable& e) {
            return debug_struct(name,
                                {{"build", std::to_string(e.build)},
                                 {"version", debug_text(e.version)},
                                 {"replay_path", debug_path(e.replay_path)}},
                                style);
          },
          [&](const BackgroundTaskCompleted&) { return std::string(name); },
          [&](const UpdateHttpError& e) { return debug_tuple(name, {debug_text(e.text)}, style); },
          [&](const ZipReadError& e) { return debug_tuple(name, {debug_text(e.text)}, style); },
          [&](const JsonError& e) { return debug_tuple(name, {debug_text(e.text)}, style); },
      },
      detail_);
}

}  // namespace quillhaven::util::error
