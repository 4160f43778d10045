// SPDX-License-Identifier: GPL-3.0-or-later
// Qt's own texts in the Chinese window: the statement editor's standard menu
// entries and the standard buttons of a message box come from the system's
// Chinese catalogue of Qt, loaded as the program starts.
#include "support/ProgramFixture.h"

#include "app/QtTranslations.h"

#include <QFileDialog>
#include <QLabel>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTranslator>

class TestTranslations : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void editorMenuIsChinese_data();
    void editorMenuIsChinese();
    void standardButtonsAreChinese();
    void fileDialogIsChinese();

private:
    /// What the system's catalogue makes of a text of Qt's.
    QString translated(const char *context, const char *source) const { return m_catalogue.translate(context, source); }

    QTranslator m_catalogue;
};

void TestTranslations::initTestCase()
{
    if (!m_catalogue.load(QtTranslations::catalogueName(), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QSKIP("Qt's Chinese catalogue is not installed (Debian: qt6-translations-l10n)");
    QVERIFY(QtTranslations::install());
}

void TestTranslations::editorMenuIsChinese_data()
{
    QTest::addColumn<QString>("source");
    for (const char *entry : {"&Undo", "&Copy", "&Paste", "Select All"})
        QTest::newRow(entry) << QString::fromLatin1(entry);
}

void TestTranslations::editorMenuIsChinese()
{
    QFETCH(QString, source);
    const QString expected = translated("QWidgetTextControl", source.toLatin1().constData());
    QVERIFY2(!expected.isEmpty() && expected != source, "the catalogue has no Chinese for this entry");
    ProgramFixture program;
    StatementEditor &editor = *program.c().编辑框_执行语句;
    editor.setPlainText(QStringLiteral("SELECT 1"));
    editor.selectAll();
    // The entry's text as the menu shows it, shortcut after a tab.
    QStringList texts;
    QTimer::singleShot(0, &editor, [&texts] {
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
            for (QAction *action : menu->actions())
                texts.append(action->text().section(QLatin1Char('\t'), 0, 0));
            menu->close();
        }
    });
    const QPoint at(10, 10);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, editor.viewport()->mapToGlobal(at));
    QApplication::sendEvent(editor.viewport(), &event);
    QVERIFY2(texts.contains(expected), qPrintable(texts.join(QLatin1Char('|'))));
    QVERIFY(!texts.contains(source));
}

void TestTranslations::standardButtonsAreChinese()
{
    // The buttons of a box such as the reset's confirmation.
    QMessageBox box;
    box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
    const QString cancel = translated("QPlatformTheme", "Cancel");
    QVERIFY(!cancel.isEmpty() && cancel != QStringLiteral("Cancel"));
    QCOMPARE(box.button(QMessageBox::Cancel)->text(), cancel);
}

void TestTranslations::fileDialogIsChinese()
{
    // Qt's own file dialog, as the export's and the sheet's dialogs show it.
    QFileDialog dialog(nullptr, QString(), QString(), QString());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    auto *lookIn = dialog.findChild<QLabel *>(QStringLiteral("lookInLabel"));
    QVERIFY(lookIn);
    const QString expected = translated("QFileDialog", "Look in:");
    QVERIFY(!expected.isEmpty() && expected != QStringLiteral("Look in:"));
    QCOMPARE(lookIn->text(), expected);
}

QTEST_MAIN(TestTranslations)
#include "test_translations.moc"
