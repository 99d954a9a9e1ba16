// Catalogue and server texts are shown as rich text. Whatever they reference, nothing is read from
// disk: a user's file (by absolute path, file: URL, or relative to the working folder), /dev/zero
// (endless: it used to end the program) or a FIFO (it used to block the window forever).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QTableWidget>
#include <QTextBrowser>
#include <QTimer>
#include <atomic>
#include <thread>

#include "DesignNames.h"
#include "MainWindowFixture.h"
#include "ui/MessageBox.h"

using namespace vexo;
using namespace vexo::test;
using namespace vexo::test::names;

namespace {

const QColor kSecretColour(255, 0, 255);

// A picture of the user's that no catalogue may show, a FIFO beside it, and every form of
// reference to them (and to /dev/zero) in one piece of HTML.
class Bait {
public:
    Bait() {
        QImage secret(24, 24, QImage::Format_RGB32);
        secret.fill(kSecretColour);
        EXPECT_TRUE(secret.save(secretFile()));
        EXPECT_EQ(::mkfifo(QFile::encodeName(fifo()).constData(), 0600), 0);
    }
    QString folder() const { return QDir(dir_.path()).canonicalPath(); }
    QString secretFile() const { return dir_.file(QStringLiteral("secret.png")); }
    QString fifo() const { return dir_.file(QStringLiteral("fifo")); }
    QString html() const {
        QString out;
        for (const QString& ref :
             {folder() + QStringLiteral("/secret.png"),
              QStringLiteral("file://") + folder() + QStringLiteral("/secret.png"),
              QStringLiteral("secret.png"), QStringLiteral("/dev/zero"), fifo()})
            out += QStringLiteral("<img src=\"%1\">").arg(ref);
        return out + QStringLiteral("<link rel=\"stylesheet\" href=\"/dev/zero\">x");
    }

private:
    TempDir dir_;
};

// While it lives, a reader that opens the FIFO is counted and let go (the other end is opened and
// closed, so the reader sees the end of the file) instead of blocking the window for good.
class FifoWatch {
public:
    explicit FifoWatch(const QString& fifo) : path_(QFile::encodeName(fifo)) {
        thread_ = std::thread([this] {
            while (!stop_.load()) {
                const int fd = ::open(path_.constData(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) {
                    ++readers_;
                    ::close(fd);
                }
                ::usleep(2000);
            }
        });
    }
    ~FifoWatch() {
        stop_.store(true);
        thread_.join();
    }
    int readers() const { return readers_.load(); }

private:
    QByteArray path_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int> readers_{0};
};

bool shows(QWidget* w, const QColor& colour) {
    const QImage image = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y) == colour)
                return true;
        }
    }
    return false;
}

// Runs a block with the working folder set to `dir`, so that relative references could find it.
class WorkingFolder {
public:
    explicit WorkingFolder(const QString& dir) : old_(QDir::currentPath()) {
        QDir::setCurrent(dir);
    }
    ~WorkingFolder() { QDir::setCurrent(old_); }

private:
    QString old_;
};

class HostileContentTest : public MainWindowTest {};

TEST_F(HostileContentTest, ProductLineTextsReadNoFile) {
    Bait bait;
    const QString html = bait.html();
    QString quoted = html;
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    // A picture of the product lines' own folder still shows.
    const QColor ownColour(0, 160, 0);
    QImage own(24, 24, QImage::Format_RGB32);
    own.fill(ownColour);
    QDir(dir.path()).mkpath(QStringLiteral("lines"));
    ASSERT_TRUE(own.save(dir.file(QStringLiteral("lines/own.png"))));
    openWindow(QStringLiteral("update prod_groups set description = '%1', description_long = "
                              "'<img src=\"lines/own.png\">%1', purpose = '%1' where id = 20;")
                   .arg(quoted));
    WorkingFolder cwd(bait.folder());
    FifoWatch watch(bait.fifo());

    click(find(kMenuProductLinesButton));
    auto* list = find<QTableWidget>(kProductLineGrid);
    ASSERT_EQ(list->rowCount(), 2);
    EXPECT_FALSE(shows(list->viewport(), kSecretColour));  // the grid cells
    clickLinkIn(list, list->model()->index(1, 1));         // the line whose texts are hostile
    ASSERT_EQ(current(kProductLineSheets), QString::fromLatin1(kProductLineDetailsSheet));
    auto* view = find<QTextBrowser>(kProductLineHtml);
    EXPECT_FALSE(shows(view->viewport(), kSecretColour));  // the description's view
    EXPECT_TRUE(shows(view->viewport(), ownColour));
    EXPECT_FALSE(shows(find(kProductLineDescription), kSecretColour));  // a label
    auto* purpose = find(kProductLinePurpose);
    purpose->show();
    EXPECT_FALSE(shows(purpose, kSecretColour));
    EXPECT_EQ(watch.readers(), 0);
}

// The answers of the update server reach message boxes: shown as the text they are.
TEST(HostileServerText, AMessageBoxShowsItAsTextAndReadsNoFile) {
    Bait bait;
    WorkingFolder cwd(bait.folder());
    FifoWatch watch(bait.fifo());
    const QString answer = QStringLiteral("<img\tsrc=/dev/zero> ") + bait.html();
    QString shown;
    bool secretShown = true;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        secretShown = shows(box, kSecretColour);
        shown = box->text();
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        box->done(QMessageBox::Ok);
    });
    ui::MessageBox::show(nullptr, QMessageBox::Warning, QStringLiteral("Каталог VEXO"), answer);
    EXPECT_FALSE(secretShown);
    EXPECT_EQ(shown, answer);
    EXPECT_EQ(watch.readers(), 0);
}

}  // namespace
