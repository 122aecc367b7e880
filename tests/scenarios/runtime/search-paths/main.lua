-- Native modules load from the game's bundle and plugin folders only, never
-- from the working directory.
print("cpath has ./?.so", package.cpath:find("./?.so", 1, true) ~= nil)
print("cpath entries end in /?.so", (package.cpath:gsub("[^;]+/%?%.so;", "")) == "")
