/*
 * Tests the proxy settings dialog, the proxy login dialog and the network error dialog: their
 * fixed forms, how the stored proxy file maps onto what the settings dialog shows, and what OK,
 * Cancel and a read-only folder write back. The fixture points the protection keys at a temporary
 * folder in SetUp, and resets the keys and the dialog driver in TearDown. `open` installs a driver
 * through setDialogDriverForTesting, and `runProxySettingsDialog` calls that driver instead of its
 * own modal loop. The driver records a `Shown` snapshot, clicks the button the callback names and
 * returns the dialog's result. `load` then reads the file back, so each test checks both what was
 * shown and what was saved.
 */
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "DesignNames.h"
#include "TestSupport.h"
#include "platform/Protect.h"
#include "settings/ProxySettings.h"
#include "settings/ui/NetworkErrorQueryDialog.h"
#include "settings/ui/ProxyAuthDialog.h"
#include "settings/ui/ProxyDialogs.h"
#include "settings/ui/ProxySettingsDialog.h"

using namespace vexo;
using namespace vexo::settings;
using namespace vexo::test::names;

namespace {

// Expected texts are UTF-8 Cyrillic literals, so they are decoded as UTF-8 before any comparison
// with widget text.
QString s(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Looks a widget up by object name anywhere below `w`. A missing widget is reported with its name
// as a non-fatal failure, and the null pointer is still returned to the caller.
template <typename T>
T* child(QWidget& w, const char* name) {
    T* c = w.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
}

void click(QWidget& w, const char* name) {
    // Taking QAbstractButton lets the same helper press both push buttons and radio buttons,
    // always with a left click at the widget's centre.
    QTest::mouseClick(child<QAbstractButton>(w, name), Qt::LeftButton);
}

// What the settings dialog showed when it opened.
struct Shown {
    QString mode;
    bool serverEnabled = false;
    bool portEnabled = false;
    QString server;
    QString port;
};

// `mode` appends the name of every checked radio button rather than picking one. If two were
// checked it would read, for example, "directauto", and if none were checked it would stay empty,
// so any equality check on it also proves exactly one is checked.
Shown shown(QDialog& d) {
    Shown r;
    if (child<QRadioButton>(d, kDirectConnection)->isChecked())
        r.mode = QStringLiteral("direct");
    if (child<QRadioButton>(d, kAutomaticProxy)->isChecked())
        r.mode += QStringLiteral("auto");
    if (child<QRadioButton>(d, kManualProxy)->isChecked())
        r.mode += QStringLiteral("manual");
    r.serverEnabled = child<QLineEdit>(d, kProxyServerInput)->isEnabled();
    r.portEnabled = child<QLineEdit>(d, kProxyPortInput)->isEnabled();
    r.server = child<QLineEdit>(d, kProxyServerInput)->text();
    r.port = child<QLineEdit>(d, kProxyPortInput)->text();
    return r;
}

class ProxyDialogsTest : public ::testing::Test {
protected:
    // Protected values such as the password are sealed with keys kept in `keys`, so every test
    // starts with its own empty key folder.
    void SetUp() override { platform::setProtectConfigDir(keys.path()); }
    void TearDown() override {
        // The driver is cleared so that a later test using runProxySettingsDialog runs the
        // dialog's real modal loop, as WithoutADriverTheDialogRunsItsOwnModalLoop needs.
        setDialogDriverForTesting({});
        platform::setProtectConfigDir({});
    }

    // Opens the status-line dialog; `act` sees it shown, may edit it and names the button.
    int open(bool writable, const std::function<const char*(QDialog&)>& act,
             Shown* seen = nullptr) {
        // The lambda captures `act` and `seen` by reference. This holds only because
        // runProxySettingsDialog calls the driver before `open` returns.
        setDialogDriverForTesting([&](QDialog& d) {
            d.show();
            if (seen)
                *seen = shown(d);
            click(d, act(d));
            // The clicked button sets the result to Accepted or Rejected, and
            // runProxySettingsDialog hands that value back as its own return.
            return d.result();
        });
        // With `writable` false the dialog still answers but saves nothing;
        // CancelAndReadOnlyFolderLeaveEverythingAsItWas checks that OK leaves no file.
        return runProxySettingsDialog(nullptr, dir.path(), writable);
    }
    // Cancel writes nothing, so this reads what the stored file makes the dialog show without
    // changing the file.
    Shown openAndCancel() {
        Shown seen;
        open(
            true, [](QDialog&) { return kCancelButton; }, &seen);
        return seen;
    }
    ProxySettings load() {
        ProxySettings r;
        // The return value of loadProxySettings is ignored. With no file, the defaults of a fresh
        // ProxySettings are what come back.
        loadProxySettings(dir.path(), r);
        return r;
    }

    // `dir` must be declared before `ini`, because `ini` is built from `dir` when the fixture is
    // constructed.
    test::TempDir dir;
    test::TempDir keys;
    QString ini = dir.file(QStringLiteral("VexoCatalog.ini"));
};

// With a wider face than the designed one, no text of a dialog is cut: the dialog grows.
TEST_F(ProxyDialogsTest, NoTextIsCutWithAWiderFont) {
    ProxySettings r;
    ProxySettingsDialog settingsDialog(nullptr, &r);
    ProxyAuthDialog authDialog(nullptr, &r);
    NetworkErrorQueryDialog errorDialog(nullptr);
    // A long multi-line message is set so that the error dialog's wrapped label really has to wrap
    // under the wider font.
    child<QLabel>(errorDialog, kProxyDialogText)
        ->setText(s("Не удалось установить соединение с сервером.\n 1. Проверьте подключение "
                    "компьютера к интернету\n 2. Если для подключения используется прокси, то "
                    "необходимо указать адрес прокси-сервера и порт"));
    // DejaVu Sans at 11 points is wider than the designed Tahoma at 8 points that
    // SettingsDialogFormAsDesigned checks.
    QFont wide(QStringLiteral("DejaVu Sans"));
    wide.setPointSize(11);
    for (QDialog* d : {static_cast<QDialog*>(&settingsDialog), static_cast<QDialog*>(&authDialog),
                       static_cast<QDialog*>(&errorDialog)}) {
        SCOPED_TRACE(d->objectName().toStdString());
        d->setFont(wide);
        d->show();
        // Events are processed so that layouts settle before any size is measured.
        QCoreApplication::processEvents();
        for (QWidget* w : d->findChildren<QWidget*>()) {
            if (!w->isVisible())
                continue;
            auto* label = qobject_cast<QLabel*>(w);
            // A wrapped label fits if it is at least as tall as it needs at its present width. An
            // unwrapped label or a button fits if it is at least as wide as its minimum size hint.
            if (label && label->wordWrap()) {
                EXPECT_GE(label->height(), label->heightForWidth(label->width()))
                    << label->text().toStdString();
            } else if (label || qobject_cast<QAbstractButton*>(w)) {
                EXPECT_GE(w->width(), w->minimumSizeHint().width())
                    << w->objectName().toStdString();
            }
        }
        // 271 is the designed width of the settings dialog. It serves as a floor for all three
        // dialogs, since the other two are designed wider.
        EXPECT_GE(d->width(), 271);
        d->hide();
    }
}

TEST_F(ProxyDialogsTest, SettingsDialogFormAsDesigned) {
    ProxySettings r;
    ProxySettingsDialog d(nullptr, &r);
    EXPECT_EQ(d.windowTitle(), s("Настройка proxy"));
    // Equal minimum and maximum sizes mean the dialog has a fixed size.
    EXPECT_EQ(d.minimumSize(), QSize(271, 288));
    EXPECT_EQ(d.maximumSize(), QSize(271, 288));
    EXPECT_EQ(d.font().family(), QStringLiteral("Tahoma"));
    EXPECT_EQ(d.font().pointSize(), 8);
    EXPECT_TRUE(d.isModal());
    // The radio buttons and labels are looked up inside the group box, which also proves they are
    // its children.
    auto* bevel = child<QGroupBox>(d, kProxyDialogFrame);
    EXPECT_EQ(child<QRadioButton>(*bevel, kDirectConnection)->text(),
              s("Прямое подключение к интернету"));
    EXPECT_EQ(child<QRadioButton>(*bevel, kAutomaticProxy)->text(),
              s("Использовать системные настройки"));
    EXPECT_EQ(child<QRadioButton>(*bevel, kManualProxy)->text(), s("Ручная настройка"));
    EXPECT_EQ(child<QLabel>(*bevel, kProxyDialogText)->text(),
              s("Настройки подключения к интернету вы можете узнать у администратора вашей "
                "компьютерной сети."));
    EXPECT_EQ(child<QLabel>(*bevel, kProxyServerLabel)->text(), s("Сервер:"));
    EXPECT_EQ(child<QLabel>(*bevel, kProxyPortLabel)->text(), s("Порт:"));
    EXPECT_EQ(child<QPushButton>(d, kOkButton)->text(), QStringLiteral("OK"));
    EXPECT_TRUE(child<QPushButton>(d, kOkButton)->isDefault());
    EXPECT_EQ(child<QPushButton>(d, kCancelButton)->text(), s("Отмена"));
}

// With no file, the dialog opens in system mode, and Cancel must not create the file.
TEST_F(ProxyDialogsTest, NoFileOpensInSystemModeWithEmptyDisabledEdits) {
    const Shown seen = openAndCancel();
    EXPECT_EQ(seen.mode, QStringLiteral("auto"));
    EXPECT_FALSE(seen.serverEnabled);
    EXPECT_FALSE(seen.portEnabled);
    EXPECT_TRUE(seen.server.isEmpty());
    EXPECT_TRUE(seen.port.isEmpty());
    EXPECT_FALSE(QFile::exists(ini));
}

TEST_F(ProxyDialogsTest, OpensInTheStoredMode) {
    struct Case {
        const char* flags;
        const char* mode;
        bool enabled;
    };
    // UseProxy=0 means direct whatever ProxyAuto says. Manual mode, the only one with enabled
    // edits, needs UseProxy=1 with ProxyAuto=0.
    const Case cases[] = {
        {"UseProxy=0\r\nProxyAuto=0", "direct", false},
        {"UseProxy=0\r\nProxyAuto=1", "direct", false},
        {"UseProxy=1\r\nProxyAuto=1", "auto", false},
        {"UseProxy=1\r\nProxyAuto=0", "manual", true},
    };
    for (const Case& c : cases) {
        // Each case overwrites the file. The server and port are shown in every mode, even while
        // their edits are disabled.
        test::writeFile(
            ini, "[Proxy]\r\n" + QByteArray(c.flags) + "\r\nServer=proxy.lan\r\nPort=3128\r\n");
        const Shown seen = openAndCancel();
        EXPECT_EQ(seen.mode, QString::fromLatin1(c.mode)) << c.flags;
        EXPECT_EQ(seen.serverEnabled, c.enabled) << c.flags;
        EXPECT_EQ(seen.portEnabled, c.enabled) << c.flags;
        EXPECT_EQ(seen.server, QStringLiteral("proxy.lan"));
        EXPECT_EQ(seen.port, QStringLiteral("3128"));
    }
}

TEST_F(ProxyDialogsTest, RadioClicksEnableTheEditsOnlyInManualMode) {
    ProxySettings r;
    r.useProxy = true;
    r.proxyAuto = true;
    ProxySettingsDialog d(nullptr, &r);
    d.show();
    auto* server = child<QLineEdit>(d, kProxyServerInput);
    auto* port = child<QLineEdit>(d, kProxyPortInput);
    // The clicks start from automatic mode and end back in it, so the edits are checked both
    // turning on and turning off.
    for (const char* name : {kManualProxy, kDirectConnection, kManualProxy, kAutomaticProxy}) {
        click(d, name);
        const bool manual = QByteArray(name) == kManualProxy;
        EXPECT_EQ(server->isEnabled(), manual) << name;
        EXPECT_EQ(port->isEnabled(), manual) << name;
    }
}

TEST_F(ProxyDialogsTest, ManualServerIsSavedAndShownWithoutBlanks) {
    // With no file the edits start empty, so keyClicks fills them rather than appending to old
    // text.
    const int result = open(true, [](QDialog& d) {
        click(d, kManualProxy);
        QTest::keyClicks(child<QLineEdit>(d, kProxyServerInput), QStringLiteral("  proxy.lan  "));
        QTest::keyClicks(child<QLineEdit>(d, kProxyPortInput), QStringLiteral("3128"));
        return kOkButton;
    });
    EXPECT_EQ(result, int(QDialog::Accepted));
    const ProxySettings back = load();
    EXPECT_TRUE(back.useProxy);
    EXPECT_FALSE(back.proxyAuto);
    EXPECT_EQ(back.server, QStringLiteral("proxy.lan"));
    EXPECT_EQ(back.port, 3128);

    // A hand-written file with blanks inside quotes still shows the server trimmed.
    test::writeFile(ini, "[Proxy]\r\nUseProxy=1\r\nProxyAuto=0\r\nServer=\"  spaced  \"\r\n");
    EXPECT_EQ(openAndCancel().server, QStringLiteral("spaced"));
}

TEST_F(ProxyDialogsTest, LettersInThePortKeepTheOldPortButModeAndServerAreSaved) {
    test::writeFile(ini, "[Proxy]\r\nUseProxy=1\r\nProxyAuto=1\r\nServer=old\r\nPort=3128\r\n");
    // "80a" is not a number, so the port keeps the 3128 already in the file, while the new mode
    // and server are still saved.
    open(true, [](QDialog& d) {
        click(d, kManualProxy);
        auto* server = child<QLineEdit>(d, kProxyServerInput);
        server->clear();
        QTest::keyClicks(server, QStringLiteral("new.lan"));
        auto* port = child<QLineEdit>(d, kProxyPortInput);
        port->clear();
        QTest::keyClicks(port, QStringLiteral("80a"));
        return kOkButton;
    });
    ProxySettings back = load();
    EXPECT_FALSE(back.proxyAuto);
    EXPECT_EQ(back.server, QStringLiteral("new.lan"));
    EXPECT_EQ(back.port, 3128);

    // An emptied port field keeps it too.
    open(true, [](QDialog& d) {
        child<QLineEdit>(d, kProxyPortInput)->clear();
        return kOkButton;
    });
    EXPECT_EQ(load().port, 3128);
}

TEST_F(ProxyDialogsTest, DirectModeKeepsTheManualServerForLater) {
    test::writeFile(ini,
                    "[Proxy]\r\nUseProxy=1\r\nProxyAuto=0\r\nServer=proxy.lan\r\nPort=3128\r\n");
    // Choosing direct mode clears only UseProxy. The second run proves the server and port stayed
    // in the file, because manual mode comes back with them.
    open(true, [](QDialog& d) {
        click(d, kDirectConnection);
        return kOkButton;
    });
    EXPECT_FALSE(load().useProxy);
    Shown seen;
    open(
        true,
        [](QDialog& d) {
            click(d, kManualProxy);
            return kOkButton;
        },
        &seen);
    EXPECT_EQ(seen.mode, QStringLiteral("direct"));
    const ProxySettings back = load();
    EXPECT_TRUE(back.useProxy);
    EXPECT_FALSE(back.proxyAuto);
    EXPECT_EQ(back.server, QStringLiteral("proxy.lan"));
    EXPECT_EQ(back.port, 3128);
}

TEST_F(ProxyDialogsTest, CancelAndReadOnlyFolderLeaveEverythingAsItWas) {
    // Builds a driver callback that edits the dialog and then presses the given button.
    const auto edit = [](const char* button) {
        return [button](QDialog& d) {
            click(d, kDirectConnection);
            QTest::keyClicks(child<QLineEdit>(d, kProxyServerInput), QStringLiteral("x"));
            return button;
        };
    };
    EXPECT_EQ(open(true, edit(kCancelButton)), int(QDialog::Rejected));
    EXPECT_FALSE(QFile::exists(ini));
    // A read-only folder still accepts on OK, yet the file must not appear.
    EXPECT_EQ(open(false, edit(kOkButton)), int(QDialog::Accepted));
    EXPECT_FALSE(QFile::exists(ini));
    // The file is still absent, so the dialog again opens in the default system mode.
    EXPECT_EQ(openAndCancel().mode, QStringLiteral("auto"));

    // The record itself changes only on OK.
    ProxySettings r;
    r.useProxy = true;
    r.server = QStringLiteral("s");
    r.port = 1;
    ProxySettingsDialog d(nullptr, &r);
    d.show();
    click(d, kDirectConnection);
    child<QLineEdit>(d, kProxyPortInput)->setText(QStringLiteral("2"));
    // Escape rejects the dialog, and the record it was given must keep its values.
    QTest::keyClick(&d, Qt::Key_Escape);
    EXPECT_EQ(d.result(), int(QDialog::Rejected));
    EXPECT_TRUE(r.useProxy);
    EXPECT_EQ(r.port, 1);
}

TEST_F(ProxyDialogsTest, SettingsDialogKeepsAPasswordProtectedForAnotherAccount) {
    // The file is split on '\n' only, so a found line may keep a trailing '\r'. Both lines
    // compared below are read the same way, so this does not affect the check.
    const auto passwordLine = [this] {
        QFile f(ini);
        const QList<QByteArray> lines =
            f.open(QIODevice::ReadOnly) ? f.readAll().split('\n') : QList<QByteArray>();
        for (const QByteArray& line : lines)
            if (line.startsWith("Password="))
                return line;
        return QByteArray();
    };
    ProxySettings r;
    r.username = QStringLiteral("bob");
    r.password = QStringLiteral("s3cret");
    saveProxySettings(dir.path(), true, r);
    const QByteArray before = passwordLine();
    // The test stops here if the password is not stored in protected form, because the later
    // byte-for-byte comparison would prove nothing.
    ASSERT_TRUE(before.startsWith("Password=5658"));  // hex of the protected marker

    test::TempDir otherKeys;
    // Under another key folder the stored password cannot be read. Saving the dialog must still
    // copy its line unchanged, so the original keys can decode it again below.
    platform::setProtectConfigDir(otherKeys.path());
    open(true, [](QDialog& d) {
        click(d, kManualProxy);
        QTest::keyClicks(child<QLineEdit>(d, kProxyServerInput), QStringLiteral("proxy.lan"));
        return kOkButton;
    });
    EXPECT_EQ(load().server, QStringLiteral("proxy.lan"));
    EXPECT_EQ(passwordLine(), before);
    platform::setProtectConfigDir(keys.path());
    EXPECT_EQ(load().password, QStringLiteral("s3cret"));
}

TEST_F(ProxyDialogsTest, AuthDialogProposesTheLoginNameAndEditsTheCredentials) {
    ProxySettings r;
    ProxyAuthDialog d(nullptr, &r);
    EXPECT_EQ(d.windowTitle(), s("Авторизация"));
    EXPECT_EQ(d.minimumSize(), QSize(329, 195));
    EXPECT_EQ(d.maximumSize(), QSize(329, 195));
    EXPECT_EQ(child<QLabel>(d, kProxyDialogText)->text(),
              s("Введите имя пользователя и пароль для доступа к proxy серверу"));
    EXPECT_EQ(child<QLabel>(d, kProxyUserLabel)->text(), s("Имя пользователя:"));
    EXPECT_EQ(child<QLabel>(d, kProxyPasswordLabel)->text(), s("Пароль:"));
    EXPECT_EQ(child<QPushButton>(d, kCancelButton)->text(), s("Отмена"));
    auto* user = child<QLineEdit>(d, kProxyUserInput);
    auto* password = child<QLineEdit>(d, kProxyPasswordInput);
    d.show();
    // With no stored user name, the dialog proposes the login name of the account running the
    // test.
    const passwd* pw = getpwuid(getuid());
    ASSERT_NE(pw, nullptr);
    EXPECT_EQ(user->text(), QString::fromLocal8Bit(pw->pw_name));
    EXPECT_FALSE(user->text().isEmpty());
    EXPECT_EQ(d.focusWidget(), user);
    EXPECT_EQ(user->maxLength(), 50);
    EXPECT_EQ(password->maxLength(), 25);
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);

    user->clear();
    // Sixty characters are typed, and the maximum length of 50 keeps only the first 50.
    QTest::keyClicks(user, QString(60, QLatin1Char('u')));
    EXPECT_EQ(user->text().size(), 50);
    password->insert(s("пароль"));  // keyClicks takes ASCII only
    click(d, kOkButton);
    EXPECT_EQ(d.result(), int(QDialog::Accepted));
    EXPECT_EQ(r.username, QString(50, QLatin1Char('u')));
    EXPECT_EQ(r.password, s("пароль"));
}

TEST_F(ProxyDialogsTest, AuthDialogShowsStoredValuesAndCancelKeepsThem) {
    ProxySettings r;
    r.username = QStringLiteral("DOM\\bob");
    r.password = QString(30, QLatin1Char('p'));  // longer than can be typed: not cut
    ProxyAuthDialog d(nullptr, &r);
    d.show();
    EXPECT_EQ(child<QLineEdit>(d, kProxyUserInput)->text(), QStringLiteral("DOM\\bob"));
    EXPECT_EQ(child<QLineEdit>(d, kProxyPasswordInput)->text(), r.password);
    child<QLineEdit>(d, kProxyUserInput)->setText(QStringLiteral("other"));
    click(d, kCancelButton);
    EXPECT_EQ(d.result(), int(QDialog::Rejected));
    EXPECT_EQ(r.username, QStringLiteral("DOM\\bob"));

    ProxyAuthDialog again(nullptr, &r);
    again.show();
    click(again, kOkButton);
    // Pressing OK with the fields untouched keeps the full 30-character password in the record.
    EXPECT_EQ(r.password, QString(30, QLatin1Char('p')));
}

TEST_F(ProxyDialogsTest, NetworkErrorDialogAnswersOkForSettings) {
    const QString text =
        s("Не удалось установить соединение с сервером.\n 1. Проверьте "
          "подключение компьютера к интернету");
    // "Esc" is not a widget name; it selects the branch that presses Escape instead of clicking a
    // button.
    for (const char* button : {kOkButton, kCancelButton, "Esc"}) {
        NetworkErrorQueryDialog d(nullptr);
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Dialog"));
        EXPECT_EQ(d.minimumSize(), QSize(529, 110));
        EXPECT_EQ(d.maximumSize(), QSize(529, 110));
        d.setWindowTitle(s("Нет соединения с сервером"));
        // `Label1` is the same label the object name kProxyDialogText finds, as the next check
        // shows.
        d.Label1->setText(text);
        EXPECT_EQ(child<QLabel>(d, kProxyDialogText)->text(), text);
        EXPECT_TRUE(d.Label1->wordWrap());
        EXPECT_EQ(child<QPushButton>(d, kOkButton)->text(), s("Настройка"));
        EXPECT_EQ(child<QPushButton>(d, kCancelButton)->text(), s("Отмена"));
        d.show();
        if (QByteArray(button) == "Esc")
            QTest::keyClick(&d, Qt::Key_Escape);
        else
            click(d, button);
        // Only OK accepts; Cancel and Escape both reject.
        EXPECT_EQ(d.result(),
                  QByteArray(button) == kOkButton ? int(QDialog::Accepted) : int(QDialog::Rejected))
            << button;
    }
}

TEST_F(ProxyDialogsTest, NetworkErrorDialogIsCentredOnTheScreenNotOnTheOwner) {
    QWidget owner;
    // A small owner at the top-left corner makes centring on the owner clearly different from
    // centring on the screen.
    owner.setGeometry(0, 0, 120, 90);
    owner.show();
    NetworkErrorQueryDialog d(&owner);
    d.show();
    const QPoint screenCentre = owner.screen()->availableGeometry().center();
    // The dialog's frame centre may differ from the screen's available centre by at most 2 pixels
    // in Manhattan distance, which leaves room for rounding.
    EXPECT_LE((d.frameGeometry().center() - screenCentre).manhattanLength(), 2);
}

TEST_F(ProxyDialogsTest, WithoutADriverTheDialogRunsItsOwnModalLoop) {
    test::writeFile(ini, "[Proxy]\r\nUseProxy=0\r\n");
    QString shownMode;
    // A zero timer fires inside the dialog's own modal loop. Its OK click ends that loop, and only
    // then does runProxySettingsDialog return. ASSERT_NE here leaves only the lambda.
    QTimer::singleShot(0, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        if (child<QRadioButton>(*modal, kDirectConnection)->isChecked())
            shownMode = QStringLiteral("direct");
        click(*modal, kManualProxy);
        click(*modal, kOkButton);
    });
    EXPECT_EQ(runProxySettingsDialog(nullptr, dir.path(), true), int(QDialog::Accepted));
    EXPECT_EQ(shownMode, QStringLiteral("direct"));
    // The two load calls read the file independently, so each check sees what was saved by OK.
    EXPECT_TRUE(load().useProxy);
    EXPECT_FALSE(load().proxyAuto);
}

}  // namespace
