/*
 * Runs argument lists through parse_invocation and checks which of its outcomes comes back: a Run
 * with its options, a FinalizeUpdate, a ListGpus, or a ParseFailure. Help and version texts travel
 * as failures too, told apart from real errors by their kind. A single bare argument is treated as
 * the path of a replaced binary, and bare_replaced_argument, which decides that, is also tested
 * directly.
 */
#include "quillhaven/boot/startup/cli.hpp"

#include <gtest/gtest.h>

namespace {

using namespace quillhaven::boot::startup;
using Kind = ParseFailure::Kind;

// Puts a program path in front, since the parser expects the list to start with one. The vector is
// taken by value, so the caller's table row stays unchanged.
[[nodiscard]] std::expected<Invocation, ParseFailure> parse(std::vector<std::string> args) {
  args.insert(args.begin(), "/opt/q/quillhaven");
  return parse_invocation(args);
}

TEST(CommandLine, RunCarriesTheOptions) {
  auto run = parse({"--gpu-adapter", "nvidia", "--no-hardening"});
  ASSERT_TRUE(run);
  const auto& cli = std::get<Invocation::Run>(run->value).cli;
  EXPECT_EQ(cli.gpu_adapter, "nvidia");
  EXPECT_TRUE(cli.no_hardening);
  EXPECT_FALSE(cli.cpu_renderer || cli.gpu_safe_mode || cli.list_gpus);
  // An empty adapter name is kept as a given value. It must stay distinct from the nullopt of a
  // run without the option, because an empty name takes part in adapter matching.
  auto empty_name = parse({"--gpu-adapter", ""});
  ASSERT_TRUE(empty_name);
  EXPECT_EQ(std::get<Invocation::Run>(empty_name->value).cli.gpu_adapter, "");
  auto plain = parse({});
  ASSERT_TRUE(plain);
  EXPECT_EQ(std::get<Invocation::Run>(plain->value).cli.gpu_adapter, std::nullopt);
}

TEST(CommandLine, UpdateHandOverAndListing) {
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> replaced;  // none: ListGpus
  };
  // The first three rows are lone bare arguments, and even an empty one counts as a path. In the
  // fifth row the subcommand takes precedence over --list-gpus, while the last two rows show the
  // listing winning over options of a normal run.
  const Case cases[] = {
      {{"C:\\Apps\\quillhaven.old"}, "C:\\Apps\\quillhaven.old"},
      {{"/opt/q/quillhaven.old"}, "/opt/q/quillhaven.old"},
      {{""}, ""},
      {{"finalize-update", "--replaced", "/opt/q/quillhaven.old"}, "/opt/q/quillhaven.old"},
      {{"--list-gpus", "finalize-update", "--replaced", "X"}, "X"},
      {{"--list-gpus"}, std::nullopt},
      {{"--no-hardening", "--list-gpus"}, std::nullopt},
      {{"--cpu-renderer", "--list-gpus"}, std::nullopt},
  };
  // The failure messages call args.front(), so each row needs at least one argument.
  for (const auto& c : cases) {
    auto result = parse(c.args);
    ASSERT_TRUE(result) << c.args.front() << ": " << result.error().message;
    if (c.replaced) {
      ASSERT_TRUE(std::holds_alternative<Invocation::FinalizeUpdate>(result->value)) << c.args.front();
      EXPECT_EQ(std::get<Invocation::FinalizeUpdate>(result->value).replaced, *c.replaced);
    } else {
      EXPECT_TRUE(std::holds_alternative<Invocation::ListGpus>(result->value)) << c.args.front();
    }
  }
}

TEST(CommandLine, ErrorsHelpAndVersion) {
  struct Case {
    std::vector<std::string> args;
    Kind kind;
    const char* contains;
  };
  // Only a fragment of each message is compared, which leaves the rest of the wording free. Two
  // bare arguments are not an update hand-over, so "a.old" with "b.old" ends in the usage error.
  const Case cases[] = {
      {{"--cpu-renderer", "--gpu-adapter", "x"}, Kind::Error, "excludes"},
      {{"--cpu-renderer", "--gpu-safe-mode"}, Kind::Error, "excludes"},
      {{"--gpu-adapter", "x", "--gpu-safe-mode"}, Kind::Error, "excludes"},
      {{"--gpu-adapter"}, Kind::Error, "--gpu-adapter"},
      {{"--bogus"}, Kind::Error, "--bogus"},
      {{"a.old", "b.old"}, Kind::Error, "Usage: quillhaven"},
      {{"finalize-update"}, Kind::Error, "--replaced"},
      {{"finalize-update", "--replaced", "x", "--cpu-renderer"}, Kind::Error, "--cpu-renderer"},
      {{"-x"}, Kind::Error, "-x"},
      {{"--help"}, Kind::Help, "--gpu-adapter NAME"},
      {{"-h"}, Kind::Help, "Pin rendering to the adapter whose name contains NAME"},
      {{"help"}, Kind::Help, "--list-gpus"},
      {{"help", "finalize-update"}, Kind::Help, "Delete the binary this process replaced during an update"},
      {{"--version"}, Kind::Version, "1.0.2"},
      {{"-V"}, Kind::Version, "1.0.2"},
  };
  for (const auto& c : cases) {
    auto result = parse(c.args);
    ASSERT_FALSE(result) << c.args.front();
    EXPECT_EQ(result.error().kind, c.kind) << c.args.front();
    EXPECT_NE(result.error().message.find(c.contains), std::string::npos) << result.error().message;
    // The escape byte starts terminal colour sequences; these texts may be written to places that
    // would show it raw.
    EXPECT_EQ(result.error().message.find('\x1b'), std::string::npos) << "no terminal styling";
  }
}

TEST(CommandLine, BareArgumentRules) {
  // The program name is added here as well, so bare({}) tests a list holding just that name.
  auto bare = [](std::vector<std::string> args) {
    args.insert(args.begin(), "q");
    return bare_replaced_argument(args);
  };
  // A path results when there is exactly one argument, it does not start with a dash and it is not
  // a subcommand name.
  EXPECT_EQ(bare({"x.old"}), std::filesystem::path("x.old"));
  EXPECT_EQ(bare({""}), std::filesystem::path());
  EXPECT_EQ(bare({"-x"}), std::nullopt);
  EXPECT_EQ(bare({"help"}), std::nullopt);
  // Subcommand names are matched with their exact case, so "Help" is an ordinary path.
  EXPECT_EQ(bare({"Help"}), std::filesystem::path("Help"));
  EXPECT_EQ(bare({"finalize-update"}), std::nullopt);
  EXPECT_EQ(bare({"a", "b"}), std::nullopt);
  // The byte 0xff cannot occur in valid UTF-8, and such an argument is not accepted as a path.
  EXPECT_EQ(bare({"bad\xff.old"}), std::nullopt);
  EXPECT_EQ(bare({}), std::nullopt);
}

}  // namespace
