-- Function results stored and shown: a memo trimmed or cut shorter than its argument keeps only its
-- text (no terminating zero, nothing of an earlier row's value after it), in a result and in the
-- table an UPDATE writes; a float rounds to four decimals as it is, not as its scaled double; an
-- arithmetic fault of the platform ends its statement only, and the script goes on.
CREATE TABLE T08_OBS (T08_Num INTEGER, T08_Texto MEMO, T08_Nome VARCHAR(10), PRIMARY KEY (T08_Num))
GO
INSERT INTO T08_OBS (T08_Num, T08_Texto, T08_Nome) VALUES (1, 'xxabxx', 'xxabxx')
GO
INSERT INTO T08_OBS (T08_Num, T08_Texto, T08_Nome) VALUES (2, 'ab', 'ab')
GO
SELECT T08_Num, TRIM(BOTH 'x' FROM T08_Texto), LEFT(T08_Texto, 8), RTRIM(T08_Texto + '   ') FROM T08_OBS
GO
SELECT DISTINCT TRIM(BOTH 'x' FROM T08_Nome) FROM T08_OBS
GO
UPDATE T08_OBS SET T08_Texto = TRIM(BOTH 'x' FROM T08_Texto)
GO
SELECT T08_Num, T08_Texto, LENGTH(T08_Texto) FROM T08_OBS
GO
SELECT SQRT(-1) FROM T08_OBS
GO
SELECT CAST(0.00005 AS DECIMAL(10,4)), CAST(0.00025 AS DECIMAL(10,4)), CAST(0.00035 AS DECIMAL(10,4)) FROM T08_OBS WHERE T08_Num = 1
