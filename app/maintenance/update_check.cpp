/*
 * Fetches a small text over the network, waiting in a local event loop, and turns its version
 * number into a status. The result starts as unreachable, and each refusal or failure returns it
 * early, so only a positive version reaches the comparison.
 */
#include "app/maintenance/update_check.h"

#include "app/core/data_module.h"
#include "app/core/product_info.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSettings>
#include <QTimer>

namespace quendor {

namespace {

// An information file is a few lines; anything longer is not one.
constexpr qint64 kMaxInfoSize = 64 * 1024;

// A host name other than localhost gives a null QHostAddress and is refused without a name lookup.
bool IsLoopback(const QUrl& address) {
  const QString host = address.host();
  if (host.compare("localhost", Qt::CaseInsensitive) == 0)
    return true;
  const QHostAddress ip(host);
  return !ip.isNull() && ip.isLoopback();
}

bool AllowedAddress(const QUrl& address) {
  if (!address.isValid() || address.host().isEmpty())
    return false;
  const QString scheme = address.scheme().toLower();
  return scheme == "https" || (scheme == "http" && IsLoopback(address));
}

} // namespace

QUrl UpdateInfoAddress() {
  const QString fallback = kMakerSite + "/atualiza/Quendor9.inf";
  // Without a data module there is no settings file to ask, so the fallback is used.
  if (!DMExists())
    return QUrl(fallback);
  QSettings settings(DM().SettingsFile(), QSettings::IniFormat);
  const QString configured = settings.value("ATUALIZA/Endereco").toString().trimmed();
  return QUrl(configured.isEmpty() ? fallback : configured);
}

int UpdateInfoVersion(const QByteArray& text) {
  for (const QByteArray& raw : text.split('\n')) {
    const QByteArray line = raw.trimmed();
    const qsizetype equals = line.indexOf('=');
    if (equals <= 0 || line.left(equals).trimmed().toLower() != "versao")
      continue;
    bool ok = false;
    const int version = line.mid(equals + 1).trimmed().toInt(&ok);
    // The first Versao line decides: "Versao = 20" gives 20, while "Versao=abc" or "Versao=0"
    // gives 0 with no look at later lines.
    return ok && version > 0 ? version : 0;
  }
  return 0;
}

TUpdateCheckResult CheckForUpdate(const QUrl& address, int timeoutMs) {
  TUpdateCheckResult result;
  if (!AllowedAddress(address))
    return result;
  QNetworkAccessManager network;
  QNetworkRequest request(address);
  // Never from HTTPS down to HTTP, nor anywhere else the address did not name.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  request.setTransferTimeout(timeoutMs);
  std::unique_ptr<QNetworkReply> reply(network.get(request));
  QEventLoop wait;
  QTimer deadline;
  deadline.setSingleShot(true);
  // Aborting makes the reply emit finished, which ends the wait below.
  QObject::connect(&deadline, &QTimer::timeout, reply.get(), &QNetworkReply::abort);
  QObject::connect(reply.get(), &QNetworkReply::finished, &wait, &QEventLoop::quit);
  QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(),
                   [&reply](qint64 received, qint64) {
                     if (received > kMaxInfoSize)
                       reply->abort();
                   });
  // This limit covers the whole exchange, whereas the transfer timeout restarts while data keeps
  // arriving.
  deadline.start(timeoutMs);
  // A reply that has already finished would not signal again, and the loop would then never quit.
  if (!reply->isFinished())
    wait.exec(QEventLoop::ExcludeUserInputEvents);
  if (reply->error() != QNetworkReply::NoError)
    return result;
  // One byte past the limit is requested so that an oversized text shows.
  const QByteArray text = reply->read(kMaxInfoSize + 1);
  if (text.size() > kMaxInfoSize)
    return result;
  result.Version = UpdateInfoVersion(text);
  if (result.Version == 0)
    return result;
  result.Status = result.Version > kReleaseNumber ? TUpdateStatus::Newer : TUpdateStatus::Same;
  return result;
}

} // namespace quendor
