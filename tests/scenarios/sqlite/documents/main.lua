-- A game keeps its high scores in a database in the documents directory:
-- bound values in, rows out, errors reported, and the file still there when
-- opened again.
local sqlite3 = require "sqlite3"

local function documentsPath(name)
    if system.pathForFile then
        return system.pathForFile(name, system.DocumentsDirectory)
    end
    -- Without pathForFile: the runner starts the game in the folder that
    -- holds the --home root, whose Documents folder is the same place.
    local lfs = require "lfs"
    lfs.mkdir("home")
    lfs.mkdir("home/Documents")
    return "home/Documents/" .. name
end

local path = documentsPath("scores.db")
local db = assert(sqlite3.open(path))
print("open", tostring(db):match("^sqlite3 database") ~= nil, db:isopen())
print("create", db:exec[[
    CREATE TABLE scores (id INTEGER PRIMARY KEY, name TEXT UNIQUE NOT NULL, points INTEGER,
                         ratio REAL, note TEXT);
]] == sqlite3.OK)

local insert = db:prepare("INSERT INTO scores (name, points, ratio, note) VALUES (?, ?, ?, ?)")
local players = {
    {"ann", 120, 0.5, "it's \"quoted\"; DROP TABLE scores; --"},
    {"bob", 80, 1.25, nil},
    {"cy\0d", 95, 2, "zero byte in the name"},
}
for _, p in ipairs(players) do
    print("insert", insert:bind_values(p[1], p[2], p[3], p[4]), insert:step() == sqlite3.DONE,
          db:last_insert_rowid(), db:changes())
    insert:reset()
end
-- A duplicate name breaks the UNIQUE constraint: the step says so, the
-- database explains, and nothing is stored.
insert:bind_values("ann", 1, 1, "again")
print("duplicate", insert:step() == sqlite3.CONSTRAINT, db:errcode(), db:errmsg())
insert:finalize()
print("finalized", insert:isopen(), pcall(insert.step, insert))

local named = db:prepare("UPDATE scores SET points = points + :bonus WHERE name = $who")
print("bind_names", named:bind_names({bonus = 5, who = "bob"}), named:step(), db:changes())
named:finalize()
print("total changes", db:total_changes())
db:close()

-- Opened again from the same path, the rows are there.
db = assert(sqlite3.open(path))
for row in db:nrows("SELECT id, name, points, ratio, note FROM scores ORDER BY points DESC") do
    print("row", row.id, (row.name:gsub("%z", "\\0")), row.points, row.ratio, row.note)
end
for name, points in db:urows("SELECT name, points FROM scores WHERE points > 90 ORDER BY name") do
    print("urow", (name:gsub("%z", "\\0")), points)
end
local stmt = db:prepare("SELECT count(*) AS n, typeof(points), typeof(ratio) FROM scores")
print("step", stmt:step() == sqlite3.ROW, stmt:get_uvalues())
print("names", table.concat(stmt:get_names(), ","), stmt:get_value(0), stmt:columns())
stmt:finalize()

-- Errors come back as codes and messages, or as Lua errors from iterators.
print("bad sql", db:exec("SELEKT 1") == sqlite3.ERROR, db:errmsg())
print("no table", db:prepare("SELECT * FROM missing"))
print("iterator", pcall(function()
    for _ in db:nrows("SELECT * FROM missing") do end
end))
db:close()
print("closed", db:isopen(), pcall(db.exec, db, "SELECT 1"))
print("directory", sqlite3.open("/"))
