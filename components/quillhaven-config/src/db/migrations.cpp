/*
 * Holds the database schema as a numbered list of SQL scripts and brings a connected database up
 * to date with it. run_migrations reads the ledger table, refuses a database whose ledger does not
 * match the list, and runs each script the ledger lacks in a transaction that also writes its
 * ledger row. An applied script is recognised by its version and the SHA-384 digest of its text,
 * so a schema change takes a new entry at the end of the list, not an edit. Later scripts alter,
 * drop and refill what earlier ones created, so the order of the list matters.
 */
#include "quillhaven_config/db/migrations.hpp"

#include <fmt/format.h>
#include <openssl/evp.h>

#include <chrono>
#include <map>
#include <vector>

namespace quillhaven_config::db {
namespace {

// Released texts never change: their digests are recorded in every database that applied them.
constexpr std::string_view M1 = R"sql(-- Settings and application state.
CREATE TABLE IF NOT EXISTS settings (
    key TEXT PRIMARY KEY NOT NULL,
    value TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS session_stats (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    sort_key TEXT NOT NULL,
    ship_name TEXT NOT NULL DEFAULT '',
    ship_id INTEGER NOT NULL DEFAULT 0,
    player_id INTEGER NOT NULL DEFAULT 0,
    game_time TEXT NOT NULL DEFAULT '',
    match_group TEXT NOT NULL DEFAULT '',
    damage INTEGER NOT NULL DEFAULT 0,
    spotting_damage INTEGER NOT NULL DEFAULT 0,
    frags INTEGER NOT NULL DEFAULT 0,
    raw_xp INTEGER NOT NULL DEFAULT 0,
    base_xp INTEGER NOT NULL DEFAULT 0,
    is_win INTEGER NOT NULL DEFAULT 0,
    is_loss INTEGER NOT NULL DEFAULT 0,
    is_draw INTEGER NOT NULL DEFAULT 0,
    is_div INTEGER NOT NULL DEFAULT 0,
    achievements TEXT NOT NULL DEFAULT '[]'
);

CREATE TABLE IF NOT EXISTS sent_replays (
    replay_path TEXT PRIMARY KEY NOT NULL
);

CREATE TABLE IF NOT EXISTS chart_configs (
    chart_id INTEGER PRIMARY KEY NOT NULL,
    config TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS armor_viewer_defaults (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    show_plate_edges INTEGER NOT NULL DEFAULT 1,
    show_waterline INTEGER NOT NULL DEFAULT 1,
    show_zero_mm INTEGER NOT NULL DEFAULT 0,
    armor_opacity REAL NOT NULL DEFAULT 1.0,
    waterline_opacity REAL NOT NULL DEFAULT 0.3,
    hull_opaque INTEGER NOT NULL DEFAULT 0,
    hull_all_visible INTEGER NOT NULL DEFAULT 0,
    armor_all_visible INTEGER NOT NULL DEFAULT 1,
    show_splash_boxes INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE IF NOT EXISTS render_options (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    data TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS dock_layouts (
    name TEXT PRIMARY KEY NOT NULL,
    layout TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS mod_manager (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    data TEXT NOT NULL
);
)sql";

// The pair of ids is the primary key: map 5 with scenario 1 and map 5 with scenario 2 are two
// rows, while a second insert of the same pair conflicts. Replacing an earlier archive depends on
// that conflict. To SQL the archive is plain bytes; no script in this list looks inside it.
constexpr std::string_view M2 = R"sql(-- Capture-point layouts, one binary archive per map and scenario.
CREATE TABLE IF NOT EXISTS cap_layouts (
    map_id INTEGER NOT NULL,
    scenario_config_id INTEGER NOT NULL,
    layout_data BLOB NOT NULL,
    PRIMARY KEY (map_id, scenario_config_id)
);
)sql";

// SQLite adds a NOT NULL column only with a non-null default, and rows already stored then read
// that default, here 1 for show_legend. The two position columns have no default and read NULL
// until something writes them, so a reader has to accept NULL. ALTER TABLE ... ADD COLUMN has no
// IF NOT EXISTS form and fails when the column is there, so this script depends on the ledger to
// run just once.
constexpr std::string_view M3 =
    R"sql(ALTER TABLE armor_viewer_defaults ADD COLUMN show_legend INTEGER NOT NULL DEFAULT 1;
ALTER TABLE armor_viewer_defaults ADD COLUMN legend_pos_x REAL;
ALTER TABLE armor_viewer_defaults ADD COLUMN legend_pos_y REAL;
)sql";

// A row stored before this column existed reads 0 through the default, so a legend that was shown
// stays expanded.
constexpr std::string_view M4 =
    R"sql(ALTER TABLE armor_viewer_defaults ADD COLUMN legend_collapsed INTEGER NOT NULL DEFAULT 0;
)sql";

// The index has three levels: a source, a battle and, under both, the replay records, with the
// vehicles hanging from the battle. UNIQUE (source_id, replay_path) still lets the same path
// appear under two sources. The vehicle key includes ship_id, so one account can have several rows
// in a battle; this is why later scripts count battles with COUNT(DISTINCT arena_id) and not by
// rows. The self_ columns and the result columns of a vehicle are nullable: NULL means no value is
// known, which is not the same as 0.
constexpr std::string_view M5 = R"sql(-- The replay search index.
CREATE TABLE index_source (
    source_id INTEGER PRIMARY KEY,
    name TEXT NOT NULL,
    kind TEXT NOT NULL,
    root_path TEXT,
    added_at INTEGER NOT NULL
);

CREATE TABLE indexed_match (
    arena_id INTEGER PRIMARY KEY,
    timestamp INTEGER NOT NULL,
    map TEXT NOT NULL,
    game_mode TEXT NOT NULL,
    game_type TEXT NOT NULL,
    match_group TEXT NOT NULL,
    version_build INTEGER
);

CREATE TABLE replay_record (
    record_id INTEGER PRIMARY KEY,
    arena_id INTEGER NOT NULL REFERENCES indexed_match(arena_id) ON DELETE CASCADE,
    source_id INTEGER NOT NULL REFERENCES index_source(source_id) ON DELETE CASCADE,
    replay_path TEXT NOT NULL,
    file_mtime INTEGER,
    outcome TEXT NOT NULL,
    self_account_id INTEGER,
    self_ship_id INTEGER,
    self_survived INTEGER,
    self_damage INTEGER,
    self_kills INTEGER,
    self_pr REAL,
    results_available INTEGER NOT NULL,
    indexed_at INTEGER NOT NULL,
    UNIQUE (source_id, replay_path)
);

CREATE TABLE indexed_vehicle (
    arena_id INTEGER NOT NULL REFERENCES indexed_match(arena_id) ON DELETE CASCADE,
    account_id INTEGER NOT NULL,
    player_name TEXT NOT NULL,
    clan TEXT NOT NULL,
    realm TEXT,
    ship_id INTEGER NOT NULL,
    ship_index TEXT NOT NULL,
    ship_name TEXT NOT NULL,
    nation TEXT NOT NULL,
    species TEXT NOT NULL,
    tier INTEGER NOT NULL,
    relation TEXT NOT NULL,
    division_id INTEGER,
    survived INTEGER,
    damage INTEGER,
    kills INTEGER,
    spotting INTEGER,
    potential INTEGER,
    received INTEGER,
    pr REAL,
    is_test_ship INTEGER NOT NULL,
    PRIMARY KEY (arena_id, account_id, ship_id)
);

CREATE INDEX idx_record_arena ON replay_record(arena_id);
CREATE INDEX idx_record_source ON replay_record(source_id);
CREATE INDEX idx_record_self_ship ON replay_record(self_ship_id);
CREATE INDEX idx_vehicle_account ON indexed_vehicle(account_id);
CREATE INDEX idx_vehicle_ship ON indexed_vehicle(ship_id, relation);
CREATE INDEX idx_match_time ON indexed_match(timestamp);
)sql";

// Without a default, vehicles indexed before this column read NULL, so unknown stays apart from a
// stored 0.
constexpr std::string_view M6 = R"sql(ALTER TABLE indexed_vehicle ADD COLUMN disconnected INTEGER;
)sql";

// The unique index on login and seen_at keeps one row per login and instant: the same login at
// times 100 and 160 gives two rows, a repeated 100 conflicts. The separate index on seen_at alone
// serves lookups by time, which an index that begins with login cannot narrow. Both new vehicle
// columns are NULL for the rows already stored.
constexpr std::string_view M7 = R"sql(-- Twitch chat logins seen over time, to mark stream snipers.
CREATE TABLE IF NOT EXISTS twitch_observation (
    login TEXT NOT NULL,
    seen_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_twitch_observation_seen_at ON twitch_observation(seen_at);
CREATE UNIQUE INDEX IF NOT EXISTS idx_twitch_observation_login_seen ON twitch_observation(login, seen_at);
ALTER TABLE indexed_vehicle ADD COLUMN is_stream_sniper INTEGER;
ALTER TABLE indexed_vehicle ADD COLUMN sniper_twitch_login TEXT;
)sql";

// Say live sources 1 and 4 both hold path p. If 4's record has results and 1's has none, the first
// DELETE drops 1's and the UPDATE moves 4's to source 1. Otherwise moving 4's breaks UNIQUE
// (source_id, replay_path), OR IGNORE leaves it, and the second DELETE removes it. Sources go
// after their records have moved, as deleting one cascades to its records where foreign keys are
// enforced. The unique indexes come last, since they cannot be built over duplicates. Without a
// live source MIN gives NULL and nothing matches.
constexpr std::string_view M8 =
    R"sql(-- Merge duplicate live sources into the lowest one, keeping the better record of each path.
DELETE FROM replay_record WHERE record_id IN (SELECT s.record_id FROM replay_record s JOIN replay_record d ON d.replay_path = s.replay_path WHERE s.source_id = (SELECT MIN(source_id) FROM index_source WHERE kind = 'live') AND d.source_id > s.source_id AND d.source_id IN (SELECT source_id FROM index_source WHERE kind = 'live') AND (d.results_available > s.results_available OR (d.results_available = s.results_available AND d.indexed_at > s.indexed_at)));
UPDATE OR IGNORE replay_record SET source_id = (SELECT MIN(source_id) FROM index_source WHERE kind = 'live') WHERE source_id IN (SELECT source_id FROM index_source WHERE kind = 'live' AND source_id > (SELECT MIN(source_id) FROM index_source WHERE kind = 'live'));
DELETE FROM replay_record WHERE source_id IN (SELECT source_id FROM index_source WHERE kind = 'live' AND source_id > (SELECT MIN(source_id) FROM index_source WHERE kind = 'live'));
DELETE FROM index_source WHERE kind = 'live' AND source_id > (SELECT MIN(source_id) FROM index_source WHERE kind = 'live');
UPDATE index_source SET root_path = NULL WHERE root_path IS NOT NULL AND source_id > (SELECT MIN(s2.source_id) FROM index_source s2 WHERE s2.root_path = index_source.root_path);
CREATE UNIQUE INDEX idx_source_single_live ON index_source(kind) WHERE kind = 'live';
CREATE UNIQUE INDEX idx_source_root_path ON index_source(root_path) WHERE root_path IS NOT NULL;
)sql";

