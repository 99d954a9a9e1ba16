/*
 * Hands the arguments after the program name, with stdout and stderr streams, to runAdmin and
 * returns its result as the exit code.
 */
#include <QCoreApplication>
#include <QTextStream>

#include "Commands.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    return vexo::admin::runAdmin(app.arguments().mid(1), out, err);
}
