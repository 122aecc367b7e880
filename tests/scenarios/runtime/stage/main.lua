-- Runtime._stage is the current stage's table from the start.
print("stage", type(Runtime._stage), Runtime._stage == display.getCurrentStage())
local group = display.newGroup()
print("parent", group.parent == Runtime._stage)
