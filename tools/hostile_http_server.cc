// hostile-http-server: a loopback HTTP peer that misbehaves on purpose (a lying length, an
// endless body, a huge body, no answer), for the benchmarks of what the extension does with it.
#include <csignal>
#include <iostream>
#include <string>
#include <thread>

#include "platform/testing/hostile_server.h"

namespace {

volatile std::sig_atomic_t gStop = 0;

void usage(std::ostream& out) {
  out << "usage: hostile-http-server\n"
      << "\n"
      << "Listens on an ephemeral port of 127.0.0.1, prints \"listening on "
         "http://127.0.0.1:PORT\"\n"
      << "once ready, and runs until stopped (SIGINT/SIGTERM). Every path ends in any file name:\n"
      << "  /huge-length/NAME  announces Content-Length 100000000000, sends 10 bytes, closes\n"
      << "  /endless/NAME      a chunked body that never ends\n"
      << "  /long/N/NAME       a body of N bytes\n"
      << "  /hang/NAME         never answers\n"
      << "  /slow-read/NAME    reads an upload slowly, then answers\n";
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      usage(std::cout);
      return 0;
    }
    std::cerr << "hostile-http-server: unexpected argument '" << arg << "' (see --help)\n";
    return 2;
  }
  platform::testing::HostileServer server;
  std::signal(SIGINT, [](int) { gStop = 1; });
  std::signal(SIGTERM, [](int) { gStop = 1; });
  std::cout << "listening on " << server.url() << std::endl;
  while (!gStop) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  return 0;
}
