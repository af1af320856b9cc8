/*
 * Passes the command line as strings to run_main, along with a callback that constructs the host
 * app, and returns its result as the exit code.
 */
#include "quillhaven/app/shell/app.hpp"
#include "quillhaven/boot/construction/host.hpp"
#include "quillhaven/boot/startup/startup.hpp"

#include <string>
#include <vector>

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  return quillhaven::boot::startup::run_main(args, quillhaven::boot::startup::StartupServices::host_constructing([] {
                                               return quillhaven::boot::construction::construct_host_app();
                                             }));
}
