-- SELECT over the materials table: columns, names, WHERE, ORDER BY, TOP and DISTINCT, canned in
-- the result table.
CREATE TABLE T04_MATE (T04_NumMaterial AUTOINC, T04_NomeMaterial VARCHAR(40), T04_Unidade VARCHAR(5),
  T04_EstqMinimo FLOAT, T04_EstqAtual FLOAT, T04_NumGrupo INTEGER, T04_Exclusao DATE,
  T04_Desativado BOOLEAN, T04_Obs MEMO, PRIMARY KEY (T04_NumMaterial))
GO
CREATE INDEX I04_NOMEMATERIAL ON T04_MATE (T04_NomeMaterial)
GO
CREATE INDEX I04_NUMGRUPO ON T04_MATE (T04_NumGrupo)
GO
INSERT INTO T04_MATE (T04_NomeMaterial, T04_Unidade, T04_EstqMinimo, T04_EstqAtual, T04_NumGrupo, T04_Desativado, T04_Obs)
  VALUES ('PARAFUSO 3/8', 'UN', 100, 1200, 1, FALSE, 'aço inox')
GO
INSERT INTO T04_MATE (T04_NomeMaterial, T04_Unidade, T04_EstqMinimo, T04_EstqAtual, T04_NumGrupo, T04_Desativado)
  VALUES ('ARRUELA', 'UN', 50, 20, 1, FALSE)
GO
INSERT INTO T04_MATE (T04_NomeMaterial, T04_Unidade, T04_EstqMinimo, T04_EstqAtual, T04_NumGrupo, T04_Desativado)
  VALUES ('CABO FLEXÍVEL', 'M', 10, NULL, 2, FALSE)
GO
INSERT INTO T04_MATE (T04_NomeMaterial, T04_Unidade, T04_EstqMinimo, T04_EstqAtual, T04_NumGrupo, T04_Exclusao, T04_Desativado)
  VALUES ('cabo rígido', 'M', 10, 3, 2, '2024-01-10', TRUE)
GO
INSERT INTO T04_MATE (T04_NomeMaterial, T04_Unidade, T04_EstqMinimo, T04_EstqAtual, T04_NumGrupo, T04_Desativado)
  VALUES ('BROCA 6MM', 'PC', 5, 5, 3, FALSE)
GO
-- Every visible column in primary-key order.
SELECT * FROM T04_MATE
GO
-- Live rows only; expression columns, given names and a qualified star.
SELECT m.T04_NumMaterial, T04_EstqAtual - T04_EstqMinimo AS Saldo, UPPER(T04_Unidade), 'x', T04_NumGrupo * 2
  FROM T04_MATE m WHERE T04_Exclusao IS NULL