// Battles already indexed get NULL, as the script has no value to fill in for them. The index
// covers those rows too, so they can be found by IS NULL.
constexpr std::string_view M9 = R"sql(ALTER TABLE indexed_match ADD COLUMN game_mode_id INTEGER;
CREATE INDEX idx_indexed_match_game_mode_id ON indexed_match(game_mode_id);
)sql";

// The path is the key, so a path has one row, and a plain second insert conflicts instead of
// adding a later time. A writer that overwrote first_seen on that conflict would move the start of
// the window forward, so the first value has to stay.
constexpr std::string_view M10 =
    R"sql(-- When each replay path was first seen: the anchor of the raw-upload grace window.
CREATE TABLE raw_upload_first_seen (
    replay_path TEXT PRIMARY KEY,
    first_seen INTEGER NOT NULL
);
)sql";

// The index carries the name and the battle id after the ship id, so a query that needs only these
// three columns of a ship is answered from the index without reading the wide vehicle rows.
constexpr std::string_view M11 =
    R"sql(CREATE INDEX idx_vehicle_ship_name ON indexed_vehicle(ship_id, ship_name, arena_id);
)sql";

// Covers queries that read an account's battles, names and clans: the rows of one account lie
// together, ordered by battle, and the vehicle table itself need not be read. Dropping a column
// from the index would bring back one table lookup per row.
constexpr std::string_view M12 =
    R"sql(CREATE INDEX idx_vehicle_account_seen ON indexed_vehicle(account_id, arena_id, player_name, clan);
)sql";

// The three child tables refer to tracked_player, so where foreign keys are enforced the player
// row has to be written first, and deleting a player removes its names, battles and instants.
// WITHOUT ROWID stores the rows in primary-key order, which puts all rows of one account side by
// side and needs no second index. The keys also remove duplicates: the same account seen twice
// within one stored second is one row, and in_division belongs to that row, not to its key.
constexpr std::string_view M13 = R"sql(-- The player tracker, one row per player and per name, battle and instant.
CREATE TABLE tracked_player (
    account_id INTEGER PRIMARY KEY,
    last_name TEXT NOT NULL,
    clan_id INTEGER NOT NULL,
    clan TEXT NOT NULL,
    notes TEXT NOT NULL
);

CREATE TABLE tracked_player_name (
    account_id INTEGER NOT NULL REFERENCES tracked_player(account_id) ON DELETE CASCADE,
    name TEXT NOT NULL,
    PRIMARY KEY (account_id, name)
) WITHOUT ROWID;

CREATE TABLE tracked_player_arena (
    account_id INTEGER NOT NULL REFERENCES tracked_player(account_id) ON DELETE CASCADE,
    arena_id INTEGER NOT NULL,
    in_division INTEGER NOT NULL,
    PRIMARY KEY (account_id, arena_id)
) WITHOUT ROWID;

CREATE TABLE tracked_player_timestamp (
    account_id INTEGER NOT NULL REFERENCES tracked_player(account_id) ON DELETE CASCADE,
    seen_at INTEGER NOT NULL,
    in_division INTEGER NOT NULL,
    PRIMARY KEY (account_id, seen_at)
) WITHOUT ROWID;
)sql";

// An index on an expression is used only by queries that spell the same expression, so a search
// has to write LOWER(player_name) and cannot expect this index for another spelling.
// idx_record_latest lists a battle's records with those that have a file time first and the latest
// indexed first among them. ANALYZE comes last so that its statistics include the new indexes;
// they describe the data as it is when the script runs.
constexpr std::string_view M14 = R"sql(-- Indexes for the search statements, then planner statistics for them.
CREATE INDEX idx_vehicle_lower_name ON indexed_vehicle(LOWER(player_name), arena_id);
CREATE INDEX idx_vehicle_relation_species ON indexed_vehicle(arena_id, relation, species);
CREATE INDEX idx_vehicle_text ON indexed_vehicle(arena_id, player_name, clan, ship_name);
CREATE INDEX idx_record_latest ON replay_record(arena_id, (file_mtime IS NOT NULL) DESC, indexed_at DESC);
ANALYZE;
)sql";

