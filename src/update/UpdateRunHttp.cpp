#include <QRandomGenerator>

#include "core/DebugLog.h"
#include "settings/ProxySettings.h"
#include "update/FolderTransport.h"
#include "update/UpdateRun.h"

namespace vexo::update {

void UpdateRun::prepareHttp() {
    // A copy of the site in a folder is read as the server would be, through no proxy.
    const bool folder = isFolderSource(env_.dist.updateBaseUrl);
    std::unique_ptr<HttpClient> client =
        folder ? FolderTransport().newClient() : transport_.newClient();
    client->setProgressHandler(
        [this](qint64 bytes) { postProgress(static_cast<int>(bytes & 0xffffffff)); });
    {
        std::lock_guard lock(mutex_);
        http_.swap(client);
        if (cancelled_.load())
            http_->abort();
    }
    if (folder)
        log(QStringLiteral("THTTPThread::SetupProxy"), QStringLiteral("Source=folder"));
    else
        setupProxy();
}

void UpdateRun::setupProxy() {
    settings::ProxySettings proxy;
    proxy.useProxy = true;
    proxy.proxyAuto = true;
    const settings::EffectiveProxy p =
        settings::resolveEffectiveProxy(env_.settingsDir, proxy, env_.systemProxy);
    http_->setProxy(p);
    const QString title = QStringLiteral("THTTPThread::SetupProxy");
    log(title, proxy.useProxy ? QStringLiteral("UseProxy=true") : QStringLiteral("UseProxy=false"));
    log(title,
        proxy.proxyAuto ? QStringLiteral("ProxyAuto=true") : QStringLiteral("ProxyAuto=false"));
    log(title, QStringLiteral("Server=") + (p.useProxy ? p.host : QString()));
    log(title, QStringLiteral("Port=") + QString::number(p.useProxy ? p.port : 0));
    log(title, QStringLiteral("Username=") + (p.useProxy ? p.username : QString()));
    // Where the proxy came from, so that a support request can tell a desktop setting from a
    // stray environment variable; the password is never logged.
    log(title, QStringLiteral("Source=") + settings::proxySourceName(p.source));
    proxy.password.fill(QLatin1Char('\0'));
}

QString UpdateRun::requestUrl(const QString& resource) const {
    // The number keeps a server's answers out of caches on the way; a file has none.
    if (isFolderSource(env_.dist.updateBaseUrl))
        return env_.dist.updateBaseUrl + resource;
    return env_.dist.updateBaseUrl + resource + QLatin1Char('?') +
           QString::number(QRandomGenerator::global()->bounded(10000000));
}

HttpResponse UpdateRun::request(const QString& resource, qint64 maxBody,
                                const QString& tooLargeText) {
    try {
        return http_->get(requestUrl(resource), maxBody);
    } catch (const HttpBodyTooLarge&) {
        throw HttpBodyTooLarge(tooLargeText);
    }
}

HttpResponse UpdateRun::transfer(const QString& resource, qint64 maxBody, BodySink& sink) {
    try {
        return http_->get(requestUrl(resource), maxBody, &sink);
    } catch (const HttpBodyTooLarge&) {
        throw HttpBodyTooLarge(downloadErrorText());
    }
}

QString UpdateRun::supportSentence() const {
    return QStringLiteral("\nПросим сообщить об ошибке по электронной почте ") +
           env_.dist.supportEmail;
}

QString UpdateRun::downloadErrorText() const {
    return QStringLiteral("Ошибка при загрузке данных с сервера") + supportSentence();
}

QString UpdateRun::dataFormatErrorText() const {
    return QStringLiteral("Данные, полученные от сервера имеют неправильный формат") +
           supportSentence();
}

}  // namespace vexo::update
