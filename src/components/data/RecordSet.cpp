// SPDX-License-Identifier: GPL-3.0-or-later
#include "RecordSet.h"

#include "DatabaseConnection.h"
#include "FieldText.h"
#include "RecordSetData.h"
#include "components/sql/SqlTokens.h"

#include <QLocale>

namespace {

// Splits "field='text'" (quotes inside doubled) or "field=number". The field
// may be written in brackets. False when the criteria cannot be read.
bool parseCriteria(const QString &criteria, QString &field, QString &text, bool &isNumber, double &number)
{
    const QString c = criteria.trimmed();
    const qsizetype eq = c.indexOf(QLatin1Char('='));
    if (eq <= 0)
        return false;
    field = c.left(eq).trimmed();
    if (field.startsWith(QLatin1Char('[')) && field.endsWith(QLatin1Char(']')) && field.size() >= 2)
        field = field.mid(1, field.size() - 2);
    if (field.isEmpty())
        return false;
    const QString value = c.mid(eq + 1).trimmed();
    if (value.startsWith(QLatin1Char('\''))) {
        text.clear();
        qsizetype i = 1;
        for (;;) {
            if (i >= value.size())
                return false; // no closing quote
            if (value[i] == QLatin1Char('\'')) {
                if (i + 1 < value.size() && value[i + 1] == QLatin1Char('\'')) {
                    text += QLatin1Char('\'');
                    i += 2;
                    continue;
                }
                break;
            }
            text += value[i++];
        }
        isNumber = false;
        return i == value.size() - 1; // nothing may follow the closing quote
    }
    bool ok = false;
    number = QLocale::c().toDouble(value, &ok);
    isNumber = true;
    return ok;
}

} // namespace

RecordSet::RecordSet() = default;

RecordSet::~RecordSet() = default;

void RecordSet::bindConnection(DatabaseConnection *connection)
{
    m_connection = connection;
}

DatabaseConnection *RecordSet::connection() const
{
    return m_connection;
}

bool RecordSet::open(const QString &sql, int options)
{
    close();
    if (options != CommandText || !m_connection || sql.trimmed().isEmpty())
        return false;
    ConnectionBackend *backend = m_connection->backend();
    if (!backend)
        return false;
    auto data = std::make_unique<RecordSetData>();
    if (!backend->query(sql, data->table))
        return false;
    data->sql = sql;
    data->backendSerial = backend->serial;
    m_data = std::move(data);
    return true;
}

bool RecordSet::openStreaming(const QString &sql, const std::function<void(const RecordSet &)> &rowsRead)
{
    close();
    if (!m_connection || sql.trimmed().isEmpty())
        return false;
    ConnectionBackend *backend = m_connection->backend();
    if (!backend)
        return false;
    // Open from the start, so the reader sees the rows as they come.
    m_data = std::make_unique<RecordSetData>();
    m_data->sql = sql;
    m_data->backendSerial = backend->serial;
    RecordTable &table = m_data->table;
    // rowsRead must neither close nor open this record set again.
    backend->rowsRead = [this, &rowsRead](RecordTable &read) {
        read.settleComputedTypes();
        rowsRead(*this);
    };
    const bool ok = backend->query(sql, table);
    backend->rowsRead = nullptr;
    if (ok)
        return true;
    if (!backend->lastErrorDetail.cancelled || table.columnCount() == 0 || !table.rowsComplete()) {
        m_data.reset();
        return false;
    }
    // Cancelled part-way: what was read stays, typed by its values.
    table.settleComputedTypes();
    m_data->cut = true;
    return false;
}

