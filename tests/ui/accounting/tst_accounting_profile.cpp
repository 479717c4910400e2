#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QtTest>

#include "ui/workspace/accounting/accounting_browser_profile.h"

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;
using app::AccountingBrowserProfile;

namespace {

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A profile folder as a run leaves it: a cookie jar and, when given, a lock file.
QString leftover(const QDir& root, const QString& name, const QByteArray& lock = {}) {
    root.mkpath(name);
    const QString folder = root.filePath(name);
    writeFile(QDir(folder).filePath(u"Cookies"_s), "session=1");
    if (!lock.isEmpty())
        writeFile(QDir(folder).filePath(u"practice.lock"_s), lock);
    return folder;
}

} // namespace

class AccountingProfileTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void leftoversGoOnlyWhenNobodyHoldsThem() {
        QTemporaryDir temporary;
        const QDir root(temporary.path());
        const QString prefix = AccountingBrowserProfile::folderPrefix();

        // Removed: left without a lock (removal failed six times), or locked by a process that ended.
        const QString unlocked = leftover(root, prefix + u"unlocked"_s);
        const QString crashed =
            leftover(root, prefix + u"crashed"_s,
                     "2147483646\ndelmorix\n" + QSysInfo::machineHostName().toUtf8() + '\n');

        // Kept: the profile of an instance still running (this one).
        const QString running = leftover(root, prefix + u"running"_s);
        QLockFile held(QDir(running).filePath(u"practice.lock"_s));
        held.setStaleLockTime(0);
        QVERIFY(held.tryLock(0));

        // Kept: a symbolic link by the profile name to someone's folder, and what is in it.
        const QString foreign = leftover(root, u"foreign"_s);
        QVERIFY(QFile::link(foreign, root.filePath(prefix + u"x"_s)));
        // Kept: a file by the name, and other folders.
        QVERIFY(writeFile(root.filePath(prefix + u"file"_s), "data"));
        const QString other = leftover(root, u"other-folder"_s);

        QCOMPARE(AccountingBrowserProfile::removeLeftovers(temporary.path()), 2);
        QVERIFY(!QFileInfo::exists(unlocked));
        QVERIFY(!QFileInfo::exists(crashed));
        QVERIFY(QFileInfo::exists(QDir(running).filePath(u"Cookies"_s)));
        QVERIFY(QFileInfo::exists(QDir(foreign).filePath(u"Cookies"_s)));
        QVERIFY(QFileInfo(root.filePath(prefix + u"x"_s)).isSymLink());
        QVERIFY(QFileInfo::exists(root.filePath(prefix + u"file"_s)));
        QVERIFY(QFileInfo::exists(other));

        // Once its instance lets go, the folder is a leftover too.
        held.unlock();
        QCOMPARE(AccountingBrowserProfile::removeLeftovers(temporary.path()), 1);
        QVERIFY(!QFileInfo::exists(running));
    }

    void foldersOfOtherUsersStay() {
#ifdef Q_OS_UNIX
        if (::geteuid() != 0)
            QSKIP("only root can give a folder to another user");
        QTemporaryDir temporary;
        const QDir root(temporary.path());
        const QString theirs = leftover(root, AccountingBrowserProfile::folderPrefix() + u"theirs"_s);
        QVERIFY(::chown(QFile::encodeName(theirs).constData(), 65534, 65534) == 0);
        QCOMPARE(AccountingBrowserProfile::removeLeftovers(temporary.path()), 0);
        QVERIFY(QFileInfo::exists(QDir(theirs).filePath(u"Cookies"_s)));
#else
        QSKIP("ownership is checked on Unix only");
#endif
    }
};

QTEST_GUILESS_MAIN(AccountingProfileTest)
#include "tst_accounting_profile.moc"
