// SPDX-License-Identifier: GPL-3.0-or-later
#include "MainWindow.h"

#include "app/ConnectWindow.h"
#include "catalogue/CatalogueEditor.h"
#include "catalogue/CatalogueTree.h"
#include "classroom/AssignmentPanel.h"
#include "classroom/AttemptLog.h"
#include "classroom/ClassProgressPage.h"
#include "classroom/PracticeReset.h"
#include "components/data/ProgramTables.h"
#include "components/data/RecordSet.h"
#include "components/files/AppPaths.h"
#include "components/sql/SqlSlips.h"
#include "components/sql/StatementKind.h"
#include "components/widgets/MainLayout.h"
#include "components/widgets/MessageService.h"
#include "components/widgets/PageView.h"
#include "components/widgets/SqlHighlighter.h"
#include "execution/ResultExport.h"
#include "execution/ResultRenderer.h"
#include "execution/StatementExecutor.h"
#include "exercises/AnswerComparison.h"
#include "exercises/Exercises.h"
#include "exercises/counterexample/CounterexampleWindow.h"
#include "schema/SchemaBrowser.h"
#include "schema/SchemaDiagram.h"
#include "schema/SchemaNames.h"
#include "steps/Divergence.h"
#include "steps/ExecutionSteps.h"
#include "viewer/ExampleSelection.h"
#include "viewer/ExampleSheet.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QPointer>
#include <QResizeEvent>
#include <QShortcut>
#include <QTreeWidget>

#include <algorithm>

MainWindow::MainWindow(ProgramState &state, QWidget *parent)
    : QWidget(parent)
    , m_history(AppPaths::historyFile())
    , m_drafts(AppPaths::draftsFile())
    , m_viewSettings(AppPaths::viewFile())
{
    m_c.state = &state;
    m_c.window = this;
    m_c.数据库连接 = &m_数据库连接;
    m_c.数据库连接1 = &m_数据库连接1;
    m_c.记录集 = &m_记录集;
    m_c.记录集_分类 = &m_记录集_分类;
    m_c.记录集_查找 = &m_记录集_查找;

    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(QStringLiteral("Qorvex"));
    buildControls();

    createSubsystems();
    wireHandlers();
    setUpZoom();
    // After the selection handler is wired, so its progress line follows the selection.
    createExercises();

    // Outer size about 1024 × 768 at (50, 50): the client area leaves room
    // for the frame and caption.
    move(50, 50);
    resize(1008, 730);
    creationHandler();
}

MainWindow::~MainWindow()
{
    // Leaving the program leaves the item: its draft is kept.
    if (m_created)
        m_selection->leaveItem();
}

void MainWindow::createSubsystems()
{
    createCatalogue();
    createPages();
}

void MainWindow::createCatalogue()
{
    const auto &c = m_c;
    m_tree = std::make_unique<CatalogueTree>(CatalogueTreeControls{
        .树型框1 = c.树型框1,
        .数据库连接 = c.数据库连接,
        .记录集_分类 = c.记录集_分类,
        .记录集_查找 = c.记录集_查找,
    });
    m_editor = std::make_unique<CatalogueEditor>(
        CatalogueEditorControls{
            .state = c.state,
            .数据库连接 = c.数据库连接,
            .记录集 = c.记录集,
            .编辑框_事件名称 = c.编辑框_事件名称,
            .编辑框_执行方式 = c.编辑框_执行方式,
            .编辑框_执行语句 = c.编辑框_执行语句,
        },
        *m_tree);
    m_sheet = std::make_unique<ExampleSheet>(
        ExampleSheetControls{
            .state = c.state,
            .数据库连接 = c.数据库连接,
            .记录集 = c.记录集,
            .高级表格2 = c.高级表格2,
            .进度条1 = c.进度条1,
        },
        *m_tree);
    m_selection = std::make_unique<ExampleSelection>(
        ExampleSelectionControls{
            .state = c.state,
            .drafts = &m_drafts,
            .记录集 = c.记录集,
            .编辑框_事件名称 = c.编辑框_事件名称,
            .编辑框_执行语句 = c.编辑框_执行语句,
            .编辑框_执行方式 = c.编辑框_执行方式,
            .超文本浏览框1 = c.超文本浏览框1,
            .高级表格2 = c.高级表格2,
            .选择夹1 = c.选择夹1,
            .执行按钮 = c.执行按钮,
            .超级按钮_上移 = c.超级按钮_上移,
            .超级按钮_下移 = c.超级按钮_下移,
            .超级按钮_插入子目录 = c.超级按钮_插入子目录,
            .状态条1 = c.状态条1,
        },
        *m_tree, *m_sheet);
}

