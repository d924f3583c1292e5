// loopback-file-server: serves one folder over HTTP on 127.0.0.1, for the demo and benchmarks.
#include <csignal>
#include <filesystem>
#include <iostream>
#include <string>

#include "platform/cli/command_line.h"
#include "platform/testing/loopback_server.h"

namespace {

namespace cli = platform::cli;

// Lets the signal handlers below reach the server; it is set only after start() succeeded, so a
// handler never finds it null once installed.
platform::testing::LoopbackServer* gServer = nullptr;

}  // namespace

int main(int argc, char** argv) {
  std::string root;
  CLI::App app{
      "Serves the files of DIR at http://127.0.0.1:PORT/ on an ephemeral port, prints "
      "\"listening on http://127.0.0.1:PORT\" once ready, and runs until stopped (SIGINT or "
      "SIGTERM). GET /slow/NAME answers NAME after two seconds.",
      "loopback-file-server"};
  cli::configure(app, "Exit status: 0 stopped, 1 cannot listen, 2 bad usage.");
  // The folder must exist when the options are parsed; a failed check makes cli::parse return a
  // status with this message, so the server never starts on a missing root.
  app.add_option("--root", root, "the folder to serve")
      ->required()
      ->check(CLI::Validator(
          [](std::string& dir) -> std::string {
            std::error_code error;
            return std::filesystem::is_directory(dir, error) ? "" : "'" + dir + "' is not a folder";
          },
          "", "DIR"));
  if (auto status = cli::parse(app, argc, argv)) return *status;
  platform::testing::LoopbackServer server;
  server.server().set_mount_point("/", root);
  // NAME is a single path segment, since the pattern stops at "/"; the handler sleeps two seconds
  // on its own server thread, then sends the whole file from the root as one body, or 404 when it
  // cannot be opened.
  server.server().Get(R"(/slow/([^/]+))",
                      [root](const httplib::Request& req, httplib::Response& res) {
                        std::this_thread::sleep_for(std::chrono::seconds(2));
                        const std::string name = req.matches[1];
                        std::ifstream in(std::filesystem::path(root) / name, std::ios::binary);
                        if (!in || name.find("..") != std::string::npos) {
                          res.status = 404;
                          return;
                        }
                        res.set_content(std::string(std::istreambuf_iterator<char>(in), {}),
                                        "application/octet-stream");
                      });
  if (!server.start()) {
    std::cerr << "loopback-file-server: cannot listen on 127.0.0.1\n";
    return 1;
  }
  gServer = &server;
  // Either signal stops the server, which ends the is_running loop below so main returns 0.
  std::signal(SIGINT, [](int) { gServer->server().stop(); });
  std::signal(SIGTERM, [](int) { gServer->server().stop(); });
  std::cout << "listening on " << server.url() << std::endl;
  while (server.server().is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  return 0;
}
