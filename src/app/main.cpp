/*
 * Entry point: hands the arguments to runProgram() and returns its exit code.
 */
#include "app/Startup.h"

int main(int argc, char** argv) {
    return vexo::app::runProgram(argc, argv);
}
