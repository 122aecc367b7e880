-- db:exec reads its text as SQLite does, up to a NUL: what follows one is
-- not run, and a text that is or starts with a NUL ends at once (it made
-- statements without end).
local sqlite3 = require("sqlite3")
local db = sqlite3.open_memory()
db:exec("create table t(x)")
for _, sql in ipairs({ "\0", "\0insert into t values(1)", "insert into t values(2);\0insert into t values(3)",
                       "  \0  ", "insert into t values(4)\0" }) do
    print((sql:gsub("%z", "\\0")), db:exec(sql))
end
for row in db:nrows("select x from t order by x") do print("row", row.x) end
db:close()
native.requestExit()
