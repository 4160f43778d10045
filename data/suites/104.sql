-- 第 104 题的检验数据：由 qorvex_makesuites 生成，请勿手改。
-- 数据库 1
INSERT INTO 项目表 (项目编号, 项目名称, 部门编号, 开始日期, 结束日期, 预算, 负责人编号) VALUES (3, '未定', NULL, NULL, '2023-03-31', NULL, NULL);
INSERT INTO 项目表 (项目编号, 项目名称, 部门编号, 开始日期, 结束日期, 预算, 负责人编号) VALUES (4, '年度审计', NULL, NULL, '2023-03-31', 9999, NULL);
INSERT INTO 项目表 (项目编号, 项目名称, 部门编号, 开始日期, 结束日期, 预算, 负责人编号) VALUES (8, '未定', NULL, '2023-01-05', '2023-09-30', NULL, NULL);