// Each trigger counts battles, not rows. If account 42 gets two rows in arena 7, the first insert
// adds 1 and the second finds the other row and adds 0. Deletion mirrors this: the count drops
// only when no row of the account is left in that arena, and an entry at 0 is removed. Account 0
// is left out of the account tables. On insert, >= lets the newer write win when two battles have
// the same time. Code that changes these summary tables directly would make them drift from the
// vehicle rows.
constexpr std::string_view M15 = R"sql(-- Summaries kept by triggers, so the palette's searches need not read
-- every battle: each account's battles with its latest name and clan, its battles per name, and the battles in
-- which the recording player sailed each ship. A battle counts once per account (and name, and ship) however
-- many rows it has.
CREATE TABLE indexed_account (
    account_id INTEGER PRIMARY KEY,
    battles INTEGER NOT NULL,
    latest_at INTEGER,
    latest_arena INTEGER,
    latest_name TEXT,
    latest_clan TEXT
);
CREATE INDEX idx_account_battles ON indexed_account(battles);
CREATE TABLE indexed_account_name (
    account_id INTEGER NOT NULL,
    player_name TEXT NOT NULL,
    battles INTEGER NOT NULL,
    PRIMARY KEY (account_id, player_name)
) WITHOUT ROWID;
CREATE TABLE indexed_self_ship (
    ship_id INTEGER PRIMARY KEY,
    battles INTEGER NOT NULL
);

INSERT INTO indexed_account (account_id, battles)
SELECT account_id, COUNT(DISTINCT arena_id) FROM indexed_vehicle WHERE account_id <> 0 GROUP BY account_id;
UPDATE indexed_account SET (latest_at, latest_arena, latest_name, latest_clan) = (SELECT m.timestamp, v.arena_id,
    v.player_name, v.clan FROM indexed_vehicle v JOIN indexed_match m ON m.arena_id = v.arena_id
    WHERE v.account_id = indexed_account.account_id ORDER BY m.timestamp DESC LIMIT 1);
INSERT INTO indexed_account_name (account_id, player_name, battles)
SELECT account_id, player_name, COUNT(DISTINCT arena_id) FROM indexed_vehicle WHERE account_id <> 0
GROUP BY account_id, player_name;
INSERT INTO indexed_self_ship (ship_id, battles)
SELECT self_ship_id, COUNT(DISTINCT arena_id) FROM replay_record WHERE self_ship_id IS NOT NULL GROUP BY self_ship_id;

CREATE TRIGGER trg_summary_vehicle_insert AFTER INSERT ON indexed_vehicle WHEN NEW.account_id <> 0
BEGIN
    INSERT INTO indexed_account_name (account_id, player_name, battles) SELECT NEW.account_id, NEW.player_name, 1
    WHERE NOT EXISTS (SELECT 1 FROM indexed_vehicle o WHERE o.account_id = NEW.account_id
        AND o.arena_id = NEW.arena_id AND o.player_name = NEW.player_name AND o.rowid <> NEW.rowid)
    ON CONFLICT (account_id, player_name) DO UPDATE SET battles = battles + 1;
    INSERT INTO indexed_account (account_id, battles, latest_at, latest_arena, latest_name, latest_clan)
    VALUES (NEW.account_id, 1, (SELECT m.timestamp FROM indexed_match m WHERE m.arena_id = NEW.arena_id),
        NEW.arena_id, NEW.player_name, NEW.clan)
    ON CONFLICT (account_id) DO UPDATE SET
        battles = battles + NOT EXISTS (SELECT 1 FROM indexed_vehicle o WHERE o.account_id = NEW.account_id
            AND o.arena_id = NEW.arena_id AND o.rowid <> NEW.rowid),
        -- Set from the row as it was, so each test sees the old latest_at.
        latest_at = CASE WHEN latest_at IS NULL OR excluded.latest_at >= latest_at
            THEN excluded.latest_at ELSE latest_at END,
        latest_arena = CASE WHEN latest_at IS NULL OR excluded.latest_at >= latest_at
            THEN excluded.latest_arena ELSE latest_arena END,
        latest_name = CASE WHEN latest_at IS NULL OR excluded.latest_at >= latest_at
            THEN excluded.latest_name ELSE latest_name END,
        latest_clan = CASE WHEN latest_at IS NULL OR excluded.latest_at >= latest_at
            THEN excluded.latest_clan ELSE latest_clan END;
END;

-- Removing the latest battle of an account looks its latest name up again.
CREATE TRIGGER trg_summary_vehicle_delete AFTER DELETE ON indexed_vehicle WHEN OLD.account_id <> 0
BEGIN
    UPDATE indexed_account_name SET battles = battles - 1
    WHERE account_id = OLD.account_id AND player_name = OLD.player_name
    AND NOT EXISTS (SELECT 1 FROM indexed_vehicle o WHERE o.account_id = OLD.account_id
        AND o.arena_id = OLD.arena_id AND o.player_name = OLD.player_name);
    DELETE FROM indexed_account_name WHERE account_id = OLD.account_id AND player_name = OLD.player_name
    AND battles <= 0;
    UPDATE indexed_account SET battles = battles - 1 WHERE account_id = OLD.account_id
    AND NOT EXISTS (SELECT 1 FROM indexed_vehicle o WHERE o.account_id = OLD.account_id AND o.arena_id = OLD.arena_id);
    DELETE FROM indexed_account WHERE account_id = OLD.account_id AND battles <= 0;
    UPDATE indexed_account SET (latest_at, latest_arena, latest_name, latest_clan) = (SELECT m.timestamp, v.arena_id,
        v.player_name, v.clan FROM indexed_vehicle v JOIN indexed_match m ON m.arena_id = v.arena_id
        WHERE v.account_id = OLD.account_id ORDER BY m.timestamp DESC LIMIT 1)
    WHERE account_id = OLD.account_id AND latest_arena = OLD.arena_id;
END;

-- The index writer renames within a battle; another account on a row is a removal and an insertion.
CREATE TRIGGER trg_summary_vehicle_update AFTER UPDATE OF account_id, player_name, clan ON indexed_vehicle
WHEN OLD.account_id IS NOT NEW.account_id OR OLD.player_name IS NOT NEW.player_name OR OLD.clan IS NOT NEW.clan
BEGIN
    UPDATE indexed_account_name SET battles = battles - 1
    WHERE account_id = OLD.account_id AND player_name = OLD.player_name
    AND NOT EXISTS (SELECT 1 FROM indexed_vehicle o WHERE o.account_id = OLD.account_id
        AND o.arena_id = OLD.arena_id AND o.player_name = OLD.player_name);
    DELETE FROM indexed_account_name WHERE account_id = OLD.account_id AND player_name = OLD.player_name
    AND battles <= 0;
    INSERT INTO indexed_account_name (account_id, player_name, battles) SELECT NEW.account_id, NEW.player_name, 1
    WHERE NEW.account_id <> 0 AND NOT EXISTS (SELECT 1 FROM indexed_vehicle o WHERE o.account_id = NEW.account_id
        AND o.arena_id = NEW.arena_id AND o.player_name = NEW.player_name AND o.rowid <> NEW.rowid)
    ON CONFLICT (account_id, player_name) DO UPDATE SET battles = battles + 1;
    UPDATE indexed_account SET latest_name = NEW.player_name, latest_clan = NEW.clan
    WHERE account_id = NEW.account_id AND latest_arena = NEW.arena_id AND OLD.account_id IS NEW.account_id;
    UPDATE indexed_account SET battles = battles - 1 WHERE account_id = OLD.account_id
    AND OLD.account_id IS NOT NEW.account_id
    AND NOT EXISTS (SELECT 1 FROM indexed_vehicle o WHERE o.account_id = OLD.account_id AND o.arena_id = OLD.arena_id);
    DELETE FROM indexed_account WHERE account_id = OLD.account_id AND battles <= 0;
    INSERT INTO indexed_account (account_id, battles) SELECT NEW.account_id, 1
    WHERE NEW.account_id <> 0 AND OLD.account_id IS NOT NEW.account_id AND NOT EXISTS (SELECT 1 FROM indexed_vehicle o
        WHERE o.account_id = NEW.account_id AND o.arena_id = NEW.arena_id AND o.rowid <> NEW.rowid)
    ON CONFLICT (account_id) DO UPDATE SET battles = battles + 1;
    UPDATE indexed_account SET (latest_at, latest_arena, latest_name, latest_clan) = (SELECT m.timestamp, v.arena_id,
        v.player_name, v.clan FROM indexed_vehicle v JOIN indexed_match m ON m.arena_id = v.arena_id
        WHERE v.account_id = indexed_account.account_id ORDER BY m.timestamp DESC LIMIT 1)
    WHERE OLD.account_id IS NOT NEW.account_id AND account_id IN (OLD.account_id, NEW.account_id);
