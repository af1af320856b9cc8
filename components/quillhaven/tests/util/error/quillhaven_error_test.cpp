/*
 * Checks the error type's texts against exact literals: the display text from to_string and the
 * debug text in its compact and pretty styles. Each error is built from one of the alternative
 * structs and converts to the common type, so the tests see only that common interface. Nested
 * errors show how an inner error's debug text is placed inside the outer one.
 */
#include "quillhaven/util/error/quillhaven_error.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using quillhaven::util::error::DebugStyle;
using quillhaven::util::error::QuillhavenError;
namespace e = quillhaven::util::error::quillhaven_errors;

// The error member is initialised from an alternative struct by conversion, which lets one table
// hold them all. debug is the text of debug_string() called without a style.
struct TextCase {
  QuillhavenError error;
  std::string display;
  std::string debug;
};

TEST(QuillhavenError, DisplayAndDebugTexts) {
  // The nullopt member must leave no trace: the expected debug text ends after message.
  const dovuzeruro::game_params::GameDataError data_error{dovuzeruro::game_params::GameDataError::Kind::BuildUnknown,
                                                          "no build", std::nullopt};
  // Quotes and backslashes are escaped in both texts, so the version 1\2 appears as 1\\2 inside
  // its quotes. ReplayVersionMismatch takes the game version first, though its display text names
  // the replay version first.
  const TextCase cases[] = {
      {e::InvalidKrevDirectory{"/games/x"},
       "Invalid Brinmoor directory specified. Make sure it's set to the game's root directory (containing "
       "Brinmoor.exe).",
       "InvalidKrevDirectory(\"/games/x\")"},
      {e::UnpackerError{data_error}, "Data unpacker error",
       "UnpackerError(GameDataError { kind: BuildUnknown, message: \"no build\" })"},
      {e::ReplayVersionMismatch{"a\"b", "1\\2"},
       "Replay version \"1\\\\2\" does not match loaded game version \"a\\\"b\"",
       "ReplayVersionMismatch { game_version: \"a\\\"b\", replay_version: \"1\\\\2\" }"},
      {e::ReplayBuildUnavailable{12116141, "15.2.0", "/r/x.krevreplay"},
       "Game data for replay build 12116141 (version 15.2.0) is not available. The game installation does not "
       "contain this build.",
       "ReplayBuildUnavailable { build: 12116141, version: \"15.2.0\", replay_path: \"/r/x.krevreplay\" }"},
      {e::BackgroundTaskCompleted{}, "Background task completed", "BackgroundTaskCompleted"},
      {e::UpdateHttpError{"timed out"}, "A network error occurred while downloading an update: timed out",
       "UpdateHttpError(\"timed out\")"},
      {e::ZipReadError{"bad central directory"}, "Could not not read update ZipArchive",
       "ZipReadError(\"bad central directory\")"},
      {e::JsonError{"expected value"}, "JSON deserialization error: expected value", "JsonError(\"expected value\")"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.to_string(), c.display);
    EXPECT_EQ(c.error.debug_string(), c.debug);
  }
}

TEST(QuillhavenError, IoAndPickleWrapTheirErrors) {
  // Code 2 and its wording are those the platform gives for a missing file.
  const QuillhavenError io = e::Io{std::make_error_code(std::errc::no_such_file_or_directory)};
  EXPECT_EQ(io.to_string(), "An I/O error occurred: No such file or directory");
  EXPECT_EQ(io.debug_string(), "Io(Os { code: 2, message: \"No such file or directory\" })");

  const QuillhavenError pickle =
      e::GameParamsDeserialization{dovuzeruro::pickle::Error{dovuzeruro::pickle::ErrorCode{}, 7, "cut"}};
  EXPECT_EQ(pickle.to_string(), "Could not deserialize GameParams.data");
  EXPECT_EQ(pickle.kind(), QuillhavenError::Kind::GameParamsDeserialization);
}

TEST(QuillhavenError, PrettyDebugPutsEachFieldOnItsLine) {
  // Pretty style indents by four spaces per level, ends each field with a comma and adds no
  // newline after the closing brace.
  const QuillhavenError error = e::ReplayBuildUnavailable{7, "1.0", "p"};
  EXPECT_EQ(error.debug_string(DebugStyle::Pretty),
            "ReplayBuildUnavailable {\n    build: 7,\n    version: \"1.0\",\n    replay_path: \"p\",\n}");
  // Nesting adds a level: the inner fields sit at eight spaces, and the absent optional still gets
  // no line.
  const QuillhavenError nested =
      e::UnpackerError{{dovuzeruro::game_params::GameDataError::Kind::Io, "m", std::nullopt}};
  EXPECT_EQ(nested.debug_string(DebugStyle::Pretty),
            "UnpackerError(\n    GameDataError {\n        kind: Io,\n        message: \"m\",\n    },\n)");
}

}  // namespace
