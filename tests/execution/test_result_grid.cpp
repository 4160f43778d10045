// SPDX-License-Identifier: GPL-3.0-or-later
// The result grids as a learner uses them, on a real main window: fitted and
// resizable columns, headings that stay in view, tooltips on cut cells,
// selection and copy, and the CSV export with its failures.
#include "support/ProgramFixture.h"

#include "components/grid/GridControl.h"
#include "components/grid/GridModel.h"
#include "execution/ResultRenderer.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

#include <csignal>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

/// Whether the standard cell drawing shows the text whole in a column of
/// that width (it keeps a small margin on each side and a grid line).
bool fitsIn(const GridControl &grid, const QString &text, int width)
{
    const int margin = grid.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &grid) + 1;
    return QFontMetrics(grid.font()).horizontalAdvance(text) + 2 * margin <= width - 1;
}

int columnNamed(const GridControl &grid, const QString &name)
{
    for (int column = 0; column < grid.columnCount(); ++column) {
        if (grid.getCell(0, column) == name)
            return column;
    }
    return -1;
}

/// The grid's texts as tab-separated lines, built from getCell.
QString gridLines(const GridControl &grid, int firstRow)
{
    QStringList lines;
    for (int row = firstRow; row < grid.rowCount(); ++row)
        lines.append(rowOf(grid, row).join(QLatin1Char('\t')));
    return lines.join(QLatin1Char('\n'));
}

/// Reads CSV as RFC 4180 writes it: quoted fields may hold commas, quotes
/// (doubled) and line breaks; records end with CR LF.
QList<QStringList> parseCsv(const QString &text)
{
    QList<QStringList> records;
    QStringList record;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char(',')) {
            record.append(field);
            field.clear();
        } else if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) {
            record.append(field);
            records.append(record);
            record.clear();
            field.clear();
            ++i;
        } else {
            field += c;
        }
    }
    return records;
}

QAction *menuAction(QMenu &menu, const QString &text)
{
    for (QAction *action : menu.actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

/// A folder that nobody, root included, can create files in, for as long
/// as it lives: read-only mode bits, and the immutable flag where the file
/// system has it (root passes over mode bits).
class ReadOnlyFolder
{
public:
    explicit ReadOnlyFolder(const QString &path)
        : m_path(path)
    {
        QDir().mkpath(path);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup);
        if (geteuid() == 0)
            setImmutable(true);
    }
    ~ReadOnlyFolder()
    {
        if (m_immutable)
            setImmutable(false);
        QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    /// Whether a file really cannot be made there.
    bool holds() const
    {
        QFile probe(m_path + QStringLiteral("/probe"));
        if (!probe.open(QIODevice::WriteOnly))
            return true;
        probe.remove();
        return false;
    }

private:
    void setImmutable(bool on)
    {
        const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_DIRECTORY);
        if (fd < 0)
            return;
        int flags = 0;
        if (ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
            if (ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0)
                m_immutable = on;
        }
        ::close(fd);
    }

    QString m_path;
    bool m_immutable = false;
};

/// Files may grow to at most so many bytes while it lives, as on a full
/// disk; writes past that fail instead of ending the process.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

} // namespace

class TestResultGrid : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void columnsFitAndHeadingStays();
    void dragAndDoubleClickOnHeadingBorder_data();
    void dragAndDoubleClickOnHeadingBorder();
    void tooltipOnCutCells();
    void selectAllAndCopy_data();
    void selectAllAndCopy();
    void copyPartOfTheGrid();
    void sheetGridKeepsEditing();
    void exportWritesEveryRow();
    void exportFailureLeavesNoFile_data();
    void exportFailureLeavesNoFile();
    void nullCellsShowNull_data();
    void nullCellsShowNull();

private:
    void run(const QString &sql);
    /// Page 2 with the table 人员信息表 chosen, by mouse.
    void showPeopleOnTablesPage() { showTableOnTablesPage(QStringLiteral("人员信息表")); }
    void showTableOnTablesPage(const QString &table);
    /// The table 大表: rows records whose texts need CSV quoting now and then.
    void makeLargeTable(int rows);

    std::unique_ptr<ProgramFixture> m_program;
    MainControls *m_c = nullptr;
};

