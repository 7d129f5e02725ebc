SELECT Code, Name, Description, Price, Quantity, Supplier, Category, Location, LastChange, Remarks FROM Parts WHERE Name = 'A very long name, that goes on - and on past the eightieth column' ENCRYPTED WITH 'hush'
GO
START TRANSACTION WITH Parts, Items, Suppliers, Categories, Locations, Orders, OrderLines, Receipts, Issues
