-- 第 65 题的检验数据：由 qorvex_makesuites 生成，请勿手改。
-- 数据库 1
INSERT INTO 项目表 (项目编号, 项目名称, 部门编号, 开始日期, 结束日期, 预算, 负责人编号) VALUES (13, '', NULL, NULL, '2023-03-31', 200000, NULL);
