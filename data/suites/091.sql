-- 第 91 题的检验数据：由 qorvex_makesuites 生成，请勿手改。
-- 数据库 1
INSERT INTO 课程表 (课程编号, 课程名称, 学时, 类别) VALUES (13, '数据分析', 8, '技');
-- 数据库 2
INSERT INTO 部门表 (部门编号, 部门名称, 地点, 经理编号, 成立日期, 预算) VALUES (14, '', '北京', 6, '2023-06-01', NULL);
INSERT INTO 课程表 (课程编号, 课程名称, 学时, 类别) VALUES (3, '', NULL, '技术');
