// Round trips per second of request 40 (session parameters) between real client sessions and an
// in-process server on loopback: 1 and 8 clients, compression 0 and 6, cipher off and on. The baseline
// for the data requests that come later. Each client runs on its own thread for a fixed time; each
// compressed case is run right after its uncompressed twin and shown as a ratio to it.

#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/core/remote_client.h"
#include "engine/server/data_server.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

using namespace qorvan;

namespace {

double RunCase(TDataServer& server, int clients, uint8_t compression, bool cipher, double seconds) {
  std::vector<TDataSession*> sessions;
  for (int i = 0; i < clients; ++i) {
    TDataSession& session = DataEngine().StartDataSession();
    session.SetIsRemote(true);
    session.SetIsEncrypted(cipher);
    session.Compression = compression;
    session.Port = server.MainPort();
    session.UserName = "bench";
    session.Password = TSecretText("bench-pw");
    session.Remote().Connect();
    session.Remote().Login();
    sessions.push_back(&session);
  }
  std::atomic<bool> stop{false};
  std::atomic<uint64_t> total{0};
  std::vector<std::thread> threads;
  for (TDataSession* session : sessions)
    threads.emplace_back([&, session] {
      uint64_t count = 0;
      while (!stop.load(std::memory_order_relaxed)) {
        session->Remote().SetSessionParams();
        ++count;
      }
      total += count;
    });
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  stop = true;
  for (auto& thread : threads)
    thread.join();
  for (TDataSession* session : sessions)
    DataEngine().CloseDataSession(session);
  return static_cast<double>(total.load()) / seconds;
}

} // namespace

int main(int argc, char** argv) {
  double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
  TConfiguration::SetFastPasswordHashes(true);
  DataEngine().IsServer = true;
  TServerSettings settings;
  settings.MainAddress = "127.0.0.1";
  TDataServer server(settings);
  server.Configuration().AddUser("bench", TSecretText("bench-pw"), "", false, 100);
  server.StartMainServer();
  std::printf("request 40 round trips per second, loopback, %.1f s per case\n", seconds);
  std::printf("%8s %12s %7s %14s %16s\n", "clients", "compression", "cipher", "round trips/s",
              "ratio to level 0");
  for (int clients : {1, 8})
    for (bool cipher : {false, true}) {
      const double plain = RunCase(server, clients, 0, cipher, seconds);
      std::printf("%8d %12d %7s %14.0f\n", clients, 0, cipher ? "on" : "off", plain);
      const double packed = RunCase(server, clients, 6, cipher, seconds);
      std::printf("%8d %12d %7s %14.0f %16.2f\n", clients, 6, cipher ? "on" : "off", packed,
                  plain > 0 ? packed / plain : 0.0);
    }
  return 0;
}
