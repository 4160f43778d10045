// SPDX-License-Identifier: GPL-3.0-or-later
// Where the program's files are: beside the program, or a per-user workspace
// filled from the installed data folder without replacing what is there.
#include "components/files/AppPaths.h"
#include "components/files/Workspace.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Every entry under a folder, hidden ones included, as sorted relative paths.
QStringList entries(const QString &dir)
{
    QStringList list;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        list.append(QDir(dir).relativeFilePath(it.next()));
    list.sort();
    return list;
}

const QString kDb = QStringLiteral("data/人员信息库.mdb");
const QString kTemplate = QStringLiteral("photo/模板.htm");
const QString kPage = QStringLiteral("photo/SELECT 查询.htm");

// An installed data folder with read-only files, as a package leaves them.
struct Pristine
{
    QTemporaryDir root;
    QString dir = root.path() + QStringLiteral("/share/qorvex");
    QString programDir = root.path() + QStringLiteral("/bin");

    Pristine()
    {
        QDir().mkpath(programDir);
        writeFile(dir + QStringLiteral("/config.ini"), "[config]\nip=pristine\n");
        writeFile(dir + QLatin1Char('/') + kDb, "pristine database");
        writeFile(dir + QLatin1Char('/') + kTemplate, "template");
        writeFile(dir + QLatin1Char('/') + kPage, "page");
        writeFile(dir + QStringLiteral("/data/mstest.sql"), "server script");
        for (const QString &file : entries(dir)) {
            if (QFileInfo(dir + QLatin1Char('/') + file).isFile())
                QFile::setPermissions(dir + QLatin1Char('/') + file,
                                      QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        }
    }
};

} // namespace

class TestWorkspaceRules : public QObject
{
    Q_OBJECT

private slots:
    void userWorkspaceDir_data();
    void userWorkspaceDir();
    void filesBesideTheProgram();
    void firstStartCopiesPristineFiles();
    void laterStartsKeepTheUsersFiles_data();
    void laterStartsKeepTheUsersFiles();
    void failedCopyLeavesNothing();
    void workspaceThatCannotBeMade_data();
    void workspaceThatCannotBeMade();
};

void TestWorkspaceRules::userWorkspaceDir_data()
{
    QTest::addColumn<QByteArray>("xdgDataHome");
    QTest::addColumn<QByteArray>("home");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("testMode");

    QTest::newRow("xdg set") << QByteArray("/data/ann") << QByteArray("/home/ann") << "/data/ann/qorvex" << false;
    QTest::newRow("xdg trailing slash") << QByteArray("/data/ann/") << QByteArray("/home/ann") << "/data/ann/qorvex"
                                        << false;
    QTest::newRow("xdg unset") << QByteArray() << QByteArray("/home/ann") << "/home/ann/.local/share/qorvex" << false;
    QTest::newRow("xdg relative is ignored")
        << QByteArray("data") << QByteArray("/home/ann") << "/home/ann/.local/share/qorvex" << false;
    QTest::newRow("home is the root") << QByteArray() << QByteArray("/") << "/.local/share/qorvex" << false;
    QTest::newRow("no home") << QByteArray() << QByteArray() << QString() << false;
    QTest::newRow("relative home") << QByteArray() << QByteArray("ann") << QString() << false;
    QTest::newRow("xdg without home") << QByteArray("/data/ann") << QByteArray() << "/data/ann/qorvex" << false;
    // Qt's test mode moves the folder aside, so tests never touch a real one.
    QTest::newRow("test mode") << QByteArray("/data/ann") << QByteArray("/home/ann") << "/home/ann/.qttest/share/qorvex"
                               << true;
}

void TestWorkspaceRules::userWorkspaceDir()
{
    QFETCH(QByteArray, xdgDataHome);
    QFETCH(QByteArray, home);
    QFETCH(QString, expected);
    QFETCH(bool, testMode);
    const QByteArray savedXdg = qgetenv("XDG_DATA_HOME");
    const QByteArray savedHome = qgetenv("HOME");
    auto set = [](const char *name, const QByteArray &value) {
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, value);
    };
    set("XDG_DATA_HOME", xdgDataHome);
    set("HOME", home);
    QStandardPaths::setTestModeEnabled(testMode);
    const QString dir = Workspace::userDir();
    QStandardPaths::setTestModeEnabled(false);
    set("XDG_DATA_HOME", savedXdg);
    set("HOME", savedHome);
    QCOMPARE(dir, expected);
}

