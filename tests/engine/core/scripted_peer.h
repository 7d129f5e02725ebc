#pragma once

// A server that follows a script, for client tests that check request bytes and answer canned replies.

#include "engine/core/data_engine.h"
#include "engine/core/remote_frame.h"
#include "engine/os/os_socket.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

namespace qorvan::test {

// A server that follows a script: it accepts one connection and hands it to the script, which reads
// the client's requests and writes whatever replies the test wants.
class ScriptedPeer {
public:
  using TScript = std::function<void(ScriptedPeer&)>;
  explicit ScriptedPeer(TScript script) {
    FListener.Listen("127.0.0.1", 0);
    FThread = std::thread([this, script] {
      FSocket = FListener.Accept(5000);
      if (FSocket.Valid())
        script(*this);
    });
  }
  ~ScriptedPeer() {
    FSocket.Shutdown();
    FThread.join();
  }
  int32_t Port() const { return FListener.LocalPort(); }

  // The next request, or false when none came.
  bool Read(TFrameReader& request) {
    std::vector<uint8_t> bytes;
    TReceiveLimits limits;
    limits.IdleWaitMs = 3000;
    if (ReceiveFrame(FSocket, bytes, limits) != TReceiveResult::Complete)
      return false;
    Requests.push_back(DecodeFrameHeader(bytes.data()));
    request.Prepare(std::move(bytes), nullptr);
    return true;
  }
  void Write(TFrameBuilder& reply, int64_t peerVersion = kEngineVersion) {
    reply.End(peerVersion, 0, nullptr);
    FSocket.WriteAll(reply.Data(), reply.Size(), 2000);
  }
  // Reads the connect request and answers as a server of `version`.
  void AnswerConnect(int64_t version) {
    TFrameReader request;
    ASSERT_TRUE(Read(request));
    TFrameBuilder reply;
    reply.Begin(0);
    reply.PackInt32(7);
    reply.PackInt64(version);
    if (version >= kVersionBuildNumber)
      reply.PackInt32(12);
    reply.PackString("edition");
    if (version >= kVersionUniqueID)
      reply.PackString("{UNIQUE}");
    Write(reply);
  }
  void WriteError(uint16_t code, bool withPosition) {
    TFrameBuilder reply;
    reply.Begin(code);
    for (const char* text : {"u", "db", "t", "f", "i", "server message", "p", "e"})
      reply.PackString(text);
    if (withPosition) {
      reply.PackInt32(3);
      reply.PackInt32(9);
    }
    Write(reply);
  }

  // Ends the connection at once, as a peer that went away.
  void Drop() { FSocket.Shutdown(); }

  std::vector<TFrameHeader> Requests;

private:
  TListenSocket FListener;
  TSocket FSocket;
  std::thread FThread;
};

} // namespace qorvan::test
