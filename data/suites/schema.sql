-- 检验数据的练习表：由 qorvex_makesuites 按练习库生成，请勿手改。
CREATE TABLE 部门表 (
    部门编号 INTEGER PRIMARY KEY,
    部门名称 VARCHAR(20) NOT NULL UNIQUE,
    地点     VARCHAR(20),
    经理编号 INTEGER,
    成立日期 DATE,
    预算     MONEY
);
CREATE TABLE 人员信息表 (
    编号     INTEGER PRIMARY KEY,
    姓名     VARCHAR(20) NOT NULL,
    性别     VARCHAR(2),
    出生日期 DATE,
    工资     MONEY,
    身高     REAL,
    绩效     NUMERIC(6,2),
    在职     BIT,
    备注     VARCHAR(100),
    部门编号 INTEGER REFERENCES 部门表 (部门编号),
    上级编号 INTEGER
);
CREATE TABLE 项目表 (
    项目编号   INTEGER PRIMARY KEY,
    项目名称   VARCHAR(30) NOT NULL,
    部门编号   INTEGER REFERENCES 部门表 (部门编号),
    开始日期   DATE,
    结束日期   DATE,
    预算       MONEY,
    负责人编号 INTEGER REFERENCES 人员信息表 (编号)
);
CREATE TABLE 项目成员表 (
    项目编号 INTEGER NOT NULL REFERENCES 项目表 (项目编号),
    人员编号 INTEGER NOT NULL REFERENCES 人员信息表 (编号),
    角色     VARCHAR(10),
    工时     INTEGER,
    PRIMARY KEY (项目编号, 人员编号)
);
CREATE TABLE 课程表 (
    课程编号 INTEGER PRIMARY KEY,
    课程名称 VARCHAR(20) NOT NULL UNIQUE,
    学时     INTEGER,
    类别     VARCHAR(10)
);
CREATE TABLE 培训成绩表 (
    人员编号 INTEGER NOT NULL REFERENCES 人员信息表 (编号),
    课程编号 INTEGER NOT NULL REFERENCES 课程表 (课程编号),
    成绩     NUMERIC(5,1),
    考试日期 DATE,
    PRIMARY KEY (人员编号, 课程编号)
);