END;

-- A battle that moves in time may change the latest name of each of its accounts.
CREATE TRIGGER trg_summary_match_time AFTER UPDATE OF timestamp ON indexed_match
WHEN OLD.timestamp IS NOT NEW.timestamp
BEGIN
    UPDATE indexed_account SET (latest_at, latest_arena, latest_name, latest_clan) = (SELECT m.timestamp, v.arena_id,
        v.player_name, v.clan FROM indexed_vehicle v JOIN indexed_match m ON m.arena_id = v.arena_id
        WHERE v.account_id = indexed_account.account_id ORDER BY m.timestamp DESC LIMIT 1)
    WHERE account_id IN (SELECT account_id FROM indexed_vehicle WHERE arena_id = NEW.arena_id);
END;

CREATE TRIGGER trg_summary_record_insert AFTER INSERT ON replay_record
WHEN NEW.self_ship_id IS NOT NULL AND NOT EXISTS (SELECT 1 FROM replay_record o WHERE o.self_ship_id = NEW.self_ship_id
    AND o.arena_id = NEW.arena_id AND o.record_id <> NEW.record_id)
BEGIN
    INSERT INTO indexed_self_ship (ship_id, battles) VALUES (NEW.self_ship_id, 1)
    ON CONFLICT (ship_id) DO UPDATE SET battles = battles + 1;
END;
CREATE TRIGGER trg_summary_record_delete AFTER DELETE ON replay_record
WHEN OLD.self_ship_id IS NOT NULL AND NOT EXISTS (SELECT 1 FROM replay_record o WHERE o.self_ship_id = OLD.self_ship_id
    AND o.arena_id = OLD.arena_id)
BEGIN
    UPDATE indexed_self_ship SET battles = battles - 1 WHERE ship_id = OLD.self_ship_id;
    DELETE FROM indexed_self_ship WHERE ship_id = OLD.self_ship_id AND battles <= 0;
END;
CREATE TRIGGER trg_summary_record_update AFTER UPDATE OF arena_id, self_ship_id ON replay_record
WHEN OLD.arena_id IS NOT NEW.arena_id OR OLD.self_ship_id IS NOT NEW.self_ship_id
BEGIN
    UPDATE indexed_self_ship SET battles = battles - 1 WHERE ship_id = OLD.self_ship_id
    AND NOT EXISTS (SELECT 1 FROM replay_record o WHERE o.self_ship_id = OLD.self_ship_id
        AND o.arena_id = OLD.arena_id);
    DELETE FROM indexed_self_ship WHERE ship_id = OLD.self_ship_id AND battles <= 0;
    INSERT INTO indexed_self_ship (ship_id, battles) SELECT NEW.self_ship_id, 1 WHERE NEW.self_ship_id IS NOT NULL
    AND NOT EXISTS (SELECT 1 FROM replay_record o WHERE o.self_ship_id = NEW.self_ship_id AND o.arena_id = NEW.arena_id
        AND o.record_id <> NEW.record_id)
    ON CONFLICT (ship_id) DO UPDATE SET battles = battles + 1;
END;
ANALYZE;
)sql";

// The statements that compute one battle's summary row again from the view, for the battle of the NEW or the
// OLD row of a trigger. Spelled once; the migration's text is byte for byte the one that was released.
#define QH_REFRESH_MATCH_SUMMARY(row)                                                                                \
  "    DELETE FROM indexed_match_summary WHERE arena_id = " row                                                      \
  ".arena_id\n"                                                                                                      \
  "        AND NOT EXISTS (SELECT 1 FROM indexed_match_summary_source WHERE arena_id = " row                         \
  ".arena_id);\n"                                                                                                    \
  "    INSERT INTO indexed_match_summary (arena_id, record_id, timestamp, self_damage, self_kills, self_pr, body)\n" \
  "    SELECT arena_id, record_id, timestamp, self_damage, self_kills, self_pr, body FROM "                          \
  "indexed_match_summary_source\n"                                                                                   \
  "    WHERE arena_id = " row                                                                                        \
  ".arena_id\n"                                                                                                      \
  "    ON CONFLICT (arena_id) DO UPDATE SET record_id = excluded.record_id, timestamp = excluded.timestamp,\n"       \
  "        self_damage = excluded.self_damage, self_kills = excluded.self_kills, self_pr = excluded.self_pr,\n"      \
  "        body = excluded.body;\n"

// The order inside the script matters: the triggers that feed the text index exist before the
// INSERT that fills the summary, so that one INSERT fills both. An fts5 table with external
// content does not keep the old text, so its 'delete' command must be given exactly the body that
// was indexed. Sorting by (x IS NULL) first puts missing values last in both directions. Each
// refresh removes the summary row if the view no longer yields the battle, else inserts or updates
// it. Updates that may move a row between battles refresh both OLD and NEW.
constexpr std::string_view M16 =
    R"sql(-- Speed-only tables for the search, kept in step by triggers: each battle's chosen replay record with the
-- values its results sort by and the texts free text looks in, and a trigram index over those texts. A
-- battle has a row while it has a replay record, as only those are ever found. The indexes give the
-- orders of the results by each value and hold the record, so that walking one reads no summary row.
CREATE TABLE indexed_match_summary (
    arena_id INTEGER PRIMARY KEY,
    record_id INTEGER NOT NULL,
    timestamp INTEGER,
    self_damage INTEGER,
    self_kills INTEGER,
    self_pr REAL,
    body TEXT NOT NULL
);
CREATE INDEX idx_summary_damage_asc ON indexed_match_summary((self_damage IS NULL), self_damage,
    timestamp DESC, arena_id DESC, record_id);
CREATE INDEX idx_summary_damage_desc ON indexed_match_summary((self_damage IS NULL), self_damage DESC,
    timestamp DESC, arena_id DESC, record_id);
CREATE INDEX idx_summary_kills_asc ON indexed_match_summary((self_kills IS NULL), self_kills,
    timestamp DESC, arena_id DESC, record_id);
CREATE INDEX idx_summary_kills_desc ON indexed_match_summary((self_kills IS NULL), self_kills DESC,
    timestamp DESC, arena_id DESC, record_id);
CREATE INDEX idx_summary_pr_asc ON indexed_match_summary((self_pr IS NULL), self_pr,
    timestamp DESC, arena_id DESC, record_id);
CREATE INDEX idx_summary_pr_desc ON indexed_match_summary((self_pr IS NULL), self_pr DESC,
    timestamp DESC, arena_id DESC, record_id);
CREATE VIRTUAL TABLE indexed_match_text USING fts5(body, content = 'indexed_match_summary', content_rowid = 'arena_id',
    tokenize = 'trigram', detail = 'full');

CREATE TRIGGER trg_match_text_insert AFTER INSERT ON indexed_match_summary
BEGIN
    INSERT INTO indexed_match_text (rowid, body) VALUES (NEW.arena_id, NEW.body);
END;
CREATE TRIGGER trg_match_text_delete AFTER DELETE ON indexed_match_summary
BEGIN
    INSERT INTO indexed_match_text (indexed_match_text, rowid, body) VALUES ('delete', OLD.arena_id, OLD.body);
END;
CREATE TRIGGER trg_match_text_update AFTER UPDATE OF arena_id, body ON indexed_match_summary
WHEN OLD.arena_id IS NOT NEW.arena_id OR OLD.body IS NOT NEW.body
BEGIN
    INSERT INTO indexed_match_text (indexed_match_text, rowid, body) VALUES ('delete', OLD.arena_id, OLD.body);
    INSERT INTO indexed_match_text (rowid, body) VALUES (NEW.arena_id, NEW.body);
END;

