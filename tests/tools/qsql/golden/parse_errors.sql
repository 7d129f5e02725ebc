SELECT *
  FROM Parts p, Items P
GO
INSERT INTO Parts (Code, Name)
  VALUES (1, 'one'
GO
CREATE TABLE Parts (Code INTEGER, Name VARCHAR(20) DEFAULT 'x' NOT NULL)
GO
EXPORT TABLE Parts TO 'parts.txt'
GO
DROP VIEW Parts
GO
SELECT SUM(Price) + Qty FROM Parts
