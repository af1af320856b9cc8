/*
 * Runs Python scripts in a child process and collects what they write to standard output. Several
 * scripts are run by one interpreter: they are saved as numbered files, a driver script executes
 * them in turn, and their outputs come back in one stream that is split again by length. The
 * helpers for game parameter files only build script text and pass it to these runners. Failures
 * are thrown as exceptions.
 */
#include "python.hpp"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>

#include "krev_core/temp_dir.hpp"

// POSIX leaves this declaration to the program. It is handed on so that the child gets the same
// environment.
extern char** environ;

namespace dovuzeruro::game_params::testing {

Bytes run_python(const std::string& script, const std::string& interpreter) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // In the child, standard output becomes the write end of the pipe, and the read end is closed as
  // only the parent uses it.
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  // The argument array needs writable characters, so the strings are copied into locals that live
  // until the child has started.
  std::string arg0 = interpreter;
  std::string arg1 = "-c";
  std::string arg2 = script;
  char* argv[] = {arg0.data(), arg1.data(), arg2.data(), nullptr};
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, interpreter.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must give up its write end before reading; while it stays open, the read loop would
  // never see the end of the output.
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    throw std::runtime_error("cannot start python3");
  }
  std::vector<std::uint8_t> out;
  std::uint8_t buf[65536];
  // The output is drained before waiting for the child. In the other order, a child that fills the
  // pipe would block while the parent waits for it.
  for (;;) {
    const ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    out.insert(out.end(), buf, buf + n);
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // Standard error is not redirected, so a Python traceback appears in the test's own output; the
  // exception adds the script.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("python3 failed:\n" + script);
  return out;
}

std::vector<Bytes> run_python_each(const std::vector<std::string>& scripts) {
  // The scripts wait in files, as no command line holds them all; each one's output comes back
  // after its length (8 bytes, little-endian).
  const krev_core::TempDir dir("qh-python");
  if (dir.path().empty()) throw std::runtime_error("cannot make a folder for python3 scripts");
  for (std::size_t i = 0; i < scripts.size(); ++i) {
    // The temporary stream closes at the end of the statement, so each file is complete before
    // Python starts. The number in the name is what the driver counts through.
    std::ofstream(dir.path() / (std::to_string(i) + ".py"), std::ios::binary) << scripts[i];
  }
  // The real output is kept in out before sys.stdout is replaced for each script. Detaching
  // matters: a discarded text wrapper closes the buffer under it, and its contents could then no
  // longer be read.
  const std::string driver =
      "import io, struct, sys\n"
      "out = sys.stdout.buffer\n"
      "for i in range(" +
      std::to_string(scripts.size()) +
      "):\n"
      "    with open(folder + '/%d.py' % i, 'rb') as f:\n"
      "        source = f.read()\n"
      "    buffer = io.BytesIO()\n"
      "    sys.stdout = io.TextIOWrapper(buffer)\n"
      "    exec(compile(source, '<fixture %d>' % i, 'exec'), {'__name__': '__main__'})\n"
      "    sys.stdout.flush()\n"
      "    sys.stdout.detach()\n"
      "    sys.stdout = sys.__stdout__\n"
      "    out.write(struct.pack('<Q', len(buffer.getvalue())) + buffer.getvalue())\n";
  const Bytes all = run_python("folder = '" + dir.path().string() + "'\n" + driver);
  std::vector<Bytes> outputs;
  std::size_t at = 0;
  while (outputs.size() < scripts.size()) {
    // The position never passes the end, so this unsigned subtraction cannot wrap around.
    if (all.size() - at < 8) throw std::runtime_error("python3 output cut short");
    std::uint64_t length = 0;
    // Goes from the last byte to the first, as the lowest comes first: bytes 2, 1 and six zeros
    // give 1 * 256 + 2 = 258.
    for (int i = 7; i >= 0; --i) length = (length << 8) | all[at + static_cast<std::size_t>(i)];
    at += 8;
    if (all.size() - at < length) throw std::runtime_error("python3 output cut short");
    outputs.emplace_back(all.begin() + static_cast<std::ptrdiff_t>(at),
                         all.begin() + static_cast<std::ptrdiff_t>(at + length));
    at += length;
  }
  return outputs;
}

// The pickle is compressed with zlib and the compressed bytes are then reversed, so a reader has
// to reverse them before inflating.
std::string game_params_script(const std::string& expression, int protocol, const std::string& prelude) {
  return "import pickle, sys, zlib\n" + prelude + "\nvalue = " + expression +
         "\nsys.stdout.buffer.write(zlib.compress(pickle.dumps(value, protocol=" + std::to_string(protocol) +
         "))[::-1])\n";
}

Bytes game_params_file(const std::string& expression, int protocol, const std::string& prelude) {
  return run_python(game_params_script(expression, protocol, prelude));
}

std::vector<Bytes> game_params_files(const std::vector<std::string>& expressions, int protocol,
                                     const std::string& prelude) {
  std::vector<std::string> scripts;
  for (const auto& expression : expressions) scripts.push_back(game_params_script(expression, protocol, prelude));
  return run_python_each(scripts);
}

}  // namespace dovuzeruro::game_params::testing
