// SPDX-License-Identifier: GPL-3.0-or-later
#include "AnswerComparison.h"

#include "ExerciseChecker.h"
#include "components/data/RecordSet.h"
#include "components/grid/GridControl.h"
#include "components/grid/GridModel.h"
#include "components/grid/GridShades.h"

#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

struct Named
{
    QStringList names;
    ExerciseRules::Result rows;
};

QString rowText(const QStringList &row)
{
    QStringList cells;
    for (const QString &cell : row)
        cells.append(cell.isNull() ? QStringLiteral("NULL") : cell);
    return QStringLiteral("（") + cells.join(QStringLiteral(", ")) + QStringLiteral("）");
}

} // namespace

void AnswerComparison::fillMarked(GridControl &grid, const QStringList &names, const ExerciseRules::Result &rows,
                                  const QList<int> &marked, quint32 colour)
{
    const int columns = std::max(1, int(names.size()));
    grid.fillAllCells(int(rows.rows.size()) + 1, columns, [&](GridFill &out) {
        for (int c = 0; c < names.size(); ++c)
            out.setText(0, c, names[c]);
        for (int r = 0; r < rows.rows.size(); ++r) {
            const QStringList &row = rows.rows[r];
            for (int c = 0; c < row.size(); ++c) {
                // A null text is a NULL: shown apart from a text 'NULL'.
                if (row[c].isNull())
                    out.setNull(r + 1, c);
                else
                    out.setText(r + 1, c, row[c]);
            }
        }
    });
    grid.batchChanges([&] {
        for (int r : marked)
            grid.setBackColour(r + 1, 0, r + 1, columns - 1, colour);
    });
    grid.fitColumns(200, 240);
}

namespace {

/// The line of the first divergence: a double-click, or Enter or Space
/// once Tab has reached it, shows that step.
class DivergenceLabel : public QLabel
{
public:
    explicit DivergenceLabel(const QString &text, QWidget *parent)
        : QLabel(text, parent)
    {
        setFocusPolicy(Qt::StrongFocus);
        // The focus shows as a frame, as a link's does.
        setStyleSheet(QStringLiteral("QLabel:focus { border: 1px dotted #0645AD; }"));
    }
    std::function<void()> onDoubleClick;

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        if (onDoubleClick)
            onDoubleClick();
        else
            QLabel::mouseDoubleClickEvent(event);
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        const bool opens =
            event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space;
        if (opens && onDoubleClick)
            onDoubleClick();
        else
            QLabel::keyPressEvent(event);
    }
};

} // namespace

AnswerComparison::AnswerComparison(const AnswerComparisonControls &controls, ExerciseChecker &checker, QObject *parent)
    : QObject(parent)
    , m_c(controls)
    , m_checker(checker)
{
    m_c.按钮_与答案对比->setText(title());
    m_c.按钮_与答案对比->setToolTip(QStringLiteral("看你的结果和答案的结果哪些行不同"));
    m_c.按钮_与答案对比->setAutoRaise(true);
    // Looks like a link at the end of the verdict.
    m_c.按钮_与答案对比->setStyleSheet(linkStyle(m_c.按钮_与答案对比->palette()));
    m_c.按钮_与答案对比->hide();
    connect(m_c.按钮_与答案对比, &QToolButton::clicked, this, [this] { open(); });
}

bool AnswerComparison::offered() const
{
    return m_checker.verdict().kind() == ExerciseVerdict::Kind::Differs && m_c.记录集->isOpen()
        && !(closed && closed());
}

QColor AnswerComparison::linkColour(const QPalette &palette)
{
    return GridShades::isDark(palette) ? QColor(0x8A, 0xB4, 0xF8) : QColor(0x06, 0x45, 0xAD);
}

QString AnswerComparison::linkStyle(const QPalette &palette)
{
    return QStringLiteral("QToolButton { color: %1; text-decoration: underline; }").arg(linkColour(palette).name());
}

void AnswerComparison::refreshOffer()
{
    // The colour follows the palette the status bar has now: the desktop's
    // palette may have turned dark since the window was made.
    QWidget *bar = m_c.按钮_与答案对比->parentWidget();
    m_c.按钮_与答案对比->setStyleSheet(linkStyle(bar ? bar->palette() : m_c.按钮_与答案对比->palette()));
    m_c.按钮_与答案对比->setVisible(offered());
}

QString AnswerComparison::summary(const ExerciseRules::Result &mine, const ExerciseRules::Result &answer,
                                  const ExerciseRules::ResultDifference &difference, const ExerciseRules::Difference &d)
{
    using Kind = ExerciseRules::ResultDifference::Kind;
    if (difference.kind == Kind::ColumnCount)
        return difference.sentence();
    QString text = QStringLiteral("缺少 %1 行，多余 %2 行").arg(difference.missing).arg(difference.extra);
    if (difference.kind == Kind::Order)
        text += QStringLiteral("，") + difference.sentence();
    // A small difference: name the first row that differs.
    if (d.missing.size() + d.extra.size() <= 20) {
        if (!d.missing.isEmpty())
            text += QStringLiteral("。答案有而你没有的第一行：") + rowText(answer.rows.at(d.missing.first()));
        else if (!d.extra.isEmpty())
            text += QStringLiteral("。你多出的第一行：") + rowText(mine.rows.at(d.extra.first()));
    }
    return text;
}

