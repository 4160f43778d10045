-- 第 103 题的检验数据：由 qorvex_makesuites 生成，请勿手改。
-- 数据库 1
INSERT INTO 人员信息表 (编号, 姓名, 性别, 出生日期, 工资, 身高, 绩效, 在职, 备注, 部门编号, 上级编号) VALUES (12, '曹阳', NULL, '1994-02-27', NULL, NULL, 1, 0, NULL, NULL, 36);
INSERT INTO 人员信息表 (编号, 姓名, 性别, 出生日期, 工资, 身高, 绩效, 在职, 备注, 部门编号, 上级编号) VALUES (14, '曹阳', NULL, '1994-02-27', NULL, NULL, 1, 0, NULL, NULL, 36);
