-- UNION, INTERSECT and EXCEPT over materials and stock issue items: duplicates (the first query's own
-- too), ALL forms, chains in text order, ORDER BY and TOP over the merged result, converted values,
-- aggregates and DISTINCT on either side, memo columns, INSERT and INTO, and the column errors.
CREATE TABLE T04_MATE (T04_NumMaterial AUTOINC, T04_NomeMaterial VARCHAR(40), T04_Unidade VARCHAR(5),
  T04_EstqMinimo FLOAT, T04_EstqAtual FLOAT, T04_NumGrupo INTEGER, T04_Exclusao DATE, T04_Obs MEMO,
  PRIMARY KEY (T04_NumMaterial))
GO
CREATE TABLE T20_SAI2 (T20_NumSaida INTEGER, T20_Item SMALLINT, T20_NumMaterial INTEGER, T20_Qtde FLOAT,
  T20_Unidade VARCHAR(10), T20_Obs MEMO, PRIMARY KEY (T20_NumSaida, T20_Item))
GO
INSERT INTO T04_MATE (T04_NomeMaterial, T04_Unidade, T04_EstqMinimo, T04_EstqAtual, T04_NumGrupo, T04_Obs)
  VALUES ('PARAFUSO 3/8', 'UN', 100, 1200, 1, 'aço inox')
GO
INSERT INTO T04_MATE (T04_NomeMaterial, T04_Unidade, T04_EstqMinimo, T04_EstqAtual, T04_NumGrupo)
  VALUES ('ARRUELA', 'UN', 50, 20, 1)
GO
INSERT INTO T04_MATE (T04_NomeMaterial, T04_Unidade, T04_EstqMinimo, T04_EstqAtual, T04_NumGrupo)
  VALUES ('CABO FLEXÍVEL', 'M', 10, NULL, 2)
GO
INSERT INTO T04_MATE (T04_NomeMaterial, T04_Unidade, T04_EstqMinimo, T04_EstqAtual, T04_NumGrupo, T04_Exclusao)
  VALUES ('cabo rígido', 'M', 10, 3, 2, '2024-01-10')
GO
INSERT INTO T04_MATE (T04_NomeMaterial, T04_Unidade, T04_EstqMinimo, T04_EstqAtual, T04_NumGrupo)
  VALUES ('BROCA 6MM', 'PC', 5, 5, 3)
