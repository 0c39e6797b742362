#pragma once
// A small HTTP/1.1 server on 127.0.0.1 (a free port) for the update check's tests, on its own
// thread so a test may block on the code under test. Each path answers as its route says: a
// status and a body, a body cut short of its announced length, or no answer at all (stalled).
// Paths without a route answer 404.

#include <QByteArray>
#include <QMap>
#include <QString>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

class THttpTestServer {
 public:
  struct TRoute {
    int Status = 200;
    QByteArray Body;
    qint64 AnnouncedLength = -1;  // > body size: the connection closes after the body (cut transfer)
    bool Stall = false;           // reads the request and never answers
  };

  THttpTestServer() {
    FSocket = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(FSocket, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    ::bind(FSocket, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(FSocket, 8);
    socklen_t len = sizeof a;
    ::getsockname(FSocket, reinterpret_cast<sockaddr*>(&a), &len);
    FPort = ntohs(a.sin_port);
    FThread = std::thread([this] { Serve(); });
  }
  ~THttpTestServer() {
    FStop = true;
    FThread.join();
    ::close(FSocket);
  }

  void Route(const QString& Path, const TRoute& R) {
    std::lock_guard<std::mutex> g(FLock);
    FRoutes[Path] = R;
  }
  void Route(const QString& Path, const QByteArray& Body) { Route(Path, TRoute{200, Body}); }
  // "http://127.0.0.1:<port>" + Path.
  QString Url(const QString& Path) const { return QString("http://127.0.0.1:%1%2").arg(FPort).arg(Path); }
  int Requests(const QString& Path) const {
    std::lock_guard<std::mutex> g(FLock);
    return FRequests.value(Path);
  }

  // A port on 127.0.0.1 where nothing listens.
  static int ClosedPort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(s);
    return ntohs(a.sin_port);
  }

 private:
  bool WaitReadable(int Fd) {
    while (!FStop) {
      pollfd p{Fd, POLLIN, 0};
      if (::poll(&p, 1, 20) > 0) return true;
    }
    return false;
  }

  void Serve() {
    while (WaitReadable(FSocket)) {
      const int c = ::accept(FSocket, nullptr, nullptr);
      if (c < 0) continue;
      Answer(c);
      ::close(c);
    }
  }

  void Answer(int C) {
    QByteArray request;
    char buf[2048];
    while (!request.contains("\r\n\r\n") && WaitReadable(C)) {
      const ssize_t n = ::read(C, buf, sizeof buf);
      if (n <= 0) return;
      request.append(buf, n);
    }
    const QList<QByteArray> words = request.left(request.indexOf("\r\n")).split(' ');
    const QString path = words.size() > 1 ? QString::fromLatin1(words[1]) : QString();
    TRoute r{404, "not here"};
    {
      std::lock_guard<std::mutex> g(FLock);
      ++FRequests[path];
      if (FRoutes.contains(path)) r = FRoutes.value(path);
    }
    if (r.Stall) {
      while (!FStop) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      return;
    }
    const qint64 length = r.AnnouncedLength >= 0 ? r.AnnouncedLength : r.Body.size();
    QByteArray reply = "HTTP/1.1 " + QByteArray::number(r.Status) + (r.Status == 200 ? " OK" : " Error") +
                       "\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                       QByteArray::number(length) + "\r\nConnection: close\r\n\r\n" + r.Body;
    const char* p = reply.constData();
    qint64 left = reply.size();
    while (left > 0) {
      const ssize_t n = ::write(C, p, static_cast<size_t>(left));
      if (n <= 0) return;
      p += n;
      left -= n;
    }
  }

  int FSocket = -1;
  int FPort = 0;
  std::atomic<bool> FStop{false};
  std::thread FThread;
  mutable std::mutex FLock;
  QMap<QString, TRoute> FRoutes;
  QMap<QString, int> FRequests;
};
