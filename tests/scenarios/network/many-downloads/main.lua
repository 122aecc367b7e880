-- 1,000 downloads started at once, each into its own file. Under a limit of
-- 1,024 open files every one succeeds: connections above the engine's bound
-- wait their turn. Under a far lower limit (the -64 case) each ends either
-- with its file or with a message naming the file limit, never a false
-- "Couldn't connect" about a server that is fine.
local port = io.open("port"):read("*a")
local count = 1000
local ok, limited, other, done = 0, 0, {}, 0
for i = 1, count do
  network.download("http://127.0.0.1:" .. port .. "/text?body=n" .. i, "GET", function(e)
    if e.phase ~= "ended" then
      return
    end
    if not e.isError and e.status == 200 then
      local f = io.open(system.pathForFile("d" .. i .. ".txt", system.DocumentsDirectory))
      if f and f:read("*a") == "n" .. i then
        ok = ok + 1
      else
        other[#other + 1] = "wrong content " .. i
      end
      if f then f:close() end
    elseif e.isError and tostring(e.response):find("open files; see ulimit -n", 1, true) then
      limited = limited + 1
    else
      other[#other + 1] = tostring(e.status) .. " " .. tostring(e.response)
    end
    done = done + 1
    if done == count then
      -- Under the usual limit every download succeeds (env: KORVEL_EXPECT_ALL).
      local all = os.getenv("KORVEL_EXPECT_ALL") == "1"
      print("ended with the file or a named limit:", ok + limited == count and (ok == count or not all))
      print("other failures:", #other, other[1])
      native.requestExit()
    end
  end, "d" .. i .. ".txt")
end
