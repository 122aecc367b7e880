-- A pattern match that runs for minutes in native code, where no hook runs:
-- the process ends when the grace after the signal is over.
print("looping")
local s = string.rep("a", 200000)
while true do
    s:find(".-.-.-.-.-b")
end
