// SPDX-License-Identifier: GPL-3.0-or-later
#include "AssignmentEditor.h"

#include "classroom/Gradebook.h"
#include "components/data/DatabaseConnection.h"
#include "components/data/ProgramTables.h"
#include "components/data/RecordSet.h"
#include "components/widgets/MessageService.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSet>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
constexpr int idRole = Qt::UserRole;
const QString timeFormat = QStringLiteral("yyyy-MM-dd HH:mm");
} // namespace

AssignmentEditor::AssignmentEditor(DatabaseConnection &connection, QWidget *parent)
    : QDialog(parent)
    , m_connection(connection)
{
    setObjectName(QStringLiteral("作业编辑"));
    setWindowTitle(title());
    build();
    reload();
    if (m_assignments.isEmpty())
        startNew();
    else
        m_list->setCurrentRow(0);
}

void AssignmentEditor::build()
{
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("列表_作业"));
    m_list->setAccessibleName(QStringLiteral("作业"));
    auto *fresh = new QPushButton(QStringLiteral("新建作业"), this);
    fresh->setObjectName(QStringLiteral("按钮_新建作业"));
    auto *drop = new QPushButton(QStringLiteral("删除"), this);
    drop->setObjectName(QStringLiteral("按钮_删除作业"));
    auto *left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("作业和考试："), this));
    left->addWidget(m_list, 1);
    auto *leftButtons = new QHBoxLayout;
    leftButtons->addWidget(fresh);
    leftButtons->addWidget(drop);
    left->addLayout(leftButtons);

    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("编辑框_作业名称"));
    m_name->setPlaceholderText(QStringLiteral("例如：第三章 连接查询"));
    m_opens = new QDateTimeEdit(this);
    m_opens->setObjectName(QStringLiteral("时间_开始"));
    m_closes = new QDateTimeEdit(this);
    m_closes->setObjectName(QStringLiteral("时间_截止"));
    for (QDateTimeEdit *edit : {m_opens, m_closes}) {
        edit->setDisplayFormat(timeFormat);
        edit->setCalendarPopup(true);
    }
    m_exam = new QCheckBox(QStringLiteral("考试（进行中不给提示、答案和对比）"), this);
    m_exam->setObjectName(QStringLiteral("勾选_考试"));
    m_showVerdict = new QCheckBox(QStringLiteral("考试中告诉学员对不对"), this);
    m_showVerdict->setObjectName(QStringLiteral("勾选_显示判定"));
    m_showVerdict->setChecked(true);
    m_showVerdict->setEnabled(false);
    connect(m_exam, &QCheckBox::toggled, m_showVerdict, &QWidget::setEnabled);
    m_items = new QTreeWidget(this);
    m_items->setObjectName(QStringLiteral("树_作业题目"));
    m_items->setAccessibleName(QStringLiteral("作业的题目"));
    m_items->setHeaderLabels({QStringLiteral("题目（勾选要做的练习）")});
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("名称："), m_name);
    form->addRow(QStringLiteral("开始："), m_opens);
    form->addRow(QStringLiteral("截止："), m_closes);
    form->addRow(QString(), m_exam);
    form->addRow(QString(), m_showVerdict);
    auto *save = new QPushButton(QStringLiteral("保存"), this);
    save->setObjectName(QStringLiteral("按钮_保存作业"));
    save->setDefault(true);
    auto *close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(QStringLiteral("按钮_关闭作业"));
    auto *right = new QVBoxLayout;
    right->addLayout(form);
    right->addWidget(m_items, 1);
    auto *rightButtons = new QHBoxLayout;
    rightButtons->addStretch();
    rightButtons->addWidget(save);
    rightButtons->addWidget(close);
    right->addLayout(rightButtons);

    auto *whole = new QHBoxLayout(this);
    whole->addLayout(left, 2);
    whole->addLayout(right, 3);
    resize(760, 520);

    connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) { showAssignment(row); });
    connect(fresh, &QPushButton::clicked, this, [this] { startNew(); });
    connect(drop, &QPushButton::clicked, this, [this] { removeCurrent(); });
    connect(save, &QPushButton::clicked, this, [this] { saveCurrent(); });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
}

bool AssignmentEditor::reload()
{
    QString error;
    if (!Assignments::load(m_connection, m_assignments, m_serverNow, &error)) {
        MessageService::instance().show(QStringLiteral("无法读取作业（服务器上还没有表 dbo.作业？请先执行 "
                                                       "data/mstest.sql）：\n")
                                            + error,
                                        title(), MessageService::Icon::Exclamation);
        return false;
    }
    readCatalogue();
    fillList(m_shownId);
    // The catalogue's ticks were made anew: the shown assignment's come back.
    if (m_list->currentRow() >= 0)
        showAssignment(m_list->currentRow());
    return true;
}

