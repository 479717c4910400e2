/*
 * Runs the four plan test suites in turn under one QCoreApplication and exits 0 only when their
 * summed results are zero, otherwise 1.
 */
#include <QCoreApplication>

int runWorkPlanTests(int argc, char** argv);
int runWorkPlanSaveTests(int argc, char** argv);
int runLookupsTests(int argc, char** argv);
int runBillingQueriesTests(int argc, char** argv);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int failures = 0;
    failures += runWorkPlanTests(argc, argv);
    failures += runWorkPlanSaveTests(argc, argv);
    failures += runLookupsTests(argc, argv);
    failures += runBillingQueriesTests(argc, argv);
    return failures == 0 ? 0 : 1;
}
