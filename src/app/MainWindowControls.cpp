// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's controls: their names, places and sizes. The handlers
// and the subsystems that use them are wired in MainWindow.cpp.
#include "MainWindow.h"

#include "components/widgets/ButtonIcons.h"
#include "components/widgets/SqlHighlighter.h"

namespace {

template <typename W>
W *place(W *widget, const char *name, int left, int top, int width, int height)
{
    widget->setObjectName(QString::fromUtf8(name));
    widget->setGeometry(left, top, width, height);
    return widget;
}

QToolButton *imageButton(QWidget *parent, const char *name, int left, int top, const QIcon &icon)
{
    auto *button = place(new QToolButton(parent), name, left, top, 16, 16);
    button->setIcon(icon);
    button->setIconSize(QSize(14, 14));
    button->setAutoRaise(true);
    return button;
}

} // namespace

void MainWindow::buildControls()
{
    buildCatalogueControls();
    buildStatementControls();
    buildPages();
    buildStatusControls();
}

void MainWindow::buildCatalogueControls()
{
    auto &c = m_c;
    c.树型框1 = place(new QTreeWidget(this), "树型框1", 4, 9, 160, 529);
    c.树型框1->setHeaderHidden(true);
    c.树型框1->setColumnCount(1);
    c.树型框1->setIconSize(QSize(16, 16));
    c.树型框1->setIndentation(14);

    c.分组框1 = place(new QGroupBox(this), "分组框1", 168, 8, 26, 144);
    c.超级按钮_插入目录 = imageButton(c.分组框1, "超级按钮_插入目录", 5, 10, ButtonIcons::insertDirectory());
    c.超级按钮_插入子目录 = imageButton(c.分组框1, "超级按钮_插入子目录", 5, 34, ButtonIcons::insertStatement());
    c.超级按钮_删除 = imageButton(c.分组框1, "超级按钮_删除", 4, 58, ButtonIcons::remove());
    c.超级按钮_上移 = imageButton(c.分组框1, "超级按钮_上移", 5, 88, ButtonIcons::moveUp());
    c.超级按钮_下移 = imageButton(c.分组框1, "超级按钮_下移", 5, 116, ButtonIcons::moveDown());
    // A picture alone says nothing to a screen reader: each button's name is its tooltip.
    const std::pair<QToolButton *, QString> imageButtonNames[] = {
        {c.超级按钮_插入目录, QStringLiteral("插入目录")}, {c.超级按钮_插入子目录, QStringLiteral("插入语句")},
        {c.超级按钮_删除, QStringLiteral("删除")},         {c.超级按钮_上移, QStringLiteral("上移")},
        {c.超级按钮_下移, QStringLiteral("下移")},
    };
    for (const auto &[button, name] : imageButtonNames) {
        button->setToolTip(name);
        button->setAccessibleName(name);
    }

    c.标签2 = place(new QLabel(QStringLiteral("    数据库查询操作练习        爱好者学习的好帮手"), this), "标签2", 169,
                    160, 24, 380);
    {
        QFont font;
        font.setFamilies({QStringLiteral("华文中宋"), QStringLiteral("STZhongsong"),
                          QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Serif CJK SC")});
        font.setPixelSize(13);
        font.setBold(true);
        c.标签2->setFont(font);
        c.标签2->setWordWrap(true);
        c.标签2->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    }
}

void MainWindow::buildStatementControls()
{
    auto &c = m_c;
    c.按钮_修改执行方式 = place(new QPushButton(QStringLiteral("修改保存"), this), "按钮_修改执行方式", 200, 8, 56, 24);
    c.标签1 = place(new QLabel(QStringLiteral("执行方式："), this), "标签1", 261, 8, 59, 24);
    c.编辑框_执行方式 = place(new QLineEdit(this), "编辑框_执行方式", 329, 8, 81, 24);
    c.按钮_修改事件 = place(new QPushButton(QStringLiteral("修改保存"), this), "按钮_修改事件", 418, 8, 56, 24);
    c.标签7 = place(new QLabel(QStringLiteral("语句名称："), this), "标签7", 481, 7, 56, 24);
    c.编辑框_事件名称 = place(new QLineEdit(this), "编辑框_事件名称", 542, 8, 240, 24);

    c.分组框5 = place(new QGroupBox(this), "分组框5", 196, 38, 132, 58);
    c.按钮_修改命令 = place(new QPushButton(QStringLiteral("修改保存"), c.分组框5), "按钮_修改命令", 6, 20, 56, 24);
    c.执行按钮 = place(new QToolButton(c.分组框5), "执行按钮", 68, 21, 56, 24);
    c.执行按钮->setText(QStringLiteral("执行语句"));
    c.执行按钮->setIcon(ButtonIcons::execute());
    c.执行按钮->setToolButtonStyle(Qt::ToolButtonTextOnly);

    c.编辑框_执行语句 = place(new StatementEditor(this), "编辑框_执行语句", 336, 40, 448, 56);
    c.编辑框_执行语句->setAccessibleName(QStringLiteral("执行语句"));
    // Colours only: the document's text stays what the user typed.
    new SqlHighlighter(c.编辑框_执行语句->document());
}

void MainWindow::buildPages()
{
    auto &c = m_c;
    c.选择夹1 = place(new TabControl({QStringLiteral("查询显示"), QStringLiteral("例程源码"), QStringLiteral("数据表"),
                                      QStringLiteral("执行过程"), QStringLiteral("关系图")},
                                     this),
                      "选择夹1", 195, 100, 1024, 428);
    QWidget *page0 = c.选择夹1->page(0);
    QWidget *page1 = c.选择夹1->page(1);
    QWidget *page2 = c.选择夹1->page(2);
    c.高级表格1 = place(
        new GridControl(
            {.rows = 5, .columns = 5, .fixedRows = 1, .fixedColumns = 0, .rowHeight = 24, .columnWidth = 60}, page0),
        "高级表格1", 11, 27, 576, 384);
    c.超文本浏览框1 = place(new QTextBrowser(page1), "超文本浏览框1", 12, 62, 448, 312);
    c.超文本浏览框1->setOpenLinks(false);
    c.高级表格2 = place(
        new GridControl(
            {.rows = 6, .columns = 2, .fixedRows = 0, .fixedColumns = 0, .rowHeight = 32, .columnWidth = 80}, page1),
        "高级表格2", 8, 58, 1024, 355);
    c.高级表格2->setCellsEditable(true);
    c.高级选择夹2 = place(new QTabBar(page2), "高级选择夹2", 8, 24, 573, 24);
    c.高级选择夹2->setExpanding(false);
    c.高级选择夹2->setUsesScrollButtons(true);
    c.高级表格3 = place(
        new GridControl(
            {.rows = 5, .columns = 5, .fixedRows = 1, .fixedColumns = 0, .rowHeight = 24, .columnWidth = 60}, page2),
        "高级表格3", 9, 80, 576, 384);
    c.高级表格4 = place(
        new GridControl(
            {.rows = 5, .columns = 5, .fixedRows = 1, .fixedColumns = 1, .rowHeight = 24, .columnWidth = 60}, page2),
        "高级表格4", 205, 51, 385, 361);
    c.高级表格4->hide();
    // 执行过程: the steps of a SELECT, the chosen step's table, the names in scope.
    QWidget *page3 = c.选择夹1->page(3);
    c.步骤列表 = place(new QTreeWidget(page3), "步骤列表", 8, 27, 360, 380);
    c.步骤表格 = place(
        new GridControl(
            {.rows = 1, .columns = 1, .fixedRows = 1, .fixedColumns = 0, .rowHeight = 24, .columnWidth = 60}, page3),
        "步骤表格", 374, 27, 600, 330);
    c.步骤说明 = place(new QLabel(page3), "步骤说明", 374, 361, 600, 44);
    c.步骤列表->setAccessibleName(QStringLiteral("执行过程的步骤"));
    c.步骤表格->setAccessibleName(QStringLiteral("这一步的表"));
}

void MainWindow::buildStatusControls()
{
    auto &c = m_c;
    c.状态条1 = place(new StatusBar(this), "状态条1", 0, 526, 794, 20);
    c.按钮_与答案对比 = new QToolButton(c.状态条1);
    c.按钮_与答案对比->setObjectName(QStringLiteral("按钮_与答案对比"));
    c.状态条1->addTrailingWidget(c.按钮_与答案对比);
    c.进度条1 = place(new QProgressBar(this), "进度条1", 198, 532, 600, 16);
    c.进度条1->setTextVisible(false);
    c.进度条1->setRange(0, 100);
    c.进度条1->setValue(0);
    c.按钮_插入行 = place(new QPushButton(QStringLiteral("插入行"), this), "按钮_插入行", 608, 540, 72, 24);
    c.按钮_高表到字节集 =
        place(new QPushButton(QStringLiteral("保存例程源码"), this), "按钮_高表到字节集", 688, 528, 100, 24);
    c.分组框2 = place(new QGroupBox(this), "分组框2", 32, 208, 128, 120);
    c.分组框2->hide();
}
