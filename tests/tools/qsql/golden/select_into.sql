-- SELECT ... INTO writes the result into a table of the database; a source table of the same statement
-- is refused before anything is written.
CREATE TABLE T04_MATE (T04_NumMaterial INTEGER, T04_NomeMaterial VARCHAR(40), T04_EstqAtual FLOAT, PRIMARY KEY (T04_NumMaterial))
GO
INSERT INTO T04_MATE VALUES (10, 'PARAFUSO', 5)
GO
INSERT INTO T04_MATE VALUES (11, 'ARRUELA', NULL)
GO
SELECT T04_NomeMaterial AS Nome, T04_EstqAtual * 2 AS Dobro INTO Copia FROM T04_MATE ORDER BY Nome
GO
SELECT * FROM Copia
GO
-- Run again: the INTO table is replaced.
SELECT T04_NumMaterial INTO Copia FROM T04_MATE WHERE T04_NumMaterial = 11
GO
SELECT * FROM Copia
GO
SELECT * INTO t04_mate FROM T04_MATE
GO
SELECT * FROM T04_MATE
GO
-- A folder that does not exist.
SELECT * INTO [no/such/folder/Copia] FROM T04_MATE
GO
-- Nor one that an IN sub-select reads.
SELECT T04_NumMaterial INTO T04_MATE FROM Copia WHERE T04_NumMaterial IN (SELECT T04_NumMaterial FROM T04_MATE)
