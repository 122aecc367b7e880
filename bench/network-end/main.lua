-- Starts KORVEL_BENCH_REQUESTS requests (default 20,000) against a server
-- that never answers, then ends the game with native.requestExit (or waits
-- for the SIGTERM run.sh sends). run.sh times the end.
local port = io.open("port"):read("*a")
local count = tonumber(os.getenv("KORVEL_BENCH_REQUESTS")) or 20000
local how = os.getenv("KORVEL_BENCH_END") or "requestExit"
for i = 1, count do
  network.request("http://127.0.0.1:" .. port .. "/silent?for=120&n=" .. i, "GET", function() end)
end
print("started " .. count)
timer.performWithDelay(500, function()
  if how == "requestExit" then
    print("ending cpu=" .. os.clock())
    native.requestExit()
  else
    print("waiting cpu=" .. os.clock())
  end
end)