bool RecordSet::streamsByText(const SqlTokens &tokens)
{
    if (tokens.at(0).word != QLatin1String("SELECT"))
        return false;
    static const QStringList sorting = {
        QStringLiteral("ORDER"),   QStringLiteral("GROUP"),   QStringLiteral("HAVING"),    QStringLiteral("DISTINCT"),
        QStringLiteral("UNION"),   QStringLiteral("EXCEPT"),  QStringLiteral("INTERSECT"), QStringLiteral("OVER"),
        QStringLiteral("PERCENT"), QStringLiteral("INTO"),    QStringLiteral("FOR"),       QStringLiteral("WITH"),
        QStringLiteral("PIVOT"),   QStringLiteral("UNPIVOT"), QStringLiteral("COMPUTE")};
    // Aggregates, named as a call: a word followed by its bracket.
    static const QStringList aggregates = {
        QStringLiteral("COUNT"),    QStringLiteral("COUNT_BIG"),   QStringLiteral("SUM"),
        QStringLiteral("AVG"),      QStringLiteral("MIN"),         QStringLiteral("MAX"),
        QStringLiteral("STDEV"),    QStringLiteral("STDEVP"),      QStringLiteral("VAR"),
        QStringLiteral("VARP"),     QStringLiteral("STRING_AGG"),  QStringLiteral("CHECKSUM_AGG"),
        QStringLiteral("GROUPING"), QStringLiteral("GROUPING_ID"), QStringLiteral("APPROX_COUNT_DISTINCT")};
    for (int i = 0; i < tokens.size(); ++i) {
        const SqlTokens::Token &token = tokens[i];
        if (!token.isWord())
            continue;
        if (sorting.contains(token.word))
            return false;
        if (tokens.at(i + 1).kind == SqlTokens::Kind::Open && aggregates.contains(token.word))
            return false;
    }
    return true;
}

bool RecordSet::wasCut() const
{
    return m_data && m_data->cut;
}

void RecordSet::close()
{
    m_data.reset();
}

bool RecordSet::isOpen() const
{
    return m_data != nullptr;
}

QString RecordSet::sql() const
{
    return m_data ? m_data->sql : QString();
}

int RecordSet::recordCount() const
{
    return m_data ? m_data->table.rowCount() : -1;
}

int RecordSet::fieldCount() const
{
    return m_data ? m_data->table.columnCount() : -1;
}

int RecordSet::position() const
{
    return m_data ? m_data->position : -1;
}

bool RecordSet::isEof() const
{
    return !m_data || m_data->position >= m_data->table.rowCount();
}

bool RecordSet::moveFirst()
{
    if (!m_data)
        return false;
    m_data->pendingEdits.clear();
    m_data->position = 0;
    return true;
}

bool RecordSet::moveNext()
{
    if (isEof())
        return false;
    m_data->pendingEdits.clear();
    ++m_data->position;
    return true;
}

bool RecordSet::readText(int field, QString &target) const
{
    target.clear();
    if (isEof() || field < 0 || field >= m_data->table.columnCount())
        return false;
    target = FieldText::cellText(m_data->table.column(field).type, m_data->table, m_data->position, field);
    return true;
}

bool RecordSet::readText(QStringView field, QString &target) const
{
    return readText(fieldIndex(field), target);
}

bool RecordSet::readInt(int field, int &target) const
{
    if (!m_data || field < 0 || field >= m_data->table.columnCount())
        return false;
    if (!FieldText::isIntegerType(m_data->table.column(field).type))
        return false;
    if (isEof()) {
        target = 0;
        return true;
    }
    int value = 0;
    if (!FieldText::cellInt(m_data->table, m_data->position, field, value))
        return false;
    target = value;
    return true;
}

bool RecordSet::readInt(QStringView field, int &target) const
{
    return readInt(fieldIndex(field), target);
}

bool RecordSet::readBytes(int field, QByteArray &target) const
{
    target.clear();
    if (isEof() || field < 0 || field >= m_data->table.columnCount())
        return false;
    const RecordTable &t = m_data->table;
    switch (t.kind(m_data->position, field)) {
    case CellKind::Null:
        break;
    case CellKind::Text:
    case CellKind::Blob:
        target = t.bytes(m_data->position, field).toByteArray();
        break;
    case CellKind::Integer:
    case CellKind::Real:
        target = FieldText::cellText(t.column(field).type, t, m_data->position, field).toUtf8();
        break;
    }
    return true;
}

bool RecordSet::readBytes(QStringView field, QByteArray &target) const
{
    return readBytes(fieldIndex(field), target);
}

bool RecordSet::writeBytes(QStringView field, const QByteArray &bytes)
{
    const int index = fieldIndex(field);
    if (isEof() || index < 0)
        return false;
    for (FieldEdit &edit : m_data->pendingEdits) {
        if (edit.column == index) {
            edit.bytes = bytes;
            return true;
        }
    }
    m_data->pendingEdits.push_back(FieldEdit{index, bytes});
    return true;
}

