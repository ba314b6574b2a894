-- Kestrow demo database: a small shop with customers, products, orders, an event log and notes.
-- Every column type the program maps to a field type appears at least once; dates are stored
-- as 'YYYY-MM-DD', times as 'HH:MM:SS', timestamps as 'YYYY-MM-DD HH:MM:SS', booleans as 0/1.
-- Bulk rows are generated, so the numbers below are all there is to it.

CREATE TABLE CUSTOMERS (
  id INTEGER PRIMARY KEY,
  name VARCHAR(40) NOT NULL,
  city TEXT,
  balance NUMERIC(12,4),
  credit_limit MONEY,
  vip BOOLEAN,
  born DATE,
  rating REAL,
  visits SMALLINT,
  last_seen DATETIME,
  portrait BLOB,
  remarks TEXT
);

INSERT INTO CUSTOMERS VALUES
  (1, 'Anna Schmidt', 'Berlin', 1250.5, 5000, 1, '1980-04-12', 4.5, 12,
   '2024-03-01 09:15:00', X'89504E470D0A1A0A', 'Pays on time.'),
  (2, 'Seán O''Brien', 'Dublin', -75.1234, 1000, 0, '1975-11-30', 3.25, 3,
   '2024-02-28 17:45:30', NULL, 'Asked for invoice #4711 again.'),
  (3, 'Zoë Müller', 'Zürich', 0, 2500.75, 1, '1992-02-29', NULL, 40,
   '2024-02-29 23:59:59', NULL, 'Line one' || char(10) || 'line two' || char(10) || 'line three'),
  (4, 'Łukasz Wróbel', 'Łódź', 99999999.9999, 99999.99, 1, '1968-07-01', 5, 32767,
   '2023-12-31 00:00:00', X'00', 'Columns:' || char(9) || 'A' || char(9) || 'B'),
  (5, 'José Núñez', 'São Paulo', -0.0001, 0, 0, '2001-01-01', 0.1, -32768,
   '2000-01-01 12:00:00', X'', 'Windows line' || char(13) || char(10) || 'ending'),
  (6, 'Søren Ærø', 'Ærøskøbing', 12.3456, -250.5, NULL, '1955-06-15', -1.5, 0,
   NULL, NULL, ''),
  (7, '田中 花子', '東京', 500, 3000, 0, '1999-12-31', 2.75, 7,
   '2024-01-15 08:00:00', NULL, 'Speaks Japanese; "quotes" and ''apostrophes'' too.'),
  (8, 'Nobody Yet', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL),
  (9, 'Dr. Élodie Lefèvre', 'Saint-Étienne', 3100, 10000, 1, '1983-09-09', 4.9, 18,
   '2024-03-10 14:30:00', NULL, ' leading and trailing blanks '),
  (10, 'Mick O''Neill & Sons', 'Cork', 42, 250, 0, '1970-01-01', 1e-3, 1,
   '1970-01-01 00:00:01', NULL, 'Tab at end' || char(9)),
  (11, 'Αθηνά Παπαδοπούλου', 'Αθήνα', 780.25, 1500, 1, '1988-03-25', 3.8, 9,
   '2024-02-01 10:10:10', NULL, '#hashtag # and ## signs'),
  (12, 'Иван Петров', 'Москва', -1999.99, 2000, 0, '1979-05-09', 2, 4,
   '2024-03-05 18:20:00', NULL, 'Backslash \ and percent % and semicolon ;');

CREATE TABLE PRODUCTS (
  code VARCHAR(12) PRIMARY KEY,
  title VARCHAR(40) NOT NULL,
  price MONEY,
  weight DOUBLE,
  stock INTEGER,
  ratio NUMERIC,
  added TIMESTAMP,
  discontinued BOOLEAN,
  picture BLOB
);

INSERT INTO PRODUCTS VALUES
  ('A-100', 'Coffee beans 1 kg', 14.9, 1.0, 120, 0.25, '2022-05-01 08:00:00', 0, NULL),
  ('A-101', 'Tea "Earl Grey"', 6.5, 0.25, 300, 1.5, '2022-05-01 08:00:00', 0, NULL),
  ('B-200', 'Mug, 0.3 l', 8.99, 0.35, 0, NULL, '2021-11-11 11:11:11', 1, X'CAFEBABE'),
  ('B-201', 'Crème brûlée set', 24, 1.2, 15, 3, '2023-02-14 09:30:00', 0, NULL),
  ('C-300', 'Gift card #1', 25, 0, 9999, 0.0001, '2020-01-01 00:00:00', 0, NULL),
  ('C-301', 'Sample (free)', 0, 0.05, -3, -2.5, NULL, NULL, X'00FF00FF');

-- A few thousand orders spread over two years.
CREATE TABLE ORDERS (
  id INTEGER PRIMARY KEY,
  customer_id INTEGER NOT NULL REFERENCES CUSTOMERS (id),
  product_code VARCHAR(12) REFERENCES PRODUCTS (code),
  quantity SMALLINT,
  amount NUMERIC(12,4),
  ordered DATE,
  delivery_time TIME,
  shipped DATETIME,
  paid BOOLEAN,
  comment TEXT
);