void MainWindow::createPages()
{
    m_resultTabs = std::make_unique<ResultTabs>(*m_c.高级表格1);
    m_c.resultTabs = m_resultTabs.get();
    const auto &c = m_c;
    m_executor = std::make_unique<StatementExecutor>(StatementExecutorControls{
        .state = c.state,
        .window = c.window,
        .数据库连接 = c.数据库连接,
        .数据库连接1 = c.数据库连接1,
        .记录集 = c.记录集,
        .编辑框_执行语句 = c.编辑框_执行语句,
        .选择夹1 = c.选择夹1,
        .高级表格1 = c.高级表格1,
        .状态条1 = c.状态条1,
        .进度条1 = c.进度条1,
        .history = &m_history,
        .resultTabs = c.resultTabs,
    });
    m_schema = std::make_unique<SchemaBrowser>(SchemaBrowserControls{
        .state = c.state,
        .window = c.window,
        .数据库连接 = c.数据库连接,
        .记录集 = c.记录集,
        .选择夹1 = c.选择夹1,
        .高级选择夹2 = c.高级选择夹2,
        .高级表格1 = c.高级表格1,
        .高级表格3 = c.高级表格3,
        .高级表格4 = c.高级表格4,
        .状态条1 = c.状态条1,
    });
    // The page by its title: its place among the pages is not its identity.
    const auto pageTitled = [&c](const QString &title) -> QWidget * {
        for (int i = 0; i < c.选择夹1->count(); ++i) {
            if (c.选择夹1->tabBar()->tabText(i) == title)
                return c.选择夹1->page(i);
        }
        return nullptr;
    };
    m_diagram = std::make_unique<SchemaDiagram>(
        SchemaDiagramControls{
            .state = c.state,
            .数据库连接 = c.数据库连接,
            .选择夹1 = c.选择夹1,
            .关系图页 = pageTitled(QStringLiteral("关系图")),
            .状态条1 = c.状态条1,
        },
        *m_schema);
    m_steps = new ExecutionSteps(
        ExecutionStepsControls{
            .数据库连接 = c.数据库连接,
            .进度条1 = c.进度条1,
            .状态条1 = c.状态条1,
            .编辑框_执行语句 = c.编辑框_执行语句,
            .选择夹1 = c.选择夹1,
            .步骤列表 = c.步骤列表,
            .步骤表格 = c.步骤表格,
            .步骤说明 = c.步骤说明,
        },
        this);
    m_reset = std::make_unique<PracticeReset>(PracticeResetControls{
        .state = c.state,
        .数据库连接 = c.数据库连接,
        .数据库连接1 = c.数据库连接1,
    });
}

void MainWindow::createExercises()
{
    const auto &c = m_c;
    m_exercises = std::make_unique<Exercises>(
        ExercisesControls{
            .state = c.state,
            .window = c.window,
            .树型框1 = c.树型框1,
            .选择夹1 = c.选择夹1,
            .数据库连接 = c.数据库连接,
            .记录集 = c.记录集,
            .高级表格1 = c.高级表格1,
            .状态条1 = c.状态条1,
            .按钮_与答案对比 = c.按钮_与答案对比,
            .进度条1 = c.进度条1,
            .编辑框_执行语句 = c.编辑框_执行语句,
        },
        *m_tree, AppPaths::progressFile());
    // The comparison window names the learner's step where the query first
    // departs from the answer; a double-click shows it on 执行过程.
    m_exercises->comparison().divergence = [this](const QString &mine, const QString &answer) {
        const Divergence found = Divergence::find(m_数据库连接, mine, answer);
        AnswerComparison::DivergenceNote note{found.text, {}, found.clause};
        if (found.found && found.step >= 0)
            note.show = [this, mine, step = found.step] {
                m_steps->showStepOf(mine, step);
                closeExplanations();
            };
        return note;
    };
    // "在这些数据上分步执行" of 最小反例 shows the steps on the page 执行过程.
    m_exercises->counterexample().showSteps = [this](std::shared_ptr<DatabaseConnection> connection, const QString &sql,
                                                     const QString &note,
                                                     const CounterexampleWindow::StepTables &tables) {
        m_steps->showStatementOn(std::move(connection), sql, note, {tables.make, tables.remove, tables.carry});
        closeExplanations();
        activateWindow();
    };
}

