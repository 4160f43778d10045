// SPDX-License-Identifier: GPL-3.0-or-later
#include "Exercises.h"

#include "catalogue/CatalogueTree.h"
#include "components/data/DatabaseConnection.h"
#include "components/files/DatabaseKey.h"
#include "components/state/ProgramState.h"
#include "components/widgets/StatusBar.h"
#include "execution/RunOutcome.h"
#include "exercises/AnswerComparison.h"
#include "exercises/ExerciseBoard.h"
#include "exercises/ExerciseChecker.h"
#include "exercises/ExerciseProgress.h"
#include "exercises/HintLadder.h"
#include "exercises/RepairRunner.h"
#include "exercises/SuiteCheck.h"
#include "exercises/VerdictRecorder.h"
#include "exercises/counterexample/CounterexampleWindow.h"

#include <QDialog>
#include <QToolButton>

Exercises::Exercises(const ExercisesControls &controls, CatalogueTree &tree, const QString &progressFile)
    : m_c(controls)
    , m_progress(std::make_unique<ExerciseProgress>(progressFile))
    , m_checker(std::make_unique<ExerciseChecker>(
          ExerciseCheckerControls{
              .state = controls.state,
              .数据库连接 = controls.数据库连接,
              .记录集 = controls.记录集,
              .高级表格1 = controls.高级表格1,
          },
          *m_progress))
    , m_comparison(std::make_unique<AnswerComparison>(
          AnswerComparisonControls{
              .window = controls.window,
              .记录集 = controls.记录集,
              .按钮_与答案对比 = controls.按钮_与答案对比,
          },
          *m_checker))
    , m_board(std::make_unique<ExerciseBoard>(
          ExerciseBoardControls{
              .state = controls.state,
              .window = controls.window,
              .树型框1 = controls.树型框1,
              .选择夹1 = controls.选择夹1,
              .数据库连接 = controls.数据库连接,
          },
          tree, *m_progress))
{
    // The tree item's menu offers the comparison while the status bar does,
    // for the item the verdict is about.
    m_board->compareOffered = [this](int itemId) {
        return itemId == m_c.state->currentItemId.toInt() && m_comparison->offered();
    };
    m_board->onCompare = [this] { m_comparison->open(); };

    // "最小反例": from the comparison window's button row, and from a second
    // link on the status bar beside "与答案对比".
    m_counterexample = std::make_unique<CounterexampleWindow>(
        controls.window, controls.数据库连接,
        RunWatcherControls{.进度条1 = controls.进度条1, .状态条1 = controls.状态条1});
    m_comparison->onCounterexample = [this] { openCounterexample(); };
    if (m_c.按钮_与答案对比 && m_c.状态条1) {
        m_counterexampleButton = new QToolButton(m_c.状态条1);
        m_counterexampleButton->setObjectName(QStringLiteral("按钮_最小反例"));
        m_counterexampleButton->setText(CounterexampleWindow::title());
        m_counterexampleButton->setToolTip(QStringLiteral("找出几行练习数据，在它们上你的结果就与答案不同"));
        m_counterexampleButton->setAutoRaise(true);
        m_counterexampleButton->setStyleSheet(m_c.按钮_与答案对比->styleSheet());
        m_counterexampleButton->hide();
        m_c.状态条1->addTrailingWidget(m_counterexampleButton);
        QObject::connect(m_counterexampleButton, &QToolButton::clicked, m_counterexampleButton,
                         [this] { openCounterexample(); });
    }

    // "下一条提示": the levels of help after a wrong answer, lowest last.
    m_ladder = std::make_unique<HintLadder>(m_c.按钮_与答案对比 ? m_c.状态条1 : nullptr, m_c.编辑框_执行语句);
    m_ladder->directionClause = [this](const QString &mine, const QString &answer) {
        return m_comparison->divergence ? m_comparison->divergence(mine, answer).clause : QString();
    };
    m_ladder->showData = [this] { openCounterexample(); };
    m_ladder->repairSource = [this] { return RepairWorker::sourceOf(*m_c.数据库连接, *m_c.state); };
    m_ladder->showAnswer = [this, &tree] { m_board->showAnswer(tree.currentIndex()); };
    // Each level shown is kept with the progress and, on SQL Server, beside
    // the verdict's record for the teacher.
    m_ladder->onShown = [this](int itemId, HintLadder::Level level) {
        const ProgramState &state = *m_c.state;
        m_progress->addHint(DatabaseKey::ofLearner(state.sqlServerMode, state.serverAddress, state.serverName,
                                                   state.serverDatabase, state.serverUser),
                            itemId, state.currentItemName, HintLadder::levelName(level));
        if (m_recorder)
            m_recorder->recordHint(itemId, HintLadder::levelName(level));
    };
}

void Exercises::setExamRules(std::function<bool(int itemId)> helpClosed, std::function<bool(int itemId)> verdictHidden)
{
    m_board->helpClosed = helpClosed;
    m_comparison->closed = [this, helpClosed] { return helpClosed && helpClosed(m_c.state->currentItemId.toInt()); };
    m_verdictHidden = verdictHidden;
    m_checker->verdictHidden = std::move(verdictHidden);
    refreshOffers();
}

