-- The analytics rows are kept to a bound and carry wall-clock times. setup
-- runs a first time (one row), then adds 12,000 older rows by hand; this run
-- opens the services, which keep the newest 10,000, and records one more.
local fb = require("plugin.firebasetracking")
fb.init()
local first = io.open("first-run.txt")
if not first then
  fb.event("first")
  return
end
first:close()
fb.event("second")
timer.performWithDelay(1, function()
  local sqlite3 = require("sqlite3")
  local db = sqlite3.open(system.pathForFile("services.sqlite3", system.ApplicationSupportDirectory))
  for row in db:nrows("SELECT COUNT(*) AS n FROM events") do
    print("rows kept:", row.n)
  end
  local times = {}
  for row in db:nrows("SELECT event, time FROM events WHERE event IN ('first', 'second') ORDER BY id") do
    times[#times + 1] = row.time
    print(row.event, math.abs(row.time - os.time()) < 3600)
  end
  print("in order:", #times == 2 and times[1] <= times[2])
  db:close()
  native.requestExit()
end)
