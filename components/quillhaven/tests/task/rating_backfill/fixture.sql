-- The replay index columns the rating repair reads and writes, with rows for each case it must handle.
CREATE TABLE replay_record (
    record_id INTEGER PRIMARY KEY, arena_id INTEGER NOT NULL, replay_path TEXT NOT NULL, file_mtime INTEGER,
    outcome TEXT NOT NULL, self_account_id INTEGER, self_ship_id INTEGER, self_damage INTEGER, self_kills INTEGER,
    self_pr REAL, indexed_at INTEGER NOT NULL);
CREATE TABLE indexed_vehicle (
    arena_id INTEGER NOT NULL, account_id INTEGER NOT NULL, ship_id INTEGER NOT NULL, relation TEXT NOT NULL,
    damage INTEGER, kills INTEGER, pr REAL, PRIMARY KEY (arena_id, account_id, ship_id));

INSERT INTO replay_record VALUES
  (1, 1, 'a.krevreplay', 5, 'win', 11, 100, 15000, 2, NULL, 10),
  (2, 2, 'b.krevreplay', 5, 'loss', 11, 200, 5000, NULL, NULL, 10),
  (3, 3, 'c.krevreplay', 5, 'win', 11, NULL, 5000, 1, NULL, 10),
  (4, 3, 'd.krevreplay', 5, 'win', 11, 100, NULL, 1, NULL, 10),
  (5, 4, 'e.krevreplay', 5, 'win', 11, 100, -5, 1, NULL, 10),
  (6, 5, 'f.krevreplay', 5, 'win', 11, 300, 9000, 1, NULL, 10),
  (7, 5, 'g.krevreplay', 5, 'win', 11, 400, 9000, 1, NULL, 10),
  -- a later recording of battle 1 by an enemy, without a file time: battle 1 is still read from record 1
  (8, 1, 'h.krevreplay', NULL, 'loss', 21, 100, 8000, 0, NULL, 20),
  (9, 6, 'i.krevreplay', 5, 'win', 11, 100, 20000, 3, 1234.5, 10),
  (10, 7, 'j.krevreplay', 5, 'draw', 11, 100, 9000, 1, NULL, 10),
  -- battle 9's vehicle rows were written from the other side: the recorder is an enemy there
  (11, 9, 'k.krevreplay', 5, 'win', 61, 100, 10000, 1, NULL, 10),
  (12, 10, 'l.krevreplay', 5, 'unknown', 11, 200, 20000, 1, NULL, 10);

INSERT INTO indexed_vehicle VALUES
  (1, 11, 100, 'self', 15000, 2, NULL),
  (1, 12, 200, 'ally', 30000, 1, NULL),
  (1, 21, 100, 'enemy', 8000, 0, NULL),
  (1, 22, 200, 'enemy', NULL, 1, NULL),
  (1, 23, 100, 'enemy', -1, 0, NULL),
  (1, 24, 100, 'ally', 10000, 1, 999.0),
  (2, 11, 200, 'self', 5000, NULL, NULL),
  (2, 31, 100, 'enemy', 12000, 3, NULL),
  (7, 11, 100, 'self', 9000, 1, NULL),
  (7, 41, 100, 'enemy', 9000, 1, NULL),
  (8, 51, 100, 'ally', 10000, 1, NULL),
  (9, 61, 100, 'enemy', 10000, 1, NULL),
  (9, 62, 100, 'enemy', 10000, 1, NULL),
  (9, 63, 100, 'self', 10000, 1, NULL),
  (10, 71, 300, 'enemy', 10000, 1, NULL);
