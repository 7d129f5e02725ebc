-- Parameters are placed before the statement runs and compared with the row's columns.
CREATE TABLE Parts (Code INTEGER, Name VARCHAR(20), Notes MEMO, Day DATE, Stamp TIMESTAMP, Active BOOLEAN)
GO
INSERT INTO Parts VALUES (5, 'Ação', 'long', '2024-03-05', NULL, TRUE)
GO
INSERT INTO Parts VALUES (6, 'Ação', 'long', '2024-03-05', NULL, TRUE)
GO
SELECT * FROM Parts WHERE Code = ? AND Name = ? AND Notes = ? AND Day = ? AND Stamp = ? AND Active = ?
GO
START TRANSACTION
GO
ROLLBACK
