/*
 * Runs two test suites under one application object and returns the sum of their results; the
 * second runs even when the first fails.
 */
#include <QCoreApplication>

int runAccountingGatesTest(int argc, char** argv);
int runAccountingModelsTest(int argc, char** argv);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int failures = 0;
    failures += runAccountingGatesTest(argc, argv);
    failures += runAccountingModelsTest(argc, argv);
    return failures;
}
