-- How SELECT results are made, with every statement asking for a live result: a plain selection is
-- the table's own cursor (ordered by an index, filtered by WHERE); grouping, DISTINCT, an order no
-- index gives, TOP and joins are canned; MIN/MAX of an indexed column is one grouped row; TOP over an
-- index in the ORDER BY order (also over a join); and the last auto-increment value of the session.
CREATE TABLE T04_MATE (T04_NumMaterial AUTOINC, T04_NomeMaterial VARCHAR(40), T04_NumGrupo INTEGER, PRIMARY KEY (T04_NumMaterial))
GO
CREATE INDEX I04_NUMGRUPO ON T04_MATE (T04_NumGrupo)
GO
CREATE TABLE T20_SAI2 (T20_NumSaida INTEGER, T20_Item SMALLINT, T20_NumMaterial INTEGER, T20_Qtde FLOAT, PRIMARY KEY (T20_NumSaida, T20_Item))
GO
INSERT INTO T04_MATE (T04_NomeMaterial, T04_NumGrupo) VALUES ('PARAFUSO', 1)
GO
INSERT INTO T04_MATE (T04_NomeMaterial, T04_NumGrupo) VALUES ('ARRUELA', 2)
GO
INSERT INTO T04_MATE (T04_NomeMaterial, T04_NumGrupo) VALUES ('BROCA', 1)
GO
INSERT INTO T04_MATE (T04_NomeMaterial) VALUES ('LIXA')
GO
INSERT INTO T20_SAI2 VALUES (1, 1, 1, 2)
GO
SELECT * FROM T04_MATE
GO
SELECT T04_NomeMaterial, T04_NumGrupo FROM T04_MATE WHERE T04_NumGrupo = 1 ORDER BY T04_NumGrupo
GO
SELECT T04_NomeMaterial FROM T04_MATE ORDER BY T04_NomeMaterial DESC
GO
SELECT DISTINCT T04_NumGrupo FROM T04_MATE
GO
SELECT T04_NumGrupo, COUNT(*) AS Qtde FROM T04_MATE GROUP BY T04_NumGrupo HAVING COUNT(*) > 1
GO
SELECT MAX(T04_NumGrupo) FROM T04_MATE
GO
SELECT T04_NomeMaterial, T04_NumGrupo FROM T04_MATE ORDER BY T04_NumGrupo TOP 2
GO
SELECT m.T04_NomeMaterial, s.T20_Qtde FROM T04_MATE m INNER JOIN T20_SAI2 s ON m.T04_NumMaterial = s.T20_NumMaterial
GO
SELECT m.T04_NumMaterial, m.T04_NomeMaterial, s.T20_Qtde FROM T04_MATE m LEFT OUTER JOIN T20_SAI2 s ON m.T04_NumMaterial = s.T20_NumMaterial ORDER BY m.T04_NumMaterial DESC TOP 2
GO
SELECT m.T04_NumMaterial, m.T04_NomeMaterial, s.T20_Qtde FROM T04_MATE m LEFT OUTER JOIN T20_SAI2 s ON m.T04_NumMaterial = s.T20_NumMaterial ORDER BY m.T04_NumMaterial TOP 2
GO
SELECT @@IDENTITY
GO
-- An index of mixed directions orders each key column its own way.
CREATE TABLE T99_MIX (A INTEGER, B INTEGER, C VARCHAR(5))
GO
CREATE INDEX I99_AB ON T99_MIX (A DESC, B)
GO
INSERT INTO T99_MIX VALUES (1, 1, 'a')
GO
INSERT INTO T99_MIX VALUES (1, 2, 'b')
GO
INSERT INTO T99_MIX VALUES (2, 1, 'c')
GO
INSERT INTO T99_MIX VALUES (2, 2, 'd')
GO
SELECT A, B, C FROM T99_MIX ORDER BY A DESC, B