// The windows that explain a wrong answer stay above the main window; once
// the learner asked to see the steps, they step aside so the page shows.
// Both open again from the status bar's links.
void MainWindow::closeExplanations()
{
    if (QDialog *comparison = m_exercises->comparison().dialog())
        comparison->close();
    if (QDialog *counterexample = m_exercises->counterexample().dialog())
        counterexample->close();
}

void MainWindow::wireHandlers()
{
    auto &c = m_c;
    connect(c.树型框1, &QTreeWidget::itemExpanded, this,
            [this](QTreeWidgetItem *item) { m_tree->onItemExpanding(item); });
    // The selection handler follows the item the user (or the program) selects.
    // A tree that gets keyboard focus with no current item makes its first row
    // current without selecting it; that is not a choice of the user, so a
    // current item that is not selected runs nothing. A mouse press makes the
    // item current before it selects it, a key selects before it moves the
    // current item: one of the two signals sees the selected current item.
    connect(c.树型框1, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *current) {
        if (!current || current->isSelected())
            onSelection();
    });
    connect(c.树型框1, &QTreeWidget::itemSelectionChanged, this, [this] {
        const QTreeWidgetItem *current = m_c.树型框1->currentItem();
        if (current && current->isSelected())
            onSelection();
    });

    connect(c.超级按钮_插入目录, &QToolButton::clicked, this, [this] { m_editor->insertDirectory(); });
    connect(c.超级按钮_插入子目录, &QToolButton::clicked, this, [this] { m_editor->insertStatement(); });
    connect(c.超级按钮_删除, &QToolButton::clicked, this, [this] {
        m_editor->deleteItem();
        m_selection->itemDeleted();
    });
    connect(c.超级按钮_上移, &QToolButton::clicked, this, [this] { m_editor->moveUp(); });
    connect(c.超级按钮_下移, &QToolButton::clicked, this, [this] { m_editor->moveDown(); });
    connect(c.按钮_修改事件, &QPushButton::clicked, this, [this] {
        m_editor->renameItem();
        m_selection->itemRenamed();
    });
    connect(c.按钮_修改命令, &QPushButton::clicked, this, [this] {
        m_editor->saveSql();
        // The stored text is now the item's own: no draft of it is left.
        m_selection->ownTextSaved();
    });
    connect(c.按钮_修改执行方式, &QPushButton::clicked, this, [this] { m_editor->saveMode(); });

    // The button and the keys only start a run; what follows a run reads
    // its outcome, in one place.
    m_executor->onOutcome = [this](const RunOutcome &outcome) { afterRun(outcome); };
    connect(c.执行按钮, &QToolButton::clicked, this, [this] { m_executor->execute(); });
    // F5 and Ctrl+Enter anywhere in the window run as a click on 执行按钮
    // does (nothing while it is disabled); Enter alone stays a new line in
    // the statement editor.
    for (const QKeySequence &keys :
         {QKeySequence(Qt::Key_F5), QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
        auto *shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] {
            if (m_c.执行按钮->isEnabled())
                m_executor->execute();
        });
    }
    // F6 steps through the editor's SELECT, as the editor's menu entry does.
    auto *stepKey = new QShortcut(QKeySequence(Qt::Key_F6), this);
    stepKey->setContext(Qt::WindowShortcut);
    connect(stepKey, &QShortcut::activated, this, [this] { m_steps->run(); });
    // 保留结果: the shown result stays beside the next run's, from the
    // result's menu or F8.
    const auto pinResult = [this] {
        if (m_c.resultTabs->pinCurrent())
            m_c.选择夹1->setCurrentIndex(0);
    };
    c.高级表格1->setMenuHook([pinResult](QMenu *menu) {
        menu->addSeparator();
        QAction *pin = menu->addAction(ResultTabs::pinActionText() + QStringLiteral("\tF8"));
        pin->setObjectName(ResultTabs::pinActionText());
        QObject::connect(pin, &QAction::triggered, menu, pinResult);
    });
    auto *pinKey = new QShortcut(QKeySequence(Qt::Key_F8), this);
    pinKey->setContext(Qt::WindowShortcut);
    connect(pinKey, &QShortcut::activated, this, pinResult);
    c.编辑框_执行语句->addMenuHook([this](QMenu *menu) { m_steps->addStepAction(menu); });
    c.编辑框_执行语句->addMenuHook([this](QMenu *menu) { m_selection->addRestoreAction(menu); });
    c.编辑框_执行语句->addMenuHook([this](QMenu *menu) {
        menu->addSeparator();
        QAction *reset = menu->addAction(PracticeReset::actionText());
        reset->setObjectName(PracticeReset::actionText());
        connect(reset, &QAction::triggered, menu, [this] { resetPracticeData(); });
    });
    connect(c.按钮_插入行, &QPushButton::clicked, this, [this] { m_sheet->insertRow(); });
    connect(c.按钮_高表到字节集, &QPushButton::clicked, this, [this] { m_sheet->saveSheet(); });

    c.高级表格1->setExportHandler([this] { ResultExport::exportCsv(*m_c.高级表格1); });
    c.高级表格4->setExportHandler([this] { ResultExport::exportCsv(*m_c.高级表格4); });

    c.选择夹1->onTabClicked = [this] { m_schema->onPageClicked(); };
    acceptLeftButtonOnly(c.高级选择夹2);
    connect(c.高级选择夹2, &QTabBar::tabBarClicked, this, [this](int index) {
        if (index >= 0)
            m_schema->onTableTabClicked(index);
    });
}

