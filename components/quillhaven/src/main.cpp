#include "quillhaven/boot/startup.hpp"

#include <string>
#include <vector>

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  return quillhaven::boot::run_main(args, quillhaven::boot::StartupServices::host());
}
