-- Parameters are placed before the statement runs; SELECT cannot run in this engine version yet.
SELECT * FROM Parts WHERE Code = ? AND Name = ? AND Notes = ? AND Day = ? AND Stamp = ? AND Active = ?
GO
START TRANSACTION
GO
ROLLBACK