void MainWindow::setUpZoom()
{
    m_viewSettings.load();
    m_editorZoom = new TextZoom(this);
    m_editorZoom->setObjectName(QStringLiteral("编辑框缩放"));
    m_editorZoom->watch(m_c.编辑框_执行语句);
    m_editorZoom->onChanged = [this](int points, int) {
        QFont font = m_c.编辑框_执行语句->font();
        font.setPointSize(points);
        m_c.编辑框_执行语句->setFont(font);
    };
    m_gridZoom = new TextZoom(this);
    m_gridZoom->setObjectName(QStringLiteral("表格缩放"));
    const QList<GridControl *> grids = findChildren<GridControl *>();
    for (GridControl *grid : grids)
        m_gridZoom->watch(grid);
    // Every grid follows: those made later too (a result tab, the grid of a
    // window opened later), watched and sized when made.
    m_gridZoom->onChanged = [](int points, int) {
        for (QWidget *widget : QApplication::allWidgets()) {
            if (auto *grid = qobject_cast<GridControl *>(widget))
                grid->setTextPoints(points);
        }
    };
    GridControl::setMadeHook([zoom = QPointer<TextZoom>(m_gridZoom)](GridControl &grid) {
        if (!zoom)
            return;
        zoom->watch(&grid);
        if (zoom->chosen() > 0)
            grid.setTextPoints(zoom->points());
    });
    // Only a size the learner chose changes the controls: the desktop's is theirs already.
    if (m_viewSettings.editorPoints() > 0)
        m_editorZoom->setPoints(m_viewSettings.editorPoints());
    if (m_viewSettings.gridPoints() > 0)
        m_gridZoom->setPoints(m_viewSettings.gridPoints());
    const auto keep = [this] {
        m_viewSettings.setEditorPoints(m_editorZoom->chosen());
        m_viewSettings.setGridPoints(m_gridZoom->chosen());
    };
    const auto applyEditor = m_editorZoom->onChanged;
    m_editorZoom->onChanged = [applyEditor, keep](int points, int chosen) {
        applyEditor(points, chosen);
        keep();
    };
    const auto applyGrids = m_gridZoom->onChanged;
    m_gridZoom->onChanged = [applyGrids, keep](int points, int chosen) {
        applyGrids(points, chosen);
        keep();
    };
}

