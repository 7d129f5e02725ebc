#pragma once

// One request of a remote cursor (used by the remote cursor's own files only).

#include "engine/core/data_session.h"
#include "engine/tables/data_cursor.h"
#include "engine/tables/remote_cursor.h"

namespace qorvan {

namespace remote_cursor_request {
// Requests that leave the private copy of a next or prior reply usable: they do not move the server
// cursor.
inline bool KeepsLocalCopy(uint16_t code) {
  switch (code) {
  case 310:
  case 320:
  case 400:
  case 410:
  case 420:
  case 430:
  case 440:
  case 640:
  case 650:
  case 660:
  case 670:
  case 680:
  case 690:
  case 700:
  case 710:
  case 720:
  case 730:
  case 780:
    return true;
  default:
    return false;
  }
}

} // namespace remote_cursor_request

// One request of this cursor: the session's request scope, with the cursor's callbacks served and
// the private copy given up when the request moves the server cursor.
class TRemoteCursor::TCursorRequest {
public:
  TCursorRequest(TRemoteCursor& owner, uint16_t code)
      : FOwner(owner), FCode(code), FRequest(owner.FCursor.DataSession().Remote(), code) {
    FRequest.Body().PackInt32(owner.FCursor.RemoteID());
  }
  TFrameBuilder& Body() { return FRequest.Body(); }
  TFrameReader& Run(bool readOnly) {
    ++FOwner.FRequestsSent;
    if (!remote_cursor_request::KeepsLocalCopy(FCode)) {
      FOwner.FLastCode = FCode;
      FOwner.FLocalValid = false;
    }
    TDataCursor& cursor = FOwner.FCursor;
    TRemoteCursor& owner = FOwner;
    TRemoteClient& client = FRequest.Client();
    return FRequest.Run(readOnly, [&cursor, &owner, &client](uint16_t type, TFrameReader& reply) {
      switch (type) {
      case cursor_callback::kFilter:
        owner.AnswerFilterCallback(reply, client);
        return true;
      case cursor_callback::kProgress:
        cursor.DoProgress(reply.Word());
        return true;
      case cursor_callback::kSteppedProgress: {
        std::string step = reply.String();
        cursor.DoSteppedProgress(step, reply.Word());
        return true;
      }
      case cursor_callback::kLog:
        cursor.DoLog(reply.String());
        return true;
      case cursor_callback::kDataLost:
        owner.AnswerDataLostCallback(reply, client);
        return true;
      case cursor_callback::kCacheError:
        owner.AnswerCacheErrorCallback(reply, client);
        return true;
      default:
        return false;
      }
    });
  }
  TRemoteClient& Client() { return FRequest.Client(); }

private:
  TRemoteCursor& FOwner;
  uint16_t FCode;
  TRemoteRequest FRequest;
};

} // namespace qorvan
