#include <QDir>
#include <QFileInfo>
#include <typeinfo>

#include "db/CatalogueDatabase.h"
#include "db/Conn.h"
#include "db/SqlError.h"
#include "import/ImportHost.h"
#include "update/UpdateRules.h"
#include "update/UpdateRun.h"
#include "update/UpdateTexts.h"

namespace vexo::update {

// The one handler of the run. The first kind that matches decides: 1 not connected (a cancel),
// 2 nothing came back, 3 socket error, 4 XML or a refused package, 5 database, 6 HTTP status, 7 any
// other error with a message, 8 anything else.
bool UpdateRun::handleError(std::exception_ptr error) {
    auto logClass = [this](const QString& name) {
        log(texts::executeTitle(), QStringLiteral("Exception class=") + name);
    };
    auto clearBar = [this] {
        postProgressRange(0);
        reporter_.status(QString());
    };
    try {
        std::rethrow_exception(error);
    } catch (const HttpNotConnected& e) {
        logClass(errorClassName(typeid(e)));
    } catch (const HttpConnectionClosed& e) {
        logClass(errorClassName(typeid(e)));
        // A connection closed without any answer is as much a network failure as a refused one.
        if (!cancelled()) {
            clearBar();
            return networkQuestion(texts::noConnectionText() + QLatin1Char(' '));
        }
    } catch (const HttpSocketError& e) {
        logClass(errorClassName(typeid(e)));
        clearBar();
        return networkQuestion(texts::noConnectionText() + QLatin1Char(' '));
    } catch (const import::XmlError& e) {
        logClass(errorClassName(typeid(e)));
        clearBar();
        reporter_.showMessage(QStringLiteral("Ошибка данных"), e.message());
    } catch (const PackageRefused& e) {
        logClass(errorClassName(typeid(e)));
        clearBar();
        reporter_.showMessage(QStringLiteral("Ошибка данных"), e.message());
    } catch (const db::SqlError& e) {
        logClass(errorClassName(typeid(e)));
        clearBar();
        try {
            conn_.rollback();
        } catch (const db::SqlError&) {
        }
        if (e.diskFull()) {
            // The library's "database or disk is full" does not say where.
            const QString folder =
                QDir::toNativeSeparators(QFileInfo(env_.database->path()).absolutePath());
            reporter_.showMessage(
                QStringLiteral("Ошибка"),
                QStringLiteral("Недостаточно места на диске для обновления базы данных в папке "
                               "«%1». Освободите место на диске и повторите загрузку. База "
                               "данных не изменена.")
                    .arg(folder));
        } else {
            reporter_.showMessage(QStringLiteral("Ошибка SQL"), e.message());
        }
    } catch (const HttpStatusError& e) {
        logClass(errorClassName(typeid(e)));
        clearBar();
        // Credentials answer Basic or Digest, also when the proxy offers a stronger scheme too.
        const bool credentials = e.proxySchemes().contains(QLatin1String("Basic")) ||
                                 e.proxySchemes().contains(QLatin1String("Digest"));
        if (e.status() == 407 && credentials) {
            if (isPositive(askProxyCredentials()))
                return true;
            reporter_.closeWindow();
            return false;
        }
        return networkQuestion(texts::noConnectionText());
    } catch (const Error& e) {
        logClass(errorClassName(typeid(e)));
        clearBar();
        reporter_.showMessage(QStringLiteral("Ошибка"), e.message());
    } catch (const std::exception& e) {
        logClass(errorClassName(typeid(e)));
        clearBar();
        reporter_.showMessage(QStringLiteral("Ошибка"), QString::fromLocal8Bit(e.what()));
    } catch (...) {
        logClass(QStringLiteral("general"));
        clearBar();
        reporter_.showMessage(QStringLiteral("Ошибка"),
                              QStringLiteral("Ошибка при обновлении") + supportSentence());
    }
    return false;
}

// "Настройка" opens the proxy settings, whose OK starts the run again; anything else closes the
// update window.
bool UpdateRun::networkQuestion(const QString& text) {
    const int answer = reporter_.askNetworkError(texts::noConnectionCaption(), text);
    if (answer == idOK && isPositive(askProxySettings()))
        return true;
    reporter_.closeWindow();
    return false;
}

}  // namespace vexo::update
