-- The stock folder's tables defined, changed and maintained through statements.
CREATE TABLE IF NOT EXISTS Materials (
  ID AUTOINC,
  Code VARCHAR(20) DESCRIPTION 'Código do material' NOT NULL,
  Name VARCHAR(60) CHARCASE UPPER,
  Unit VARCHAR(3) DEFAULT 'UN',
  Price DECIMAL(12,2) DEFAULT 0 MIN 0 MAX 100000,
  Balance DECIMAL(12,3),
  Notes MEMO,
  PRIMARY KEY (ID) COMPRESS FULL
  TEXT INDEX (Name, Notes) STOP WORDS 'a o de'
  DESCRIPTION 'Materiais'
  INDEX PAGE SIZE 8192
  BLOB BLOCK SIZE 1024
  USER MAJOR VERSION 1
  LAST AUTOINC 0
)
GO
CREATE TABLE IF NOT EXISTS Materials (X INTEGER)
GO
CREATE TABLE Materials (X INTEGER)
GO
CREATE TABLE StockIssues (ID AUTOINC PRIMARY KEY, IssueDate DATE NOT NULL, Notes VARCHAR(100))
GO
CREATE TABLE IssueItems (IssueID INTEGER, Item SMALLINT, MaterialID INTEGER, Quantity DECIMAL(12,3),
  PRIMARY KEY (IssueID, Item))
GO
INSERT INTO Materials (Code, Name, Price) VALUES ('P-01', 'Parafuso', 1.5)
GO
INSERT INTO Materials (Code, Name, Price) VALUES ('p-01', 'Porca', 0.75)
GO
INSERT INTO Materials (Code, Name, Price) VALUES ('A-02', 'Arruela', 0.1)
GO
-- Codes that differ only in case: the unique case-insensitive index is refused and no row is lost.
CREATE UNIQUE NOCASE INDEX ByCode ON Materials (Code)
GO
CREATE UNIQUE INDEX ByCode ON Materials (Code)
GO
CREATE INDEX IF NOT EXISTS ByCode ON Materials (Name)
GO
CREATE INDEX ByMaterial ON IssueItems (MaterialID, IssueID DESC)
GO
CREATE INDEX ByWrong ON IssueItems (Nothere)
GO
ALTER TABLE Materials ADD Minimum DECIMAL(12,3) AT 6, REDEFINE Name Title VARCHAR(80), DROP Balance
GO
ALTER TABLE Materials ADD Code INTEGER
GO
ALTER TABLE Materials ADD IF NOT EXISTS Code INTEGER, DROP IF EXISTS Balance
GO
ALTER TABLE Materials ADD PRIMARY KEY (Code)
GO
ALTER TABLE Materials DROP PRIMARY KEY, ADD PRIMARY KEY (Code)
GO
ALTER TABLE Materials REDEFINE Nothere INTEGER
GO
ALTER TABLE IF EXISTS Missing ADD A INTEGER
GO
DROP INDEX Materials.ByCode
GO
DROP INDEX IF EXISTS Materials.ByCode
GO
DROP INDEX Materials.ByCode
GO
DROP INDEX Materials.PRIMARY
GO
DROP INDEX IF EXISTS Materials.PRIMARY
GO
OPTIMIZE TABLE Materials NOBACKUP
GO
EMPTY TABLE Materials
GO
OPTIMIZE TABLE IssueItems ON ByMaterial NOBACKUP
GO
VERIFY TABLE IssueItems
GO
REPAIR TABLE IssueItems FORCEINDEXREBUILD
GO
EXPORT TABLE IF EXISTS Missing TO "materials.txt"
GO
EXPORT TABLE Materials TO "materials.txt" COLUMNS (Nothing)
GO
RENAME TABLE Materials TO Items
GO
RENAME TABLE Items TO "sub/Items"
GO
RENAME TABLE IF EXISTS Materials TO Other
GO
DROP TABLE IF EXISTS Materials
GO
DROP TABLE Items
GO
DROP TABLE Items
GO
EMPTY TABLE IF EXISTS Items
