// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The foreign keys and key columns of the practice tables, as both the local
// file and the SQL Server script declare them.

#include "components/schema/DatabaseSchema.h"

#include <QStringList>

#include <algorithm>

namespace PracticeKeys {

/// Every foreign-key column of the practice tables, as the list "表之间的关系" words it.
inline QStringList relations()
{
    QStringList all{
        QStringLiteral("人员信息表.部门编号 → 部门表.部门编号"),
        QStringLiteral("项目表.部门编号 → 部门表.部门编号"),
        QStringLiteral("项目表.负责人编号 → 人员信息表.编号"),
        QStringLiteral("项目成员表.项目编号 → 项目表.项目编号"),
        QStringLiteral("项目成员表.人员编号 → 人员信息表.编号"),
        QStringLiteral("培训成绩表.人员编号 → 人员信息表.编号"),
        QStringLiteral("培训成绩表.课程编号 → 课程表.课程编号"),
    };
    std::sort(all.begin(), all.end());
    return all;
}

/// The relations of a schema as texts, sorted.
inline QStringList relationTexts(const DatabaseSchema &schema)
{
    QStringList all;
    for (const SchemaRelation &relation : schema.relations)
        all.append(relation.text());
    std::sort(all.begin(), all.end());
    return all;
}

/// "table.column" of every column with a key mark ("PK"), a link mark ("FK")
/// or both ("PK FK"), for the practice tables, sorted.
inline QStringList marks(const DatabaseSchema &schema)
{
    QStringList all;
    for (const SchemaTable &table : schema.tables) {
        for (const SchemaColumn &column : table.columns) {
            QStringList kinds;
            if (column.primaryKey)
                kinds.append(QStringLiteral("PK"));
            if (column.foreignKey)
                kinds.append(QStringLiteral("FK"));
            if (!kinds.isEmpty())
                all.append(table.name + QLatin1Char('.') + column.name + QLatin1Char(' ')
                           + kinds.join(QLatin1Char(' ')));
        }
    }
    std::sort(all.begin(), all.end());
    return all;
}

inline QStringList expectedMarks()
{
    QStringList all{
        QStringLiteral("sql信息表.编号 PK"),         QStringLiteral("sql练习表.编号 PK"),
        QStringLiteral("部门表.部门编号 PK"),        QStringLiteral("人员信息表.编号 PK"),
        QStringLiteral("人员信息表.部门编号 FK"),    QStringLiteral("项目表.项目编号 PK"),
        QStringLiteral("项目表.部门编号 FK"),        QStringLiteral("项目表.负责人编号 FK"),
        QStringLiteral("项目成员表.项目编号 PK FK"), QStringLiteral("项目成员表.人员编号 PK FK"),
        QStringLiteral("课程表.课程编号 PK"),        QStringLiteral("培训成绩表.人员编号 PK FK"),
        QStringLiteral("培训成绩表.课程编号 PK FK"),
    };
    std::sort(all.begin(), all.end());
    return all;
}

/// The same on SQL Server, which also holds the shared table of attempts.
inline QStringList expectedServerMarks()
{
    QStringList all = expectedMarks();
    all.append(QStringLiteral("练习记录.序号 PK"));
    std::sort(all.begin(), all.end());
    return all;
}

} // namespace PracticeKeys
