-- Transactions through statements, with their plans.
COMMIT
GO
START TRANSACTION
GO
start transaction with stock
GO
COMMIT WORK FLUSH
GO

GO
START TRANSACTION WITH nothere, [other table]
GO
ROLLBACK