GO
INSERT INTO T20_SAI2 VALUES (1, 1, 1, 2, 'UN', 'obra A')
GO
INSERT INTO T20_SAI2 VALUES (1, 2, 2, 10, 'UN', NULL)
GO
INSERT INTO T20_SAI2 VALUES (2, 1, 1, 4, 'UN', 'obra A')
GO
INSERT INTO T20_SAI2 VALUES (2, 2, 5, 1, 'PC', NULL)
GO
INSERT INTO T20_SAI2 VALUES (3, 1, 1, 2, 'UN', NULL)
GO
INSERT INTO T20_SAI2 VALUES (4, 1, 99, NULL, NULL, NULL)
GO
-- UNION keeps one row per value, the first query's own duplicates included; UNION ALL keeps every row.
SELECT T04_NumGrupo FROM T04_MATE UNION SELECT T20_NumSaida FROM T20_SAI2
GO
SELECT T04_NumGrupo FROM T04_MATE UNION ALL SELECT T20_NumSaida FROM T20_SAI2
GO
SELECT T04_NumMaterial FROM T04_MATE UNION ALL SELECT T04_NumMaterial FROM T04_MATE WHERE T04_NumGrupo = 2
GO
-- Texts of different column sizes are equal rows when their characters are.
SELECT T04_Unidade FROM T04_MATE UNION SELECT T20_Unidade FROM T20_SAI2
GO
SELECT T04_Unidade, T04_NumGrupo FROM T04_MATE UNION SELECT 'UN', 1 FROM T20_SAI2
GO
-- INTERSECT keeps the first result's rows found in the second; ALL once per matching row.
SELECT T04_NumMaterial FROM T04_MATE INTERSECT SELECT T20_NumMaterial FROM T20_SAI2
GO
SELECT T20_NumMaterial FROM T20_SAI2 INTERSECT ALL SELECT T20_NumMaterial FROM T20_SAI2 WHERE T20_NumSaida > 1
GO
SELECT T20_NumMaterial FROM T20_SAI2 INTERSECT SELECT T20_NumMaterial FROM T20_SAI2 WHERE T20_NumSaida > 1
GO
SELECT T04_NumMaterial FROM T04_MATE INTERSECT SELECT T20_NumMaterial FROM T20_SAI2 INTERSECT SELECT T04_NumMaterial FROM T04_MATE WHERE T04_NumGrupo > 1
GO
SELECT T04_NumMaterial FROM T04_MATE INTERSECT SELECT T20_NumMaterial FROM T20_SAI2 INTERSECT SELECT T04_NumMaterial FROM T04_MATE WHERE T04_NumGrupo = 1
GO
-- EXCEPT removes the rows found in the second; EXCEPT ALL one row per matching row.
SELECT T04_NumMaterial FROM T04_MATE EXCEPT SELECT T20_NumMaterial FROM T20_SAI2
GO
SELECT T20_NumMaterial FROM T20_SAI2 EXCEPT ALL SELECT T04_NumMaterial FROM T04_MATE WHERE T04_NumGrupo = 1
GO
SELECT T20_NumMaterial FROM T20_SAI2 EXCEPT SELECT T04_NumMaterial FROM T04_MATE WHERE T04_NumGrupo = 1
GO
-- Chains in text order; ORDER BY and TOP over the merged result.
SELECT T04_NumMaterial FROM T04_MATE UNION SELECT T20_NumMaterial FROM T20_SAI2 EXCEPT SELECT T04_NumMaterial FROM T04_MATE WHERE T04_NumGrupo = 2
GO
SELECT T04_NomeMaterial, T04_NumGrupo FROM T04_MATE UNION SELECT T20_Unidade, T20_NumSaida FROM T20_SAI2 ORDER BY 1 DESC TOP 5
GO
SELECT T04_NumMaterial FROM T04_MATE TOP 2 UNION SELECT T20_NumMaterial FROM T20_SAI2
GO
-- TOP after the last merged query is that query's own.
SELECT T04_NumMaterial FROM T04_MATE UNION ALL SELECT T20_NumMaterial FROM T20_SAI2 TOP 4
GO
-- Values converted to the first query's column type: integers into a float column; a float that no
-- small integer holds fails.
SELECT T20_Qtde FROM T20_SAI2 UNION SELECT T04_NumGrupo FROM T04_MATE
GO
SELECT T20_Item FROM T20_SAI2 UNION SELECT 1e30 FROM T04_MATE
GO
-- Sub-selects inside merged queries; a parenthesised merged query.
SELECT T20_NumMaterial, T20_Qtde FROM T20_SAI2 WHERE T20_NumMaterial IN (SELECT T04_NumMaterial FROM T04_MATE WHERE T04_NumGrupo = 1) UNION SELECT T04_NumMaterial, T04_EstqMinimo FROM T04_MATE WHERE T04_NumMaterial NOT IN (SELECT T20_NumMaterial FROM T20_SAI2)
GO
SELECT T04_NumMaterial FROM T04_MATE UNION (SELECT T20_NumMaterial FROM T20_SAI2)
GO
-- Aggregates and DISTINCT on either side.
SELECT COUNT(*) AS Linhas FROM T04_MATE UNION ALL SELECT COUNT(*) FROM T20_SAI2
GO
SELECT T20_NumMaterial, SUM(T20_Qtde) AS Total FROM T20_SAI2 GROUP BY T20_NumMaterial UNION SELECT T04_NumMaterial, T04_EstqAtual FROM T04_MATE WHERE T04_NumMaterial = 5
GO
SELECT T04_NumGrupo, AVG(T04_EstqMinimo) FROM T04_MATE GROUP BY T04_NumGrupo INTERSECT SELECT T04_NumGrupo, T04_EstqMinimo FROM T04_MATE
GO
SELECT DISTINCT T20_Unidade FROM T20_SAI2 EXCEPT SELECT T04_Unidade FROM T04_MATE WHERE T04_NumGrupo = 1
GO
-- The merged rows go into INTO and INSERT targets.
SELECT T04_NomeMaterial INTO Nomes FROM T04_MATE UNION SELECT T20_Unidade FROM T20_SAI2
GO
SELECT * FROM Nomes ORDER BY 1
GO
CREATE TABLE T90_NOMES (T90_Nome VARCHAR(40))
GO
INSERT INTO T90_NOMES SELECT T20_Unidade FROM T20_SAI2 INTERSECT SELECT T04_Unidade FROM T04_MATE
GO
SELECT * FROM T90_NOMES
GO
-- Memo columns merge only with ALL.
SELECT T04_Obs FROM T04_MATE WHERE T04_Obs IS NOT NULL UNION ALL SELECT T20_Obs FROM T20_SAI2
GO
-- Errors: column counts, BLOB columns without ALL, types that do not match, ORDER BY before UNION.
SELECT T04_NumMaterial, T04_NomeMaterial FROM T04_MATE UNION SELECT T20_NumMaterial FROM T20_SAI2
GO
SELECT T04_NumMaterial FROM T04_MATE UNION SELECT T20_NumMaterial, T20_Qtde, T20_Item FROM T20_SAI2
GO
SELECT T04_Obs FROM T04_MATE UNION SELECT T20_Obs FROM T20_SAI2
GO
SELECT T04_NomeMaterial FROM T04_MATE UNION ALL SELECT T20_Obs FROM T20_SAI2
GO
SELECT T04_NomeMaterial FROM T04_MATE EXCEPT SELECT T20_Qtde FROM T20_SAI2
GO
SELECT T20_Qtde FROM T20_SAI2 INTERSECT SELECT T04_Exclusao FROM T04_MATE
GO
SELECT T04_NumMaterial FROM T04_MATE ORDER BY T04_NumMaterial UNION SELECT T20_NumMaterial FROM T20_SAI2
GO
SELECT T04_NumMaterial FROM T04_MATE UNION SELECT T20_NumMaterial FROM T20_SAI2 ORDER BY T20_NumMaterial
GO
-- Decimal columns of other scales: equal values are equal rows, converted to the first query's scale.
CREATE TABLE T21_PRECO (T21_NumMaterial INTEGER, T21_Preco DECIMAL(12,2))
GO
CREATE TABLE T22_COTACAO (T22_NumMaterial INTEGER, T22_Preco DECIMAL(12,4))
GO
INSERT INTO T21_PRECO VALUES (1, 1.25)
GO
INSERT INTO T22_COTACAO VALUES (1, 1.25)
GO
INSERT INTO T22_COTACAO VALUES (2, 3.1234)
GO
SELECT T21_NumMaterial, T21_Preco FROM T21_PRECO UNION SELECT T22_NumMaterial, T22_Preco FROM T22_COTACAO
GO
SELECT T22_Preco FROM T22_COTACAO EXCEPT SELECT T21_Preco FROM T21_PRECO
GO
GO
-- INTERSECT ALL and EXCEPT ALL with a memo column: the first result keeps its own memo, and a matched
-- row goes whatever memo the merged row holds (the row hash leaves memos out).
SELECT T20_NumMaterial, T20_Obs FROM T20_SAI2 WHERE T20_NumSaida = 1 INTERSECT ALL SELECT T20_NumMaterial, T20_Obs FROM T20_SAI2 WHERE T20_NumSaida = 3
GO
SELECT T20_NumMaterial, T20_Obs FROM T20_SAI2 WHERE T20_NumSaida < 3 EXCEPT ALL SELECT T20_NumMaterial, T20_Obs FROM T20_SAI2 WHERE T20_NumSaida = 3
GO
-- INTO may not name a table that a merged query reads.
SELECT T04_NumMaterial INTO T20_SAI2 FROM T04_MATE UNION SELECT T20_NumMaterial FROM T20_SAI2
