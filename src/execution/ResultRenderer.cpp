// SPDX-License-Identifier: GPL-3.0-or-later
#include "ResultRenderer.h"

#include "components/data/FieldText.h"
#include "components/data/RecordSet.h"
#include "components/data/RecordTable.h"
#include "components/grid/GridControl.h"
#include "components/grid/GridModel.h"
#include "components/text/CellText.h"
#include "components/widgets/MessageService.h"

#include <algorithm>
#include <charconv>
#include <utility>
#include <vector>

namespace ResultRenderer {

namespace {

using namespace CellText;

// The cells of one field, rows 1 to n. Where the stored value gives the
// same text as the column's rule applied to readText, the text is made
// straight from the value, with nothing allocated per cell; every other
// value goes the long way, through its readText text. A NULL is a NULL
// cell, whatever the column's rule.
void fillNumberColumn(GridFill &cells, const RecordSet &records, const RecordTable &table, int field, int type,
                      int first, int end)
{
    const bool integerField = FieldText::isIntegerType(type);
    char buffer[48];
    for (int record = first; record < end; ++record) {
        char *end = nullptr;
        double x = 0;
        const CellKind kind = table.kind(record, field);
        if (kind == CellKind::Null) {
            cells.setNull(record + 1, field);
            continue;
        }
        if (integerField && kind == CellKind::Integer && table.integer(record, field) > -10000000000000LL
            && table.integer(record, field) < 10000000000000LL) {
            // An integer of up to 13 digits prints as it is.
            end = std::to_chars(buffer, buffer + sizeof buffer, table.integer(record, field)).ptr;
        } else if (FieldText::cellTextNumber(type, table, record, field, x)) {
            end = writeRounded(buffer, buffer + sizeof buffer, roundTwoPlaces(x));
        } else {
            cells.setText(record + 1, field, displayText(type, records.textAt(record, field)));
            continue;
        }
        cells.setLatin1(record + 1, field, buffer, end - buffer);
    }
}

void fillDateColumn(GridFill &cells, const RecordSet &records, const RecordTable &table, int field, int first, int end)
{
    char buffer[24];
    for (int record = first; record < end; ++record) {
        FieldText::DateTime value;
        if (table.kind(record, field) == CellKind::Null) {
            cells.setNull(record + 1, field);
            continue;
        }
        if (!FieldText::cellDateTime(table, record, field, value)) {
            // Not a date to the record set: its plain text may still be one here.
            cells.setText(record + 1, field, dateText(records.textAt(record, field)));
            continue;
        }
        // readText prints such a value "%d-%02d-%02d %02d:%02d:%02d". Years
        // before 100 are out of the date type's range.
        const bool inRange = value.year >= 100;
        const char *end =
            inRange ? writeDate(buffer, value.year, value.month, value.day) : writeDate(buffer, 100, 1, 1);
        cells.setLatin1(record + 1, field, buffer, end - buffer);
    }
}

void fillTextColumn(GridFill &cells, const RecordSet &records, const RecordTable &table, int field, int type, int first,
                    int end)
{
    const bool textField = FieldText::isTextType(type);
    for (int record = first; record < end; ++record) {
        const CellKind kind = table.kind(record, field);
        if (kind == CellKind::Null)
            cells.setNull(record + 1, field);
        else if (textField && kind == CellKind::Text)
            cells.shareUtf8(record + 1, field, table.bytes(record, field), table.bytesOwner(record, field));
        else
            cells.setText(record + 1, field, displayText(type, records.textAt(record, field)));
    }
}

// Writes records first to end (0-based) into grid rows first + 1 to end.
void fillRecords(GridFill &cells, const RecordSet &records, const RecordTable &table, int first, int end)
{
    for (int field = 0; field < records.fieldCount(); ++field) {
        const int type = records.fieldType(field);
        switch (ruleOf(type)) {
        case CellRule::Number:
            fillNumberColumn(cells, records, table, field, type, first, end);
            break;
        case CellRule::Date:
            fillDateColumn(cells, records, table, field, first, end);
            break;
        case CellRule::Text:
            fillTextColumn(cells, records, table, field, type, first, end);
            break;
        }
    }
}

std::vector<int> fieldTypes(const RecordSet &records)
{
    std::vector<int> types;
    for (int field = 0; field < records.fieldCount(); ++field)
        types.push_back(records.fieldType(field));
    return types;
}

} // namespace

void renderRecordSet(RecordSet &records, const QString &sql, GridControl &grid, const std::function<void()> &serve)
{
    grid.setRowCount(records.recordCount() + 1);
    grid.setColumnCount(records.fieldCount());
    grid.hide();

    // The caller has normally just opened the record set on this text; its
    // records are read from there, so the statement runs once only.
    const bool openOnSql = records.isOpen() && records.sql() == sql;
    if (!openOnSql) {
        if (!records.open(sql, 1)) {
            MessageService::instance().show(QStringLiteral("打开数据源失败。"), QStringLiteral("提示"),
                                            MessageService::Icon::Error);
            return;
        }
        // Sized by what this open read, not by what the record set held before.
        grid.setRowCount(records.recordCount() + 1);
        grid.setColumnCount(records.fieldCount());
    }

    const int recordCount = records.recordCount();
    const int fieldCount = records.fieldCount();
    if (fieldCount > 0) {
        // Every cell is written once, straight into the grid's storage, a
        // slice of rows at a time; the window is served between slices
        // while the grid stays hidden, so no half-filled grid is ever shown.
        const RecordTable &table = *records.table();
        GridFill cells = grid.startFill(recordCount + 1, fieldCount);
        const quint64 shape = grid.shapeVersion();
        for (int field = 0; field < fieldCount; ++field)
            cells.setText(0, field, records.fieldName(field));
        for (int first = 0; first < recordCount; first += fillSliceRows) {
            const int end = std::min(recordCount, first + fillSliceRows);
            fillRecords(cells, records, table, first, end);
            if (serve && end < recordCount) {
                serve();
                // Nothing the window does while the statement runs changes
                // the grid or the record set; if something did, the fill
                // stops rather than write past a changed grid, and the
                // grid stays hidden.
                if (grid.shapeVersion() != shape || !records.isOpen() || records.table() != &table)
                    return;
            }
        }
        grid.finishFill();
    } else {
        // A statement without result columns (an UPDATE, a CREATE) leaves the
        // grid's column count alone: blank the header row so the field names
        // of an earlier result do not pass for this one's.
        for (int column = 0; column < grid.columnCount(); ++column)
            grid.setCell(0, column, QString());
    }
    records.moveFirst();

    grid.show();
    grid.setCursor(1, 1);
    fitColumns(grid);
}

ResultStream::ResultStream(GridControl &grid, std::function<void()> serve, std::function<void(int)> rowsShown)
    : m_grid(grid)
    , m_serve(std::move(serve))
    , m_rowsShown(std::move(rowsShown))
{
    // A screenful: a result no longer than that comes whole at the end.
    m_firstRows = std::max(1, grid.height() / std::max(1, grid.rowHeightSetting()));
}

void ResultStream::rowsRead(const RecordSet &records)
{
    const int read = records.recordCount();
    if (!m_started) {
        if (read < m_firstRows || records.fieldCount() <= 0)
            return;
        start(records);
    } else if (read - m_shown >= appendRows || m_clock.elapsed() >= appendEveryMs) {
        append(records);
    }
    if (m_serve)
        m_serve();
}

void ResultStream::start(const RecordSet &records)
{
    m_started = true;
    m_types = fieldTypes(records);
    const int fieldCount = records.fieldCount();
    GridFill heading = m_grid.startFill(1, fieldCount);
    for (int field = 0; field < fieldCount; ++field)
        heading.setText(0, field, records.fieldName(field));
    m_grid.finishFill();
    append(records);
    m_grid.show();
    m_grid.setCursor(1, 1);
    fitColumns(m_grid);
    if (onStart)
        onStart();
}

void ResultStream::append(const RecordSet &records)
{
    const int read = records.recordCount();
    if (m_lost)
        return;
    if (read > m_shown) {
        // Written a slice at a time with the window served between slices,
        // below the rows shown; they show in one insertion once all are in.
        GridFill cells = m_grid.stageRows(read - m_shown);
        const quint64 shape = m_grid.shapeVersion();
        for (int first = m_shown; first < read; first += appendSliceRows) {
            const int end = std::min(read, first + appendSliceRows);
            fillRecords(cells, records, *records.table(), first, end);
            if (m_serve && end < read) {
                m_serve();
                // Nothing the window does meanwhile changes the grid; if
                // something did, the stream stops rather than write past it.
                if (m_grid.shapeVersion() != shape) {
                    m_lost = true;
                    return;
                }
            }
        }
        m_grid.showStagedRows();
        stripeRows(m_grid, m_shown + 1);
        m_shown = read;
    }
    m_clock.start();
    if (m_rowsShown)
        m_rowsShown(m_shown);
}

void ResultStream::finish(RecordSet &records)
{
    if (!m_started || m_lost)
        return;
    // A computed column typed by its values may have changed its type after
    // the first rows were shown: then the whole result is shown again.
    if (fieldTypes(records) != m_types) {
        renderRecordSet(records, records.sql(), m_grid, m_serve);
        return;
    }
    append(records);
    records.moveFirst();
    fitColumns(m_grid);
}

void fitColumns(GridControl &grid)
{
    grid.fitColumns(fitSampleRows, grid.width() * 2 / 5);
}

void stripeRows(GridControl &grid, int firstRow)
{
    const int columns = grid.columnCount();
    const int rows = grid.rowCount();
    // One redraw for all rows rather than one per row.
    grid.batchChanges([&] {
        for (int row = std::max(1, firstRow); row < rows; ++row)
            grid.setBackColour(row, 0, row, columns - 1, row % 2 == 1 ? oddRowColour : evenRowColour);
    });
}

} // namespace ResultRenderer
