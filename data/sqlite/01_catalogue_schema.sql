-- The catalogue of SQL examples shown as the tree.
CREATE TABLE sql信息表 (
    编号     INTEGER PRIMARY KEY,
    事件     VARCHAR(50),
    父编号   INTEGER,
    级别     INTEGER,
    SQL语句  MEMO,
    执行方式 VARCHAR(50),
    源码段   MEMO,
    数据集   LONGBINARY
);

-- Two siblings never share a place: many programs may edit one catalogue at
-- once, and this index refuses the second of two that picked the same place.
-- (编号 is unique as the key.)
CREATE UNIQUE INDEX sql信息表_位置 ON sql信息表 (父编号, 级别);