void MainWindow::afterRun(const RunOutcome &outcome)
{
    // A query or a command filled or emptied 高级表格1: page 0 shows that
    // from now on, never an earlier result again.
    if (outcome.isQuery() || outcome.mode == QStringLiteral("数据库连接"))
        m_schema->resultOfRunShown();
    // The verdict, the marks and the offer of "与答案对比".
    m_exercises->afterRun(outcome);
    // A verdict changes the learner's state on an assignment's item.
    if (m_assignments && outcome.isQuery() && !m_exercises->verdict().isNone())
        m_assignments->refresh();
    // A table made, changed or dropped changes what the list offers.
    if (outcome.mayChangeSchema)
        readSchemaNames();
}

void MainWindow::createAssignmentPanel()
{
    // The teacher (who has the page 班级进度) sets the assignments and does none.
    if (m_classProgress && m_classProgress->page())
        return;
    m_title = windowTitle();
    m_assignments = new AssignmentPanel(&m_数据库连接, this);
    m_assignments->onItemChosen = [this](int itemId) { selectCatalogueItem(itemId); };
    m_assignments->onChanged = [this] { placeAssignmentPanel(); };
    // Checked on the server's time at each use: an exam that ends opens the help again.
    m_exercises->setExamRules([this](int itemId) { return m_assignments->runningExamOf(itemId) != nullptr; },
                              [this](int itemId) {
                                  const auto *exam = m_assignments->runningExamOf(itemId);
                                  return exam && !exam->showVerdict;
                              });
    m_assignments->refresh();
}

void MainWindow::placeAssignmentPanel()
{
    if (!m_assignments)
        return;
    QTreeWidget *tree = m_c.树型框1;
    const int bottom = height() - 30 + 9;
    m_assignments->setGeometry(4, 9, tree->width(), 200);
    const int panel = m_assignments->isVisibleTo(this) ? m_assignments->wantedHeight() : 0;
    m_assignments->resize(tree->width(), panel);
    tree->setGeometry(4, 9 + (panel > 0 ? panel + 4 : 0), tree->width(),
                      std::max(60, bottom - 9 - (panel > 0 ? panel + 4 : 0)));
    const QString banner = m_assignments->examBanner();
    setWindowTitle(banner.isEmpty() ? m_title : banner + QStringLiteral(" — ") + m_title);
    m_exercises->refreshHelp();
}

bool MainWindow::selectCatalogueItem(int itemId)
{
    QTreeWidget *tree = m_c.树型框1;
    // The tree loads a directory's rows when it opens: its directory opens first.
    RecordSet rs;
    rs.bindConnection(&m_数据库连接);
    int parent = 0;
    if (readSingleInt(rs,
                      QStringLiteral("SELECT 父编号 FROM %1 WHERE 编号 = %2")
                          .arg(ProgramTables::catalogue(&m_数据库连接))
                          .arg(itemId),
                      parent)) {
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            if (tree->topLevelItem(i)->data(0, CatalogueTree::ValueRole).toInt() == parent)
                tree->topLevelItem(i)->setExpanded(true);
        }
    }
    for (int i = 0; i < m_tree->itemCount(); ++i) {
        if (m_tree->itemValue(i) == itemId) {
            QTreeWidgetItem *item = m_tree->itemAt(i);
            tree->scrollToItem(item);
            tree->setCurrentItem(item);
            return true;
        }
    }
    return false;
}

void MainWindow::onSelection()
{
    m_selection->onCurrentItemChanged();
    // A verdict was about the item before; the progress line follows the item.
    if (m_exercises)
        m_exercises->afterSelection();
}

