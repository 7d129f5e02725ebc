#pragma once

// What the maintenance window tests share: a watcher that answers every modal window of a run as it
// opens (also windows that close themselves, which a fixed script of steps cannot follow), a local
// HTTP server on the loopback address that serves one update information file, and byte-level access
// to table files.

#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace quendor::testing {

// Polls the active modal window; each time another one comes to the front, `handler` gets it with the
// number of times a window of that name came before. Message boxes are answered with OK and their
// texts (with "\r" line breaks) recorded; every window's name is recorded in order.
class TModalWatch {
public:
  using THandler = std::function<void(QWidget* modal, int seen)>;
  explicit TModalWatch(THandler handler = {}) : State_(std::make_shared<TState>()) {
    State_->Handler = std::move(handler);
    auto state = State_;
    QObject::connect(&Timer_, &QTimer::timeout, [state] {
      QWidget* modal = QApplication::activeModalWidget();
      if (modal == state->Last.data())
        return;
      state->Last = modal;
      if (modal == nullptr)
        return;
      const QString name = modal->objectName();
      state->Names.push_back(name);
      if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        QString text = box->text();
        text.replace('\n', '\r');
        state->Boxes.push_back(text);
        box->button(QMessageBox::Ok) != nullptr ? box->button(QMessageBox::Ok)->click() : box->reject();
        return;
      }
      const int seen = state->Seen[name]++;
      if (state->Handler)
        state->Handler(modal, seen);
    });
    Timer_.start(2);
  }
  const std::vector<QString>& Names() const { return State_->Names; }
  const std::vector<QString>& Boxes() const { return State_->Boxes; }

private:
  struct TState {
    THandler Handler;
    QPointer<QWidget> Last;
    std::vector<QString> Names, Boxes;
    std::map<QString, int> Seen;
  };
  std::shared_ptr<TState> State_;
  QTimer Timer_;
};

// An HTTP server on 127.0.0.1 that answers every request with `status` and `body`.
class TInfoServer {
public:
  TInfoServer(int status, QByteArray body) : Status_(status), Body_(std::move(body)) {
    Server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&Server_, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* socket = Server_.nextPendingConnection()) {
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
          Request_ += socket->readAll();
          if (!Request_.contains("\r\n\r\n"))
            return;
          ++Requests_;
          socket->write("HTTP/1.1 " + QByteArray::number(Status_) + " X\r\nContent-Type: text/plain\r\n" +
                        "Content-Length: " + QByteArray::number(Body_.size()) +
                        "\r\nConnection: close\r\n\r\n" + Body_);
          socket->disconnectFromHost();
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
  }
  QUrl Address() const {
    return QUrl(QString("http://127.0.0.1:%1/atualiza/Quendor9.inf").arg(Server_.serverPort()));
  }
  int Requests() const { return Requests_; }
  const QByteArray& Request() const { return Request_; }

private:
  QTcpServer Server_;
  int Status_;
  QByteArray Body_;
  QByteArray Request_;
  int Requests_ = 0;
};

// An address on the loopback where nothing listens (the port of a server that has just closed).
inline QUrl ClosedAddress() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  const quint16 port = probe.serverPort();
  probe.close();
  return QUrl(QString("http://127.0.0.1:%1/atualiza/Quendor9.inf").arg(port));
}

// Points the update check of the folder's settings file at `address`.
inline void SetUpdateAddress(const QString& settingsFile, const QUrl& address) {
  QSettings settings(settingsFile, QSettings::IniFormat);
  settings.setValue("ATUALIZA/Endereco", address.toString());
  settings.sync();
}

inline QByteArray FileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces the first occurrence of `from` in the file by `to` (same length); false when absent.
inline bool PatchFile(const QString& path, const QByteArray& from, const QByteArray& to) {
  QByteArray bytes = FileBytes(path);
  const qsizetype at = bytes.indexOf(from);
  if (at < 0 || from.size() != to.size())
    return false;
  QFile file(path);
  if (!file.open(QIODevice::ReadWrite) || !file.seek(at))
    return false;
  return file.write(to) == to.size();
}

} // namespace quendor::testing
