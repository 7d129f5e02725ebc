// The helper program that tests start as a second process. It answers "ready" once, then one line
// per command line until its input closes or it reads "quit".
#include <exception>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/child_commands.h"

namespace {
// Answers its arguments: lets the suites check the helper itself.
const qorvan::test::ChildCommand echo_command("echo", [](const std::vector<std::string>& args) {
  std::string reply;
  for (const auto& arg : args)
    reply += (reply.empty() ? "" : " ") + arg;
  return reply;
});
} // namespace

int main() {
  std::cout << "ready" << std::endl;
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream words(line);
    std::string name;
    words >> name;
    if (name.empty())
      continue;
    if (name == "quit")
      break;
    std::vector<std::string> args;
    for (std::string word; words >> word;)
      args.push_back(word);
    std::string reply;
    if (const auto* handler = qorvan::test::FindChildCommand(name)) {
      try {
        reply = (*handler)(args);
      } catch (const std::exception& e) {
        reply = std::string("error ") + e.what();
      }
    } else {
      reply = "error unknown command " + name;
    }
    for (char& c : reply)
      if (c == '\n' || c == '\r')
        c = ' ';
    std::cout << reply << std::endl;
  }
  qorvan::test::RunChildCleanups();
  return 0;
}
