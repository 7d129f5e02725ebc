-- RUNSUM, STDDEV, LIST and expressions over aggregates on stock issue items, grouped and ungrouped:
-- a null value leaves an accumulator alone, a group of nulls stays null, a running sum follows the
-- result's order and skips null groups, STDDEV of one value is 0.
CREATE TABLE T04_MATE (T04_NumMaterial INTEGER, T04_NomeMaterial VARCHAR(40), T04_Un VARCHAR(5), PRIMARY KEY (T04_NumMaterial))
GO
INSERT INTO T04_MATE VALUES (10, 'PARAFUSO', 'UN')
GO
INSERT INTO T04_MATE VALUES (11, 'CABO', 'M')
GO
INSERT INTO T04_MATE VALUES (12, 'CAIXA', NULL)
GO
CREATE TABLE T20_SAI2 (T20_NumSaida INTEGER, T20_Item SMALLINT, T20_NumMaterial INTEGER, T20_Qtde FLOAT, T20_Valor DECIMAL(12,2), T20_Obs VARCHAR(20), PRIMARY KEY (T20_NumSaida, T20_Item))
GO
INSERT INTO T20_SAI2 VALUES (1, 1, 10, 2, 5.50, 'urgente')
GO
INSERT INTO T20_SAI2 VALUES (1, 2, 11, 1, 3.25, 'obra A')
GO
INSERT INTO T20_SAI2 VALUES (2, 1, 10, 4, NULL, NULL)
GO
INSERT INTO T20_SAI2 VALUES (3, 1, 12, NULL, 1.00, 'obra B')
GO
INSERT INTO T20_SAI2 VALUES (3, 2, 10, 3, 2.00, 'obra A')
GO
-- Ungrouped: one row; STDDEV over 2, 1, 4, 3 (NULL skipped) and over integers.
SELECT STDDEV(T20_Qtde), STDDEV(T20_NumMaterial), RUNSUM(T20_Qtde), LIST(T20_Obs), LIST(T20_Obs, ' / ') FROM T20_SAI2
GO
SELECT SUM(T20_Qtde) * 2, COUNT(*) + 1, MAX(T20_Valor) - MIN(T20_Valor) AS Faixa, SUM(T20_Valor) / COUNT(T20_Valor) FROM T20_SAI2
GO
-- No candidate row: COUNT is 0 also inside an expression, the others stay null.
SELECT STDDEV(T20_Qtde), LIST(T20_Obs), SUM(T20_Qtde) + 1, COUNT(*) * 10 FROM T20_SAI2 WHERE T20_NumMaterial = 99
GO
-- Grouped by material: a group whose values are all null keeps null in every accumulator.
SELECT T20_NumMaterial, STDDEV(T20_Qtde), RUNSUM(T20_Qtde), LIST(T20_Obs, '|'), SUM(T20_Qtde) / COUNT(*) AS Media FROM T20_SAI2 GROUP BY T20_NumMaterial
GO
-- The running sum follows the ORDER BY, a null group adds nothing and shows null.
SELECT T20_NumSaida, RUNSUM(T20_Valor), RUNSUM(T20_Item), STDDEV(T20_Item) FROM T20_SAI2 GROUP BY T20_NumSaida ORDER BY T20_NumSaida DESC
GO
-- Ordered by the running sum itself: the totals follow the order of the group sums.
SELECT T20_NumSaida, RUNSUM(T20_Qtde) AS R FROM T20_SAI2 GROUP BY T20_NumSaida ORDER BY R DESC
GO
-- Expressions over a LIST and over AVG and STDDEV together.
SELECT T20_NumMaterial, UPPER(LIST(T20_Obs, '-')) AS Obs, AVG(T20_Item) + STDDEV(T20_Qtde) FROM T20_SAI2 GROUP BY T20_NumMaterial
GO
-- Over a join: materials by name, with HAVING on an aggregate column and TOP on the groups.
SELECT T04_NomeMaterial, COUNT(*) AS Saidas, LIST(T20_Obs, ', ') AS Obs, RUNSUM(T20_Qtde) FROM T04_MATE INNER JOIN T20_SAI2 ON T20_NumMaterial = T04_NumMaterial GROUP BY T04_NomeMaterial HAVING COUNT(*) > 0 ORDER BY T04_NomeMaterial
GO
SELECT T20_NumMaterial, MAX(T20_Qtde) - MIN(T20_Qtde) AS Spread, COUNT(*) FROM T20_SAI2 GROUP BY T20_NumMaterial HAVING COUNT(*) > 1
GO
SELECT T20_NumMaterial, STDDEV(T20_Qtde) AS D FROM T20_SAI2 GROUP BY T20_NumMaterial HAVING D > 0.5 TOP 1
GO
-- Errors: an aggregate of HAVING that no column holds, a plain column inside an aggregate expression,
-- nested aggregates, LIST of a number.
SELECT T20_NumMaterial, MAX(T20_Qtde) - MIN(T20_Qtde) FROM T20_SAI2 GROUP BY T20_NumMaterial HAVING COUNT(*) > 1
GO
SELECT SUM(T20_Qtde) * T20_Item FROM T20_SAI2
GO
SELECT SUM(MAX(T20_Qtde)) + 1 FROM T20_SAI2
GO
SELECT LIST(T20_Qtde) FROM T20_SAI2

GO
-- Stock issues by date: AVG of dates, times and timestamps adds day numbers, times and moments, and
-- divides dates and times as integers; STDDEV over a DECIMAL column.
CREATE TABLE T19_SAID (T19_NumSaida INTEGER, T19_Data DATE, T19_Hora TIME, T19_Quando TIMESTAMP, T19_Total DECIMAL(12,2), PRIMARY KEY (T19_NumSaida))
GO
INSERT INTO T19_SAID VALUES (1, '2026-01-01', '10:00:00', '2026-01-01 10:00:00', 5.50)
GO
INSERT INTO T19_SAID VALUES (2, '2026-01-04', '11:00:01', '2026-01-02 10:00:00', 3.25)
GO
INSERT INTO T19_SAID VALUES (3, NULL, NULL, NULL, 1.00)
GO
SELECT AVG(T19_Data), AVG(T19_Hora), AVG(T19_Quando), STDDEV(T19_Total), MIN(T19_Data), MAX(T19_Quando) FROM T19_SAID