void TestResultGrid::init()
{
    m_program = std::make_unique<ProgramFixture>();
    QCOMPARE(m_program->state.accessMode, 1);
    m_program->window->show();
    m_program->window->resize(1008, 700);
    QVERIFY(QTest::qWaitForWindowExposed(m_program->window.get()));
    m_c = &m_program->window->controls();
    m_program->messages.reset();
}

void TestResultGrid::cleanup()
{
    m_program.reset();
}

void TestResultGrid::run(const QString &sql)
{
    // As after choosing a statement item of mode "记录集".
    m_program->state.currentItemName = QStringLiteral("查询全部人员");
    m_program->state.currentMode = QStringLiteral("记录集");
    m_program->state.currentSql = sql;
    m_c->setStatementText(sql);
    m_c->执行按钮->setEnabled(true);
    m_c->执行按钮->click();
    QApplication::processEvents();
}

void TestResultGrid::showTableOnTablesPage(const QString &table)
{
    QTabBar *bar = m_c->选择夹1->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(2).center());
    QTabBar *strip = m_c->高级选择夹2;
    for (int i = 0; i < strip->count(); ++i) {
        if (strip->tabText(i) == table)
            QTest::mouseClick(strip, Qt::LeftButton, {}, strip->tabRect(i).center());
    }
    QCOMPARE(m_program->state.currentTableName, table);
    QApplication::processEvents();
}

void TestResultGrid::makeLargeTable(int rows)
{
    QVERIFY(TestDb::exec(
        m_program->workspace.databasePath(),
        QStringLiteral("CREATE TABLE 大表 (编号 INTEGER, 名称 VARCHAR(40), 备注 VARCHAR(40));"
                       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                       "INSERT INTO 大表 SELECT i, '名称' || i, CASE i %% 5 WHEN 0 THEN 'a,b' WHEN 1 THEN '说\"引号\"' "
                       "  WHEN 2 THEN '两' || char(13) || char(10) || '行' WHEN 3 THEN NULL ELSE ' 空格 ' END FROM n;")
            .arg(rows)
            .replace(QStringLiteral("%%"), QStringLiteral("%"))));
}

void TestResultGrid::columnsFitAndHeadingStays()
{
    run(QStringLiteral("SELECT * FROM 人员信息表"));
    GridControl &grid = *m_c->高级表格1;
    QVERIFY(grid.isVisible());
    QVERIFY(grid.rowCount() > 30);
    QVERIFY(m_program->messages.shown.isEmpty());

    // Every column at least as wide as the setting, at most about 40 % of
    // the grid, and wide enough for its values (none is that long here).
    const int dateColumn = columnNamed(grid, QStringLiteral("出生日期"));
    QVERIFY(dateColumn >= 0);
    QCOMPARE(grid.getCell(1, dateColumn), QStringLiteral("1982-3-14"));
    for (int column = 0; column < grid.columnCount(); ++column) {
        QVERIFY(grid.columnWidth(column) >= grid.columnWidthSetting());
        QVERIFY(grid.columnWidth(column) <= grid.width() * 2 / 5);
        for (int row = 1; row < grid.rowCount(); ++row)
            QVERIFY2(fitsIn(grid, grid.getCell(row, column), grid.columnWidth(column)),
                     qPrintable(grid.getCell(row, column)));
    }

    // Scrolled to the last row, the heading row is still on screen above
    // the cells, and row 0 is still the field names for the program.
    grid.scrollToBottom();
    QApplication::processEvents();
    const int last = grid.rowCount() - 1;
    QVERIFY(grid.viewport()->rect().contains(grid.visualRect(grid.gridModel()->index(last, 0))));
    QVERIFY(grid.rowAt(0) > 1);
    QHeaderView *heading = grid.horizontalHeader();
    QVERIFY(heading->isVisible());
    QCOMPARE(heading->height(), grid.rowHeight(0));
    QVERIFY(heading->geometry().bottom() < grid.viewport()->geometry().top());
    QCOMPARE(heading->sectionViewportPosition(dateColumn), grid.columnViewportPosition(dateColumn));
    QCOMPARE(grid.getCell(0, dateColumn), QStringLiteral("出生日期"));
    QCOMPARE(grid.rowCount(), last + 1);
    QCOMPARE(grid.fixedRowCount(), 1);

    // A rendering with fewer columns starts again from the setting.
    run(QStringLiteral("SELECT 编号 FROM 人员信息表"));
    QCOMPARE(grid.columnCount(), 1);
    QCOMPARE(grid.columnWidth(0), grid.columnWidthSetting());
}