void TestWorkspaceRules::filesBesideTheProgram()
{
    // A staged build or a copied folder: the program's directory wins, and
    // nothing is copied anywhere, whether it holds config.ini or the database.
    for (const QString &file : {QStringLiteral("config.ini"), kDb}) {
        Pristine pristine;
        writeFile(pristine.programDir + QLatin1Char('/') + file, "beside");
        const QString user = pristine.root.path() + QStringLiteral("/home/qorvex");
        const Workspace::Choice ws = Workspace::prepare(pristine.programDir, pristine.dir, user);
        QCOMPARE(ws.dir, pristine.programDir);
        QVERIFY(ws.error.isEmpty());
        QVERIFY(!QFileInfo::exists(user));
    }

    // Neither beside the program nor installed: the program's directory, as
    // before (the local connect then reports the missing database).
    QTemporaryDir empty;
    const Workspace::Choice ws = Workspace::prepare(empty.path(), empty.path() + QStringLiteral("/share/qorvex"),
                                                    empty.path() + QStringLiteral("/home/qorvex"));
    QCOMPARE(ws.dir, empty.path());
    QVERIFY(ws.error.isEmpty());
    QVERIFY(!QFileInfo::exists(empty.path() + QStringLiteral("/home")));
}

void TestWorkspaceRules::firstStartCopiesPristineFiles()
{
    Pristine pristine;
    // A page whose name is as long as a file name can be.
    const QString longName = QString(83, QChar(0x957F)) + QStringLiteral("ab");
    QVERIFY(AppPaths::isSafePageName(longName));
    const QString longPage = QStringLiteral("photo/") + longName + QStringLiteral(".htm");
    QVERIFY(writeFile(pristine.dir + QLatin1Char('/') + longPage, "long"));

    const QString home = pristine.root.path() + QStringLiteral("/home/.local/share");
    const QString user = home + QStringLiteral("/qorvex");
    const Workspace::Choice ws = Workspace::prepare(pristine.programDir, pristine.dir, user);
    QVERIFY2(ws.error.isEmpty(), qPrintable(ws.error));
    QCOMPARE(ws.dir, user);

    // The workspace layout only (not the server script), and no staging left beside it.
    QStringList expected{
        QStringLiteral("config.ini"), QStringLiteral("data"), kDb, QStringLiteral("photo"), kPage, kTemplate, longPage};
    expected.sort();
    QCOMPARE(entries(user), expected);
    QCOMPARE(
        entries(home), QStringList{QStringLiteral("qorvex")} + [&] {
            QStringList inside;
            for (const QString &e : expected)
                inside.append(QStringLiteral("qorvex/") + e);
            return inside;
        }());
    for (const QString &file : {QStringLiteral("config.ini"), kDb, kTemplate, kPage, longPage}) {
        QCOMPARE(readFile(user + QLatin1Char('/') + file), readFile(pristine.dir + QLatin1Char('/') + file));
        // Read-only when installed, the user's own to change once copied.
        QVERIFY2(QFile::permissions(user + QLatin1Char('/') + file) & QFile::WriteOwner, qPrintable(file));
    }
}

void TestWorkspaceRules::laterStartsKeepTheUsersFiles_data()
{
    // Files removed from a workspace made on an earlier start, and which of
    // the pristine files come back.
    QTest::addColumn<QStringList>("removed");
    QTest::addColumn<QStringList>("restored");

    QTest::newRow("nothing missing") << QStringList() << QStringList();
    QTest::newRow("config.ini") << QStringList{QStringLiteral("config.ini")}
                                << QStringList{QStringLiteral("config.ini")};
    QTest::newRow("template page") << QStringList{kTemplate} << QStringList{kTemplate};
    // An example page the user deleted with its catalogue item stays deleted.
    QTest::newRow("example page") << QStringList{kPage} << QStringList();
    // A fresh database brings the pages of its catalogue.
    QTest::newRow("database and a page") << QStringList{kDb, kPage} << QStringList{kDb, kPage};
}