void MainWindow::creationHandler()
{
    ProgramState &state = *m_c.state;
    {
        ConnectWindow connectWindow(state, m_数据库连接);
        connectWindow.exec();
    }
    ResultRenderer::stripeRows(*m_c.高级表格1);
    // Before any item is shown, so a chosen item finds its draft.
    m_drafts.load();
    const QString draftsAside = m_drafts.takeKeptAside();
    if (!draftsAside.isEmpty())
        MessageService::instance().show(QStringLiteral("草稿文件无法读取，已另存为 ") + draftsAside
                                            + QStringLiteral("，草稿重新开始。"),
                                        MessageService::defaultCaption(), MessageService::Icon::Exclamation);
    m_tree->loadCatalogueTree(-1);
    m_记录集.bindConnection(&m_数据库连接);
    const bool server = state.sqlServerMode == 1;
    // The title says where the learner practises: the login and server, or
    // the local file (a screen reader reads the title first). Connected
    // nowhere, it stays the program's name alone.
    if (server)
        setWindowTitle(QStringLiteral("Qorvex — %1 @ %2").arg(state.serverUser, state.serverAddress));
    else if (state.accessMode == 1)
        setWindowTitle(QStringLiteral("Qorvex — 本地练习库"));
    if (server) {
        // Every verdict is recorded on the server; the marks take in what
        // the server's records of this login show, and, for a login that may
        // read every learner's records, the class's page.
        m_attemptLog = std::make_unique<AttemptLog>(AttemptLogControls{.state = m_c.state, .数据库连接 = &m_数据库连接},
                                                    AppPaths::attemptsFile());
        m_exercises->setRecorder(m_attemptLog.get());
        m_exercises->readServerProgress();
        m_classProgress = new ClassProgressPage({.数据库连接 = &m_数据库连接, .选择夹1 = m_c.选择夹1}, this);
        m_classProgress->setUp();
        createAssignmentPanel();
    }
    // The statement editor reads its text as the connected engine does.
    if (auto *highlighter = m_c.编辑框_执行语句->document()->findChild<SqlHighlighter *>())
        highlighter->setDialect(server ? SqlDialect::Tsql : SqlDialect::Sqlite);
    m_c.按钮_插入行->setEnabled(server);
    m_c.按钮_高表到字节集->setEnabled(server);
    lockCatalogueUnlessEditable();
    setUpEditor();
    m_created = true;
    sizeHandler();
}

void MainWindow::lockCatalogueUnlessEditable()
{
    // Asked once on connecting: a learner of a class may read the catalogue
    // but not change it, so its editing controls say whose it is instead of
    // failing with the server's refusal. The learner's text stays a draft.
    const bool editable = CatalogueEdits::mayEdit(m_数据库连接);
    m_selection->setCatalogueEditable(editable);
    if (editable)
        return;
    const auto &c = m_c;
    for (QAbstractButton *button : std::initializer_list<QAbstractButton *>{
             c.按钮_修改事件, c.按钮_修改执行方式, c.按钮_修改命令, c.按钮_插入行, c.按钮_高表到字节集,
             c.超级按钮_插入目录, c.超级按钮_插入子目录, c.超级按钮_删除, c.超级按钮_上移, c.超级按钮_下移}) {
        button->setEnabled(false);
        button->setToolTip(CatalogueEdits::teachersOnlyText());
    }
}

void MainWindow::setUpEditor()
{
    StatementEditor &editor = *m_c.编辑框_执行语句;
    m_history.load();
    editor.setHistory(&m_history);
    const QString keptAside = m_history.takeKeptAside();
    if (!keptAside.isEmpty())
        MessageService::instance().show(QStringLiteral("历史记录文件无法读取，已另存为 ") + keptAside
                                            + QStringLiteral("，历史记录重新开始。"),
                                        MessageService::defaultCaption(), MessageService::Icon::Exclamation);
    const bool server = m_c.state->sqlServerMode == 1;
    const SqlDialect dialect = server ? SqlDialect::Tsql : SqlDialect::Sqlite;
    const bool localFile = !server && m_c.state->accessMode == 1;
    m_completion.setDialect(dialect);
    readSchemaNames();
    editor.setSlipFinder([dialect, localFile](const QString &text) {
        QList<EditorMark> marks;
        for (const SqlSlip &slip : SqlSlips::find(text, dialect, localFile))
            marks.append({slip.start, slip.length, slip.message});
        return marks;
    });
    editor.setCompletionSource([this](const QString &text, int position) {
        const SqlCompletion::Result r = m_completion.at(text, position);
        return CompletionChoice{r.allowed, r.wordStart, r.typed, r.qualified, r.entries};
    });
}