-- A replay record known to have a file time wins, then the later indexed one, then the lower id.
CREATE VIEW indexed_match_summary_source AS
SELECT m.arena_id, r.record_id, m.timestamp, r.self_damage, r.self_kills, r.self_pr,
    replace(m.map || char(10) || COALESCE((SELECT group_concat(v.player_name || char(10) || v.clan || char(10)
        || v.ship_name, char(10)) FROM indexed_vehicle v WHERE v.arena_id = m.arena_id), ''), char(0), '') AS body
FROM indexed_match m JOIN replay_record r ON r.record_id = (SELECT rr.record_id FROM replay_record rr
    WHERE rr.arena_id = m.arena_id ORDER BY (rr.file_mtime IS NOT NULL) DESC, rr.indexed_at DESC, rr.record_id
    LIMIT 1);

INSERT INTO indexed_match_summary (arena_id, record_id, timestamp, self_damage, self_kills, self_pr, body)
SELECT arena_id, record_id, timestamp, self_damage, self_kills, self_pr, body FROM indexed_match_summary_source;

-- Every change to a battle, its records or its players computes the battle's row again from the view.
CREATE TRIGGER trg_summary_of_record_insert AFTER INSERT ON replay_record
BEGIN
)sql" QH_REFRESH_MATCH_SUMMARY("NEW")
        R"sql(END;
CREATE TRIGGER trg_summary_of_record_delete AFTER DELETE ON replay_record
BEGIN
)sql" QH_REFRESH_MATCH_SUMMARY("OLD")
            R"sql(END;
CREATE TRIGGER trg_summary_of_record_update AFTER UPDATE OF record_id, arena_id, file_mtime, indexed_at, self_damage,
    self_kills, self_pr ON replay_record
BEGIN
)sql" QH_REFRESH_MATCH_SUMMARY("OLD") QH_REFRESH_MATCH_SUMMARY("NEW")
                R"sql(END;
CREATE TRIGGER trg_summary_of_match_insert AFTER INSERT ON indexed_match
BEGIN
)sql" QH_REFRESH_MATCH_SUMMARY("NEW")
                    R"sql(END;
CREATE TRIGGER trg_summary_of_match_delete AFTER DELETE ON indexed_match
BEGIN
    DELETE FROM indexed_match_summary WHERE arena_id = OLD.arena_id;
END;
CREATE TRIGGER trg_summary_of_match_update AFTER UPDATE OF arena_id, timestamp, map ON indexed_match
BEGIN
)sql" QH_REFRESH_MATCH_SUMMARY("OLD") QH_REFRESH_MATCH_SUMMARY("NEW")
                        R"sql(END;
CREATE TRIGGER trg_summary_of_vehicle_insert AFTER INSERT ON indexed_vehicle
BEGIN
)sql" QH_REFRESH_MATCH_SUMMARY("NEW")
                            R"sql(END;
CREATE TRIGGER trg_summary_of_vehicle_delete AFTER DELETE ON indexed_vehicle
BEGIN
)sql" QH_REFRESH_MATCH_SUMMARY("OLD")
                                R"sql(END;
CREATE TRIGGER trg_summary_of_vehicle_update AFTER UPDATE OF arena_id, player_name, clan, ship_name ON indexed_vehicle
BEGIN
)sql" QH_REFRESH_MATCH_SUMMARY("OLD") QH_REFRESH_MATCH_SUMMARY("NEW")
                                    R"sql(END;
ANALYZE;
)sql";

// Serve lookups and ordering by map name and by the time a source was added; no stored row
// changes. IF NOT EXISTS is left out, so an index of the same name already present makes the
// script fail and roll back.
constexpr std::string_view M17 = R"sql(-- Indexes for the Search tab's map list and replay groups.
CREATE INDEX idx_match_map ON indexed_match(map);
CREATE INDEX idx_source_added ON index_source(added_at);
)sql";

// Triggers find the view by name when they fire, so dropping and recreating it changes the choice
// for the existing triggers too. The new first sort term depends on the relation and the account
// ids, which the earlier triggers did not watch, hence the two added ones. The closing INSERT
// refreshes the stored rows; it sets neither body nor timestamp, because those come from the
// battle and not from the chosen record. WHERE true keeps SQLite from reading ON CONFLICT as the
// ON of a join.
constexpr std::string_view M18 =
    R"sql(-- A battle recorded more than once keeps its players as one of the recordings saw them, the last one
-- indexed: its row takes that recording's record first, so that what the row shows and the terms about the
-- recording player read the same recording.
DROP VIEW indexed_match_summary_source;
CREATE VIEW indexed_match_summary_source AS
SELECT m.arena_id, r.record_id, m.timestamp, r.self_damage, r.self_kills, r.self_pr,
    replace(m.map || char(10) || COALESCE((SELECT group_concat(v.player_name || char(10) || v.clan || char(10)
        || v.ship_name, char(10)) FROM indexed_vehicle v WHERE v.arena_id = m.arena_id), ''), char(0), '') AS body
FROM indexed_match m JOIN replay_record r ON r.record_id = (SELECT rr.record_id FROM replay_record rr
    WHERE rr.arena_id = m.arena_id ORDER BY EXISTS (SELECT 1 FROM indexed_vehicle s WHERE s.arena_id = rr.arena_id
    AND s.account_id = rr.self_account_id AND s.relation = 'self') DESC, (rr.file_mtime IS NOT NULL) DESC,
    rr.indexed_at DESC, rr.record_id LIMIT 1);

-- Only who the recording player is decides the record; the battle's other rows do not.
CREATE TRIGGER trg_summary_of_vehicle_relation AFTER UPDATE OF relation, account_id ON indexed_vehicle
WHEN (OLD.relation = 'self' OR NEW.relation = 'self')
    AND (OLD.relation IS NOT NEW.relation OR OLD.account_id IS NOT NEW.account_id)
BEGIN
)sql" QH_REFRESH_MATCH_SUMMARY("NEW")
        R"sql(END;
CREATE TRIGGER trg_summary_of_record_self AFTER UPDATE OF self_account_id ON replay_record
WHEN OLD.self_account_id IS NOT NEW.self_account_id
BEGIN
)sql" QH_REFRESH_MATCH_SUMMARY("NEW")
            R"sql(END;

INSERT INTO indexed_match_summary (arena_id, record_id, timestamp, self_damage, self_kills, self_pr, body)
SELECT arena_id, record_id, timestamp, self_damage, self_kills, self_pr, body FROM indexed_match_summary_source
WHERE true
ON CONFLICT (arena_id) DO UPDATE SET record_id = excluded.record_id, self_damage = excluded.self_damage,
    self_kills = excluded.self_kills, self_pr = excluded.self_pr;
)sql";

// Removes one settings row and touches no other key. In a database without that row the DELETE
// matches nothing and still succeeds, so the version is recorded there as well.
constexpr std::string_view M19 = R"sql(-- The self-update's verifying key is the build's: a stored one is never read again.
DELETE FROM settings WHERE key = 'update_verifying_key';
)sql";

// UPDATE OF fires when a statement names a column, even if the value stays the same; the WHEN
// clauses add the comparison of values. IS NOT is used instead of <> because it also works with
// NULL: a file_mtime going from NULL to 5 counts as changed, and NULL to NULL does not. SQLite
// cannot alter a trigger, so each is dropped and created under its old name. The refresh macro is
// part of the texts of versions 16, 18 and 20, so changing it would change the digests of all
// three.
constexpr std::string_view M20 =
    R"sql(-- A row written again with the values it holds leaves its battle's summary as it was: the triggers that
-- compute the summary again from the view now run only when a value the view reads has changed.
DROP TRIGGER trg_summary_of_record_update;
CREATE TRIGGER trg_summary_of_record_update AFTER UPDATE OF record_id, arena_id, file_mtime, indexed_at, self_damage,
    self_kills, self_pr ON replay_record
WHEN OLD.record_id IS NOT NEW.record_id OR OLD.arena_id IS NOT NEW.arena_id OR OLD.file_mtime IS NOT NEW.file_mtime
    OR OLD.indexed_at IS NOT NEW.indexed_at OR OLD.self_damage IS NOT NEW.self_damage
    OR OLD.self_kills IS NOT NEW.self_kills OR OLD.self_pr IS NOT NEW.self_pr
