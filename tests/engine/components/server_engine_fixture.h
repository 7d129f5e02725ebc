#pragma once

// The engine component of this process as a database server on loopback (ports chosen by the system,
// its configuration in the test's folder), with remote session components of this process as its
// clients. SetUp leaves the engine inactive for the case to start; TearDown puts the engine back to
// a client engine with its defaults.

#include "engine/components/engine_instance.h"
#include "engine/components/session.h"
#include "engine/core/data_engine.h"
#include "engine/server/data_server.h"
#include "engine/server/server_configuration.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace qorvan::test {

class ServerEngineTest : public ::testing::Test {
protected:
  void SetUp() override {
    Initialize();
    RegisterQorvanServer();
    TConfiguration::SetFastPasswordHashes(true);
    TQORVANEngineInstance& engine = EngineInstance();
    engine.SetActive(false);
    engine.SetEngineType(TEngineType::etServer);
    engine.SetServerMainAddress("127.0.0.1");
    engine.SetServerAdminAddress("127.0.0.1");
    engine.SetServerMainPort(0);
    engine.SetServerAdminPort(0);
    engine.SetServerConfigFileName(FDir.File("engine.scf"));
  }

  void TearDown() override {
    FClients.clear();
    TQORVANEngineInstance& engine = EngineInstance();
    engine.OnServerProcedure = nullptr;
    engine.SetActive(false);
    engine.SetEngineType(TEngineType::etClient);
    engine.SetDefaults();
  }

  TDataServer& Server() { return *EngineServer(DataEngine()); }

  // A remote session component of this process on the engine's own data listener, open.
  TQORVANSession& Client(const std::string& user, const std::string& password) {
    auto session = std::make_unique<TQORVANSession>();
    session->SetSessionName("Client" + std::to_string(FClients.size() + 1));
    session->SetSessionType(TSessionType::stRemote);
    session->SetRemoteAddress("127.0.0.1");
    session->SetRemotePort(Server().MainPort());
    session->SetRemoteUser(user);
    session->SetRemotePassword(password);
    session->Open();
    FClients.push_back(std::move(session));
    return *FClients.back();
  }

  TempDir FDir;
  std::vector<std::unique_ptr<TQORVANSession>> FClients;
};

} // namespace qorvan::test
