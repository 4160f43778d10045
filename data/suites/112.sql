-- 第 112 题的检验数据：由 qorvex_makesuites 生成，请勿手改。
-- 数据库 1
INSERT INTO 课程表 (课程编号, 课程名称, 学时, 类别) VALUES (2, '甲甲sql甲', 8, '财务');