BEGIN
)sql" QH_REFRESH_MATCH_SUMMARY("OLD") QH_REFRESH_MATCH_SUMMARY("NEW")
        R"sql(END;
DROP TRIGGER trg_summary_of_match_update;
CREATE TRIGGER trg_summary_of_match_update AFTER UPDATE OF arena_id, timestamp, map ON indexed_match
WHEN OLD.arena_id IS NOT NEW.arena_id OR OLD.timestamp IS NOT NEW.timestamp OR OLD.map IS NOT NEW.map
BEGIN
)sql" QH_REFRESH_MATCH_SUMMARY("OLD") QH_REFRESH_MATCH_SUMMARY("NEW")
            R"sql(END;
DROP TRIGGER trg_summary_of_vehicle_update;
CREATE TRIGGER trg_summary_of_vehicle_update AFTER UPDATE OF arena_id, player_name, clan, ship_name ON indexed_vehicle
WHEN OLD.arena_id IS NOT NEW.arena_id OR OLD.player_name IS NOT NEW.player_name OR OLD.clan IS NOT NEW.clan
    OR OLD.ship_name IS NOT NEW.ship_name OR OLD.account_id IS NOT NEW.account_id OR OLD.ship_id IS NOT NEW.ship_id
BEGIN
)sql" QH_REFRESH_MATCH_SUMMARY("OLD") QH_REFRESH_MATCH_SUMMARY("NEW")
                R"sql(END;
)sql";
#undef QH_REFRESH_MATCH_SUMMARY

// Both name steps carry the same test, that the account or the name changed. A player with 3
// battles under a name whose clan changes in one of them therefore keeps 3, while latest_clan
// still follows if that battle is the latest. If the name changes, the old name loses the battle
// only when no other row of the account in that battle still has it. The recount at the end
// empties and refills the name table and sets each account's battles from the vehicle rows, then
// drops accounts left with 0.
constexpr std::string_view M21 = R"sql(-- A row whose clan alone changed counted its unchanged name once more: the
-- name counts now change only with the account or the name, and the counts stored so far are counted again.
DROP TRIGGER trg_summary_vehicle_update;
CREATE TRIGGER trg_summary_vehicle_update AFTER UPDATE OF account_id, player_name, clan ON indexed_vehicle
WHEN OLD.account_id IS NOT NEW.account_id OR OLD.player_name IS NOT NEW.player_name OR OLD.clan IS NOT NEW.clan
BEGIN
    UPDATE indexed_account_name SET battles = battles - 1
    WHERE (OLD.account_id IS NOT NEW.account_id OR OLD.player_name IS NOT NEW.player_name)
    AND account_id = OLD.account_id AND player_name = OLD.player_name
    AND NOT EXISTS (SELECT 1 FROM indexed_vehicle o WHERE o.account_id = OLD.account_id
        AND o.arena_id = OLD.arena_id AND o.player_name = OLD.player_name);
    DELETE FROM indexed_account_name WHERE account_id = OLD.account_id AND player_name = OLD.player_name
    AND battles <= 0;
    INSERT INTO indexed_account_name (account_id, player_name, battles) SELECT NEW.account_id, NEW.player_name, 1
    WHERE (OLD.account_id IS NOT NEW.account_id OR OLD.player_name IS NOT NEW.player_name)
    AND NEW.account_id <> 0 AND NOT EXISTS (SELECT 1 FROM indexed_vehicle o WHERE o.account_id = NEW.account_id
        AND o.arena_id = NEW.arena_id AND o.player_name = NEW.player_name AND o.rowid <> NEW.rowid)
    ON CONFLICT (account_id, player_name) DO UPDATE SET battles = battles + 1;
    UPDATE indexed_account SET latest_name = NEW.player_name, latest_clan = NEW.clan
    WHERE account_id = NEW.account_id AND latest_arena = NEW.arena_id AND OLD.account_id IS NEW.account_id;
    UPDATE indexed_account SET battles = battles - 1 WHERE account_id = OLD.account_id
    AND OLD.account_id IS NOT NEW.account_id
    AND NOT EXISTS (SELECT 1 FROM indexed_vehicle o WHERE o.account_id = OLD.account_id AND o.arena_id = OLD.arena_id);
    DELETE FROM indexed_account WHERE account_id = OLD.account_id AND battles <= 0;
    INSERT INTO indexed_account (account_id, battles) SELECT NEW.account_id, 1
    WHERE NEW.account_id <> 0 AND OLD.account_id IS NOT NEW.account_id AND NOT EXISTS (SELECT 1 FROM indexed_vehicle o
        WHERE o.account_id = NEW.account_id AND o.arena_id = NEW.arena_id AND o.rowid <> NEW.rowid)
    ON CONFLICT (account_id) DO UPDATE SET battles = battles + 1;
    UPDATE indexed_account SET (latest_at, latest_arena, latest_name, latest_clan) = (SELECT m.timestamp, v.arena_id,
        v.player_name, v.clan FROM indexed_vehicle v JOIN indexed_match m ON m.arena_id = v.arena_id
        WHERE v.account_id = indexed_account.account_id ORDER BY m.timestamp DESC LIMIT 1)
    WHERE OLD.account_id IS NOT NEW.account_id AND account_id IN (OLD.account_id, NEW.account_id);
END;

DELETE FROM indexed_account_name;
INSERT INTO indexed_account_name (account_id, player_name, battles)
SELECT account_id, player_name, COUNT(DISTINCT arena_id) FROM indexed_vehicle WHERE account_id <> 0
GROUP BY account_id, player_name;
UPDATE indexed_account SET battles = (SELECT COUNT(DISTINCT v.arena_id) FROM indexed_vehicle v
    WHERE v.account_id = indexed_account.account_id);
DELETE FROM indexed_account WHERE battles = 0;
)sql";

// Each IS NOT NULL gives 0 or 1, so the sum runs from 0 to 3 and DESC applies to the whole sum. Of
// two recordings alike in the first two terms, one with damage, kills and pr indexed at 100 has 3
// and beats one without any indexed at 200, which has 0; indexed_at now decides only between equal
// sums. The update triggers already watch these three columns, so a result that arrives later
// makes the choice again.
constexpr std::string_view M22 =
    R"sql(-- Of a battle's recordings by its recording player, the one with the most of the figures a search row
-- shows is the row's: a later recording without results no longer hides them.
DROP VIEW indexed_match_summary_source;
CREATE VIEW indexed_match_summary_source AS
SELECT m.arena_id, r.record_id, m.timestamp, r.self_damage, r.self_kills, r.self_pr,
    replace(m.map || char(10) || COALESCE((SELECT group_concat(v.player_name || char(10) || v.clan || char(10)
        || v.ship_name, char(10)) FROM indexed_vehicle v WHERE v.arena_id = m.arena_id), ''), char(0), '') AS body
FROM indexed_match m JOIN replay_record r ON r.record_id = (SELECT rr.record_id FROM replay_record rr
    WHERE rr.arena_id = m.arena_id ORDER BY EXISTS (SELECT 1 FROM indexed_vehicle s WHERE s.arena_id = rr.arena_id
    AND s.account_id = rr.self_account_id AND s.relation = 'self') DESC, (rr.file_mtime IS NOT NULL) DESC,
    (rr.self_damage IS NOT NULL) + (rr.self_kills IS NOT NULL) + (rr.self_pr IS NOT NULL) DESC,
    rr.indexed_at DESC, rr.record_id LIMIT 1);

INSERT INTO indexed_match_summary (arena_id, record_id, timestamp, self_damage, self_kills, self_pr, body)
SELECT arena_id, record_id, timestamp, self_damage, self_kills, self_pr, body FROM indexed_match_summary_source
WHERE true
ON CONFLICT (arena_id) DO UPDATE SET record_id = excluded.record_id, self_damage = excluded.self_damage,
    self_kills = excluded.self_kills, self_pr = excluded.self_pr;
)sql";