void TestResultGrid::dragAndDoubleClickOnHeadingBorder_data()
{
    QTest::addColumn<bool>("dataGrid");
    QTest::newRow("result grid, a column of the top heading") << false;
    QTest::newRow("table data grid, its fixed column in the left heading") << true;
}

void TestResultGrid::dragAndDoubleClickOnHeadingBorder()
{
    QFETCH(bool, dataGrid);
    GridControl *grid = m_c->高级表格1;
    int column = 0;
    if (dataGrid) {
        showPeopleOnTablesPage();
        grid = m_c->高级表格4;
        column = 0;
    } else {
        run(QStringLiteral("SELECT * FROM 人员信息表"));
        column = columnNamed(*grid, QStringLiteral("姓名"));
    }
    QWidget *strip = dataGrid ? grid->verticalHeader()->viewport() : grid->horizontalHeader()->viewport();
    const auto border = [&] {
        const int left = dataGrid ? 0 : grid->horizontalHeader()->sectionViewportPosition(column);
        return QPoint(left + grid->columnWidth(column) - 1, dataGrid ? 10 : grid->horizontalHeader()->height() / 2);
    };
    const int before = grid->columnWidth(column);
    const QPoint from = border();

    QTest::mousePress(strip, Qt::LeftButton, {}, from);
    QMouseEvent move(QEvent::MouseMove, from + QPoint(45, 0), strip->mapToGlobal(from + QPoint(45, 0)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(strip, &move);
    QTest::mouseRelease(strip, Qt::LeftButton, {}, from + QPoint(45, 0));
    QCOMPARE(grid->columnWidth(column), before + 45);
    if (dataGrid)
        QCOMPARE(grid->verticalHeader()->width(), before + 45);

    // Squeezed, then a double-click on its border fits it to its values again.
    grid->setColumnWidth(column, 12);
    QTest::mouseDClick(strip, Qt::LeftButton, {}, border());
    const int fitted = grid->columnWidth(column);
    QVERIFY(fitted > 12);
    QVERIFY(fitted < before + 45);
    for (int row = 1; row < grid->rowCount(); ++row)
        QVERIFY2(fitsIn(*grid, grid->getCell(row, column), fitted), qPrintable(grid->getCell(row, column)));
}

void TestResultGrid::tooltipOnCutCells()
{
    const QString longText = QString(2500, QChar(u'长'));
    QVERIFY(TestDb::exec(
        m_program->workspace.databasePath(),
        QStringLiteral("CREATE TABLE 说明 (名称 VARCHAR(10), 内容 TEXT);"
                       "INSERT INTO 说明 VALUES ('短', 'ok');"
                       "INSERT INTO 说明 VALUES ('长', '%1');"
                       "INSERT INTO 说明 VALUES ('标记', '<b>粗</b> & 一段相当长的说明文字，一个窄的格子放不下它');")
            .arg(longText)));
    run(QStringLiteral("SELECT * FROM 说明"));
    GridControl &grid = *m_c->高级表格1;
    QCOMPARE(grid.getCell(2, 1), longText);
    // The long texts are wider than the cap: cut with "…" in the cell.
    QVERIFY(!fitsIn(grid, longText, grid.columnWidth(1)));

    const auto hover = [&](int row, int column) {
        QToolTip::hideText();
        const QRect rect = grid.visualRect(grid.gridModel()->index(row, column));
        QHelpEvent help(QEvent::ToolTip, rect.center(), grid.viewport()->mapToGlobal(rect.center()));
        QApplication::sendEvent(grid.viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    QVERIFY(hover(1, 1).isEmpty());
    QVERIFY(hover(1, 0).isEmpty());
    const QString cut = hover(2, 1);
    QVERIFY(cut.contains(longText.left(GridControl::tooltipLimit) + QStringLiteral("…")));
    QVERIFY(!cut.contains(longText.left(GridControl::tooltipLimit + 1)));
    // The cell's text is shown as text, never read as markup.
    QVERIFY(hover(3, 1).contains(QStringLiteral("&lt;b&gt;粗&lt;/b&gt; &amp; 一段")));
    QToolTip::hideText();
}

void TestResultGrid::selectAllAndCopy_data()
{
    QTest::addColumn<bool>("dataGrid");
    QTest::addColumn<bool>("withHeadings");
    QTest::newRow("result grid") << false << false;
    QTest::newRow("result grid with headings") << false << true;
    QTest::newRow("table data grid") << true << false;
    QTest::newRow("table data grid with headings") << true << true;
}

void TestResultGrid::selectAllAndCopy()
{
    QFETCH(bool, dataGrid);
    QFETCH(bool, withHeadings);
    GridControl *grid = m_c->高级表格1;
    if (dataGrid) {
        showPeopleOnTablesPage();
        grid = m_c->高级表格4;
        QCOMPARE(grid->fixedColumnCount(), 1);
    } else {
        run(QStringLiteral("SELECT * FROM 人员信息表"));
    }
    QVERIFY(grid->rowCount() > 30);
    QApplication::clipboard()->clear();

    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_A, Qt::ControlModifier);
    if (withHeadings) {
        std::unique_ptr<QMenu> menu(grid->createContextMenu());
        QAction *copy = menuAction(*menu, QStringLiteral("复制（含列名）"));
        QVERIFY(copy);
        copy->trigger();
    } else {
        QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
    }
    QCOMPARE(QApplication::clipboard()->text(), gridLines(*grid, withHeadings ? 0 : 1));
}

void TestResultGrid::copyPartOfTheGrid()
{
    QVERIFY(TestDb::exec(m_program->workspace.databasePath(),
                         QStringLiteral("CREATE TABLE 片段 (a VARCHAR(10), b VARCHAR(10), c VARCHAR(10));"
                                        "INSERT INTO 片段 VALUES ('a1', 'b1', 'c1');"
                                        "INSERT INTO 片段 VALUES ('a2', 'tab' || char(9) || 'in', '\"q\"');"
                                        "INSERT INTO 片段 VALUES ('a3', 'b3', 'line' || char(10) || 'break');")));
    run(QStringLiteral("SELECT * FROM 片段"));
    GridControl &grid = *m_c->高级表格1;
    const auto centre = [&](int row, int column) {
        return grid.visualRect(grid.gridModel()->index(row, column)).center();
    };

    // Click on (1, 1), Shift+click on (3, 2): the rectangle in between. Texts
    // that would break the lines are quoted as spreadsheets read them.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, centre(1, 1));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::ShiftModifier, centre(3, 2));
    QTest::keyClick(&grid, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(),
             QStringLiteral("b1\tc1\n\"tab\tin\"\t\"\"\"q\"\"\"\nb3\t\"line\nbreak\""));
    QCOMPARE(grid.selectionText(true), QStringLiteral("b\tc\nb1\tc1\n\"tab\tin\"\t\"\"\"q\"\"\"\nb3\t\"line\nbreak\""));

    // Press and drag from (1, 0) to (2, 0), then Ctrl+click (3, 2): the rows
    // and columns that hold a selected cell, unselected cells left empty.
    QTest::mousePress(grid.viewport(), Qt::LeftButton, {}, centre(1, 0));
    QMouseEvent drag(QEvent::MouseMove, centre(2, 0), grid.viewport()->mapToGlobal(centre(2, 0)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(grid.viewport(), &drag);
    QTest::mouseRelease(grid.viewport(), Qt::LeftButton, {}, centre(2, 0));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::ControlModifier, centre(3, 2));
    QCOMPARE(grid.selectionText(false), QStringLiteral("a1\t\na2\t\n\t\"line\nbreak\""));
}

void TestResultGrid::sheetGridKeepsEditing()
{
    GridControl &sheet = *m_c->高级表格2;
    m_c->选择夹1->setCurrentIndex(1);
    sheet.show();
    QApplication::setActiveWindow(m_program->window.get());
    sheet.setCell(1, 1, QStringLiteral("旧"));
    QTest::mouseClick(sheet.viewport(), Qt::LeftButton, {}, sheet.visualRect(sheet.gridModel()->index(1, 1)).center());
    // Typing starts an editor in the cell; Return stores what was typed.
    QTest::keyClick(&sheet, Qt::Key_N);
    auto *editor = sheet.viewport()->findChild<QLineEdit *>();
    QVERIFY(editor);
    QTest::keyClicks(editor, QStringLiteral("ew"));
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents(); // the editor hands its text over queued
    QCOMPARE(sheet.getCell(1, 1), QStringLiteral("new"));

    // Copying works there too.
    sheet.setCursor(1, 1);
    QTest::keyClick(&sheet, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("new"));
}

void TestResultGrid::exportWritesEveryRow()
{
    makeLargeTable(100000);
    run(QStringLiteral("SELECT * FROM 大表"));
    GridControl &grid = *m_c->高级表格1;
    QCOMPARE(grid.rowCount(), 100001);

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("结果.csv"));
    m_program->messages.savePaths.append(path);
    std::unique_ptr<QMenu> menu(grid.createContextMenu());
    QAction *exportAction = menuAction(*menu, QStringLiteral("导出为 CSV…"));
    QVERIFY(exportAction);
    exportAction->trigger();
    QCOMPARE(m_program->messages.saveCaptions.size(), 1);
    QVERIFY(m_program->messages.shown.isEmpty());

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    const QList<QStringList> records = parseCsv(QString::fromUtf8(bytes.mid(3)));
    QCOMPARE(records.size(), grid.rowCount());
    for (int row = 0; row < grid.rowCount(); ++row) {
        const QStringList cells = rowOf(grid, row);
        if (records.at(row) != cells)
            QFAIL(qPrintable(
                QStringLiteral("row %1: %2 ≠ %3").arg(row).arg(records.at(row).join(u'|'), cells.join(u'|'))));
    }
    // Nothing but the file itself is left in the folder.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("结果.csv")});

    // A cancelled dialog writes nothing; the table data grid offers the
    // export too, the column list does not.
    exportAction->trigger();
    QCOMPARE(m_program->messages.saveCaptions.size(), 2);
    QVERIFY(m_program->messages.shown.isEmpty());
    std::unique_ptr<QMenu> dataMenu(m_c->高级表格4->createContextMenu());
    QVERIFY(menuAction(*dataMenu, QStringLiteral("导出为 CSV…")));
    std::unique_ptr<QMenu> columnMenu(m_c->高级表格3->createContextMenu());
    QVERIFY(!menuAction(*columnMenu, QStringLiteral("导出为 CSV…")));
}

void TestResultGrid::exportFailureLeavesNoFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("read-only folder") << "read-only"
                                      << "没有写入权限";
    QTest::newRow("missing folder") << "missing"
                                    << "文件夹不存在";
    QTest::newRow("disk full, old file kept") << "full"
                                              << "磁盘可能已满";
}

void TestResultGrid::exportFailureLeavesNoFile()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    makeLargeTable(20000);
    run(QStringLiteral("SELECT * FROM 大表"));
    GridControl &grid = *m_c->高级表格1;

    QTemporaryDir root;
    QString folder = root.filePath(QStringLiteral("导出"));
    QDir().mkpath(folder);
    std::unique_ptr<ReadOnlyFolder> readOnly;
    std::unique_ptr<FileSizeLimit> limit;
    QStringList before;
    if (kind == QStringLiteral("read-only")) {
        readOnly = std::make_unique<ReadOnlyFolder>(folder);
        if (!readOnly->holds())
            QSKIP("this file system lets this user write into any folder");
    } else if (kind == QStringLiteral("missing")) {
        folder += QStringLiteral("/没有");
    } else {
        QFile old(folder + QStringLiteral("/结果.csv"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        before.append(QStringLiteral("结果.csv"));
        limit = std::make_unique<FileSizeLimit>(64 * 1024);
    }
    const QString path = folder + QStringLiteral("/结果.csv");
    m_program->messages.savePaths.append(path);
    std::unique_ptr<QMenu> menu(grid.createContextMenu());
    menuAction(*menu, QStringLiteral("导出为 CSV…"))->trigger();
    limit.reset();

    QCOMPARE(m_program->messages.shown.size(), 1);
    const auto &shown = m_program->messages.shown.first();
    QCOMPARE(shown.caption, QStringLiteral("提示"));
    QCOMPARE(shown.icon, MessageService::Icon::Error);
    QVERIFY2(shown.text.startsWith(QStringLiteral("导出 CSV 失败，没有保存任何文件。")), qPrintable(shown.text));
    QVERIFY2(shown.text.contains(reason), qPrintable(shown.text));
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), before);
    if (!before.isEmpty()) {
        QFile old(path);
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("old"));
    }
}

