/*
 * Turns the command line into one Invocation: finish an update, list the adapters or run with
 * options. Anything that ends in text instead, such as help, the version or an error, comes back
 * as a ParseFailure. parse_invocation first tries the bare-path form, then the word help, and only
 * then the CLI11 parser built by Definition.
 */
#include "quillhaven/boot/startup/cli.hpp"

#include "krev_core/utf8.hpp"

#include <CLI/CLI.hpp>

namespace quillhaven::boot::startup {
namespace {

// CLI11 writes its results into the members bound here, so one Definition must stay in place from
// construction until its values are read.
struct Definition {
  CLI::App app{"", "quillhaven"};
  Cli cli;
  std::string gpu_adapter;
  std::string replaced;
  CLI::App* finalize = nullptr;
  CLI::Option* gpu_adapter_option = nullptr;

  Definition() {
    app.set_version_flag("-V,--version", kProgramVersion);
    auto* cpu =
        app.add_flag("--cpu-renderer", cli.cpu_renderer,
                     "Render with WARP, the Microsoft software rasterizer, loading no vendor driver code at all");
    gpu_adapter_option = app.add_option("--gpu-adapter", gpu_adapter,
                                        "Pin rendering to the adapter whose name contains NAME, matched "
                                        "case-insensitively")
                             ->type_name("NAME");
    auto* safe = app.add_flag("--gpu-safe-mode", cli.gpu_safe_mode,
                              "Skip adapter pinning and enumerate every backend, as before pinning existed. This also "
                              "turns off the process mitigations, because it selects the one render mode that leaves "
                              "the process unhardened");
    app.add_flag("--list-gpus", cli.list_gpus, "Print the display adapters found in the driver registry, then exit");
    app.add_flag("--no-hardening", cli.no_hardening,
                 "Skip the process mitigations that keep third-party DLLs from loading into this process");
    // The three exclusions cover each pair, so at most one of --cpu-renderer, --gpu-adapter and
    // --gpu-safe-mode can be given.
    cpu->excludes(gpu_adapter_option);
    cpu->excludes(safe);
    gpu_adapter_option->excludes(safe);

    finalize = app.add_subcommand("finalize-update");
    finalize->add_option("--replaced", replaced, "Delete the binary this process replaced during an update")
        ->type_name("REPLACED")
        ->required();
    // Listed in the help text; parse_invocation answers it before parsing.
    app.add_subcommand("help", "Print this message or the help of the given subcommand(s)");
    // No subcommand is fine and means a normal run; two are an error.
    app.require_subcommand(0, 1);
  }
};

std::string usage_hint() {
  return "\nUsage: quillhaven [OPTIONS] [SUBCOMMAND]\n\nFor more information, try '--help'.\n";
}

}  // namespace

// Recognises a sole argument that is neither an option nor a subcommand as the path of the
// replaced binary: "quillhaven old.bin" gives old.bin, while "quillhaven --list-gpus" gives
// nullopt.
std::optional<std::filesystem::path> bare_replaced_argument(const std::vector<std::string>& args) {
  if (args.size() != 2) return std::nullopt;
  const std::string& arg = args[1];
  if (!krev_core::is_valid_utf8(arg)) return std::nullopt;
  // An empty argument still counts as the bare form and gives an empty path, not nullopt.
  if (arg.empty()) return std::filesystem::path();
  if (arg.starts_with('-') || arg == "help" || arg == "finalize-update") return std::nullopt;
  return std::filesystem::path(arg);
}

std::expected<Invocation, ParseFailure> parse_invocation(const std::vector<std::string>& args) {
  // Has to come before the parser, which defines no positional argument and would reject the path.
  if (auto replaced = bare_replaced_argument(args)) return Invocation{Invocation::FinalizeUpdate{*replaced}};

  Definition def;
  // The help subcommand: "help" alone, or "help finalize-update".
  if (args.size() >= 2 && args[1] == "help") {
    const bool about_update = args.size() >= 3 && args[2] == "finalize-update";
    return std::unexpected(
        ParseFailure{ParseFailure::Kind::Help, about_update ? def.finalize->help() : def.app.help()});
  }
  // These pointers borrow the strings in args, which stay unchanged during the parse. An empty
  // args still gets a program name in first place.
  std::vector<const char*> argv;
  argv.push_back(args.empty() ? "quillhaven" : args[0].c_str());
  for (std::size_t i = 1; i < args.size(); ++i) argv.push_back(args[i].c_str());
  // CLI11 reports help and version requests as exceptions derived from ParseError, so the general
  // handler must come last or it would turn them into errors.
  try {
    def.app.parse(static_cast<int>(argv.size()), argv.data());
  } catch (const CLI::CallForHelp&) {
    return std::unexpected(ParseFailure{ParseFailure::Kind::Help, def.app.help()});
  } catch (const CLI::CallForAllHelp&) {
    return std::unexpected(ParseFailure{ParseFailure::Kind::Help, def.app.help("", CLI::AppFormatMode::All)});
  } catch (const CLI::CallForVersion&) {
    return std::unexpected(
        ParseFailure{ParseFailure::Kind::Version, std::string("quillhaven ") + kProgramVersion + "\n"});
  } catch (const CLI::ParseError& e) {
    return std::unexpected(
        ParseFailure{ParseFailure::Kind::Error, std::string("error: ") + e.what() + "\n" + usage_hint()});
  }
  // Asks whether the option was given, so that an absent name stays nullopt and the mode decides
  // the adapter.
  if (!def.gpu_adapter_option->empty()) def.cli.gpu_adapter = def.gpu_adapter;
  // A finished parse is read in order of precedence: the subcommand wins over --list-gpus, which
  // wins over a normal run.
  if (def.finalize->parsed()) return Invocation{Invocation::FinalizeUpdate{def.replaced}};
  if (def.cli.list_gpus) return Invocation{Invocation::ListGpus{}};
  return Invocation{Invocation::Run{def.cli}};
}

}  // namespace quillhaven::boot::startup
