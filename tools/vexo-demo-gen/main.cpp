/*
 * Reads the options of the demo catalogue generator into demogen::Options, checks each value and
 * passes them to demogen::generate, printing the returned summary on stdout. Any bad value stops
 * the program before generation with a "vexo-demo-gen:" message on stderr and exit code 1. With
 * --encrypt, the database password is loaded from the distribution settings of the output file's
 * folder before anything is written. SQL errors, Error and standard exceptions from generation are
 * reported the same way.
 */
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>
#include <exception>

#include "DemoGen.h"
#include "core/Error.h"
#include "db/SqlError.h"
#include "settings/Distribution.h"

using namespace vexo;

int main(int argc, char** argv) {
    // The application object must exist before the parser processes its arguments, and a core one
    // is enough because nothing is shown.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vexo-demo-gen"));
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Writes a demo Vexo catalogue database with pictures."));
    parser.addHelpOption();
    const QCommandLineOption size(QStringLiteral("size"),
                                  QStringLiteral("small (default, a few hundred products) or full "
                                                 "(about 25,000 products, for benchmarks)."),
                                  QStringLiteral("small|full"), QStringLiteral("small"));
    const QCommandLineOption seed(QStringLiteral("seed"), QStringLiteral("Random seed."),
                                  QStringLiteral("N"), QString::number(demogen::kDefaultSeed));
    const QCommandLineOption encrypt(
        QStringLiteral("encrypt"),
        QStringLiteral("Encrypt the file with the database password of the distribution."));
    const QCommandLineOption force(QStringLiteral("force"),
                                   QStringLiteral("Replace existing output files."));
    const QCommandLineOption checked(
        QStringLiteral("checked"),
        QStringLiteral("Mark the latest catalogue update as seen (no question at start-up)."));
    const QCommandLineOption assets(
        QStringLiteral("assets"),
        QStringLiteral("Also write the pictures that the product-line descriptions refer to "
                       "(docs/lines/*.jpg) under DIR, normally the program folder."),
        QStringLiteral("DIR"));
    const QCommandLineOption threads(QStringLiteral("threads"),
                                     QStringLiteral("Picture rendering threads (default: cores)."),
                                     QStringLiteral("N"), QStringLiteral("0"));
    parser.addOptions({size, seed, encrypt, force, checked, assets, threads});
    parser.addPositionalArgument(QStringLiteral("OUTPUT.db"),
                                 QStringLiteral("The catalogue file to write."));
    // For --help, an unknown option or a missing option value, process() prints and exits here, so
    // the code below sees only the options declared above.
    parser.process(app);

    // Returning 1 lets every check end main with a single "return fail(...)".
    auto fail = [](const QString& text) {
        std::fprintf(stderr, "vexo-demo-gen: %s\n", text.toLocal8Bit().constData());
        return 1;
    };
    const QStringList args = parser.positionalArguments();
    if (args.size() != 1)
        return fail(QStringLiteral("exactly one output file expected (see --help)"));

    demogen::Options opt;
    opt.output = args.front();
    const QString sizeText = parser.value(size);
    if (sizeText == QLatin1String("small"))
        opt.size = demogen::Size::Small;
    else if (sizeText == QLatin1String("full"))
        opt.size = demogen::Size::Full;
    else
        return fail(QStringLiteral("--size must be small or full"));
    bool ok = false;
    // Text that is not an unsigned 64-bit number, such as letters or a value past the range,
    // leaves ok false.
    opt.seed = parser.value(seed).toULongLong(&ok);
    if (!ok)
        return fail(QStringLiteral("--seed must be a non-negative integer"));
    // ok is reused, and toInt sets it again. A value of 0 passes the check and goes to generate
    // unchanged.
    opt.threads = parser.value(threads).toInt(&ok);
    if (!ok || opt.threads < 0)
        return fail(QStringLiteral("--threads must be a non-negative integer"));
    opt.force = parser.isSet(force);
    opt.latestChecked = parser.isSet(checked);
    // This is empty when --assets is not given.
    opt.assetsDir = parser.value(assets);
    if (parser.isSet(encrypt)) {
        // The same key the program uses: distribution.ini beside the catalogue, else the default.
        opt.password =
            settings::Distribution::load(QFileInfo(opt.output).absolutePath()).databasePassword;
        // The loaded settings or their default can still hold an empty password, so encryption
        // would have no key.
        if (opt.password.isEmpty())
            return fail(QStringLiteral("the database password is empty"));
    }
    try {
        const demogen::Summary s = demogen::generate(opt);
        std::fputs(demogen::summaryText(s).toLocal8Bit().constData(), stdout);
        return 0;
    } catch (const db::SqlError& e) {
        return fail(QStringLiteral("SQL error %1: %2").arg(e.code()).arg(e.message()));
    } catch (const Error& e) {
        return fail(e.message());
    } catch (const std::exception& e) {
        return fail(QString::fromLocal8Bit(e.what()));
    }
}
