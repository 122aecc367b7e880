-- os.exit takes the orderly end. setup runs the first run in this home: a
-- download is in flight (its headers came, its temporary file exists), and
-- in one frame the tracking answer arrives, an analytics row and a
-- notification are written and os.exit(3) is called. This second run finds
-- all three and no temporary file.
local first = io.open("first-run.txt")
if not first then
  local n = require("plugin.notifications")
  local att = require("plugin.att")
  local fb = require("plugin.firebasetracking")
  local port = io.open("port"):read("*a")
  network.download("http://127.0.0.1:" .. port .. "/silent?headers=1&for=30", "GET", function(e)
    if e.phase ~= "began" then
      return
    end
    att.request(function(answer)
      fb.init()
      fb.event("last-words")
      n.scheduleNotification(3600, { alert = "x" })
      print("exiting with", answer.status)
      pcall(os.exit, 3)
      print("not reached")
    end)
  end, { progress = true }, "target.bin")
  return
end
for line in first:lines() do
  if not line:find("Platform: ", 1, true) then print("first run:", line) end
end
first:close()
print("first run status:", io.open("first-status"):read("*l"))

print("tracking:", require("plugin.att").status)
local sqlite3 = require("sqlite3")
local db = sqlite3.open(system.pathForFile("services.sqlite3", system.ApplicationSupportDirectory))
for row in db:nrows("SELECT plugin, event FROM events ORDER BY id") do
  print("row:", row.plugin, row.event)
end
for row in db:nrows("SELECT COUNT(*) AS n FROM notifications") do
  print("notifications:", row.n)
end
db:close()
local lfs = require("lfs")
local left = {}
for entry in lfs.dir(system.pathForFile("", system.DocumentsDirectory)) do
  if entry ~= "." and entry ~= ".." then left[#left + 1] = entry end
end
table.sort(left)
print("documents:", table.concat(left, " "))
native.requestExit()
