// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Wrong answers a learner really writes to the course's exercises, and
// right answers written another way, for the tests that explain a wrong
// answer (the smallest data on which it differs, the first clause where it
// departs). Each names the exercise by its 编号 in sql练习表; the reference
// answer is read from there on either engine. Where T-SQL spells the query
// otherwise (TOP for LIMIT), `server` holds that text; empty means the same.

#include <QString>

#include <array>

namespace WrongAnswers {

struct Case
{
    /// A short name for the test row.
    const char *name;
    /// The exercise's 编号 in sql练习表.
    int exercise;
    /// The learner's query on the local file.
    const char *local;
    /// The same on SQL Server when it is spelled otherwise; empty: as local.
    const char *server;
    /// The clause keyword the first divergence names ("WHERE", "JOIN",
    /// "GROUP BY", "HAVING", "DISTINCT", "ORDER BY"); empty for a right answer.
    const char *clause;

    QString text(bool onServer) const { return QString::fromUtf8(onServer && *server ? server : local); }
    bool wrong() const { return *clause != '\0'; }
};

inline constexpr std::array cases = {
    // Wrong answers: each gives a result other than the answer's on the practice data.
    Case{"比较符写错", 16, "SELECT 姓名, 绩效 FROM 人员信息表 WHERE 部门编号 = 1 AND 绩效 > 90", "", "WHERE"},
    Case{"漏了条件", 16, "SELECT 姓名, 绩效 FROM 人员信息表 WHERE 部门编号 = 1", "", "WHERE"},
    Case{"连接种类错", 71, "SELECT c.课程名称, s.成绩 FROM 课程表 AS c JOIN 培训成绩表 AS s ON s.课程编号 = c.课程编号",
         "", "JOIN"},
    Case{"分组少了一列", 61, "SELECT 项目编号, MIN(角色) AS 角色, COUNT(*) AS 人数 FROM 项目成员表 GROUP BY 项目编号",
         "", "GROUP BY"},
    Case{"分组条件去掉了一组", 64,
         "SELECT 部门编号, COUNT(*) AS 人数 FROM 人员信息表 GROUP BY 部门编号 HAVING COUNT(*) > 3 ORDER BY 人数 DESC",
         "", "HAVING"},
    Case{"该用HAVING却用了WHERE", 62, "SELECT 课程编号 FROM 培训成绩表 WHERE 成绩 > 85 GROUP BY 课程编号", "", "WHERE"},
    Case{"漏了DISTINCT", 6, "SELECT 部门编号 FROM 人员信息表", "", "DISTINCT"},
    Case{"排序方向错且取前几行", 37, "SELECT 姓名, 出生日期 FROM 人员信息表 ORDER BY 出生日期 DESC LIMIT 3",
         "SELECT TOP 3 姓名, 出生日期 FROM 人员信息表 ORDER BY 出生日期 DESC", "ORDER BY"},
    // Right answers written another way: no counterexample, no divergence.
    Case{"条件换了次序", 16, "SELECT 姓名, 绩效 FROM 人员信息表 WHERE 绩效 >= 90 AND 部门编号 = 1", "", ""},
    Case{"在HAVING中筛选WHERE的条件", 64,
         "SELECT 部门编号, COUNT(*) AS 人数 FROM 人员信息表 GROUP BY 部门编号 HAVING 部门编号 IS NOT NULL ORDER BY "
         "人数 DESC",
         "", ""},
    Case{"条件换了写法", 62, "SELECT 课程编号 FROM 培训成绩表 GROUP BY 课程编号 HAVING NOT AVG(成绩) <= 85", "", ""},
    Case{"用GROUP BY去重", 6, "SELECT 部门编号 FROM 人员信息表 GROUP BY 部门编号", "", ""},
};

} // namespace WrongAnswers
