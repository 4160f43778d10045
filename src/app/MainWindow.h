// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/MainControls.h"
#include "components/files/DraftStore.h"
#include "components/files/StatementHistory.h"
#include "components/files/ViewSettings.h"
#include "components/sql/SqlCompletion.h"
#include "components/widgets/TextZoom.h"

#include <QWidget>

#include <memory>

class CatalogueTree;
class CatalogueEditor;
class ExampleSheet;
class ExampleSelection;
class StatementExecutor;
class SchemaBrowser;
class SchemaDiagram;
class ExecutionSteps;
class Exercises;
class PracticeReset;
class ClassProgressPage;
class AssignmentPanel;
class AttemptLog;
struct RunOutcome;

/// The start-up window "Qorvex": every control of the practice tool, its
/// five data-access components, and the subsystems wired to them.
class MainWindow : public QWidget
{
public:
    /// Builds the window, then runs its creation handler: the modal
    /// connection window first, then the result grid's stripes, the
    /// catalogue's first load, the binding of 记录集 and the sheet buttons.
    explicit MainWindow(ProgramState &state, QWidget *parent = nullptr);
    ~MainWindow() override;

    MainControls &controls() { return m_c; }
    CatalogueTree &catalogueTree() { return *m_tree; }
    CatalogueEditor &catalogueEditor() { return *m_editor; }
    ExampleSheet &exampleSheet() { return *m_sheet; }
    ExampleSelection &exampleSelection() { return *m_selection; }
    StatementExecutor &statementExecutor() { return *m_executor; }
    SchemaBrowser &schemaBrowser() { return *m_schema; }
    SchemaDiagram &schemaDiagram() { return *m_diagram; }
    ExecutionSteps &executionSteps() { return *m_steps; }
    Exercises &exercises() { return *m_exercises; }
    /// The teacher's page 班级进度; null unless connected to SQL Server.
    ClassProgressPage *classProgress() { return m_classProgress; }
    /// The record of every verdict on the server; null unless connected to SQL Server.
    AttemptLog *attemptLog() { return m_attemptLog.get(); }
    /// The learner's open assignments above the tree; null unless a learner on SQL Server.
    AssignmentPanel *assignmentPanel() { return m_assignments; }

    /// Recomputes sizes and a few positions from the client area.
    void sizeHandler();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildControls();
    void buildCatalogueControls();
    void buildStatementControls();
    void buildPages();
    void buildStatusControls();
    void createSubsystems();
    void createCatalogue();
    void createPages();
    /// The exercise feature, made and wired once.
    void createExercises();
    /// The user or the program selected a tree item (or none).
    void onSelection();
    void wireHandlers();
    /// Ctrl+wheel and Ctrl+plus/minus/0 on the editor and on the grids, each
    /// its own size, kept in view.json.
    void setUpZoom();
    void closeExplanations();
    /// A run of the execute button has finished.
    void afterRun(const RunOutcome &outcome);
    void creationHandler();
    /// Disables the catalogue's editing controls for a login that may not
    /// change the catalogue, with a tooltip that says why.
    void lockCatalogueUnlessEditable();
    /// The editor's completion, slips and history after a connection.
    void setUpEditor();
    /// Reads the live schema's names for the completion list again.
    void readSchemaNames();
    /// 重置练习数据, then what shows tables read again.
    void resetPracticeData();
    /// On SQL Server: the assignment panel above the tree and the exam's
    /// closing of help on its items.
    void createAssignmentPanel();
    /// The panel above the tree and the tree below it; the title says when an exam runs.
    void placeAssignmentPanel();
    /// Selects the catalogue item with the 编号, opening its directory.
    bool selectCatalogueItem(int itemId);

    MainControls m_c;
    DatabaseConnection m_数据库连接;
    DatabaseConnection m_数据库连接1;
    RecordSet m_记录集;
    RecordSet m_记录集_分类;
    RecordSet m_记录集_查找;

    std::unique_ptr<CatalogueTree> m_tree;
    std::unique_ptr<CatalogueEditor> m_editor;
    std::unique_ptr<ExampleSheet> m_sheet;
    std::unique_ptr<ExampleSelection> m_selection;
    std::unique_ptr<ResultTabs> m_resultTabs;
    TextZoom *m_editorZoom = nullptr;
    TextZoom *m_gridZoom = nullptr;
    std::unique_ptr<StatementExecutor> m_executor;
    std::unique_ptr<SchemaBrowser> m_schema;
    std::unique_ptr<SchemaDiagram> m_diagram;
    /// On SQL Server, where the exercise feature reports its verdicts; gone
    /// after the exercise feature.
    std::unique_ptr<AttemptLog> m_attemptLog;
    /// The check, the comparison, the tree's marks and the progress store;
    /// gone before the tree it marks.
    std::unique_ptr<Exercises> m_exercises;
    ClassProgressPage *m_classProgress = nullptr;
    AssignmentPanel *m_assignments = nullptr; ///< a child of the window
    /// The window's title without an exam's banner.
    QString m_title;
    ExecutionSteps *m_steps = nullptr; ///< a child of the window
    std::unique_ptr<PracticeReset> m_reset;
    bool m_created = false;
    /// The statements run in this workspace (history.json beside config.ini).
    StatementHistory m_history;
    /// The learner's unrun texts of the items (drafts.json beside config.ini).
    DraftStore m_drafts;
    ViewSettings m_viewSettings;
    SqlCompletion m_completion;
};