bool RecordSet::update()
{
    if (!m_data)
        return false;
    std::vector<FieldEdit> edits;
    edits.swap(m_data->pendingEdits);
    if (edits.empty())
        return true;
    if (isEof() || !m_connection)
        return false;
    // Rows are only written back through the session they were read from.
    ConnectionBackend *backend = m_connection->backend();
    if (!backend || backend->serial != m_data->backendSerial)
        return false;
    return backend->storeFields(m_data->table, m_data->position, edits);
}

bool RecordSet::find(const QString &criteria, int /*options*/)
{
    if (!m_data)
        return false;
    m_data->pendingEdits.clear();
    RecordTable &t = m_data->table;
    QString fieldName;
    QString text;
    bool isNumber = false;
    double number = 0;
    const int field = parseCriteria(criteria, fieldName, text, isNumber, number) ? fieldIndex(fieldName) : -1;
    if (field < 0) {
        m_data->position = t.rowCount();
        return false;
    }
    const int type = t.column(field).type;
    for (int row = m_data->position; row < t.rowCount(); ++row) {
        const CellKind kind = t.kind(row, field);
        if (kind == CellKind::Null)
            continue;
        bool match = false;
        if (!isNumber) {
            match = FieldText::cellText(type, t, row, field) == text;
        } else if (kind == CellKind::Integer || kind == CellKind::Real) {
            match =
                (kind == CellKind::Integer ? static_cast<double>(t.integer(row, field)) : t.real(row, field)) == number;
        } else {
            bool ok = false;
            const double value = QLocale::c().toDouble(QString::fromUtf8(t.bytes(row, field)).trimmed(), &ok);
            match = ok && value == number;
        }
        if (match) {
            m_data->position = row;
            return true;
        }
    }
    m_data->position = t.rowCount();
    return false;
}

QString RecordSet::fieldName(int field) const
{
    if (!m_data || field < 0 || field >= m_data->table.columnCount())
        return {};
    return m_data->table.column(field).name;
}

QStringList RecordSet::fieldNames() const
{
    QStringList names;
    if (!m_data)
        return names;
    const int count = m_data->table.columnCount();
    names.reserve(count);
    for (int field = 0; field < count; ++field)
        names.append(m_data->table.column(field).name);
    return names;
}

int RecordSet::fieldType(int field) const
{
    if (!m_data || field < 0 || field >= m_data->table.columnCount())
        return 0;
    return m_data->table.column(field).type;
}

int RecordSet::fieldSize(int field) const
{
    if (!m_data || field < 0 || field >= m_data->table.columnCount())
        return 0;
    return m_data->table.column(field).size;
}

int RecordSet::fieldIndex(QStringView name) const
{
    if (!m_data)
        return -1;
    for (int i = 0; i < m_data->table.columnCount(); ++i) {
        if (QStringView(m_data->table.column(i).name).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

bool RecordSet::isNull(int record, int field) const
{
    if (!m_data || record < 0 || record >= m_data->table.rowCount() || field < 0
        || field >= m_data->table.columnCount())
        return true;
    return m_data->table.kind(record, field) == CellKind::Null;
}

QString RecordSet::textAt(int record, int field) const
{
    if (isNull(record, field))
        return {};
    return FieldText::cellText(m_data->table.column(field).type, m_data->table, record, field);
}

const RecordTable *RecordSet::table() const
{
    return m_data ? &m_data->table : nullptr;
}

bool readAnyInt(const RecordSet &records, int field, int &value)
{
    const RecordTable *table = records.table();
    if (!table || field < 0 || field >= table->columnCount())
        return false;
    int read = 0;
    // FieldText::cellInt reads any kind of value; RecordSet::readInt only
    // integer fields, which a decimal aggregate is not.
    if (!records.isEof() && !FieldText::cellInt(*table, records.position(), field, read))
        return false;
    value = read;
    return true;
}

bool readAnyInt(const RecordSet &records, QStringView field, int &value)
{
    return readAnyInt(records, records.fieldIndex(field), value);
}

bool readSingleInt(RecordSet &records, const QString &sql, int &value)
{
    if (!records.open(sql, 1))
        return false;
    const bool ok = readAnyInt(records, 0, value);
    records.close();
    return ok;
}