void AssignmentEditor::readCatalogue()
{
    m_items->clear();
    m_exerciseItems.clear();
    QSet<int> exercises;
    RecordSet rs;
    rs.bindConnection(&m_connection);
    if (rs.open(QStringLiteral("SELECT 编号 FROM %1").arg(ProgramTables::answers(&m_connection)))) {
        for (; !rs.isEof(); rs.moveNext()) {
            int id = 0;
            readAnyInt(rs, 0, id);
            exercises.insert(id);
        }
        rs.close();
    }
    struct Row
    {
        int id;
        int parent;
        QString name;
    };
    QList<Row> rows;
    if (rs.open(QStringLiteral("SELECT 编号, 父编号, 事件 FROM %1 ORDER BY 父编号, 级别, 编号")
                    .arg(ProgramTables::catalogue(&m_connection)))) {
        for (; !rs.isEof(); rs.moveNext()) {
            Row row{0, 0, QString()};
            readAnyInt(rs, 0, row.id);
            readAnyInt(rs, 1, row.parent);
            rs.readText(2, row.name);
            rows.append(row);
        }
        rs.close();
    }
    QHash<int, QTreeWidgetItem *> made;
    // Parents before children: rows whose parent is not made yet wait for another pass.
    for (int pass = 0; pass < 8 && !rows.isEmpty(); ++pass) {
        QList<Row> later;
        for (const Row &row : rows) {
            QTreeWidgetItem *parent = made.value(row.parent);
            if (row.parent != 0 && !parent) {
                later.append(row);
                continue;
            }
            auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_items);
            item->setText(0, row.name);
            item->setData(0, idRole, row.id);
            if (exercises.contains(row.id)) {
                item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
                item->setCheckState(0, Qt::Unchecked);
                m_exerciseItems.append(item);
            }
            made.insert(row.id, item);
        }
        if (later.size() == rows.size())
            break;
        rows = later;
    }
}

void AssignmentEditor::fillList(int selectId)
{
    const QSignalBlocker block(m_list);
    m_list->clear();
    int selected = -1;
    for (const Assignments::Assignment &a : m_assignments) {
        const QString state = Assignments::isOpen(a, m_serverNow) ? QStringLiteral("进行中")
            : m_serverNow < a.opens                               ? QStringLiteral("未开始")
                                                                  : QStringLiteral("已截止");
        auto *item = new QListWidgetItem(QStringLiteral("%1%2（%3，%4 题）")
                                             .arg(a.exam ? QStringLiteral("【考试】") : QString(), a.name, state)
                                             .arg(a.items.size()),
                                         m_list);
        item->setData(idRole, a.id);
        item->setToolTip(QStringLiteral("%1 至 %2").arg(a.opens.toString(timeFormat), a.closes.toString(timeFormat)));
        if (a.id == selectId)
            selected = m_list->count() - 1;
    }
    m_list->setCurrentRow(selected);
}

void AssignmentEditor::startNew()
{
    m_shownId = 0;
    {
        const QSignalBlocker block(m_list);
        m_list->setCurrentRow(-1);
    }
    const QDateTime now = m_serverNow.isValid() ? m_serverNow : QDateTime::currentDateTime();
    const QDateTime start(now.date(), QTime(now.time().hour(), now.time().minute()));
    m_name->clear();
    m_opens->setDateTime(start);
    m_closes->setDateTime(start.addDays(7));
    m_exam->setChecked(false);
    m_showVerdict->setChecked(true);
    for (QTreeWidgetItem *item : m_exerciseItems)
        item->setCheckState(0, Qt::Unchecked);
    m_name->setFocus();
}

void AssignmentEditor::showAssignment(int row)
{
    if (row < 0 || row >= m_assignments.size())
        return;
    const Assignments::Assignment &a = m_assignments.at(row);
    m_shownId = a.id;
    m_name->setText(a.name);
    m_opens->setDateTime(a.opens);
    m_closes->setDateTime(a.closes);
    m_exam->setChecked(a.exam);
    m_showVerdict->setChecked(a.showVerdict);
    for (QTreeWidgetItem *item : m_exerciseItems) {
        const bool ticked = a.items.contains(item->data(0, idRole).toInt());
        item->setCheckState(0, ticked ? Qt::Checked : Qt::Unchecked);
        if (ticked && item->parent())
            item->parent()->setExpanded(true);
    }
}

QList<int> AssignmentEditor::tickedItems() const
{
    QList<int> out;
    // Kept in the order the teacher gave them before, new ones in catalogue order.
    for (const Assignments::Assignment &a : m_assignments) {
        if (a.id != m_shownId || m_shownId == 0)
            continue;
        for (int id : a.items) {
            for (QTreeWidgetItem *item : m_exerciseItems) {
                if (item->data(0, idRole).toInt() == id && item->checkState(0) == Qt::Checked)
                    out.append(id);
            }
        }
    }
    for (QTreeWidgetItem *item : m_exerciseItems) {
        const int id = item->data(0, idRole).toInt();
        if (item->checkState(0) == Qt::Checked && !out.contains(id))
            out.append(id);
    }
    return out;
}

