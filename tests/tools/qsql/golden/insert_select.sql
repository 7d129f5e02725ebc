-- INSERT ... SELECT: rows of the source query's result appended to the target in one transaction;
-- column count and type mismatches; a key violation leaves the target as it was.
CREATE TABLE T04_MATE (T04_NumMaterial AUTOINC, T04_NomeMaterial VARCHAR(40), T04_EstqAtual FLOAT, PRIMARY KEY (T04_NumMaterial))
GO
CREATE TABLE Importados (Nome VARCHAR(60), Qtde INTEGER, Obs VARCHAR(10))
GO
INSERT INTO Importados VALUES ('PARAFUSO', 10, 'a')
GO
INSERT INTO Importados VALUES ('ARRUELA', NULL, 'b')
GO
INSERT INTO Importados VALUES ('BROCA', 3, 'c')
GO
INSERT INTO T04_MATE (T04_NomeMaterial, T04_EstqAtual) SELECT Nome, Qtde * 2 FROM Importados WHERE Obs <> 'c' ORDER BY Nome
GO
SELECT * FROM T04_MATE
GO
-- The target as its own source: the rows are read from the canned result, so each is copied once.
INSERT INTO T04_MATE (T04_NomeMaterial, T04_EstqAtual) SELECT T04_NomeMaterial, T04_EstqAtual + 1 FROM T04_MATE
GO
SELECT * FROM T04_MATE
GO
INSERT INTO T04_MATE (T04_NomeMaterial) SELECT Nome, Qtde FROM Importados
GO
INSERT INTO T04_MATE (T04_NomeMaterial, T04_EstqAtual) SELECT Qtde, Nome FROM Importados
GO
-- The count (3) collides with an existing material number: nothing is added.
INSERT INTO T04_MATE SELECT COUNT(*), 'TOTAL', SUM(Qtde) FROM Importados
GO
SELECT * FROM T04_MATE WHERE T04_NomeMaterial = 'TOTAL'

GO
SELECT COUNT(*) FROM T04_MATE

GO
-- Memo columns carry their text, from a source column and from a LIST per group.
CREATE TABLE Notas (Material INTEGER, Texto MEMO)
GO
INSERT INTO Notas VALUES (1, 'conferir lote')
GO
INSERT INTO Notas VALUES (1, 'avaria na caixa')
GO
INSERT INTO Notas VALUES (2, NULL)
GO
CREATE TABLE Resumo (Material INTEGER, Texto MEMO)
GO
INSERT INTO Resumo SELECT Material, Texto FROM Notas
GO
INSERT INTO Resumo SELECT Material, LIST(Texto, '; ') FROM Notas GROUP BY Material
GO
SELECT * FROM Resumo
GO
-- A text constant of a live source query goes into a date or time column as it does from VALUES; a
-- canned one (in descending order) stays a text, and an invalid date is refused.
CREATE TABLE Entradas (Material INTEGER, Dia DATE, Hora TIME)
GO
INSERT INTO Entradas SELECT T04_NumMaterial, '2024-01-31', '13:45' FROM T04_MATE WHERE T04_NumMaterial < 3
GO
SELECT * FROM Entradas
GO
INSERT INTO Entradas (Material, Dia) SELECT T04_NumMaterial, '2024-01-31' FROM T04_MATE ORDER BY 1 DESC
GO
INSERT INTO Entradas (Material, Dia) SELECT T04_NumMaterial, '2024-02-30' FROM T04_MATE
GO
-- Errors after the source query are reported in its context.
INSERT INTO Resumo SELECT Material, Texto FROM Notas COMMIT INTERVAL x
