-- 第 27 题的检验数据：由 qorvex_makesuites 生成，请勿手改。
-- 数据库 1
INSERT INTO 人员信息表 (编号, 姓名, 性别, 出生日期, 工资, 身高, 绩效, 在职, 备注, 部门编号, 上级编号) VALUES (11, '甲甲婷甲', '婷甲', NULL, 5500, NULL, NULL, NULL, '甲甲婷甲', NULL, 13);