GO
SELECT m.*, 1 AS Um FROM T04_MATE m WHERE T04_NumMaterial = 2
GO
-- Engine LIKE is case-sensitive; the optimised condition uses the name index.
SELECT T04_NomeMaterial FROM T04_MATE WHERE T04_NomeMaterial LIKE 'CABO%'
GO
-- Order by name, descending, by column number and by result name; NOCASE.
SELECT T04_NomeMaterial, T04_NumGrupo FROM T04_MATE ORDER BY T04_NomeMaterial
GO
SELECT T04_NomeMaterial, T04_NumGrupo FROM T04_MATE ORDER BY T04_NomeMaterial NOCASE
GO
SELECT T04_NumGrupo AS Grupo, T04_NomeMaterial FROM T04_MATE ORDER BY Grupo DESC, 2
GO
-- TOP keeps the first rows of the result's order, or stops early without one.
SELECT T04_NomeMaterial FROM T04_MATE ORDER BY T04_NomeMaterial DESC TOP 2
GO
SELECT T04_NumMaterial FROM T04_MATE TOP 3
GO
SELECT T04_NumMaterial FROM T04_MATE TOP 0
GO
-- DISTINCT drops equal rows, NULLs included.
SELECT DISTINCT T04_Unidade FROM T04_MATE
GO
SELECT DISTINCT T04_NumGrupo, T04_EstqMinimo FROM T04_MATE ORDER BY T04_NumGrupo DESC
GO
SELECT DISTINCT T04_Unidade FROM T04_MATE ORDER BY T04_Unidade TOP 2
GO
SELECT DISTINCT T04_Exclusao FROM T04_MATE
GO
-- Names that would repeat or are reserved get a suffix.
SELECT T04_NumGrupo, T04_NumGrupo, 1 AS RecordID, 2 AS Expression, 3 FROM T04_MATE WHERE T04_NumMaterial = 1
GO
-- Errors.
SELECT * AS Tudo FROM T04_MATE
GO
SELECT x.* FROM T04_MATE m
GO
SELECT T04_Nada FROM T04_MATE
GO
SELECT T04_NomeMaterial FROM T04_MATE ORDER BY 3
GO
SELECT T04_NomeMaterial FROM T04_MATE ORDER BY T04_Unidade
GO
SELECT T04_Obs FROM T04_MATE ORDER BY 1
GO
SELECT DISTINCT T04_Obs FROM T04_MATE
GO
SELECT NULL + 1 FROM T04_MATE
GO
-- With errors in several clauses, the select list's comes first, then a HAVING without GROUP BY,
-- then the ORDER BY columns, and the WHERE condition's last.
SELECT T04_Nada FROM T04_MATE WHERE T04_Tambem = 1
GO
SELECT T04_Nada FROM T04_MATE m, T04_MATE n WHERE m.T04_NumMaterial = n.T04_NumMaterial AND m.T04_Tambem = 1
GO
SELECT T04_NomeMaterial FROM T04_MATE WHERE T04_Tambem = 1 HAVING T04_NumMaterial > 1
GO
SELECT T04_NomeMaterial FROM T04_MATE WHERE T04_Tambem = 1 ORDER BY T04_Outra
GO
SELECT T04_NomeMaterial FROM T04_MATE WHERE T04_Tambem = 1 GROUP BY T04_Outra
GO
-- A join condition's error waits for them too, and comes before the WHERE condition's; the column
-- count of a UNION is checked with the select list; HAVING is checked before GROUP BY.
SELECT T04_Nada FROM T04_MATE m INNER JOIN T04_MATE n ON m.T04_NumGrupo = n.T04_Zz
GO
SELECT m.T04_NumGrupo FROM T04_MATE m INNER JOIN T04_MATE n ON m.T04_NumGrupo = n.T04_Zz ORDER BY T04_Outra
GO
SELECT m.T04_NumGrupo FROM T04_MATE m INNER JOIN T04_MATE n ON m.T04_NumGrupo = n.T04_Zz WHERE T04_Tambem = 1
GO
SELECT T04_NumGrupo FROM T04_MATE WHERE T04_Tambem = 1 UNION SELECT T04_NumGrupo, T04_Unidade FROM T04_MATE
GO
SELECT T04_NumGrupo FROM T04_MATE GROUP BY 7 UNION SELECT T04_NumGrupo, T04_Unidade FROM T04_MATE
GO
SELECT T04_NumGrupo FROM T04_MATE GROUP BY 5 HAVING T04_Tambem > 1
GO
SELECT T04_NumGrupo, T04_Obs FROM T04_MATE GROUP BY T04_Obs HAVING T04_Tambem > 1
GO
SELECT T04_NumGrupo, MAX(T04_EstqAtual) FROM T04_MATE GROUP BY 3 HAVING MAX(T04_EstqAtual) > 1
GO
SELECT NULL FROM T04_MATE
GO
SELECT CAST(NULL AS INTEGER) AS Nada FROM T04_MATE WHERE T04_NumMaterial = 1
GO
SELECT T04_NomeMaterial, COUNT(*) FROM T04_MATE
GO
SELECT * FROM T04_NADA
GO
-- A key column selected more often than a key holds columns still keys the result.
SELECT T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial, T04_NumMaterial FROM T04_MATE WHERE T04_NumMaterial < 3
GO
-- No result column is named like a record column, in any letter case.
SELECT T04_Unidade AS recordid, T04_NumGrupo AS RECORDHASH FROM T04_MATE WHERE T04_NumMaterial = 1
GO
-- ORDER BY names the select list's own columns: its errors come before those of GROUP BY and
-- HAVING, and HAVING's hidden aggregate is no column of it.
SELECT T04_NomeMaterial FROM T04_MATE GROUP BY T04_NumGrupo ORDER BY Zzz
GO
SELECT T04_NumGrupo FROM T04_MATE GROUP BY T04_NumGrupo HAVING SUM(T04_EstqMinimo) > 1 ORDER BY 2
GO
-- A grouped memo column keeps the memo of its group's first row, beside a LIST of the group.
UPDATE T04_MATE SET T04_Obs = 'zincada' WHERE T04_NumMaterial = 2
GO
SELECT T04_NumGrupo, T04_Obs, COUNT(*), LIST(T04_Unidade) FROM T04_MATE GROUP BY T04_NumGrupo
GO
SELECT T04_NumGrupo, T04_Obs FROM T04_MATE GROUP BY T04_NumGrupo
GO
-- TOP over a temporary order drops rows with memos and rows without.
SELECT T04_NomeMaterial, T04_Obs FROM T04_MATE ORDER BY T04_NomeMaterial DESC TOP 2
GO
-- A deleted row's memo chain passes to the next row that takes its place, memo or not.
DELETE FROM T04_MATE WHERE T04_NumMaterial = 1
GO
INSERT INTO T04_MATE (T04_NomeMaterial, T04_NumGrupo) VALUES ('PREGO', 4)
GO
DELETE FROM T04_MATE WHERE T04_NomeMaterial = 'PREGO'
GO
SELECT T04_NomeMaterial, T04_Obs FROM T04_MATE
GO
-- A memo changed in a table whose last column is a short one.
CREATE TABLE T98_CURTA (B INTEGER, C INTEGER, M MEMO, S SMALLINT)
GO
INSERT INTO T98_CURTA VALUES (1, 2, 'x', 4)
GO
UPDATE T98_CURTA SET M = 'abc'
GO
SELECT * FROM T98_CURTA