void Exercises::openCounterexample()
{
    QString answer;
    if (!m_comparison->offered() || m_lastQuery.isEmpty() || !m_checker->readOnlyAnswer(answer))
        return;
    if (openOnSuite(answer))
        return;
    m_counterexample->open(m_lastQuery, answer);
}

bool Exercises::openOnSuite(const QString &answer)
{
    // The results agree on the practice tables: the rows that tell them
    // apart are the suite database's the check found.
    const int number = m_checker->verdict().suiteDatabase();
    if (number <= 0)
        return false;
    SuiteCheck &suites = m_checker->suites();
    for (const ExerciseSuite::Database &database : suites.suite(m_c.state->currentItemId.toInt()).databases) {
        if (database.number == number) {
            m_counterexample->openOnSuite(m_lastQuery, answer, suites.schema(), database);
            return true;
        }
    }
    return false;
}

void Exercises::refreshOffers()
{
    m_comparison->refreshOffer();
    if (m_counterexampleButton) {
        m_counterexampleButton->setStyleSheet(m_c.按钮_与答案对比->styleSheet());
        m_counterexampleButton->setVisible(m_comparison->offered());
    }
    if (m_ladder)
        m_ladder->setOffered(m_comparison->offered());
}

Exercises::~Exercises() = default;

bool Exercises::hiddenVerdict() const
{
    return m_verdictHidden && m_verdictHidden(m_c.state->currentItemId.toInt());
}

const ExerciseVerdict &Exercises::verdict() const
{
    return m_checker->verdict();
}

void Exercises::afterRun(const RunOutcome &outcome)
{
    if (outcome.isQuery()) {
        const bool opened = outcome.succeeded;
        if (opened) {
            m_runText = outcome.statusText;
            m_lastQuery = outcome.text;
        }
        m_checker->afterRun(outcome);
        // Every attempt's verdict is also the teacher's record (SQL Server
        // only); other statements run on the item are not counted.
        if (m_recorder && m_checker->attempted() && !m_checker->verdict().isNone()) {
            m_note = m_recorder->record(m_c.state->currentItemId.toInt(), m_checker->verdict().kind(),
                                        m_checker->verdict().detail(), outcome.text);
            if (m_checker->verdict().kind() == ExerciseVerdict::Kind::Solved && !hiddenVerdict())
                readServerProgress();
        }
        showVerdict(opened);
        m_note.clear();
        // A wrong attempt opens the next level of help; a right one ends it.
        m_comparison->refreshOffer();
        QString answer;
        if (m_checker->verdict().kind() == ExerciseVerdict::Kind::Solved)
            m_ladder->reset();
        else if (opened && m_comparison->offered() && m_checker->readOnlyAnswer(answer)) {
            m_ladder->dialect = m_c.数据库连接->dialect();
            m_ladder->wrongAttempt(m_c.state->currentItemId.toInt(), m_lastQuery, answer);
        }
    } else if (!outcome.succeeded) {
        // A failed command emptied the grid: the verdict on the query before
        // it no longer speaks of anything shown, nor do its links.
        m_checker->clearVerdict();
    }
    // Records that waited (a transaction since ended, the link is back) go
    // after any run.
    if (m_recorder)
        m_recorder->afterRun();
    // 记录集 may hold another result now, whatever the mode.
    refreshOffers();
}

bool Exercises::readServerProgress()
{
    QSet<int> solved;
    if (!m_recorder || !m_recorder->readSolved(solved))
        return false;
    const ProgramState &state = *m_c.state;
    m_progress->setServerSolved(DatabaseKey::ofLearner(state.sqlServerMode, state.serverAddress, state.serverName,
                                                       state.serverDatabase, state.serverUser),
                                solved);
    return true;
}

void Exercises::afterSelection()
{
    // The item's suite is made ready now, so its first check costs no more
    // than the ones after it.
    if (m_c.数据库连接 && m_c.数据库连接->isOpen() && m_c.state->currentItemId.toInt() > 0)
        m_checker->suites().prepare(*m_c.数据库连接, m_c.state->currentItemId.toInt());
    m_checker->clearVerdict();
    m_ladder->reset();
    showVerdict(false);
    refreshOffers();
    m_board->refreshProgress();
}

void Exercises::showVerdict(bool afterOpenedQuery)
{
    StatusBar &bar = *m_c.状态条1;
    if (!afterOpenedQuery && bar.partText(1) != m_shown)
        return;
    m_shown = hiddenVerdict() && !m_checker->verdict().isNone()
        ? m_runText + QStringLiteral("  考试：已记录（本场考试不显示对错）")
        : m_checker->verdict().after(m_runText);
    if (afterOpenedQuery && !m_note.isEmpty())
        m_shown += QStringLiteral("  ") + m_note;
    bar.setPartText(1, m_shown);
    // The notice about the teacher's record is told once, and part 1 is
    // too narrow for it: the message line above the bar shows all of it
    // until the next run. So is a difference found only on the exercise's
    // other data, whose sentence part 1 cuts off before it says what differs.
    if (afterOpenedQuery) {
        const ExerciseVerdict &verdict = m_checker->verdict();
        QString notice = m_note;
        if (!hiddenVerdict() && verdict.suiteDatabase() > 0)
            notice = verdict.text() + (notice.isEmpty() ? QString() : QStringLiteral("  ") + notice);
        bar.showNotice(notice);
    }
}