bool AssignmentEditor::tickItem(int itemId, bool ticked)
{
    for (QTreeWidgetItem *item : m_exerciseItems) {
        if (item->data(0, idRole).toInt() == itemId) {
            item->setCheckState(0, ticked ? Qt::Checked : Qt::Unchecked);
            return true;
        }
    }
    return false;
}

bool AssignmentEditor::saveCurrent()
{
    MessageService &messages = MessageService::instance();
    Assignments::Assignment a;
    a.id = m_shownId;
    a.name = m_name->text().trimmed();
    a.opens = m_opens->dateTime();
    a.closes = m_closes->dateTime();
    a.exam = m_exam->isChecked();
    a.showVerdict = !a.exam || m_showVerdict->isChecked();
    a.items = tickedItems();
    QString problem;
    if (a.name.isEmpty())
        problem = QStringLiteral("请填写作业的名称。");
    else if (a.closes <= a.opens)
        problem = QStringLiteral("截止时间要晚于开始时间。");
    else if (a.items.isEmpty())
        problem = QStringLiteral("请在目录里勾选至少一道练习。");
    if (!problem.isEmpty()) {
        messages.show(problem, title(), MessageService::Icon::Exclamation);
        return false;
    }
    QString error;
    if (!Assignments::save(m_connection, a, &error)) {
        messages.show(QStringLiteral("作业没有保存：\n") + error, title(), MessageService::Icon::Exclamation);
        return false;
    }
    m_shownId = a.id;
    return reload();
}

bool AssignmentEditor::removeCurrent()
{
    if (m_shownId == 0)
        return false;
    MessageService &messages = MessageService::instance();
    if (messages.show(QStringLiteral("删除作业“%1”？学员的练习记录不受影响。").arg(m_name->text()), title(),
                      MessageService::Icon::Exclamation, MessageService::Buttons::OkCancel)
        != MessageService::Answer::Ok)
        return false;
    QString error;
    if (!Assignments::remove(m_connection, m_shownId, &error)) {
        messages.show(QStringLiteral("作业没有删除：\n") + error, title(), MessageService::Icon::Exclamation);
        return false;
    }
    m_shownId = 0;
    reload();
    startNew();
    return true;
}

namespace AssignmentButtons {

void addTo(QWidget *page, DatabaseConnection &connection)
{
    auto *assignments = new QPushButton(QStringLiteral("作业…"), page);
    assignments->setObjectName(QStringLiteral("按钮_作业"));
    assignments->setToolTip(QStringLiteral("布置作业和考试：选题目、定开始和截止时间"));
    auto *grades = new QPushButton(QStringLiteral("导出成绩"), page);
    grades->setObjectName(QStringLiteral("按钮_导出成绩"));
    grades->setToolTip(QStringLiteral("每个作业一张表：每个学员一行，每道题的完成、迟交、次数和合计（CSV）"));
    QObject::connect(assignments, &QPushButton::clicked, page, [page, &connection] {
        AssignmentEditor editor(connection, page->window());
        editor.exec();
    });
    QObject::connect(grades, &QPushButton::clicked, page, [&connection] { exportGradebook(connection); });
}

void placeOn(QWidget *page, int x, int y)
{
    if (auto *assignments = page->findChild<QPushButton *>(QStringLiteral("按钮_作业")))
        assignments->setGeometry(x, y, 64, 24);
    if (auto *grades = page->findChild<QPushButton *>(QStringLiteral("按钮_导出成绩")))
        grades->setGeometry(x + 70, y, 80, 24);
}

bool exportGradebook(DatabaseConnection &connection)
{
    MessageService &messages = MessageService::instance();
    const QString caption = QStringLiteral("导出成绩");
    QList<Gradebook::Sheet> sheets;
    QString error;
    if (!Gradebook::read(connection, sheets, &error)) {
        messages.show(QStringLiteral("无法读取成绩：\n") + error, caption, MessageService::Icon::Exclamation);
        return false;
    }
    if (sheets.isEmpty()) {
        messages.show(QStringLiteral("还没有布置作业。"), caption, MessageService::Icon::Information);
        return false;
    }
    const QString path = messages.askSaveFileName(caption, QDir::home().filePath(QStringLiteral("成绩.csv")),
                                                  QStringLiteral("CSV 文件 (*.csv)"));
    if (path.isEmpty())
        return false;
    if (!Gradebook::write(path, sheets, &error)) {
        messages.show(QStringLiteral("无法写入文件 %1").arg(QDir::toNativeSeparators(path)), caption,
                      MessageService::Icon::Exclamation);
        return false;
    }
    return true;
}

} // namespace AssignmentButtons
