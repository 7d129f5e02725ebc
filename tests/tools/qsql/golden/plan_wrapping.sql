CREATE TABLE Parts (Code INTEGER, Name VARCHAR(80), [Description] VARCHAR(20), Price DECIMAL(12,2), Quantity INTEGER,
  Supplier INTEGER, Category INTEGER, Location VARCHAR(10), LastChange TIMESTAMP, Remarks MEMO)
GO
SELECT Code, Name, Description, Price, Quantity, Supplier, Category, Location, LastChange, Remarks FROM Parts WHERE Name = 'A very long name, that goes on - and on past the eightieth column' ENCRYPTED WITH 'hush'
GO
START TRANSACTION WITH Parts, Items, Suppliers, Categories, Locations, Orders, OrderLines, Receipts, Issues
GO
SELECT Code FROM Parts WHERE Name = 'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa' OR Name = 'b' OR Name = 'c' OR Name = 'd' OR Name = 'e' OR Name = 'f' OR Name = 'g'
GO
