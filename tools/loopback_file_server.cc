// loopback-file-server: serves one folder over HTTP on 127.0.0.1, for the demo and benchmarks.
#include <csignal>
#include <filesystem>
#include <iostream>
#include <string>

#include "platform/testing/loopback_server.h"

namespace {

void usage(std::ostream& out) {
  out << "usage: loopback-file-server --root DIR\n"
      << "\n"
      << "Serves the files of DIR at http://127.0.0.1:PORT/ on an ephemeral port, prints\n"
      << "\"listening on http://127.0.0.1:PORT\" once ready, and runs until stopped (SIGINT/SIGTERM).\n"
      << "GET /slow/NAME answers NAME after two seconds.\n";
}

platform::testing::LoopbackServer* gServer = nullptr;

}  // namespace

int main(int argc, char** argv) {
  std::string root;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      usage(std::cout);
      return 0;
    }
    if (arg == "--root" && i + 1 < argc) {
      root = argv[++i];
      continue;
    }
    std::cerr << "loopback-file-server: unexpected argument '" << arg << "' (see --help)\n";
    return 2;
  }
  if (root.empty() || !std::filesystem::is_directory(root)) {
    std::cerr << "loopback-file-server: --root must name a folder\n";
    return 2;
  }
  platform::testing::LoopbackServer server;
  server.server().set_mount_point("/", root);
  server.server().Get(R"(/slow/([^/]+))", [root](const httplib::Request& req, httplib::Response& res) {
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const std::string name = req.matches[1];
    std::ifstream in(std::filesystem::path(root) / name, std::ios::binary);
    if (!in || name.find("..") != std::string::npos) {
      res.status = 404;
      return;
    }
    res.set_content(std::string(std::istreambuf_iterator<char>(in), {}), "application/octet-stream");
  });
  if (!server.start()) {
    std::cerr << "loopback-file-server: cannot listen on 127.0.0.1\n";
    return 1;
  }
  gServer = &server;
  std::signal(SIGINT, [](int) { gServer->server().stop(); });
  std::signal(SIGTERM, [](int) { gServer->server().stop(); });
  std::cout << "listening on " << server.url() << std::endl;
  while (server.server().is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  return 0;
}
