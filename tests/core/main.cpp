/*
 * Runs both test suites under one QCoreApplication and exits with 1 if either reports failures.
 */
#include <QCoreApplication>
#include <QTest>

int runJsonTextTests(int argc, char** argv);
int runApiClientTests(int argc, char** argv);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int failures = 0;
    failures += runJsonTextTests(argc, argv);
    failures += runApiClientTests(argc, argv);
    return failures == 0 ? 0 : 1;
}
