-- A statement that fails part way keeps the plan lines written before the failure.
CREATE TABLE T04_MATE (T04_NumMaterial INTEGER, T04_NomeMaterial VARCHAR(40), PRIMARY KEY (T04_NumMaterial))
GO
INSERT INTO T04_MATE VALUES (10, 'PARAFUSO')
GO
INSERT INTO T04_MATE VALUES (11, 'ARRUELA')
GO
-- The key is taken: the tables and the WHERE condition were planned.
UPDATE T04_MATE SET T04_NumMaterial = 11 WHERE T04_NumMaterial = 10
GO
-- The sub-query ran whole before the insert failed.
INSERT INTO T04_MATE SELECT T04_NumMaterial, T04_NomeMaterial FROM T04_MATE WHERE T04_NomeMaterial = 'PARAFUSO'
GO
-- The result set was planned before its table was refused.
SELECT * INTO T04_MATE FROM T04_MATE
GO
SELECT * FROM T04_MATE