void MainWindow::readSchemaNames()
{
    m_completion.setTables(SchemaNames::read(*m_c.state, m_数据库连接));
}

void MainWindow::resetPracticeData()
{
    if (!m_reset->run())
        return;
    // Tables came and went: the completion names now, the picture when it
    // is next shown (or now, when it is in view), page 数据表 when in view.
    m_c.state->schemaMayHaveChanged = true;
    readSchemaNames();
    const QString page = m_c.选择夹1->tabBar()->tabText(m_c.选择夹1->currentIndex());
    if (page == QStringLiteral("关系图")) {
        m_diagram->refresh();
    } else if (page == QStringLiteral("数据表")) {
        const QString shown = m_c.state->currentTableName;
        m_schema->listUserTables();
        const QStringList &names = m_c.state->tableNames;
        if (!m_schema->showTable(names.contains(shown) ? shown : names.value(0)))
            m_schema->onPageClicked();
    }
    m_c.状态条1->setPartText(0, PracticeReset::doneText());
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The status bar follows the window's bottom edge.
    m_c.状态条1->setGeometry(0, height() - 20, width(), 20);
    if (m_created)
        sizeHandler();
}

// Every control that follows the window's size, in the order that the
// later lines rely on: the tab control first, then what sits in it; the
// progress bar before the two buttons placed relative to it.
void MainWindow::sizeHandler()
{
    auto &c = m_c;
    const int W = width();
    const int H = height();
    const int T = c.树型框1->width();
    const int m = MainLayout::gridMargin(c.选择夹1->currentIndex());

    c.编辑框_执行语句->resize(W - T - 188, c.编辑框_执行语句->height());
    c.选择夹1->resize(W - T - 46, c.选择夹1->height());
    c.选择夹1->resize(c.选择夹1->width(), MainLayout::tabControlHeight(H));
    c.高级表格2->setColumnWidth(1, c.选择夹1->width() - 100);
    c.编辑框_事件名称->resize(c.编辑框_执行语句->width() - 206, c.编辑框_事件名称->height());
    // A grid never reaches past its page (the whole of 选择夹1), which
    // would hide its scroll bars and last columns or rows.
    const QSize page = c.选择夹1->size();
    c.高级表格1->resizeWithin(W - T - 56, c.高级表格1->height(), page);
    c.高级表格1->resizeWithin(c.高级表格1->width(), c.选择夹1->height() - m, page);
    if (m_resultTabs)
        m_resultTabs->layout();
    c.高级表格3->resizeWithin(c.高级表格3->width(), c.选择夹1->height() - m, page);
    c.高级表格4->resizeWithin(c.选择夹1->width() - m, c.高级表格4->height(), page);
    c.高级表格2->resizeWithin(c.选择夹1->width() - 16, c.高级表格2->height(), page);
    c.高级表格2->resizeWithin(c.高级表格2->width(), c.选择夹1->height() - 36, page);
    m_steps->layout(page);
    c.进度条1->resize(W - T - c.按钮_插入行->width() - 160, c.进度条1->height());
    c.进度条1->move(c.进度条1->x(), H - 40);
    c.树型框1->resize(c.树型框1->width(), H - 30);
    placeAssignmentPanel();
    c.标签2->resize(c.标签2->width(), H - 200);
    c.按钮_高表到字节集->move(c.按钮_高表到字节集->x(), c.进度条1->y() - 6);
    c.按钮_高表到字节集->move(W - c.按钮_高表到字节集->width() - 12, c.按钮_高表到字节集->y());
    c.超文本浏览框1->resize(W - T - 58, c.超文本浏览框1->height());
    c.超文本浏览框1->resize(c.超文本浏览框1->width(), H - 150);
    PageView::showPage(c.超文本浏览框1, AppPaths::examplePagePath(c.state->currentItemName));
    c.按钮_插入行->move(c.按钮_插入行->x(), c.进度条1->y() - 6);
    c.按钮_插入行->move(W - c.按钮_高表到字节集->width() - c.按钮_插入行->width() - 16, c.按钮_插入行->y());
    m_diagram->placeWidgets();
}