void TestResultGrid::nullCellsShowNull_data()
{
    QTest::addColumn<bool>("dataGrid");
    QTest::newRow("查询显示") << false;
    // There the first field is the fixed column, drawn as a heading.
    QTest::newRow("数据表") << true;
}

void TestResultGrid::nullCellsShowNull()
{
    QFETCH(bool, dataGrid);
    // A NULL number, money value, date and text in the first record; an
    // empty text, a 0 and a text 'NULL' in the second, none of them NULL;
    // a NULL in the first field of the third.
    QVERIFY(TestDb::exec(m_program->workspace.databasePath(),
                         QStringLiteral("CREATE TABLE 空值 (名称 VARCHAR(20), 编号 INTEGER, 工资 MONEY, 出生日期 DATE, "
                                        "  备注 VARCHAR(20));"
                                        "INSERT INTO 空值 VALUES ('张伟', NULL, NULL, NULL, NULL);"
                                        "INSERT INTO 空值 VALUES ('', 0, 3, '2016-09-01', 'NULL');"
                                        "INSERT INTO 空值 VALUES (NULL, 1, 2.5, '1988-03-14', '');")));
    GridControl *grid = m_c->高级表格1;
    if (dataGrid) {
        showTableOnTablesPage(QStringLiteral("空值"));
        grid = m_c->高级表格4;
    } else {
        run(QStringLiteral("SELECT * FROM 空值"));
    }
    QCOMPARE(grid->rowCount(), 4);
    QCOMPARE(grid->columnCount(), 5);

    // What each cell shows, and which cells are NULL ('N').
    const QList<QStringList> shown = {{"张伟", "NULL", "NULL", "NULL", "NULL"},
                                      {"", "0", "3", "2016-9-1", "NULL"},
                                      {"NULL", "1", "2.5", "1988-3-14", ""}};
    const QStringList nulls = {".NNNN", ".....", "N...."};
    const GridModel &model = *grid->gridModel();
    for (int row = 1; row < 4; ++row) {
        for (int column = 0; column < 5; ++column) {
            const QModelIndex index = model.index(row, column);
            const bool null = nulls[row - 1][column] == QLatin1Char('N');
            const QString where = QStringLiteral("cell (%1, %2)").arg(row).arg(column);
            QVERIFY2(model.data(index).toString() == shown[row - 1][column], qPrintable(where));
            QVERIFY2(grid->isNull(row, column) == null, qPrintable(where));
            QVERIFY2(model.data(index, GridModel::NullRole).toBool() == null, qPrintable(where));
            // Greyed and in italics, so that it is never read as a text 'NULL'.
            QVERIFY2(model.data(index, Qt::FontRole).value<QFont>().italic() == null, qPrintable(where));
            QVERIFY2(model.data(index, Qt::ForegroundRole).isValid() == null, qPrintable(where));
            // The value behind a NULL is no text: readers never see "NULL".
            if (null)
                QVERIFY2(grid->getCell(row, column).isEmpty(), qPrintable(where));
        }
    }
    if (dataGrid)
        QCOMPARE(model.headerData(3, Qt::Vertical).toString(), QStringLiteral("NULL"));

    // Copied, a NULL is an empty field like an empty text.
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(),
             QStringLiteral("张伟\t\t\t\t\n\t0\t3\t2016-9-1\tNULL\n\t1\t2.5\t1988-3-14\t"));

    // In CSV a NULL is an empty field, an empty text "".
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("空值.csv"));
    m_program->messages.savePaths.append(path);
    std::unique_ptr<QMenu> menu(grid->createContextMenu());
    menuAction(*menu, QStringLiteral("导出为 CSV…"))->trigger();
    QVERIFY(m_program->messages.shown.isEmpty());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    const QStringList lines = {"名称,编号,工资,出生日期,备注", "张伟,,,,", "\"\",0,3,2016-9-1,NULL",
                               ",1,2.5,1988-3-14,\"\"", ""};
    QCOMPARE(QString::fromUtf8(bytes.mid(3)), lines.join(QStringLiteral("\r\n")));
}

QTEST_MAIN(TestResultGrid)
#include "test_result_grid.moc"
