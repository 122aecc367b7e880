-- The hook the runtime runs before the game's main chunk. Nothing needs to
-- happen first on this platform, so the shell completes at once.
local args = ...

if type(args) == "table" and type(args.onShellComplete) == "function" then
	args.onShellComplete(nil)
end
