-- 第 120 题的检验数据：由 qorvex_makesuites 生成，请勿手改。
-- 数据库 1
INSERT INTO 人员信息表 (编号, 姓名, 性别, 出生日期, 工资, 身高, 绩效, 在职, 备注, 部门编号, 上级编号) VALUES (11, '赵磊', '男', NULL, 10500, 1.76, NULL, NULL, '%n', NULL, 2);
INSERT INTO 课程表 (课程编号, 课程名称, 学时, 类别) VALUES (16, '沟通技巧', 24, '管理');
INSERT INTO 培训成绩表 (人员编号, 课程编号, 成绩, 考试日期) VALUES (11, 16, 91, NULL);
