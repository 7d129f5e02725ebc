/*
 * Makes and accepts TCP connections, with poll doing the waiting. ConnectTo and Accept hand out a
 * TSocket that owns its descriptor; -1 in FFd marks an invalid one. PollFor is the shared wait
 * behind connecting, accepting, writing and WaitReadable. Listen throws on failure, while
 * connecting, accepting, reading and writing report it through their result; a failed connect or
 * send also leaves an error number for LastSocketError on the same thread.
 */
#include "engine/os/os_socket.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace qorvan {

namespace {

constexpr size_t kSocketPiece = 65536;
// Kept per thread, so one thread's failure cannot overwrite another's. A success does not reset
// it.
thread_local int tLastSocketError = 0;

void SetPendingSocketError(int error) {
  tLastSocketError = error;
}

// True also when poll reports an error or hang-up, so the next call on the descriptor must still
// be checked. A negative time-out is treated as 0, not as an endless wait.
bool PollFor(int fd, short events, int32_t timeoutMs) {
  pollfd entry{fd, events, 0};
  for (;;) {
    int result = ::poll(&entry, 1, timeoutMs < 0 ? 0 : timeoutMs);
    if (result > 0)
      return true;
    if (result == 0)
      return false;
    if (errno != EINTR)
      return false;
  }
}

void SetNoDelay(int fd) {
  int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

} // namespace

int LastSocketError() {
  return tLastSocketError;
}

std::string NormalizePeerAddress(const std::string& address) {
  static const std::string mapped = "::ffff:";
  // The dot test keeps hexadecimal forms whole: "::ffff:a00:7" is returned unchanged.
  if (address.size() > mapped.size() && strncasecmp(address.c_str(), mapped.c_str(), mapped.size()) == 0 &&
      address.find('.') != std::string::npos)
    return address.substr(mapped.size());
  return address;
}

TSocket& TSocket::operator=(TSocket&& other) noexcept {
  // Without this test a self-move would close the connection and lose its descriptor.
  if (this != &other) {
    Close();
    FFd = other.FFd;
    other.FFd = -1;
  }
  return *this;
}

TSocket TSocket::ConnectTo(const std::string& address, int32_t port, int32_t timeoutMs) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  std::string service = std::to_string(port);
  if (::getaddrinfo(address.c_str(), service.c_str(), &hints, &found) != 0 || !found) {
    SetPendingSocketError(EHOSTUNREACH);
    return TSocket();
  }
  // A name may resolve to several addresses; they are tried in order and the last failure is the
  // one reported.
  int lastError = ECONNREFUSED;
  for (addrinfo* entry = found; entry; entry = entry->ai_next) {
    int fd =
        ::socket(entry->ai_family, entry->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, entry->ai_protocol);
    if (fd < 0) {
      lastError = errno;
      continue;
    }
    // Owns the descriptor at once, so a failed try closes it when the loop body ends.
    TSocket candidate(fd);
    int result = ::connect(fd, entry->ai_addr, entry->ai_addrlen);
    // The connect is still under way here. Once the wait ends, its outcome is read from SO_ERROR
    // and copied to errno, so both branches leave the reason there.
    if (result != 0 && errno == EINPROGRESS) {
      if (PollFor(fd, POLLOUT, timeoutMs)) {
        int error = 0;
        socklen_t length = sizeof error;
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
        result = error == 0 ? 0 : -1;
        errno = error;
      } else {
        errno = ETIMEDOUT;
      }
    }
    if (result == 0) {
      // Back to blocking mode for the caller; ReadSome and WriteAll pass MSG_DONTWAIT themselves.
      int flags = ::fcntl(fd, F_GETFL);
      ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
      SetNoDelay(fd);
      ::freeaddrinfo(found);
      return candidate;
    }
    // Saved before candidate's destructor runs, since closing may change errno.
    lastError = errno;
  }
  ::freeaddrinfo(found);
  SetPendingSocketError(lastError);
  return TSocket();
}

bool TSocket::WaitReadable(int32_t timeoutMs) const {
  return FFd >= 0 && PollFor(FFd, POLLIN, timeoutMs);
}

// Wait with WaitReadable first: MSG_DONTWAIT makes an empty socket return -1 instead of blocking.
ptrdiff_t TSocket::ReadSome(void* buffer, size_t count) const {
  if (FFd < 0)
    return -1;
  for (;;) {
    ssize_t n = ::recv(FFd, buffer, count, MSG_DONTWAIT);
    if (n >= 0)
      return n;
    if (errno == EINTR)
      continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK)
      return -1; // a readable wait that delivers nothing counts as a broken peer
    return -1;
  }
}

