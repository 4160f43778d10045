-- 第 15 题的检验数据：由 qorvex_makesuites 生成，请勿手改。
-- 数据库 1
INSERT INTO 部门表 (部门编号, 部门名称, 地点, 经理编号, 成立日期, 预算) VALUES (14, '技术部', '', 22, NULL, NULL);
