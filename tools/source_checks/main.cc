// check-includes: checks the include rules of ARCHITECTURE.md (the platform's layer table, the
// deliverables kept apart) over a source tree and names every file and line that breaks one.
#include <exception>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "include_rules.h"
#include "platform/cli/command_line.h"

namespace {

namespace cli = platform::cli;
namespace fs = std::filesystem;

int run(int argc, char** argv) {
  std::string root = ORVANTA_SOURCE_ROOT;
  std::string rulesFile;
  CLI::App app{
      "Checks that every include of the source tree keeps the rules of ARCHITECTURE.md: a "
      "platform folder includes only what the layer table lets it reach, the platform includes "
      "no deliverable, and no deliverable includes another. Prints each include that breaks a "
      "rule as FILE:LINE: what and which rule.",
      "check-includes"};
  cli::configure(app,
                 "Exit status: 0 every include keeps the rules, 1 some do not, 2 bad usage or "
                 "rules that cannot be read.");
  app.add_option("--root", root, "the source tree (default: this checkout)")
      ->check(CLI::ExistingDirectory);
  app.add_option("--rules", rulesFile, "the file with the rules (default: ROOT/ARCHITECTURE.md)")
      ->check(CLI::ExistingFile);
  // A status from cli::parse ends run with it; none means the options were read.
  if (auto status = cli::parse(app, argc, argv)) return *status;
  // The default rules follow --root, so --root alone also switches the rules file.
  if (rulesFile.empty()) rulesFile = (fs::path(root) / "ARCHITECTURE.md").string();

  std::ifstream in(rulesFile);
  std::stringstream text;
  text << in.rdbuf();
  // An unopenable file leaves `in` failed, giving status 2 like unparsable rules.
  if (!in) {
    std::cerr << "check-includes: cannot read " << rulesFile << std::endl;
    return 2;
  }
  std::string error;
  const auto rules = sourcechecks::parseIncludeRules(text.str(), &error);
  if (!rules) {
    std::cerr << "check-includes: " << rulesFile << ": " << error << std::endl;
    return 2;
  }
  // Table findings come first, then the tree's in file and line order; all are printed and counted
  // together.
  auto findings = sourcechecks::checkTable(*rules);
  for (auto& finding : sourcechecks::checkTree(root, *rules)) findings.push_back(finding);
  for (const auto& finding : findings) {
    std::cout << finding.file;
    if (finding.line > 0) std::cout << ":" << finding.line;
    std::cout << ": " << finding.message << "\n";
  }
  if (!findings.empty()) {
    std::cout << "check-includes: " << findings.size() << " include rule(s) broken" << std::endl;
    return 1;
  }
  std::cout << "check-includes: every include keeps the rules of " << rulesFile << std::endl;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "check-includes: " << e.what() << std::endl;
    return 1;
  }
}