INSERT INTO ORDERS
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000)
SELECT i,
       1 + (i * 7) % 12,
       CASE i % 6 WHEN 0 THEN 'A-100' WHEN 1 THEN 'A-101' WHEN 2 THEN 'B-200'
                  WHEN 3 THEN 'B-201' WHEN 4 THEN 'C-300' ELSE 'C-301' END,
       1 + (i * 13) % 20,
       ((i * 7919) % 1000000) / 100.0,
       date('2022-01-01', '+' || ((i * 3) % 730) || ' days'),
       CASE WHEN i % 9 = 0 THEN NULL ELSE time(28800 + (i * 97) % 36000, 'unixepoch') END,
       CASE WHEN i % 10 = 0 THEN NULL
            ELSE datetime('2022-01-02 06:00:00', '+' || ((i * 3) % 730) || ' days',
                          '+' || ((i * 61) % 43200) || ' seconds') END,
       i % 4 <> 0,
       CASE i % 50 WHEN 0 THEN 'Rush order #' || i WHEN 25 THEN 'Customer''s note: ring twice'
                   ELSE NULL END
FROM n;

-- The long run: exactly 100,000 log events.
CREATE TABLE EVENTS (
  id BIGINT PRIMARY KEY,
  happened TIMESTAMP NOT NULL,
  kind VARCHAR(20),
  level SMALLINT,
  duration DOUBLE,
  payload BLOB,
  message TEXT
);

INSERT INTO EVENTS
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000)
SELECT 4000000000 + i,
       datetime('2024-01-01 00:00:00', '+' || (i * 17) || ' seconds'),
       CASE i % 5 WHEN 0 THEN 'login' WHEN 1 THEN 'logout' WHEN 2 THEN 'query'
                  WHEN 3 THEN 'export' ELSE 'error' END,
       i % 5,
       ((i * 37) % 100000) / 1000.0,
       CASE WHEN i % 1000 = 0 THEN CAST(printf('%08x', i) AS BLOB) ELSE NULL END,
       'Event ' || i
FROM n;

-- A table without a primary key: duplicate rows are allowed and present.
CREATE TABLE NOTES (
  author VARCHAR(40),
  written DATETIME,
  priority INTEGER,
  body TEXT
);

INSERT INTO NOTES VALUES
  ('anna', '2024-03-01 10:00:00', 1, 'Call the supplier about the mugs.'),
  ('anna', '2024-03-01 10:00:00', 1, 'Call the supplier about the mugs.'),
  ('seán', '2024-03-02 16:30:00', 2, 'Inventory: 12 boxes' || char(9) || '(shelf #3)'),
  (NULL, NULL, NULL, NULL),
  ('zoë', '2024-03-03 08:05:00', 3, 'Grüße aus Zürich!' || char(10) || '— Zoë');

-- Every type at its edges, one column per type.
CREATE TABLE TYPE_SAMPLES (
  id INTEGER PRIMARY KEY,
  f_boolean BOOLEAN,
  f_smallint SMALLINT,
  f_integer INTEGER,
  f_bigint BIGINT,
  f_real REAL,
  f_double DOUBLE,
  f_money MONEY,
  f_bcd NUMERIC(12,4),
  f_numeric NUMERIC,
  f_date DATE,
  f_time TIME,
  f_datetime DATETIME,
  f_timestamp TIMESTAMP,
  f_varchar VARCHAR(40),
  f_text TEXT,
  f_blob BLOB
);

INSERT INTO TYPE_SAMPLES VALUES
  (1, 0, -32768, -2147483648, -9223372036854775807 - 1, -1.5e300, -2.5e-10, -99999999999.99,
   -99999999.9999, -0.5, '1900-01-01', '00:00:00', '1900-01-01 00:00:00', '1900-01-01 00:00:00',
   '', '', X''),
  (2, 1, 32767, 2147483647, 9223372036854775807, 1.5e300, 2.5e-10, 99999999999.99,
   99999999.9999, 123456.789, '2099-12-31', '23:59:59', '2099-12-31 23:59:59',
   '2024-02-29 12:34:56.789', 'Forty characters exactly, no more, ok...', 'ASCII only',
   X'000102FDFEFF'),
  (3, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL,
   NULL),
  (4, 1, 0, 0, 0, 0.0, 0.1, 0.01, 0.0001, 0, '2024-02-29', '12:00:00', '2000-02-29 06:07:08',
   '1999-12-31 23:59:59', 'It''s #1' || char(9) || 'tab', 'Ünïcødé ✓' || char(10) || 'next',
   X'27');

CREATE VIEW CUSTOMER_TOTALS AS
SELECT c.id, c.name, c.city, COUNT(o.id) AS order_count, SUM(o.amount) AS total_amount,
       MAX(o.ordered) AS last_order
FROM CUSTOMERS c LEFT JOIN ORDERS o ON o.customer_id = c.id
GROUP BY c.id, c.name, c.city;