bool TSocket::WriteAll(const void* buffer, size_t count, int32_t timeoutMs, size_t* sentOut) const {
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  size_t local = 0;
  size_t& sent = sentOut ? *sentOut : local;
  sent = 0;
  while (sent < count) {
    if (FFd < 0 || !PollFor(FFd, POLLOUT, timeoutMs))
      return false;
    // The send may take less than a piece, so sent advances by its result. If each is taken whole,
    // 150,000 bytes leave as 65,536, 65,536 and 18,928.
    size_t piece = std::min(kSocketPiece, count - sent);
    ssize_t n = ::send(FFd, bytes + sent, piece, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
        continue;
      SetPendingSocketError(errno);
      return false;
    }
    sent += static_cast<size_t>(n);
  }
  return true;
}

// FFd stays open, so the system cannot give its number to another file while the owner still uses
// it.
void TSocket::Shutdown() const {
  if (FFd >= 0)
    ::shutdown(FFd, SHUT_RDWR);
}

void TSocket::Close() {
  if (FFd >= 0) {
    ::close(FFd);
    FFd = -1;
  }
}

std::string TSocket::PeerAddress() const {
  sockaddr_storage peer{};
  socklen_t length = sizeof peer;
  if (FFd < 0 || ::getpeername(FFd, reinterpret_cast<sockaddr*>(&peer), &length) != 0)
    return {};
  // Zeroed, so a family other than the two below gives an empty string.
  char text[INET6_ADDRSTRLEN] = {};
  if (peer.ss_family == AF_INET)
    ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&peer)->sin_addr, text, sizeof text);
  else if (peer.ss_family == AF_INET6)
    ::inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(&peer)->sin6_addr, text, sizeof text);
  return NormalizePeerAddress(text);
}

void TListenSocket::Listen(const std::string& address, int32_t port, int32_t backlog) {
  Close();
  addrinfo hints{};
  // No address asks for the IPv6 wildcard, which also takes IPv4 once IPV6_V6ONLY is off below.
  hints.ai_family = address.empty() ? AF_INET6 : AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICHOST;
  addrinfo* found = nullptr;
  std::string service = std::to_string(port);
  int status = ::getaddrinfo(address.empty() ? nullptr : address.c_str(), service.c_str(), &hints, &found);
  if (status != 0 || !found)
    throw std::runtime_error("Invalid address '" + address + "'");
  int fd = ::socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC, found->ai_protocol);
  if (fd < 0) {
    ::freeaddrinfo(found);
    throw std::runtime_error(std::strerror(errno));
  }
  int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (found->ai_family == AF_INET6) {
    int off = 0; // one listener serves IPv4 peers too; their addresses are normalised on accept
    ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
  }
  if (::bind(fd, found->ai_addr, found->ai_addrlen) != 0 || ::listen(fd, backlog) != 0) {
    // Saved first, as the clean-up calls may change errno.
    int error = errno;
    ::close(fd);
    ::freeaddrinfo(found);
    throw std::runtime_error(std::strerror(error));
  }
  ::freeaddrinfo(found);
  // Stored only after bind and listen succeed, so Listening stays false after a throw.
  FFd = fd;
}

TSocket TListenSocket::Accept(int32_t timeoutMs) const {
  if (FFd < 0 || !PollFor(FFd, POLLIN, timeoutMs))
    return TSocket();
  int fd = ::accept4(FFd, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) {
    // Out of descriptors: the pending connection stays readable, so pause instead of spinning.
    if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
      ::poll(nullptr, 0, 50);
    return TSocket();
  }
  SetNoDelay(fd);
  return TSocket(fd);
}

int32_t TListenSocket::LocalPort() const {
  sockaddr_storage local{};
  socklen_t length = sizeof local;
  if (FFd < 0 || ::getsockname(FFd, reinterpret_cast<sockaddr*>(&local), &length) != 0)
    return 0;
  if (local.ss_family == AF_INET)
    return ntohs(reinterpret_cast<sockaddr_in*>(&local)->sin_port);
  return ntohs(reinterpret_cast<sockaddr_in6*>(&local)->sin6_port);
}

void TListenSocket::Shutdown() const {
  if (FFd >= 0)
    ::shutdown(FFd, SHUT_RDWR);
}

void TListenSocket::Close() {
  if (FFd >= 0) {
    ::close(FFd);
    FFd = -1;
  }
}

} // namespace qorvan
