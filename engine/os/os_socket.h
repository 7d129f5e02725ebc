#pragma once

// Plain POSIX TCP sockets for the remote protocol: a connected stream socket and a listener. Every
// wait has a time-out (poll); writes never raise SIGPIPE (MSG_NOSIGNAL); descriptors are close-on-exec.
// A socket is used by one thread, except Shutdown, which any thread may call to make the owner's next
// wait, read or write fail at once (this is how a connection is cancelled); the descriptor itself is
// closed only by its owner.

#include <cstddef>
#include <cstdint>
#include <string>

namespace qorvan {

class TSocket {
public:
  TSocket() = default;
  explicit TSocket(int fd) : FFd(fd) {}
  TSocket(TSocket&& other) noexcept : FFd(other.FFd) { other.FFd = -1; }
  TSocket& operator=(TSocket&& other) noexcept;
  TSocket(const TSocket&) = delete;
  TSocket& operator=(const TSocket&) = delete;
  ~TSocket() { Close(); }

  // Connects to a numeric IPv4 or IPv6 address or a host name within timeoutMs. An invalid socket on
  // failure, with the system's error number kept for LastSocketError.
  static TSocket ConnectTo(const std::string& address, int32_t port, int32_t timeoutMs);

  bool Valid() const { return FFd >= 0; }
  int Fd() const { return FFd; }
  // True when data (or the peer's close) can be read within timeoutMs.
  bool WaitReadable(int32_t timeoutMs) const;
  // Reads what is there, at most `count` bytes: the number read, 0 when the peer closed, -1 on an error.
  ptrdiff_t ReadSome(void* buffer, size_t count) const;
  // Writes every byte in pieces of at most 65,536, waiting at most timeoutMs for room before each.
  // `sent`, when given, receives how many bytes left (also on failure).
  bool WriteAll(const void* buffer, size_t count, int32_t timeoutMs, size_t* sent = nullptr) const;
  // Ends both directions; safe from any thread while the owner blocks in a wait.
  void Shutdown() const;
  void Close();
  // The peer's numeric address, with an IPv4 address mapped into IPv6 given in its IPv4 form.
  std::string PeerAddress() const;

private:
  int FFd = -1;
};

class TListenSocket {
public:
  TListenSocket() = default;
  TListenSocket(const TListenSocket&) = delete;
  TListenSocket& operator=(const TListenSocket&) = delete;
  ~TListenSocket() { Close(); }

  // Binds and listens; an empty address means every address. Raises std::runtime_error with the
  // system's message when the address is bad or the port is taken.
  void Listen(const std::string& address, int32_t port, int32_t backlog = 128);
  // The next connection within timeoutMs, else an invalid socket.
  TSocket Accept(int32_t timeoutMs) const;
  // The bound port (useful when port 0 asked the system for one).
  int32_t LocalPort() const;
  bool Listening() const { return FFd >= 0; }
  void Shutdown() const;
  void Close();

private:
  int FFd = -1;
};

// The system error number of the calling thread's last failed connect or write (0 when none).
int LastSocketError();

// "::ffff:1.2.3.4" becomes "1.2.3.4"; every other text is returned unchanged.
std::string NormalizePeerAddress(const std::string& address);

} // namespace qorvan