void TestWorkspaceRules::laterStartsKeepTheUsersFiles()
{
    QFETCH(QStringList, removed);
    QFETCH(QStringList, restored);
    Pristine pristine;
    const QString user = pristine.root.path() + QStringLiteral("/home/qorvex");
    QVERIFY(Workspace::prepare(pristine.programDir, pristine.dir, user).error.isEmpty());

    const QStringList files{QStringLiteral("config.ini"), kDb, kTemplate, kPage};
    for (const QString &file : files)
        QVERIFY(writeFile(user + QLatin1Char('/') + file, "changed by the user"));
    for (const QString &file : removed)
        QVERIFY(QFile::remove(user + QLatin1Char('/') + file));

    const Workspace::Choice ws = Workspace::prepare(pristine.programDir, pristine.dir, user);
    QVERIFY2(ws.error.isEmpty(), qPrintable(ws.error));
    QCOMPARE(ws.dir, user);
    for (const QString &file : files) {
        const QByteArray expected = restored.contains(file) ? readFile(pristine.dir + QLatin1Char('/') + file)
            : removed.contains(file)                        ? QByteArray("<missing>")
                                                            : QByteArray("changed by the user");
        QCOMPARE(readFile(user + QLatin1Char('/') + file), expected);
    }
    QVERIFY(!entries(user).join(QLatin1Char(' ')).contains(QStringLiteral(".qorvex-")));
}

void TestWorkspaceRules::failedCopyLeavesNothing()
{
    // The installed database cannot be read (here: a folder in its place), so
    // the copy fails after config.ini and the pages were copied.
    Pristine pristine;
    QFile::remove(pristine.dir + QLatin1Char('/') + kDb);
    QVERIFY(QDir().mkpath(pristine.dir + QLatin1Char('/') + kDb));
    const QString home = pristine.root.path() + QStringLiteral("/home");
    const QString user = home + QStringLiteral("/qorvex");

    const Workspace::Choice ws = Workspace::prepare(pristine.programDir, pristine.dir, user);
    QVERIFY(ws.dir.isEmpty());
    QVERIFY(ws.error.contains(QStringLiteral("无法建立个人工作目录")));
    QVERIFY(ws.error.contains(user));
    QVERIFY(ws.error.contains(QStringLiteral("人员信息库.mdb")));
    QCOMPARE(entries(home), QStringList());

    // The same fault in an existing workspace that lost its database: every
    // file there is whole, and the database is not half there.
    QVERIFY(QDir().mkpath(user));
    QVERIFY(writeFile(user + QStringLiteral("/config.ini"), "mine"));
    const Workspace::Choice again = Workspace::prepare(pristine.programDir, pristine.dir, user);
    QVERIFY(again.dir.isEmpty());
    QVERIFY(again.error.contains(user));
    QCOMPARE(readFile(user + QStringLiteral("/config.ini")), QByteArray("mine"));
    QVERIFY(!QFileInfo::exists(user + QLatin1Char('/') + kDb));
    QVERIFY(!entries(user).join(QLatin1Char(' ')).contains(QStringLiteral(".qorvex-")));
}

void TestWorkspaceRules::workspaceThatCannotBeMade_data()
{
    QTest::addColumn<QString>("case_");
    QTest::addColumn<QString>("reason");
    QTest::newRow("no home") << "no home"
                             << "没有设置 HOME";
    QTest::newRow("a file in the workspace's place") << "file"
                                                     << "同名的文件";
    QTest::newRow("a file in the parent's place") << "parent file"
                                                  << "同名的文件";
}

void TestWorkspaceRules::workspaceThatCannotBeMade()
{
    QFETCH(QString, case_);
    QFETCH(QString, reason);
    Pristine pristine;
    const QString home = pristine.root.path() + QStringLiteral("/home");
    QString user = home + QStringLiteral("/qorvex");
    if (case_ == QLatin1String("no home"))
        user.clear();
    else if (case_ == QLatin1String("file"))
        QVERIFY(writeFile(user, "not a folder"));
    else
        QVERIFY(writeFile(home, "not a folder"));
    const QStringList before = entries(pristine.root.path());

    const Workspace::Choice ws = Workspace::prepare(pristine.programDir, pristine.dir, user);
    QVERIFY(ws.dir.isEmpty());
    QVERIFY2(ws.error.contains(reason), qPrintable(ws.error));
    QVERIFY(ws.error.contains(QStringLiteral("退出")));
    QCOMPARE(entries(pristine.root.path()), before);
}

QTEST_GUILESS_MAIN(TestWorkspaceRules)
#include "test_workspace.moc"
