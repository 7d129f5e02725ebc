-- IN and NOT IN sub-selects over materials and stock issue items: the sub-select runs once and its
-- canned result answers every outer row; NULL meets NULL; changes chosen by a sub-select; errors.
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
-- Materials that left the stock, and those that never did.
SELECT T04_NumMaterial, T04_NomeMaterial FROM T04_MATE WHERE T04_NumMaterial IN (SELECT T20_NumMaterial FROM T20_SAI2)
GO
SELECT T04_NumMaterial, T04_NomeMaterial FROM T04_MATE WHERE T04_NumMaterial NOT IN (SELECT T20_NumMaterial FROM T20_SAI2)
GO
-- The sub-select's own WHERE, an expression on the outer side, a float column against an integer one.
SELECT T04_NomeMaterial FROM T04_MATE WHERE T04_NumMaterial IN (SELECT T20_NumMaterial FROM T20_SAI2 WHERE T20_Qtde > 3)
GO
SELECT T04_NumMaterial FROM T04_MATE WHERE T04_NumMaterial * 2 IN (SELECT T20_Qtde FROM T20_SAI2)
GO
-- An empty sub-select: IN is false and NOT IN true for every row.
SELECT COUNT(*) FROM T04_MATE WHERE T04_NumMaterial IN (SELECT T20_NumMaterial FROM T20_SAI2 WHERE T20_Qtde > 100)
GO
SELECT COUNT(*) FROM T04_MATE WHERE T04_NumMaterial NOT IN (SELECT T20_NumMaterial FROM T20_SAI2 WHERE T20_Qtde > 100)
GO
-- Texts compare case-sensitively; NULL meets NULL under the engine's rules.
SELECT T04_NomeMaterial FROM T04_MATE WHERE T04_Unidade IN (SELECT T20_Unidade FROM T20_SAI2)
GO
SELECT T04_NomeMaterial FROM T04_MATE WHERE T04_EstqAtual IN (SELECT T20_Qtde FROM T20_SAI2)
GO
-- Combined with other conditions, with a join, with an aggregate and with TOP inside the sub-select.
SELECT T04_NomeMaterial FROM T04_MATE WHERE T04_NumGrupo = 1 AND T04_NumMaterial NOT IN (SELECT T20_NumMaterial FROM T20_SAI2 WHERE T20_NumSaida = 1)
GO
SELECT T04_NomeMaterial FROM T04_MATE WHERE T04_NumGrupo = 3 OR T04_NumMaterial IN (SELECT T20_NumMaterial FROM T20_SAI2 WHERE T20_NumSaida = 1)
GO
SELECT s.T20_NumSaida, m.T04_NomeMaterial FROM T20_SAI2 s INNER JOIN T04_MATE m ON m.T04_NumMaterial = s.T20_NumMaterial WHERE s.T20_NumSaida IN (SELECT T20_NumSaida FROM T20_SAI2 WHERE T20_NumMaterial = 5)
GO
SELECT T04_NomeMaterial FROM T04_MATE WHERE T04_NumMaterial IN (SELECT MAX(T20_NumMaterial) FROM T20_SAI2 WHERE T20_NumMaterial < 99)
GO
SELECT T04_NomeMaterial FROM T04_MATE WHERE T04_EstqMinimo IN (SELECT T20_Qtde FROM T20_SAI2 WHERE T20_Qtde IS NOT NULL ORDER BY T20_Qtde DESC TOP 1)
GO
-- A sub-select of its own inside the sub-select, and a sub-select of two merged queries.
SELECT T04_NomeMaterial FROM T04_MATE WHERE T04_NumMaterial IN (SELECT T20_NumMaterial FROM T20_SAI2 WHERE T20_NumSaida IN (SELECT T20_NumSaida FROM T20_SAI2 WHERE T20_NumMaterial = 5))
GO
SELECT T04_NomeMaterial FROM T04_MATE WHERE T04_NumMaterial IN (SELECT T04_NumMaterial FROM T04_MATE WHERE T04_NumGrupo = 3 UNION SELECT T20_NumMaterial FROM T20_SAI2 WHERE T20_Qtde = 10)
GO
-- A new issue of material 3 takes it out of the NOT IN result.
INSERT INTO T20_SAI2 VALUES (5, 1, 3, 1, 'M', NULL)
GO
SELECT T04_NumMaterial, T04_NomeMaterial FROM T04_MATE WHERE T04_NumMaterial NOT IN (SELECT T20_NumMaterial FROM T20_SAI2)
GO
-- A live sub-select whose condition reads a memo column its table does not have in first place.
SELECT T04_NumMaterial FROM T04_MATE WHERE T04_NumMaterial IN (SELECT T20_NumSaida FROM T20_SAI2 WHERE T20_Obs = 'obra A')
GO
SELECT T04_NomeMaterial FROM T04_MATE WHERE T04_NumMaterial IN (SELECT T04_NumMaterial FROM T04_MATE WHERE T04_Obs IS NOT NULL)
GO
-- Changes chosen by a sub-select.
UPDATE T04_MATE SET T04_EstqAtual = 0 WHERE T04_NumMaterial NOT IN (SELECT T20_NumMaterial FROM T20_SAI2)
GO
DELETE FROM T20_SAI2 WHERE T20_NumMaterial NOT IN (SELECT T04_NumMaterial FROM T04_MATE)
GO
SELECT T04_NumMaterial, T04_EstqAtual FROM T04_MATE
GO
SELECT COUNT(*) FROM T20_SAI2
GO
-- Errors: more than one column (hidden ones count), a type that does not compare, a column the
-- sub-select does not have, INTO inside a sub-select, a sub-select in the select list, a memo
-- sub-select (ordered by its column).
SELECT T04_NomeMaterial FROM T04_MATE WHERE T04_NumMaterial IN (SELECT T20_NumMaterial, T20_Qtde FROM T20_SAI2)
GO
SELECT T04_NomeMaterial FROM T04_MATE WHERE T04_NumMaterial IN (SELECT SUM(T20_Qtde) * 2 FROM T20_SAI2)
GO
SELECT T04_NomeMaterial FROM T04_MATE WHERE T04_NomeMaterial IN (SELECT T20_NumMaterial FROM T20_SAI2)
GO
SELECT T04_NomeMaterial FROM T04_MATE WHERE T04_NumMaterial IN (SELECT T04_NumGrupo FROM T20_SAI2)
GO
SELECT T04_NomeMaterial FROM T04_MATE WHERE T04_NumMaterial IN (SELECT T20_NumMaterial INTO Lista FROM T20_SAI2)
GO
SELECT T04_NumMaterial IN (SELECT T20_NumMaterial FROM T20_SAI2) FROM T04_MATE
GO
SELECT T04_NomeMaterial FROM T04_MATE WHERE T04_Obs IN (SELECT T20_Obs FROM T20_SAI2)
GO