void AnswerComparison::open()
{
    if (!offered())
        return;
    ExerciseChecker::Comparison sides;
    if (!m_checker.compareWithAnswer(sides))
        return;
    const Named mine{sides.mineNames, sides.mine};
    const Named answer{sides.answerNames, sides.answer};
    ExerciseRules::Difference d;
    if (mine.rows.columns == answer.rows.columns)
        d = ExerciseRules::difference(mine.rows, answer.rows, sides.ordered, sides.sortColumns);
    const ExerciseRules::ResultDifference typed = ExerciseRules::resultDifference(mine.rows, answer.rows, d);

    if (m_dialog)
        m_dialog->close();
    auto *dialog = new QDialog(m_c.window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("与答案对比"));
    dialog->setWindowTitle(title());
    auto *layout = new QGridLayout(dialog);
    // Results that agree here and differ on the exercise's other data: the
    // rows below are the practice data's, the difference is elsewhere.
    const QString said = m_checker.verdict().suiteDatabase() > 0 ? m_checker.verdict().text()
            + QStringLiteral("。下面是练习数据上的两个结果，它们相同；“最小反例”显示另一组检验数据上的不同。")
                                                                 : summary(mine.rows, answer.rows, typed, d);
    auto *label = new QLabel(said, dialog);
    label->setObjectName(QStringLiteral("标签_对比结果"));
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The summary, and under it where the learner's query first departs
    // from the answer's.
    auto *top = new QVBoxLayout;
    top->addWidget(label);
    if (divergence) {
        // Found once the window is up: it runs a few queries of both.
        auto *line = new DivergenceLabel(searchingText(), dialog);
        line->setObjectName(QStringLiteral("标签_第一处分歧"));
        line->setWordWrap(true);
        line->setCursor(Qt::PointingHandCursor);
        line->setToolTip(QStringLiteral("双击（或按回车）在“执行过程”中看这一步"));
        line->setAccessibleDescription(line->toolTip());
        top->addWidget(line);
        QTimer::singleShot(0, line, [this, line, mine = sides.mineText, answer = sides.answerText] {
            const DivergenceNote note = divergence(mine, answer);
            line->setVisible(!note.text.isEmpty());
            line->setText(note.text);
            line->onDoubleClick = note.show;
            // The sentence is what the window is for: a keyboard user can
            // open its step with Enter at once, and a screen reader reads it.
            if (note.show)
                line->setFocus();
        });
    }
    layout->addLayout(top, 0, 0, 1, 2);
    const GridSettings settings{
        .rows = 1, .columns = 1, .fixedRows = 1, .fixedColumns = 0, .rowHeight = 24, .columnWidth = 60};
    auto *mineTitle = new QLabel(QStringLiteral("你的结果"), dialog);
    auto *answerTitle = new QLabel(QStringLiteral("答案的结果"), dialog);
    auto *mineGrid = new GridControl(settings, dialog);
    auto *answerGrid = new GridControl(settings, dialog);
    mineGrid->setObjectName(QStringLiteral("你的结果"));
    answerGrid->setObjectName(QStringLiteral("答案的结果"));
    mineGrid->setAccessibleName(mineGrid->objectName());
    answerGrid->setAccessibleName(answerGrid->objectName());
    layout->addWidget(mineTitle, 1, 0);
    layout->addWidget(answerTitle, 1, 1);
    layout->addWidget(mineGrid, 2, 0);
    layout->addWidget(answerGrid, 2, 1);
    layout->setRowStretch(2, 1);
    fillMarked(*mineGrid, mine.names, mine.rows, d.extra + d.misplaced, extraColour);
    fillMarked(*answerGrid, answer.names, answer.rows, d.missing + d.misplaced, missingColour);
    // The button row.
    if (onCounterexample) {
        auto *buttons = new QHBoxLayout;
        auto *counterexample = new QPushButton(QStringLiteral("最小反例"), dialog);
        counterexample->setObjectName(QStringLiteral("按钮_最小反例"));
        counterexample->setToolTip(QStringLiteral("找出几行练习数据，在它们上你的结果就与答案不同"));
        counterexample->setAutoDefault(false);
        connect(counterexample, &QPushButton::clicked, this, [this] { onCounterexample(); });
        buttons->addWidget(counterexample);
        buttons->addStretch(1);
        layout->addLayout(buttons, 3, 0, 1, 2);
    }
    dialog->resize(900, 520);
    m_dialog = dialog;
    dialog->show();
    mineGrid->setFocus();
}