// The sum of figures now stands before the test for the recording player. Of two recordings with a
// file time, one with 3 figures whose player is not marked 'self' now beats one with 0 figures
// whose player is; with equal sums the marked one still wins. record_id ends the order so that the
// choice is the same each time. The refill takes only battles with more than one record, since a
// single record is chosen under any order; its WHERE also keeps ON CONFLICT from being read as a
// join.
constexpr std::string_view M23 =
    R"sql(-- A battle's row shows, of its recordings, the one with the most of the figures the row shows: a later
-- recording without results no longer takes the row because the players' rows were last written from it
-- (the terms about sides read each recording's own side). Only battles recorded more than once can change.
DROP VIEW indexed_match_summary_source;
CREATE VIEW indexed_match_summary_source AS
SELECT m.arena_id, r.record_id, m.timestamp, r.self_damage, r.self_kills, r.self_pr,
    replace(m.map || char(10) || COALESCE((SELECT group_concat(v.player_name || char(10) || v.clan || char(10)
        || v.ship_name, char(10)) FROM indexed_vehicle v WHERE v.arena_id = m.arena_id), ''), char(0), '') AS body
FROM indexed_match m JOIN replay_record r ON r.record_id = (SELECT rr.record_id FROM replay_record rr
    WHERE rr.arena_id = m.arena_id ORDER BY (rr.file_mtime IS NOT NULL) DESC,
    (rr.self_damage IS NOT NULL) + (rr.self_kills IS NOT NULL) + (rr.self_pr IS NOT NULL) DESC,
    EXISTS (SELECT 1 FROM indexed_vehicle s WHERE s.arena_id = rr.arena_id AND s.account_id = rr.self_account_id
    AND s.relation = 'self') DESC, rr.indexed_at DESC, rr.record_id LIMIT 1);

INSERT INTO indexed_match_summary (arena_id, record_id, timestamp, self_damage, self_kills, self_pr, body)
SELECT arena_id, record_id, timestamp, self_damage, self_kills, self_pr, body FROM indexed_match_summary_source
WHERE arena_id IN (SELECT arena_id FROM replay_record GROUP BY arena_id HAVING COUNT(*) > 1)
ON CONFLICT (arena_id) DO UPDATE SET record_id = excluded.record_id, self_damage = excluded.self_damage,
    self_kills = excluded.self_kills, self_pr = excluded.self_pr;
)sql";

// self_relation is derived, so a writer should leave it to the triggers. The lowest ship id
// decides: with rows for ships 3 and 7, the relation of ship 3 is stored, and once that row is
// deleted, ship 7's. Without a matching row, or with a NULL self_account_id, the subquery yields
// NULL. A vehicle update refreshes the records of the OLD account and battle and then those of the
// NEW ones, as the row may have moved between them. The inner updates set only self_relation, a
// column no trigger here watches, so they set off no further triggers.
constexpr std::string_view M24 =
    R"sql(-- Each record keeps the side the players' rows give its recording player (NULL without a row; of a player
-- with more than one row, the row of the lowest ship id), so that a search about sides reads it with the
-- record instead of looking the player's row up in every battle it walks. Triggers keep it in step with the
-- players' rows, which each later recording of the battle may write again from its own side.
ALTER TABLE replay_record ADD COLUMN self_relation TEXT;
UPDATE replay_record SET self_relation = (SELECT s.relation FROM indexed_vehicle s
    WHERE s.arena_id = replay_record.arena_id AND s.account_id = replay_record.self_account_id
    ORDER BY s.ship_id LIMIT 1);

CREATE TRIGGER trg_record_side_insert AFTER INSERT ON replay_record
BEGIN
    UPDATE replay_record SET self_relation = (SELECT s.relation FROM indexed_vehicle s
        WHERE s.arena_id = NEW.arena_id AND s.account_id = NEW.self_account_id ORDER BY s.ship_id LIMIT 1)
    WHERE record_id = NEW.record_id;
END;
CREATE TRIGGER trg_record_side_update AFTER UPDATE OF arena_id, self_account_id ON replay_record
WHEN OLD.arena_id IS NOT NEW.arena_id OR OLD.self_account_id IS NOT NEW.self_account_id
BEGIN
    UPDATE replay_record SET self_relation = (SELECT s.relation FROM indexed_vehicle s
        WHERE s.arena_id = NEW.arena_id AND s.account_id = NEW.self_account_id ORDER BY s.ship_id LIMIT 1)
    WHERE record_id = NEW.record_id;
END;
CREATE TRIGGER trg_record_side_of_vehicle_insert AFTER INSERT ON indexed_vehicle
BEGIN
    UPDATE replay_record SET self_relation = (SELECT s.relation FROM indexed_vehicle s
        WHERE s.arena_id = NEW.arena_id AND s.account_id = NEW.account_id ORDER BY s.ship_id LIMIT 1)
    WHERE arena_id = NEW.arena_id AND self_account_id = NEW.account_id;
END;
CREATE TRIGGER trg_record_side_of_vehicle_delete AFTER DELETE ON indexed_vehicle
BEGIN
    UPDATE replay_record SET self_relation = (SELECT s.relation FROM indexed_vehicle s
        WHERE s.arena_id = OLD.arena_id AND s.account_id = OLD.account_id ORDER BY s.ship_id LIMIT 1)
    WHERE arena_id = OLD.arena_id AND self_account_id = OLD.account_id;
END;
CREATE TRIGGER trg_record_side_of_vehicle_update AFTER UPDATE OF arena_id, account_id, ship_id, relation
    ON indexed_vehicle
WHEN OLD.arena_id IS NOT NEW.arena_id OR OLD.account_id IS NOT NEW.account_id OR OLD.ship_id IS NOT NEW.ship_id
    OR OLD.relation IS NOT NEW.relation
BEGIN
    UPDATE replay_record SET self_relation = (SELECT s.relation FROM indexed_vehicle s
        WHERE s.arena_id = OLD.arena_id AND s.account_id = OLD.account_id ORDER BY s.ship_id LIMIT 1)
    WHERE arena_id = OLD.arena_id AND self_account_id = OLD.account_id;
    UPDATE replay_record SET self_relation = (SELECT s.relation FROM indexed_vehicle s
        WHERE s.arena_id = NEW.arena_id AND s.account_id = NEW.account_id ORDER BY s.ship_id LIMIT 1)
    WHERE arena_id = NEW.arena_id AND self_account_id = NEW.account_id;
END;
)sql";

// run_migrations walks this array as it stands and does not sort it, so entries have to be in
// ascending order, each with a version of its own. A new script goes at the end with the next
// number. The digest covers only the SQL: a changed description is not noticed, and the ledger
// keeps the one it was given. Removing an entry makes every database that applied it fail to open,
// because its version is then unknown.
constexpr Migration MIGRATION_SET[] = {
    {1, "initial", M1},
    {2, "cap layouts", M2},
    {3, "armor legend", M3},
    {4, "armor legend collapsed", M4},
    {5, "replay index", M5},
    {6, "indexed vehicle disconnected", M6},
    {7, "stream sniper", M7},
    {8, "source uniqueness", M8},
    {9, "game mode id", M9},
    {10, "raw upload first seen", M10},
    {11, "vehicle ship lookup", M11},
    {12, "player aggregate lookup", M12},
    {13, "player tracker", M13},
    {14, "search indexes", M14},
    {15, "search summaries", M15},
    {16, "search text and order", M16},
    {17, "search tab lookups", M17},
    {18, "search record of the roster", M18},
    {19, "settings without the update verifying key", M19},
    {20, "search summaries only for changed values", M20},
    {21, "name counts without clan changes", M21},
    {22, "search record with figures", M22},
    {23, "search record with the most figures", M23},
    {24, "search side of the recording player", M24},
};

