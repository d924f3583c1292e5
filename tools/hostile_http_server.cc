// hostile-http-server: a loopback HTTP peer that misbehaves on purpose (a lying length, an
// endless body, a huge body, no answer), for the benchmarks of what the extension does with it.
#include <csignal>
#include <iostream>
#include <string>
#include <thread>

#include "platform/cli/command_line.h"
#include "platform/testing/hostile_server.h"

namespace {

volatile std::sig_atomic_t gStop = 0;

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "Listens on an ephemeral port of 127.0.0.1, prints \"listening on http://127.0.0.1:PORT\" "
      "once ready, and runs until stopped (SIGINT or SIGTERM).",
      "hostile-http-server"};
  platform::cli::configure(
      app,
      "Every path ends in any file name:\n"
      "  /huge-length/NAME  announces Content-Length 100000000000, sends 10 bytes, closes\n"
      "  /endless/NAME      a chunked body that never ends\n"
      "  /long/N/NAME       a body of N bytes\n"
      "  /hang/NAME         never answers\n"
      "  /slow-read/NAME    reads an upload slowly, then answers\n"
      "Exit status: 0 stopped, 2 bad usage.");
  if (auto status = platform::cli::parse(app, argc, argv)) return *status;
  platform::testing::HostileServer server;
  std::signal(SIGINT, [](int) { gStop = 1; });
  std::signal(SIGTERM, [](int) { gStop = 1; });
  std::cout << "listening on " << server.url() << std::endl;
  while (!gStop) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  return 0;
}
