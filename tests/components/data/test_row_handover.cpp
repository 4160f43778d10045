// SPDX-License-Identifier: GPL-3.0-or-later
// Rows read on the ODBC helper thread reach the caller's table in batches:
// in order, every kind of value as it was, a row left half read at the end
// dropped, and each batch taken as soon as it is there.
#include "components/data/OdbcWorker.h"
#include "components/data/RecordTable.h"

#include <QTest>

#include <thread>

class TestRowHandover : public QObject
{
    Q_OBJECT

private slots:
    void rowsArriveInOrderAndWhole();
};

void TestRowHandover::rowsArriveInOrderAndWhole()
{
    constexpr int rows = 20000;
    RecordTable table;
    for (const char *name : {"编号", "名称", "分数", "数据"})
        table.addColumn(QString::fromUtf8(name));
    Odbc::RowHandover handover;
    int takes = 0;
    int countsInOrder = 0;
    int lastCount = 0;
    // The helper writes as a reader does: the columns, then rows, the last
    // one cut off after its first value.
    const bool ok = Odbc::runOnHelperThread(
        [&] {
            handover.start(4);
            for (int i = 1; i <= rows; ++i) {
                RecordTable &batch = handover.batch();
                batch.appendInteger(0, i);
                const QByteArray name = "第" + QByteArray::number(i) + "行";
                if (i % 7 == 0)
                    batch.appendNull(1);
                else
                    batch.appendText(1, name.constData(), name.size());
                batch.appendReal(2, i / 4.0);
                batch.appendBlob(3, "\0\1", 2);
                batch.finishRow();
                handover.rowDone();
            }
            handover.batch().appendInteger(0, rows + 1);
            handover.close();
            return true;
        },
        [] { return false; }, [] {}, &handover, &table,
        [&] {
            ++takes;
            if (table.rowCount() > lastCount && table.integer(table.rowCount() - 1, 0) == table.rowCount())
                ++countsInOrder;
            lastCount = table.rowCount();
        });
    QVERIFY(ok);
    QVERIFY(takes > 0);
    QCOMPARE(countsInOrder, takes);
    QCOMPARE(table.rowCount(), rows);
    QVERIFY(table.rowsComplete());
    for (const int i : {1, 7, 64, 65, 8193, rows}) {
        const int row = i - 1;
        QCOMPARE(table.kind(row, 0), CellKind::Integer);
        QCOMPARE(table.integer(row, 0), i);
        if (i % 7 == 0) {
            QCOMPARE(table.kind(row, 1), CellKind::Null);
        } else {
            QCOMPARE(table.kind(row, 1), CellKind::Text);
            QCOMPARE(table.bytes(row, 1).toByteArray(), "第" + QByteArray::number(i) + "行");
        }
        QCOMPARE(table.real(row, 2), i / 4.0);
        QCOMPARE(table.kind(row, 3), CellKind::Blob);
        QCOMPARE(table.bytes(row, 3).toByteArray(), QByteArray("\0\1", 2));
    }
    QVERIFY(table.column(0).hasInteger);
    QCOMPARE(table.column(0).maxInteger, rows);
}

QTEST_APPLESS_MAIN(TestRowHandover)
#include "test_row_handover.moc"