// Puts the ledger table's name into each {} of the statement, as SQL parameters can stand for
// values but not for table names. The text is a run-time argument, so a malformed pattern throws
// when it is used instead of failing to compile, and a literal brace would have to be doubled.
// Markers such as ?1 pass through for binding.
std::string ledger_sql(std::string_view fmt_text) { return fmt::format(fmt::runtime(fmt_text), LEDGER_TABLE); }

}  // namespace

// The span points at an array with static storage, so it stays valid for the whole run and callers
// need no copy.
std::span<const Migration> migrations() { return MIGRATION_SET; }

// Hashes the exact bytes of the script, so even a changed space or SQL comment gives another
// digest, and every database that applied the script is then refused. The description and version
// are not part of it.
std::array<unsigned char, 48> migration_checksum(const Migration& migration) {
  std::array<unsigned char, 48> digest{};
  unsigned int len = 0;
  // SHA-384 gives 384 / 8 = 48 bytes, which is the size of the array; a different hash would need
  // another array size and would match no digest stored so far.
  EVP_Digest(migration.sql.data(), migration.sql.size(), digest.data(), &len, EVP_sha384(), nullptr);
  return digest;
}

// Needs a connection without an open transaction, since each script begins its own. Scripts
// committed before a failure stay applied, so the next call goes on from the one that failed. When
// everything is applied already, it only checks the ledger and returns. An empty set succeeds on
// an empty ledger and fails on any other, as the recorded versions are then unknown.
std::expected<void, std::string> run_migrations(Connection& conn, std::span<const Migration> set) {
  // For failures on the ledger itself, outside a script's transaction, where there is nothing to
  // roll back.
  auto ledger_error = [](const DbError& e) { return std::unexpected("while executing migrations: " + e.to_string()); };

  // Runs on every start; IF NOT EXISTS makes it do nothing after the first. It has to come before
  // the queries below, which would fail on a new database without the table. Being outside a
  // transaction, it stays even when the first script fails.
  if (auto r = conn.execute(ledger_sql("CREATE TABLE IF NOT EXISTS {} (\n"
                                       "    version BIGINT PRIMARY KEY,\n"
                                       "    description TEXT NOT NULL,\n"
                                       "    installed_on TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP,\n"
                                       "    success BOOLEAN NOT NULL,\n"
                                       "    checksum BLOB NOT NULL,\n"
                                       "    execution_time BIGINT NOT NULL\n"
                                       ")"));
      !r)
    return ledger_error(r.error());

  {
    // This check has to come before the ledger is loaded, because the query there does not filter
    // on success and would take a failed version for an applied one. The rows written further down
    // are always TRUE and are committed with their script, so a script that fails here leaves no
    // row at all.
    auto stmt = conn.prepare(ledger_sql("SELECT version FROM {} WHERE success = false ORDER BY version LIMIT 1"));
    if (!stmt) return ledger_error(stmt.error());
    auto row = stmt->step();
    if (!row) return ledger_error(row.error());
    // A row here means a failed version, the lowest one because of the ORDER BY. It stops the run
    // before any script, as nobody can tell from the ledger how much of that version took effect.
    if (*row)
      return std::unexpected(fmt::format("migration {} is partially applied; fix and remove row from {} table",
                                         stmt->column_int64(0), LEDGER_TABLE));
  }

  // Ledger contents by version: an ordered map, so the check for unknown versions reports the
  // lowest one first.
  std::map<std::int64_t, std::vector<std::byte>> applied;
  {
    auto stmt = conn.prepare(ledger_sql("SELECT version, checksum FROM {} ORDER BY version"));
    if (!stmt) return ledger_error(stmt.error());
    for (;;) {
      auto row = stmt->step();
      if (!row) return ledger_error(row.error());
      // step has three outcomes: an error, true for a row, and false after the last row, which
      // ends the loop.
      if (!*row) break;
      auto blob = stmt->column_blob(1);
      // The bytes are copied because the memory SQLite returns for a column is valid only until
      // the statement steps again or ends.
      applied.emplace(stmt->column_int64(0), std::vector<std::byte>(blob.begin(), blob.end()));
    }
  }

  // Refuses a database that is ahead of this list: with version 25 in the ledger and 24 as the
  // last entry, the run ends here. This happens before any script, so the schema is unchanged when
  // an older program meets a newer database.
  for (const auto& [version, checksum] : applied) {
    bool known = false;
    for (const auto& m : set) known = known || m.version == version;
    if (!known)
      return std::unexpected(
          fmt::format("migration {} was previously applied but is missing in the resolved migrations", version));
  }

  // Goes through the set in order, comparing the digests of applied scripts and running the
  // others. A gap is filled when it is reached: with 1 and 3 in the ledger, 2 is applied and
  // committed before 3 is compared.
  for (const auto& m : set) {
    const auto digest = migration_checksum(m);
    if (auto it = applied.find(m.version); it != applied.end()) {
      // The sizes are compared first because std::equal reads 48 bytes from the stored blob and
      // would run past the end of a shorter one. A blob of another length counts as modified.
      if (it->second.size() != digest.size() ||
          !std::equal(digest.begin(), digest.end(), reinterpret_cast<const unsigned char*>(it->second.data())))
        return std::unexpected(fmt::format("migration {} was previously applied but has been modified", m.version));
      continue;
    }

    // A steady clock cannot jump when the system time is set, so the duration is never negative.
    const auto started = std::chrono::steady_clock::now();
    // Ends the script's transaction and names the version in the message. The result of the
    // ROLLBACK is ignored so that the caller gets the first error: after a failed BEGIN there is
    // no transaction, and ROLLBACK itself then fails. If the caller had a transaction open, that
    // same ROLLBACK would end it. Without a handle there is no connection to send it to.
    auto failed = [&](const DbError& e) {
      if (conn.handle() != nullptr) (void)conn.execute("ROLLBACK");
      return std::unexpected(fmt::format("while executing migration {}: {}", m.version, e.to_string()));
    };
    // In SQLite, schema changes take part in transactions, so the script and its ledger row take
    // effect together or not at all. An interruption halfway leaves the database as it was before
    // this version.
    if (auto r = conn.execute("BEGIN"); !r) return failed(r.error());
    if (auto r = conn.execute_script(m.sql); !r) return failed(r.error());
    {
      // The time is stored as -1 for now, because the column is NOT NULL and the duration is known
      // only after the commit. The braces end the statement's scope before COMMIT runs.
      auto stmt = conn.prepare(ledger_sql(
          "INSERT INTO {} (version, description, success, checksum, execution_time) VALUES (?1, ?2, TRUE, ?3, -1)"));
      if (!stmt) return failed(stmt.error());
      // digest is declared in the loop body and outlives the statement, so its 48 bytes are still
      // there when the insert runs. They are the bytes the comparison above reads on the next
      // start.
      stmt->bind(1, m.version).bind(2, m.description).bind_blob(3, std::as_bytes(std::span(digest)));
      if (auto r = stmt->execute(); !r) return failed(r.error());
    }
    // A COMMIT can fail and leave the transaction open, for example while another connection is
    // reading; the ROLLBACK in failed then closes it, so the connection is not left inside a
    // half-finished migration.
    if (auto r = conn.execute("COMMIT"); !r) return failed(r.error());

    // Covers everything from before BEGIN to after COMMIT, in nanoseconds: a script that takes 1.5
    // ms is stored as 1500000.
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - started).count();
    // Runs after the commit as a statement of its own, so it cannot undo the script. If it fails,
    // the call reports an error although the version is applied; the row keeps -1, and the next
    // call finds the version in the ledger and goes on with the one after it.
    auto stmt = conn.prepare(ledger_sql("UPDATE {} SET execution_time = ?1 WHERE version = ?2"));
    if (!stmt) return ledger_error(stmt.error());
    stmt->bind(1, static_cast<std::int64_t>(elapsed)).bind(2, m.version);
    if (auto r = stmt->execute(); !r) return ledger_error(r.error());
  }
  // Reached only when each version of the set has its row in the ledger, with a matching digest or
  // written just now.
  return {};
}

}  // namespace quillhaven_config::db
