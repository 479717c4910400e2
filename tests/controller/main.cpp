/*
 * Runs the controller, gates and snapshot suites in turn under one application object and returns
 * the sum of their results.
 */
#include <QCoreApplication>

int runControllerTest(int argc, char** argv);
int runGatesTest(int argc, char** argv);
int runSnapshotTest(int argc, char** argv);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int failures = 0;
    failures += runControllerTest(argc, argv);
    failures += runGatesTest(argc, argv);
    failures += runSnapshotTest(argc, argv);
    return failures;
}
