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
GO
-- A join compares as the condition does, whichever table drives it: the value of the driving row
-- goes to the other table's column type only where that keeps it exactly (10.5 is not the SMALLINT
-- 10, 70000 is not its largest value), and a memo is compared with a text as a text.
CREATE TABLE T30_PESO (T30_Num INTEGER, T30_Peso SMALLINT)
GO
CREATE TABLE T31_MEDIDA (T31_Num INTEGER, T31_Valor FLOAT, T31_Obs MEMO)
GO
INSERT INTO T30_PESO VALUES (1, 10)
GO
INSERT INTO T30_PESO VALUES (2, 32767)
GO
INSERT INTO T31_MEDIDA VALUES (1, 10.5, 'ARRUELA')
GO
INSERT INTO T31_MEDIDA VALUES (2, 70000, NULL)
GO
INSERT INTO T31_MEDIDA VALUES (3, 10, 'x')
GO
SELECT m.T31_Num, p.T30_Num FROM T31_MEDIDA m, T30_PESO p WHERE m.T31_Valor = p.T30_Peso NOJOINOPTIMIZE
GO
SELECT m.T31_Num, p.T30_Num FROM T30_PESO p, T31_MEDIDA m WHERE m.T31_Valor = p.T30_Peso NOJOINOPTIMIZE
GO
SELECT m.T31_Num, p.T30_Num FROM T31_MEDIDA m, T30_PESO p WHERE m.T31_Valor > p.T30_Peso NOJOINOPTIMIZE
GO
SELECT m.T31_Num, n.T04_NumMaterial FROM T31_MEDIDA m, T04_MATE n WHERE n.T04_NomeMaterial = m.T31_Obs NOJOINOPTIMIZE
GO
-- An IN sub-select compares the same way: 10.5 is not in a list of SMALLINT 10.
SELECT m.T31_Num FROM T31_MEDIDA m WHERE m.T31_Valor IN (SELECT T30_Peso FROM T30_PESO)
