-- 第 91 题的检验数据：由 qorvex_makesuites 生成，请勿手改。
-- 数据库 1
INSERT INTO 部门表 (部门编号, 部门名称, 地点, 经理编号, 成立日期, 预算) VALUES (7, '', '北京', 1, NULL, 600000);
INSERT INTO 课程表 (课程编号, 课程名称, 学时, 类别) VALUES (14, '', 24, '技术');
-- 数据库 2
INSERT INTO 课程表 (课程编号, 课程名称, 学时, 类别) VALUES (3, 'SQL入门', 12, '北京');
