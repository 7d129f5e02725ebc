-- Plans of nested queries: the sub-query's section comes first; the IN condition is tested on each
-- candidate row through a filter of the sub-select's result, built once and optimised by its order;
-- a merged query writes its own header and footer before the first query's sections.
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
SELECT T04_NomeMaterial FROM T04_MATE WHERE T04_NumMaterial NOT IN (SELECT T20_NumMaterial FROM T20_SAI2 WHERE T20_Qtde > 1)
GO
DELETE FROM T20_SAI2 WHERE T20_NumMaterial IN (SELECT T04_NumMaterial FROM T04_MATE WHERE T04_NomeMaterial = 'ARRUELA')
GO
SELECT T04_NumMaterial FROM T04_MATE INTERSECT SELECT T20_NumMaterial FROM T20_SAI2
GO
