/*
 * Runs both payment test sets under one shared application object and exits with 1 if either
 * reports failures.
 */
#include <QCoreApplication>

int runPaymentModelTests(int argc, char** argv);
int runPaymentOperationsTests(int argc, char** argv);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int failures = 0;
    failures += runPaymentModelTests(argc, argv);
    failures += runPaymentOperationsTests(argc, argv);
    return failures == 0 ? 0 : 1;
}
