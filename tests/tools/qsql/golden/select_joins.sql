-- SELECT over joined tables: materials and stock issue items, cartesian with a WHERE join, LEFT OUTER
-- and INNER joins, a grouped outer join (COUNT of the missing side is 0), and COUNT(*) of a product.
CREATE TABLE T04_MATE (T04_NumMaterial INTEGER, T04_NomeMaterial VARCHAR(40), PRIMARY KEY (T04_NumMaterial))
GO
CREATE TABLE T20_SAI2 (T20_NumSaida INTEGER, T20_Item SMALLINT, T20_NumMaterial INTEGER, T20_Qtde FLOAT, PRIMARY KEY (T20_NumSaida, T20_Item))
GO
INSERT INTO T04_MATE VALUES (10, 'PARAFUSO')
GO
INSERT INTO T04_MATE VALUES (11, 'ARRUELA')
GO
INSERT INTO T04_MATE VALUES (12, 'BROCA')
GO
INSERT INTO T20_SAI2 VALUES (1, 1, 10, 2)
GO
INSERT INTO T20_SAI2 VALUES (1, 2, 11, 1)
GO
INSERT INTO T20_SAI2 VALUES (2, 1, 10, 4)
GO
INSERT INTO T20_SAI2 VALUES (3, 1, 99, 5)
GO
SELECT * FROM T04_MATE m, T20_SAI2 s WHERE m.T04_NumMaterial = s.T20_NumMaterial
GO
SELECT m.T04_NomeMaterial, s.T20_Qtde FROM T04_MATE m LEFT OUTER JOIN T20_SAI2 s ON m.T04_NumMaterial = s.T20_NumMaterial ORDER BY m.T04_NomeMaterial
GO
SELECT m.T04_NomeMaterial, SUM(s.T20_Qtde) AS Total, COUNT(s.T20_Item) FROM T04_MATE m LEFT OUTER JOIN T20_SAI2 s ON m.T04_NumMaterial = s.T20_NumMaterial GROUP BY m.T04_NomeMaterial
GO
SELECT s.T20_NumSaida, m.T04_NomeMaterial FROM T20_SAI2 s INNER JOIN T04_MATE m ON m.T04_NumMaterial = s.T20_NumMaterial WHERE s.T20_Qtde > 1
GO
SELECT COUNT(*) FROM T04_MATE m, T20_SAI2 s
GO
-- A WHERE column that no table has is reported as such, where it would link the tables too.
SELECT T04_NomeMaterial FROM T04_MATE, T20_SAI2 WHERE T04_MATE.T04_Zzz = T20_NumMaterial
GO
SELECT T04_NomeMaterial FROM T04_MATE, T20_SAI2 WHERE T04_Zzz = T20_NumMaterial
GO
-- A JOIN condition must name a column of a table joined before the target: a comparison of a column
-- with a constant names none, whichever table the column is of.
SELECT m.T04_NomeMaterial, s.T20_Qtde FROM T04_MATE m INNER JOIN T20_SAI2 s ON m.T04_NumMaterial = 10
GO
SELECT m.T04_NomeMaterial, s.T20_Qtde FROM T04_MATE m INNER JOIN T20_SAI2 s ON s.T20_Qtde = 2
GO
-- On one table too, and in an UPDATE, a misspelt column compared with a column is reported as such.
SELECT T04_NomeMaterial FROM T04_MATE WHERE T04_NumMaterial = T04_Zzz
GO
UPDATE T04_MATE SET T04_NomeMaterial = 'X' WHERE T04_NumMaterial = T04_Zzz
