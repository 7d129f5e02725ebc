// Second-process commands over a server configuration file, so tests can kill a process in the middle
// of its writes.
#include "engine/server/server_config_store.h"
#include "tests/support/child_commands.h"

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace qorvan::test {
namespace child_server_config {

// cfg_write_loop FILE PASSWORD: answers "ok", then writes the file again and again until the process
// ends; answers after the first write. Generation g holds one user whose description is g mod 7 and that many
// databases.
const ChildCommand write_loop_command("cfg_write_loop", [](const std::vector<std::string>& args) {
  auto store = std::make_shared<TConfigurationStore>(args.at(0), TSecretText(args.at(1)), nullptr);
  auto write = [store](int generation) {
    TConfigurationContents contents;
    contents.Server.AuthorizedAddresses = {"*"};
    int databases = generation % 7;
    contents.Users.push_back({"anna", "", "$argon2id$x", std::to_string(databases), false, 100});
    for (int i = 0; i < databases; ++i)
      contents.Databases.push_back({"db" + std::to_string(i), "", "/srv/db", {{"*", 1}}});
    store->Save(contents);
  };
  write(0); // the first write is whole before the answer, so the kill falls among the later ones
  std::thread([write] {
    for (int generation = 1;; ++generation)
      try {
        write(generation);
      } catch (...) {
      }
  }).detach();
  return std::string("ok");
});

} // namespace child_server_config
} // namespace qorvan::test
